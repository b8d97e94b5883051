#include "mainloop/review_mode.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "mainloop/main_loop.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "screens/pause_screen.h"
#include "state/globals.h"
#include "state/review.h"
#include "state/run_control.h"
#include "turtle/marker.h"

namespace {

// A back end that shows nothing and reads no key: the first pause the
// replay reaches is kept and ends it.
class ReplayBackend : public HeadlessBackend {
public:
    explicit ReplayBackend(uint64_t limit) : limit_(limit) {}
    uint64_t CommandLimit() const override { return limit_; }
    RunSignal WaitWhilePaused(const Framebuffer& screen) override {
        reached = ReviewedScreen{screen, G().turtle};
        return RunSignal::Quit;
    }
    std::optional<ReviewedScreen> reached;

private:
    uint64_t limit_;
};

struct Replay {
    std::optional<ReviewedScreen> reached;  // nothing: the line ended first
    uint64_t passed = 0;                    // pauses passed before it stopped
};

// Runs the last line again from the state it began in, on a fresh record
// (the run's own is put aside, untouched), passing `pauses` pauses.
Replay ReplayLastLine(uint64_t pauses) {
    std::unique_ptr<Globals> saved = SetGlobalsAside();
    const ReviewRecord& kept = saved->review;
    const Globals& start = *kept.start;
    ReplayBackend backend(kept.stopLimit);
    Globals& g = G();
    g.backend = &backend;
    g.hooks = {ShowDueMarker, nullptr, ShowStatus, ShowPauseScreen, ClosePauseScreen};
    g.screen.pixels.assign(start.screen.pixels.begin(), start.screen.pixels.end());
    g.screen.drawColor = start.screen.drawColor;
    g.screen.fillColor = start.screen.fillColor;
    g.turtle = start.turtle;
    g.run = start.run;
    g.macros = start.macros;
    g.errorContext = start.errorContext;
    g.markerBuffer = start.markerBuffer;
    g.dueMarker = start.dueMarker;
    g.eagerMarker = start.eagerMarker;
    g.examplesFolder = start.examplesFolder;
    g.review.replaying = true;
    g.review.replayScript = &kept.script;
    PauseBeforeNextCommand();
    g.pace.stepsAhead = static_cast<int>(std::min<uint64_t>(pauses, std::numeric_limits<int>::max()));
    RunTypedLine(kept.line);
    Replay replay;
    replay.reached = std::move(backend.reached);
    replay.passed = replay.reached ? pauses : pauses - std::min(pauses, g.review.stepsLeft);
    RestoreGlobals(std::move(saved));
    return replay;
}

}  // namespace

std::optional<uint64_t> ReviewLength() {
    ReviewRecord& review = G().review;
    if (!review.enabled || !review.offered || !review.start) return std::nullopt;
    if (!review.length) review.length = ReplayLastLine(std::numeric_limits<int>::max()).passed;
    return review.length;
}

std::optional<ReviewedScreen> ScreenAfterCommands(uint64_t commands) {
    const std::optional<uint64_t> length = ReviewLength();
    if (!length || commands >= *length) return std::nullopt;
    return ReplayLastLine(commands).reached;
}

bool IsReviewKey(int scanCode) {
    return scanCode == kReviewBackKey || scanCode == kReviewForwardKey || scanCode == kReviewStartKey ||
           scanCode == kReviewEndKey;
}

void ReviewAtPrompt(int scanCode) {
    const std::optional<uint64_t> length = ReviewLength();
    if (!length) return;
    const Framebuffer final = G().screen;
    uint64_t at = *length;
    for (;;) {
        switch (scanCode) {
        case kReviewBackKey: at = at > 0 ? at - 1 : 0; break;
        case kReviewForwardKey: at = std::min(at + 1, *length); break;
        case kReviewStartKey: at = 0; break;
        case kReviewEndKey: at = *length; break;
        default: break;
        }
        const std::optional<ReviewedScreen> shown = ScreenAfterCommands(at);
        G().screen.pixels = shown ? shown->screen.pixels : final.pixels;
        const int key = ReadKey();
        if (key == kExtendedKey) {
            scanCode = ReadKey();
            if (IsReviewKey(scanCode)) continue;
        }
        break;
    }
    G().screen.pixels = final.pixels;
}
