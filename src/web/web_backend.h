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
#include <vector>

#include "platform/frame_collector.h"
#include "platform/backend.h"
#include "platform/framebuffer.h"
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
    // At once while a break waits for the command under way to end.
    BackendClock::duration PollInterval() const override;

    // Called when a run is stopped by the break key (as Poll returns), so the
    // page can tell how far the run got.
    std::function<void()> onBreak;

    // The lines run since the program started (the page mirror keeps
    // them): "Save animation" runs them again on a made-up clock.
    std::vector<SessionLine> sessionLines;

private:
    void Present(const Framebuffer& screen);
    void SetRunning();
    void BeforeWaiting();
    void SaveHistory();
    void TakeEvents();
    void TakeKey(const std::string& key, bool ctrl, bool alt);
    void TypeFreshLine(const std::string& line);
    RunSignal TakeRunSignal(bool underWay = false);
    void SaveAnimation();
    bool SendAnimation(const std::vector<AnimationFrame>& frames);
    void TakeLineLimit(const std::string& count);

    std::deque<int> keys;
    // The command limits of the lines the page gave, oldest first, taken
    // one as each line begins: a shared line that was stopped by the break
    // key stops after the same number of commands when it is replayed.
    mutable std::deque<uint64_t> lineLimits;
    std::vector<uint32_t> rgba;   // the screen in the canvas's colours
    std::vector<uint8_t> shown;   // the palette indices last put on the canvas
    // While commands run, Ctrl+C, Pause and the Stop button stop the run;
    // at the prompt Ctrl+C is code 3 and the others nothing. Poll switches
    // this on, WaitKey off.
    bool running = false;
    bool breakPending = false;
    // F8, F10, PageUp, PageDown and the Pause and Step buttons while a line runs.
    std::deque<RunSignal> watching;
    bool animationWanted = false;
    bool framePending = false;  // presented, and the browser has not had its turn since
    double lastYieldMs = 0;     // when the browser last had its turn while a line ran
};
