#include "web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>
#include <tuple>

#include "platform/charset.h"
#include "platform/key_codes.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/pacing.h"
#include "state/short_text.h"
#include "web/page_animation.h"
#include "web/web_keys.h"

namespace {

// The page's side (web/page.js) keeps the events in a queue; the program
// takes them one at a time when it polls or waits.
enum EventKind {
    kNoEvent = 0,
    kKeyEvent = 1,
    kStopEvent = 2,
    kLineEvent = 3,
    kLineLimitEvent = 4,  // the command limit of the next line given
    kSpeedEvent = 5,      // the slider; its text is the speed
    kPauseEvent = 6,      // the Pause button: as F8
    kStepEvent = 7,       // the Step button: as F10
    kAnimationEvent = 8,  // "Save animation"
    kPointEvent = 9,      // a click on the screen; its text is the pixel, "X,Y"
};
constexpr int kEventKindMask = 0xFF;
constexpr int kCtrlFlag = 0x100;
constexpr int kAltFlag = 0x200;
constexpr int kEventTextSize = 1024;

// A run hands the browser its turn at least this often, whatever the
// pacing of the presents.
constexpr double kLongestRunWithoutYieldMs = 100;

}  // namespace

// clang-format off
EM_JS(int, turtle_page_open, (), {
    return TurtlePage.open() ? 0 : -1;
});

// The next event's kind and flags; a key's name or a line's text is written
// to text as UTF-8.
EM_JS(int, turtle_page_next_event, (char* text, int size), {
    const event = TurtlePage.nextEvent();
    if (!event) return 0;
    stringToUTF8(event.text || "", text, size);
    return event.kind | (event.ctrl ? 0x100 : 0) | (event.alt ? 0x200 : 0);
});

// Pauses the program until the page has an event for it.
EM_ASYNC_JS(void, turtle_page_wait_event, (), {
    await TurtlePage.waitEvent();
});

// Pauses the program for a moment, so the browser can show the screen and
// handle input.
EM_ASYNC_JS(void, turtle_page_yield, (), {
    await TurtlePage.yieldToBrowser();
});

EM_JS(void, turtle_page_message, (const char* text, int length), {
    TurtlePage.message(UTF8ToString(text, length));
});

EM_JS(void, turtle_page_running, (int running), {
    TurtlePage.setRunning(!!running);
});

EM_JS(void, turtle_page_history_saved, (), {
    TurtlePage.historySaved();
});

EM_JS(void, turtle_page_speed, (int speed), {
    TurtlePage.showSpeed(speed);
});

// The answer a click on the screen drew has gone with the next key.
EM_JS(void, turtle_page_answer_closed, (), {
    TurtlePage.answerClosed();
});

// Sleeps for a moment, letting the browser run meanwhile.
EM_ASYNC_JS(void, turtle_page_sleep, (double milliseconds), {
    await TurtlePage.sleep(milliseconds);
});
// clang-format on

int WebBackend::Open() {
    canvas.Reset();
    keys.clear();
    lineLimits.clear();
    running = false;
    breakPending = false;
    watching.clear();
    points.clear();
    answerShown = false;
    sessionLines.clear();
    // The history is saved when the program waits (see BeforeWaiting), not
    // after each line: a link's thousands of lines are saved together.
    G().history.HoldSaves(true);
    return turtle_page_open();
}

std::string WebBackend::ErrorText(int) { return "Graphics hardware not detected (the page has no canvas)"; }

void WebBackend::Close() {
    keys.clear();
    breakPending = false;
}

int WebBackend::WaitKey(const Framebuffer& screen) {
    if (running) turtle_page_running(0);
    running = false;
    breakPending = false;  // a break at the prompt does nothing
    TakeEvents();
    // Keys typed ahead (or a line from the page) are taken without showing
    // every step; the screen is shown whenever the program must wait.
    watching.clear();  // F8 and F10 wait for the next run
    for (;;) {
        if (animationWanted) {
            animationWanted = false;
            SaveSessionAnimation(sessionLines);
            lastYieldMs = emscripten_get_now();
            continue;
        }
        if (!keys.empty()) break;
        Present(screen);
        BeforeWaiting();
        waiting = true;
        turtle_page_wait_event();
        waiting = false;
        TakeEvents();
    }
    // A click's answer waits for any key, which it takes: a key that does
    // nothing at the prompt takes it away first, so that the learner's
    // key (a letter, F10 or a line the page gives) goes on as usual.
    if (answerShown && keys.front() != kPointKey) {
        answerShown = false;
        turtle_page_answer_closed();
        return kEscape;
    }
    const int code = keys.front();
    keys.pop_front();
    return code;
}

