// The real window: SDL2 opens it, its presenter shows the framebuffer in it,
// and its keyboard events become the key codes a PC keyboard gives
// (sdl_keys.h), queued with the clicks and a run's requests until taken
// (window_requests.h). The prompt's wait sleeps on the X connection.
#pragma once

#include <signal.h>

#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/file_watch.h"
#include "sdl/sdl_presenter.h"
#include "sdl/window_requests.h"
#include "sdl/title_bar.h"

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
    void ShowTitleMessage(std::string_view text) override { title.ShowMessage(window, text); }
    void ShowSpeed(int speed) override { title.ShowSpeed(window, speed); }
    void SleepUntil(BackendClock::time_point moment) override;
    RunSignal WaitWhilePaused(const Framebuffer& screen) override;
    void WantPoints(bool wanted) override { pointsWanted = wanted; }
    bool TakePoint(int& x, int& y) override { return requests.TakePoint(x, y); }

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
    int Fail(int code);
    void PumpEvents();
    void WaitForEvents(const sigset_t& signalsDuringWait, int longestMs = -1);
    void HandleEvent(const SDL_Event& event);
    void HandleWindowEvent(int windowEvent);
    void HandleKeyDown(const SDL_Event& event);
    void ToggleFullscreen();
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
    WindowRequests requests;  // what the events left for the program to take
    // Whether commands run, which changes what some keys ask (WindowRequests).
    // Poll switches this on, WaitKey off.
    bool running = false;
    bool pointsWanted = false;  // the prompt waits: a click asks who drew a pixel
    // After the window closes no key waits any more, so a loop that drops
    // waiting keys still ends.
    bool quitRequested = false;
    TitleBar title;
};
