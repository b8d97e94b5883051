#include "state/pacing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "platform/key_codes.h"
#include "state/run_control.h"

namespace {

constexpr auto kFrameGap = std::chrono::nanoseconds(1000000000 / kFramesPerSecond);

// Pixels a second at speeds 1 to 10: each a factor of ten to the ninth
// root (about 1.29) faster than the one before, so that 10 is ten times 1;
// a turn goes twice as many degrees a second.
constexpr std::array<double, kFastestSpeed + 1> kPixelsPerSecond = {
    0, 1080, 1390, 1800, 2320, 3000, 3870, 4990, 6440, 8320, 10800,
};
constexpr double kDegreesPerPixel = 2;

}  // namespace

double PixelsPerSecond(int speed) { return kPixelsPerSecond[static_cast<size_t>(std::clamp(speed, 1, kFastestSpeed))]; }

double DegreesPerSecond(int speed) { return PixelsPerSecond(speed) * kDegreesPerPixel; }

void SetSpeed(int speed) {
    PaceState& pace = G().pace;
    pace.speed = std::clamp(speed, 0, kFastestSpeed);
    const bool wasAnimated = pace.animated;
    pace.animated = pace.speed > 0;
    if (pace.animated && !wasAnimated) RestartAnimationClock();
    if (G().backend) G().backend->ShowSpeed(pace.speed);
}

void ChangeSpeed(int by) {
    const int speed = G().pace.speed + by;
    if (speed >= 0 && speed <= kFastestSpeed) SetSpeed(speed);
}

bool SpeedKey(int scanCode) {
    if (scanCode != kScanPageUp && scanCode != kScanPageDown) return false;
    ChangeSpeed(scanCode == kScanPageUp ? 1 : -1);
    return true;
}

void RestartAnimationClock() {
    PaceState& pace = G().pace;
    if (!G().backend) return;
    pace.animationTime = G().backend->Now();
    pace.nextFrame = pace.animationTime + kFrameGap;
}

int CommandAnimation::NextFrame() {
    PaceState& pace = G().pace;
    using Seconds = std::chrono::duration<double>;
    if (!pace.animated || RunStopped() || done_ >= steps_) return -1;
    const double rate = kind_ == StepKind::Pixels ? PixelsPerSecond(pace.speed) : DegreesPerSecond(pace.speed);
    const auto end = pace.animationTime + std::chrono::duration_cast<BackendClock::duration>(Seconds((steps_ - done_) / rate));
    if (pace.nextFrame >= end) {
        // The command's time passes on the animation's clock; the sleep
        // before the next frame, in this command or a later one, pays it.
        // So a run of short commands takes its time, however short each is.
        pace.animationTime = end;
        return -1;
    }
    // A frame falls within the command: it shows the whole steps done by
    // then, none when the command is shorter than a step.
    done_ += Seconds(pace.nextFrame - pace.animationTime).count() * rate;
    const int whole = std::min(static_cast<int>(std::floor(done_)), static_cast<int>(steps_));
    pace.animationTime = pace.nextFrame;
    G().backend->SleepUntil(pace.nextFrame);
    // A late wake (a busy machine) moves the animation on from now: it
    // slows down rather than crowding its frames.
    pace.animationTime = std::max(pace.animationTime, G().backend->Now());
    pace.nextFrame = pace.animationTime + kFrameGap;
    return whole;
}
