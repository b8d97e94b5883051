// A back end with no window: keys come from a queue, nothing is shown, and
// running out of keys ends the run as closing the window would. Its clock
// is made up: it stands still until a sleep moves it on, so an animated run
// takes no real time, and a run polls (takes a queued run key) at every
// look of run control and presents by the made-up time alone: what a run
// does never depends on how fast the machine is.
#pragma once

#include <deque>
#include <string_view>
#include <utility>

#include "platform/backend.h"
#include "platform/key_codes.h"

class HeadlessBackend : public Backend {
public:
    int Open() override { return openResult; }
    std::string ErrorText(int) override { return "Graphics hardware not detected"; }
    void Close() override {}
    int WaitKey(const Framebuffer& screen) override;
    bool KeyWaiting() override;
    RunSignal Poll(const Framebuffer& screen, bool present) override;
    uint64_t CommandLimit() const override { return commandLimit; }
    bool LimitBetweenLines() const override { return limitBetweenLines; }
    bool LimitShowsAsBreakKey() const override { return !limitReported; }
    void ShowSpeed(int speed) override { shownSpeed = speed; }
    BackendClock::time_point Now() override { return now; }
    void SleepUntil(BackendClock::time_point moment) override {
        if (moment > now) now = moment;
    }
    BackendClock::duration PollInterval() const override { return {}; }
    // The first run key queued, wherever it stands (keys typed ahead stay
    // for the prompt); with none left the program ends, as at the prompt.
    RunSignal WaitWhilePaused(const Framebuffer& screen) override;

    void Type(std::string_view text);        // each byte as its key code
    void TypeLine(std::string_view line) {   // the text and Enter
        Type(line);
        keys.push_back(kEnter);
    }
    void PressKey(int code) { keys.push_back(code); }
    // A click on the screen's pixel (x, y), in turn with the keys.
    void PressPoint(int x, int y) {
        keys.push_back(kPointKey);
        points.push_back({x, y});
    }
    bool TakePoint(int& x, int& y) override {
        if (points.empty()) return false;
        x = points.front().first;
        y = points.front().second;
        points.pop_front();
        return true;
    }

    std::deque<int> keys;
    std::deque<std::pair<int, int>> points;
    int openResult = 0;
    int presents = 0;
    uint64_t commandLimit = 0;
    bool limitBetweenLines = false;  // see Backend::LimitBetweenLines
    bool limitReported = false;  // a stop at the limit has its own report
    int shownSpeed = 0;
    BackendClock::time_point now = BackendClock::time_point{} + std::chrono::hours(1);
};
