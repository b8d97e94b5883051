// The back end for a web page: the screen is drawn on a <canvas> and the
// keys come from the page's keyboard events. The program's blocking waits
// become pauses that hand control back to the browser (Asyncify), so the
// tab stays alive while the core waits for a key or runs a long line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "web/canvas_presenter.h"
#include "web/page_mirror.h"

class WebBackend : public Backend {
public:
    int Open() override;
    std::string ErrorText(int code) override;
    void Close() override;
    int WaitKey(const Framebuffer& screen) override;
    bool KeyWaiting() override;
    RunSignal Poll(const Framebuffer& screen, bool present) override;
    void ShowTitleMessage(std::string_view text) override;
    void ShowSpeed(int speed) override;
    void SleepUntil(BackendClock::time_point moment) override;
    RunSignal WaitWhilePaused(const Framebuffer& screen) override;
    uint64_t CommandLimit() const override;
    bool LimitBetweenLines() const override { return limitBetweenLines; }
    // At once while a break waits for the command under way to end.
    BackendClock::duration PollInterval() const override;

    // A click on the screen is asked for while the prompt waits; each
    // comes as the page gave it, in turn with the keys.
    void WantPoints(bool wanted) override { pointsWanted = wanted; }
    bool TakePoint(int& x, int& y) override;

    // Whether the program waits at its prompt for the next key (not while a
    // line runs or is paused, over help or the list, or while an animation
    // is made): the page may then show another screen for a moment, until
    // the program shows its own at its next wait.
    bool AtPrompt() const { return waiting && pointsWanted && !running; }
    // Whether a paused run waits for F8, F10 or the page's buttons: the
    // page's timeline may then show an earlier screen of the line, until
    // the run goes on with its own.
    bool PausedWaiting() const { return pausedWaiting; }
    void ShowScreen(const Framebuffer& screen) {
        Present(screen);
        otherScreenShown = true;
    }

    // Called when a run is stopped by the break key (as Poll returns), so the
    // page can tell how far the run got.
    std::function<void()> onBreak;

    // The lines run since the program started (the page mirror keeps
    // them): "Save animation" runs them again on a made-up clock.
    std::vector<SessionLine> sessionLines;

private:
    void Present(const Framebuffer& screen) {
        canvas.Show(screen);
        otherScreenShown = false;
    }
    void SetRunning();
    void BeforeWaiting();
    void SaveHistory();
    void TakeEvents();
    void TakeKey(const std::string& key, bool ctrl, bool alt);
    void TypeFreshLine(const std::string& line);
    RunSignal TakeRunSignal(bool underWay = false);
    void TakeLineLimit(const std::string& count);
    void TakePoint(const std::string& where);

    std::deque<int> keys;
    // The command limits of the lines the page gave, oldest first, taken
    // one as each line begins: a shared line that was stopped by the break
    // key stops after the same number of commands when it is replayed.
    // A limit of N and a half (as the page gives it) is N + 1 that stops
    // the line after command N, between two lines of a script.
    struct LineLimit {
        uint64_t commands = 0;
        bool betweenLines = false;
    };
    mutable std::deque<LineLimit> lineLimits;
    mutable bool limitBetweenLines = false;  // the limit CommandLimit last gave
    CanvasPresenter canvas;
    // While commands run, Ctrl+C, Pause and the Stop button stop the run;
    // at the prompt Ctrl+C is code 3 and the others nothing. Poll switches
    // this on, WaitKey off.
    bool running = false;
    bool breakPending = false;
    // F8, F10, PageUp, PageDown and the Pause and Step buttons while a line runs.
    std::deque<RunSignal> watching;
    bool animationWanted = false;
    // The screen's pixels clicked at the prompt, each a kPointKey in keys.
    std::deque<std::pair<int, int>> points;
    bool pointsWanted = false;
    // A click's answer is on the screen until the next key, which then goes
    // on as usual (see WaitKey).
    bool answerShown = false;
    bool waiting = false;  // for the page's next event, in WaitKey
    bool pausedWaiting = false;  // for the page's next event, in WaitWhilePaused
    bool otherScreenShown = false;  // by ShowScreen, since the program last presented
    bool framePending = false;  // presented, and the browser has not had its turn since
    double lastYieldMs = 0;     // when the browser last had its turn while a line ran
};
