// The real window: SDL2 opens it, its presenter shows the framebuffer in it,
// and its keyboard events become the key codes a PC keyboard gives
// (sdl_keys.h). The prompt's wait sleeps on the X connection.
#pragma once

#include <signal.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/file_watch.h"
#include "sdl/sdl_presenter.h"

struct SDL_Window;
union SDL_Event;

// How the window opens: scale 0 lets the desktop's size choose 1 or 2.
struct WindowOptions {
    int scale = 0;
    bool fullscreen = false;
};

class SdlBackend : public Backend {
public:
    explicit SdlBackend(WindowOptions chosen = {}) : options(chosen) {}
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;
    ~SdlBackend() override;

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
    void WantPoints(bool wanted) override { pointsWanted = wanted; }
    bool TakePoint(int& x, int& y) override;

    // Watches the script from the next Open (turtle --watch): each save of it
    // is handed to the program as kScriptSavedKey at the prompt and as
    // RunSignal::Rerun while a line runs.
    void WatchScript(std::string path) { watchedScript = std::move(path); }

    // The whole factor the 640 x 480 screen was scaled by when the window opened.
    int Scale() const { return scale; }
    // Whether SIGINT (Ctrl+C in the terminal) ended the run.
    static bool Interrupted();
    // How many times pixels were sent to the window so far.
    int Updates() const { return presenter.Updates(); }

private:
    // Keys and requests that came from the window and wait to be taken.
    struct Pending {
        std::deque<int> keys;
        bool breakKey = false;  // the run is to stop
        bool picture = false;   // F12 while a run goes on
        std::deque<RunSignal> watching;  // F8, F10, PageUp, PageDown while a run goes on
        // The letter of the last Ctrl+letter, so its text event is not typed too.
        char controlLetter = 0;
        bool scriptSaved = false;  // the watched script was saved since it last ran
        std::deque<std::pair<int, int>> points;  // the screen's pixels clicked, each a kPointKey in keys
    };

    int Fail(int code);
    void PumpEvents();
    void WaitForEvents(const sigset_t& signalsDuringWait, int longestMs = -1);
    // What the run is asked, taken from the pending requests; None for nothing.
    RunSignal TakeRunSignal();
    void HandleEvent(const SDL_Event& event);
    void HandleWindowEvent(int windowEvent);
    void HandleKeyDown(const SDL_Event& event);
    void ToggleFullscreen();
    void RestoreTitleWhenDue();
    void ReadScriptSaves();
    // The longest the next wait may take for the title or a save to be due.
    int LongestWait(int longestMs) const;

    WindowOptions options;
    SDL_Window* window = nullptr;
    bool sdlStarted = false;
    int scale = 1;
    std::string failure;  // SDL's reason, kept because tearing down may overwrite it
    int eventConnection = -1;  // the X connection's descriptor, when on X11
    SdlPresenter presenter;
    std::string watchedScript;
    FileWatch watch;  // the watched script's folder, when there is one
    Pending pending;
    // While commands run, Ctrl+C and Pause stop the run and are not queued,
    // and F12 asks for a picture; at the prompt Ctrl+C is code 3, Pause
    // nothing and F12 its key codes. Poll switches this on, WaitKey off.
    bool running = false;
    bool pointsWanted = false;  // the prompt waits: a click asks who drew a pixel
    // After the window closes no key waits any more, so a loop that drops
    // waiting keys still ends.
    bool quitRequested = false;
    // When the title shows a message, the tick at which it goes back.
    uint64_t titleUntil = 0;
    std::string baseTitle = "turtle";  // the title without a message: the speed when not 0
};
