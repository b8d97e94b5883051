// The window behind one small interface: the SDL2 window for people, the
// headless one for tests, benchmarks and batch rendering.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"

inline constexpr int kNoMoreKeys = -1;

// What a poll while commands run asks of the run: nothing, stop as by the
// break key, end the program, or save the screen now and go on (F12); pause
// before the next command or go on (F8), run one command and pause again
// (F10), draw faster or slower (PageUp, PageDown); or stop, since the
// watched script was saved and is to run again from the start. While the
// run is paused: show the screen one place back or on in the line, at its
// start or where the run stands (the review keys, Ctrl with Left, Right,
// Home, End); the run itself stays where it is.
enum class RunSignal {
    None, Break, Quit, Picture, Pause, Step, Faster, Slower, Rerun,
    ReviewBack, ReviewForward, ReviewStart, ReviewEnd
};

inline bool IsReviewSignal(RunSignal signal) {
    return signal == RunSignal::ReviewBack || signal == RunSignal::ReviewForward ||
           signal == RunSignal::ReviewStart || signal == RunSignal::ReviewEnd;
}

// What a key that types nothing (kExtendedKey, then this scan code) asks of
// a run while one goes on: F8, F10, PageUp, PageDown and the review keys;
// None for the others. The window's and the page's back ends share it.
RunSignal WatchingSignal(int scanCode);

using BackendClock = std::chrono::steady_clock;

class Backend {
public:
    virtual ~Backend() = default;
    // 0 on success, else a negative code that ErrorText explains.
    virtual int Open() = 0;
    virtual std::string ErrorText(int code) = 0;
    virtual void Close() = 0;
    // Shows the screen, then blocks until a key code (0..255) arrives;
    // kNoMoreKeys when the window was closed or the key queue ran dry;
    // kScriptSavedKey (key_codes.h) when the watched script was saved.
    virtual int WaitKey(const Framebuffer& screen) = 0;
    // True while a key code waits; never blocks.
    virtual bool KeyWaiting() = 0;
    // Called now and then while commands run: handles window events, shows
    // the screen when asked, and says whether the run must stop.
    virtual RunSignal Poll(const Framebuffer& screen, bool present) = 0;
    // Commands a typed line may run before it is stopped as by the break
    // key; 0 for no limit. Batch rendering and fuzzing set one.
    virtual uint64_t CommandLimit() const { return 0; }
    // Asked just after CommandLimit: whether the limit stops the line where a
    // break between two lines of a script stopped it, after the command
    // before the limit has run, as the next line is read.
    virtual bool LimitBetweenLines() const { return false; }
    // Whether a run stopped at that limit is reported as the break key
    // would be: where the limit replays a line the break key stopped (the
    // page's share links), or shows as the break key to a fuzzer. Otherwise
    // the report says how many commands ran ("Stopped after N commands").
    virtual bool LimitShowsAsBreakKey() const { return true; }
    // Shows a short message outside the screen, in the window's title, for a
    // few seconds; a back end without a title ignores it.
    virtual void ShowTitleMessage(std::string_view) {}
    // The drawing speed, 0 to 10, for a back end that shows it (the title).
    virtual void ShowSpeed(int) {}
    // A problem the user should hear of that does not stop the program (a
    // history file left alone): a line on standard error, where the
    // terminal that started the program shows it.
    virtual void Warn(const std::string& message);

    // The clock an animated run keeps time by, and its sleep: until the
    // moment comes, or sooner when an event asks something of the run (the
    // next Poll tells what). The headless back end fakes both, so that an
    // animation takes no real time there.
    virtual BackendClock::time_point Now() { return BackendClock::now(); }
    virtual void SleepUntil(BackendClock::time_point moment);
    // How long, by Now(), a long run goes at least between two polls (it
    // looks every few hundred commands): a window's events take a while to
    // fetch. The pacing reads only this clock, so a back end whose clock is
    // made up gets the same polls and presents however fast the machine is.
    virtual BackendClock::duration PollInterval() const { return std::chrono::milliseconds(2); }
    // While a run is paused: shows the screen and sleeps until a run signal
    // comes (never None). Keys typed meanwhile stay queued for the prompt.
    virtual RunSignal WaitWhilePaused(const Framebuffer& screen);

    // Whether a click on the screen is asked for now (the prompt waits for
    // a line): while it is, a click is a kPointKey from WaitKey, and
    // TakePoint then gives the screen's pixel it was on.
    virtual void WantPoints(bool) {}
    virtual bool TakePoint(int&, int&) { return false; }
};
