#include "state/run_control.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string>

#include "state/globals.h"
#include "state/pacing.h"
#include "state/report.h"

namespace {

using Clock = PaceState::Clock;

constexpr int kCommandsPerClockRead = 256;
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// A present may take at most 1 / (1 + 25) of the running time, under 4 %,
// which leaves room for a busy machine below 5 %.
constexpr int kPresentShareDivisor = 25;

// A stop by the command limit has its own report, the commands that ran
// (when the back end does not show it as the break key).
void StopRun(RunSignal signal, bool atLimit = false) {
    if (signal == RunSignal::Quit) {
        G().run.QuitRequested = true;
    } else if (signal == RunSignal::Rerun) {
        // Its report would only be cleared away by the new run.
        G().run.RerunRequested = true;
        G().run.BreakRequested = true;
    } else if (signal == RunSignal::Break && !G().run.BreakRequested) {
        G().run.BreakRequested = true;
        PaceState& pace = G().pace;
        // The command counted last ran, or finishes now, unless the stop
        // came just before it: a break between two lines of a script comes
        // after the last command of the first.
        pace.stopLimit = pace.commandsRun + (pace.beforeCommand && !pace.commandUnderWay ? 0 : 1);
        pace.stopBetweenLines = !pace.beforeCommand && !pace.commandUnderWay;
        // A script that already failed keeps its own report on screen.
        if (G().run.ErrorRaised) return;
        if (atLimit)
            ReportError(ErrorKind::CommandLimit, std::to_string(G().pace.commandsRun - 1));
        else
            ReportError(ErrorKind::BreakKey, "");
    }
}

void HandleRunSignal(RunSignal signal) {
    switch (signal) {
    case RunSignal::None: return;
    case RunSignal::Picture:
        if (G().hooks.savePicture) G().hooks.savePicture();  // the run goes on
        return;
    case RunSignal::Pause:
        G().pace.stepsAhead = 0;  // F8 stops at the next command, whatever F10 asked
        PauseBeforeNextCommand();
        return;
    case RunSignal::Step:
        // Each F10 runs one command: one pressed while a stepped command
        // runs (its animation) runs the next one too.
        if (G().pace.pauseBeforeNext) ++G().pace.stepsAhead;
        PauseBeforeNextCommand();
        return;
    case RunSignal::Faster: ChangeSpeed(1); return;
    case RunSignal::Slower: ChangeSpeed(-1); return;
    case RunSignal::Break:
    case RunSignal::Quit:
    case RunSignal::Rerun: StopRun(signal); return;
    case RunSignal::ReviewBack:
    case RunSignal::ReviewForward:
    case RunSignal::ReviewStart:
    case RunSignal::ReviewEnd: return;  // only a paused run is gone back through
    }
}

// The command limit stops the run as the break key does, at the command
// that reaches it: that command and those after it do not run.
bool LimitReached() {
    const PaceState& pace = G().pace;
    if (pace.commandLimit == 0) return false;
    // Where a break between two lines of a script stopped the line: after
    // the command before the limit, at the first look that is neither
    // before a command nor during one (as the next line is read).
    const bool betweenLines = pace.limitBetweenLines && pace.commandsRun + 1 == pace.commandLimit &&
                              !pace.beforeCommand && !pace.commandUnderWay;
    if (pace.commandsRun < pace.commandLimit && !betweenLines) return false;
    StopRun(RunSignal::Break, G().backend && !G().backend->LimitShowsAsBreakKey());
    return true;
}

// Commands until the next look: a few hundred, every one in a stepped run,
// and never past the command that reaches the limit, which must be stopped
// however few commands the limit allows.
int CommandsUntilNextLook(const PaceState& pace) {
    if (pace.pauseBeforeNext) return 1;
    uint64_t until = kCommandsPerClockRead;
    if (pace.commandLimit != 0 && pace.commandsRun < pace.commandLimit)
        until = std::min<uint64_t>(until, pace.commandLimit - pace.commandsRun);
    // A copy of the run kept for review is taken at the command it is due at.
    if (const ReviewRecord& review = G().review; G().position.tracking && review.nextCheckpoint > pace.commandsRun)
        until = std::min<uint64_t>(until, review.nextCheckpoint - pace.commandsRun);
    return static_cast<int>(until);
}

// Shows where the run stands and waits for F8, F10 or the break key; the
// message area is as it was once the run goes on.
void PauseAt(std::string_view text) {
    PaceState& pace = G().pace;
    if (pace.stepsAhead > 0) {  // F10 was pressed for this command already
        --pace.stepsAhead;
        return;
    }
    pace.paused = true;
    if (G().hooks.showPause) G().hooks.showPause(text);
    if (G().hooks.showStatus) G().hooks.showStatus();
    for (;;) {
        BeforeScreenSeen();
        RunSignal signal = G().backend->WaitWhilePaused(G().screen);
        // The review shows earlier screens until another key, which then
        // counts as pressed here, with the paused screen as it was.
        if (IsReviewSignal(signal) && G().hooks.reviewWhilePaused) signal = G().hooks.reviewWhilePaused(signal);
        const bool stops = signal == RunSignal::Break || signal == RunSignal::Quit || signal == RunSignal::Rerun;
        if (signal == RunSignal::Pause || signal == RunSignal::Step || stops) {
            if (G().hooks.closePause) G().hooks.closePause();
            pace.paused = false;
            pace.pauseBeforeNext = signal == RunSignal::Step;
            if (stops) StopRun(signal);
            break;
        }
        HandleRunSignal(signal);
    }
    RestartAnimationClock();
}

}  // namespace