bool WebBackend::KeyWaiting() {
    TakeEvents();
    return !keys.empty();
}

// The history file saved, and the page told to keep it in the browser's
// storage, when the program waits and when a line begins to run (so that
// a reload meanwhile finds the line there). A line with more typed ahead
// after it (a link's) leaves the save to the wait after the last.
void WebBackend::SaveHistory() {
    if (!G().history.Unsaved()) return;
    G().history.Save();
    turtle_page_history_saved();
}

void WebBackend::BeforeWaiting() {
    SaveHistory();
    TellInputRow();
}

void WebBackend::SetRunning() {
    if (running) return;
    running = true;
    if (keys.empty()) SaveHistory();
    turtle_page_running(1);
}

RunSignal WebBackend::Poll(const Framebuffer& screen, bool present) {
    SetRunning();
    // The browser gets its turn (to show the frame, deliver keys and clicks)
    // at the poll after a present, a few milliseconds later, rather than in
    // the present itself: the core times each present to decide how often to
    // present, and whatever the browser does in its turn is no cost of
    // presenting. Polls that all present still yield now and then.
    const double now = emscripten_get_now();
    if (present) {
        Present(screen);
        framePending = true;
    }
    if ((framePending && !present) || now - lastYieldMs >= kLongestRunWithoutYieldMs) {
        turtle_page_yield();
        framePending = false;
        lastYieldMs = emscripten_get_now();
    }
    TakeEvents();
    // Only a frame of a command under way is presented in an animated run.
    return TakeRunSignal(present && G().pace.animated);
}

// A break that comes while a move or a turn is shown under way (a speed
// above 0) waits for the command's end: the command's frames come at once,
// and the run stops before the next command, as a link's command limit
// stops it there again (the report's caret under the same command).
RunSignal WebBackend::TakeRunSignal(bool underWay) {
    if (breakPending && underWay) {
        G().pace.countdown = 1;  // the run looks again at the next command
    } else if (breakPending) {
        breakPending = false;
        if (onBreak) onBreak();
        return RunSignal::Break;
    }
    if (watching.empty()) return RunSignal::None;
    const RunSignal signal = watching.front();
    watching.pop_front();
    return signal;
}

// The browser has its turn while the animation waits for its next frame.
void WebBackend::SleepUntil(BackendClock::time_point moment) {
    for (;;) {
        TakeEvents();
        if (breakPending || !watching.empty()) return;
        const auto left = moment - BackendClock::now();
        if (left <= BackendClock::duration::zero()) return;
        turtle_page_sleep(std::chrono::duration<double, std::milli>(left).count());
        lastYieldMs = emscripten_get_now();
    }
}

// A line stepped from the prompt pauses before its first command, before
// any poll: it runs all the same, so F8, F10 and the buttons act on it
// rather than being typed ahead.
RunSignal WebBackend::WaitWhilePaused(const Framebuffer& screen) {
    SetRunning();
    for (;;) {
        TakeEvents();
        const RunSignal signal = TakeRunSignal();
        if (signal != RunSignal::None) return signal;
        Present(screen);
        BeforeWaiting();
        pausedWaiting = true;
        turtle_page_wait_event();
        pausedWaiting = false;
        // The run's own screen again at once, whatever the timeline showed:
        // F8 at speed 0 may present nothing until the line ends.
        if (otherScreenShown) Present(screen);
    }
}

void WebBackend::ShowSpeed(int speed) { turtle_page_speed(speed); }

BackendClock::duration WebBackend::PollInterval() const {
    return breakPending ? BackendClock::duration::zero() : Backend::PollInterval();
}

void WebBackend::ShowTitleMessage(std::string_view text) {
    turtle_page_message(text.data(), static_cast<int>(text.size()));
}

