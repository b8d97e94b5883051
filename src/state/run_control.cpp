#include "state/run_control.h"

#include <algorithm>
#include <cassert>

#include "state/report.h"
#include "state/globals.h"

namespace {

using Clock = PaceState::Clock;

constexpr int kCommandsPerClockRead = 256;
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// A present may take at most 1 / (1 + 25) of the running time, under 4 %,
// which leaves room for a busy machine below 5 %.
constexpr int kPresentShareDivisor = 25;

void StopRun(RunSignal signal) {
    if (signal == RunSignal::Quit)
        G().run.QuitRequested = true;
    else if (signal == RunSignal::Break && !G().run.BreakRequested) {
        G().run.BreakRequested = true;
        // A script that already failed keeps its own report on screen.
        if (!G().run.ErrorRaised) ReportError(ErrorKind::BreakKey, "");
    }
}

}  // namespace

void BeforeScreenSeen() {
    if (G().hooks.showDueMarker) G().hooks.showDueMarker();
}

int ReadKey() {
    assert(G().backend && "a back end is attached");
    if (G().run.QuitRequested) return kNoMoreKeys;
    BeforeScreenSeen();
    const int code = G().backend->WaitKey(G().screen);
    if (code == kNoMoreKeys) G().run.QuitRequested = true;
    return code;
}

bool KeyPressed() {
    assert(G().backend && "a back end is attached");
    if (G().run.QuitRequested) return false;
    BeforeScreenSeen();
    return G().backend->KeyWaiting();
}

void SlowPoll() {
    PaceState& pace = G().pace;
    pace.countdown = kCommandsPerClockRead;
    if (pace.commandLimit != 0 && pace.commandsRun >= pace.commandLimit) {
        StopRun(RunSignal::Break);
        return;
    }
    if (!G().backend) return;
    const Clock::time_point now = Clock::now();
    if (now - pace.lastPoll < kPollInterval) return;
    pace.lastPoll = now;
    const Clock::duration frameGap = std::max<Clock::duration>(kFrameInterval, pace.presentCost * kPresentShareDivisor);
    const bool present = now - pace.lastPresent >= frameGap;
    BeforeScreenSeen();
    const RunSignal signal = G().backend->Poll(G().screen, present);
    if (present) {
        pace.lastPresent = Clock::now();
        pace.presentCost = pace.lastPresent - now;
    }
    if (signal == RunSignal::Picture) {
        if (G().hooks.savePicture) G().hooks.savePicture();  // the run goes on
    } else if (signal != RunSignal::None) {
        StopRun(signal);
    }
}

bool RunStopped() { return G().run.QuitRequested || G().run.BreakRequested; }

bool PollWhileReading() {
    CountCommand();
    return RunStopped();
}

