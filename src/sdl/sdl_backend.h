// The real window: SDL2 shows the framebuffer scaled by a whole factor and
// turns keyboard events into the key codes a PC keyboard gives.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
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

    // The whole factor the 640 x 480 screen was scaled by when the window opened.
    int Scale() const { return scale; }

private:
    int Fail(int code);
    bool CreateRenderer();
    void Present(const Framebuffer& screen);
    void PumpEvents();
    void HandleEvent(const SDL_Event& event);
    void HandleWindowEvent(int windowEvent);
    void HandleKeyDown(const SDL_Event& event);
    void HandleText(const char* utf8);
    void ToggleFullscreen();

    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool sdlStarted = false;
    int scale = 1;
    std::string failure;   // SDL's reason, kept because tearing down may overwrite it

    std::deque<int> keys;
    // While commands run, Ctrl+C and Pause stop the run and are not queued;
    // at the prompt Ctrl+C is code 3 and Pause nothing. Poll switches this
    // on, WaitKey off. After the window closes no key waits any more, so a
    // loop that drops waiting keys still ends.
    bool running = false;
    bool breakPending = false;
    bool quitRequested = false;
    int presentsPending = 0;  // the window was exposed or resized
    // The letter of the last Ctrl+letter, so its text event is not typed too.
    char controlLetter = 0;
};