void WebBackend::TakeEvents() {
    char text[kEventTextSize];
    for (;;) {
        const int event = turtle_page_next_event(text, kEventTextSize);
        switch (event & kEventKindMask) {
        case kNoEvent:
            return;
        case kKeyEvent:
            TakeKey(text, (event & kCtrlFlag) != 0, (event & kAltFlag) != 0);
            break;
        case kStopEvent:
            if (running) breakPending = true;
            break;
        case kLineEvent:
            TypeFreshLine(text);
            break;
        case kSpeedEvent:
            SetSpeed(std::atoi(text));
            break;
        case kPauseEvent:
            if (running) watching.push_back(RunSignal::Pause);
            break;
        case kStepEvent:
            // At the prompt, as F10: the typed line runs paused before its first command.
            if (running)
                watching.push_back(RunSignal::Step);
            else
                keys.insert(keys.end(), {kExtendedKey, kScanF10});
            break;
        case kAnimationEvent:
            animationWanted = true;
            break;
        case kLineLimitEvent:
            TakeLineLimit(text);
            break;
        case kPointEvent:
            TakePoint(std::string(text));
            break;
        default:
            break;
        }
    }
}

void WebBackend::TakeKey(const std::string& key, bool ctrl, bool alt) {
    const WebKey converted = ConvertWebKey(key, ctrl, alt);
    if (converted.breakKey || (converted.controlC && running)) {
        if (running) breakPending = true;
        return;
    }
    // While a line runs, the keys that watch it ask it at once and type nothing ahead.
    if (running && converted.codes.size() == 2 && converted.codes[0] == kExtendedKey) {
        const int scanCode = converted.codes[1];
        const RunSignal signal = WatchingSignal(scanCode);
        // The page goes back through a paused line with its own timeline
        // (src/web/page_review.cpp), which its review keys move.
        if (IsReviewSignal(signal)) return;
        if (signal != RunSignal::None) {
            watching.push_back(signal);
            return;
        }
    }
    keys.insert(keys.end(), converted.codes.begin(), converted.codes.end());
}

// A line from the page's buttons (loading an opened script): whatever was
// typed at the prompt is rubbed out first, then the line is typed and run.
void WebBackend::TypeFreshLine(const std::string& line) {
    keys.insert(keys.end(), kShortTextMax, kBackspace);
    for (int code : TextToKeyCodes(line)) keys.push_back(code);
    keys.push_back(kEnter);
}

// A limit for the line the page gives next ("0" for none); lines typed at
// the keyboard have none.
void WebBackend::TakeLineLimit(const std::string& count) {
    const bool half = count.ends_with(".5");
    const std::string_view digits = std::string_view(count).substr(0, count.size() - (half ? 2 : 0));
    uint64_t limit = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9' || limit > UINT64_MAX / 10 - 1) return;
        limit = limit * 10 + static_cast<uint64_t>(digit - '0');
    }
    lineLimits.push_back({limit + (half ? 1 : 0), half});
}

uint64_t WebBackend::CommandLimit() const {
    LineStarts(G().run.CurrentLine);
    limitBetweenLines = false;
    if (lineLimits.empty()) return 0;
    const LineLimit limit = lineLimits.front();
    lineLimits.pop_front();
    limitBetweenLines = limit.betweenLines;
    return limit.commands;
}

namespace {

// The number the text begins with at `at` (a few digits), moving past it;
// -1 when there is none.
int ReadCount(std::string_view text, size_t& at) {
    int number = -1;
    for (int digits = 0; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 5; ++digits, ++at)
        number = (number < 0 ? 0 : number * 10) + (text[at] - '0');
    return number;
}

}  // namespace

// A click during a run, or over help or the list, does nothing.
void WebBackend::TakePoint(const std::string& where) {
    if (!pointsWanted || running) return;
    size_t at = 0;
    const int x = ReadCount(where, at);
    if (at >= where.size() || where[at++] != ',') return;
    const int y = ReadCount(where, at);
    if (at != where.size() || x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    points.emplace_back(x, y);
    keys.push_back(kPointKey);
}

bool WebBackend::TakePoint(int& x, int& y) {
    if (points.empty()) return false;
    std::tie(x, y) = points.front();
    points.pop_front();
    // The core answers a point in the drawing area only; one below it takes
    // an answer shown away.
    const bool answered = y <= layout::kAreaBottom;
    if (answerShown && !answered) turtle_page_answer_closed();
    answerShown = answered;
    return true;
}
