#include "platform/backend.h"

#include <cstdio>
#include <thread>

#include "platform/key_codes.h"

namespace {

// How often a back end without a wait of its own looks for events while a
// run is paused: often enough for the break key, seldom enough to cost
// nothing.
constexpr auto kPausedPollInterval = std::chrono::milliseconds(20);

}  // namespace

RunSignal WatchingSignal(int scanCode) {
    switch (scanCode) {
    case kScanF8: return RunSignal::Pause;
    case kScanF10: return RunSignal::Step;
    case kScanPageUp: return RunSignal::Faster;
    case kScanPageDown: return RunSignal::Slower;
    case kReviewBackKey: return RunSignal::ReviewBack;
    case kReviewForwardKey: return RunSignal::ReviewForward;
    case kReviewStartKey: return RunSignal::ReviewStart;
    case kReviewEndKey: return RunSignal::ReviewEnd;
    default: return RunSignal::None;
    }
}

void Backend::Warn(const std::string& message) { std::fprintf(stderr, "turtle: %s\n", message.c_str()); }

void Backend::SleepUntil(BackendClock::time_point moment) { std::this_thread::sleep_until(moment); }

RunSignal Backend::WaitWhilePaused(const Framebuffer& screen) {
    for (;;) {
        const RunSignal signal = Poll(screen, true);
        if (signal != RunSignal::None) return signal;
        SleepUntil(Now() + kPausedPollInterval);
    }
}