void PauseBeforeNextCommand() {
    G().pace.pauseBeforeNext = true;
    G().pace.countdown = 1;
}

void PresentAnimationFrame() {
    BeforeScreenSeen();
    const RunSignal signal = G().backend->Poll(G().screen, true);
    G().pace.lastPresent = G().backend->Now();
    G().pace.commandUnderWay = true;
    HandleRunSignal(signal);
    G().pace.commandUnderWay = false;
}

void BeforeScreenSeen() {
    if (G().hooks.showDueMarker) G().hooks.showDueMarker();
}

int ReadKey() {
    assert(G().backend && "a back end is attached");
    if (G().run.QuitRequested || G().run.RerunRequested) return kNoMoreKeys;
    BeforeScreenSeen();
    const int code = G().backend->WaitKey(G().screen);
    if (code == kNoMoreKeys) G().run.QuitRequested = true;
    if (code == kScriptSavedKey) {
        G().run.RerunRequested = true;
        return kNoMoreKeys;
    }
    return code;
}

bool KeyPressed() {
    assert(G().backend && "a back end is attached");
    if (G().run.QuitRequested || G().run.RerunRequested) return false;
    BeforeScreenSeen();
    return G().backend->KeyWaiting();
}

void SlowPoll() {
    PaceState& pace = G().pace;
    pace.countdown = CommandsUntilNextLook(pace);
    if (LimitReached()) return;
    if (!G().backend) return;
    Backend& backend = *G().backend;
    const Clock::time_point now = backend.Now();
    if (now - pace.lastPoll < backend.PollInterval()) return;
    pace.lastPoll = now;
    const Clock::duration frameGap = std::max<Clock::duration>(kFrameInterval, pace.presentCost * kPresentShareDivisor);
    // An animated run shows its own frames.
    const bool present = !pace.animated && now - pace.lastPresent >= frameGap;
    BeforeScreenSeen();
    const RunSignal signal = backend.Poll(G().screen, present);
    if (present) {
        pace.lastPresent = backend.Now();
        pace.presentCost = pace.lastPresent - now;
    }
    HandleRunSignal(signal);
}

namespace {

// Marks the polls made before a command runs, for the place a break keeps.
struct BeforeCommand {
    BeforeCommand() { G().pace.beforeCommand = true; }
    ~BeforeCommand() { G().pace.beforeCommand = false; }
    BeforeCommand(const BeforeCommand&) = delete;
    BeforeCommand& operator=(const BeforeCommand&) = delete;
};

}  // namespace

void SlowPollAtCommand(std::string_view text) {
    PaceState& pace = G().pace;
    if (G().position.tracking) KeepCheckpointIfDue(text);
    const BeforeCommand before;
    // A macro's trial run draws nothing, so there is nothing to watch.
    const bool pauseHere = pace.pauseBeforeNext && G().turtle.DrawingEnabled;
    if (!pauseHere) {
        SlowPoll();
        if (!pace.pauseBeforeNext || !G().turtle.DrawingEnabled || Halted()) return;
    } else if (LimitReached()) {
        return;
    }
    // The pause answers the back end's events itself.
    pace.countdown = 1;
    PauseAt(text);
}

bool RunStopped() { return G().run.QuitRequested || G().run.BreakRequested; }

bool PollWhileReading() {
    // Reading is no command: only the countdown to the next look moves.
    if (--G().pace.countdown <= 0) SlowPoll();
    return RunStopped();
}

