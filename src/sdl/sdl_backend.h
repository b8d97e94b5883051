// The real window: SDL2 shows the framebuffer scaled by a whole factor and
// turns keyboard events into the key codes a PC keyboard gives.
//
// No OpenGL: the picture goes through SDL's window surface (X shared memory
// on X11), scaled and letterboxed here, and only the rows that changed since
// the last present are converted and sent.
#pragma once

#include <signal.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

struct SDL_Window;
struct SDL_Surface;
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

    // The whole factor the 640 x 480 screen was scaled by when the window opened.
    int Scale() const { return scale; }
    // Whether SIGINT (Ctrl+C in the terminal) ended the run.
    static bool Interrupted();
    // How many times pixels were sent to the window so far.
    int Updates() const { return updates; }

private:
    // Where the scaled screen lies in the window: its factor and its top
    // left corner, in the window surface's pixels.
    struct Placement {
        int factor = 1;
        int left = 0;
        int top = 0;
        bool operator==(const Placement&) const = default;
    };
    // Rows of the screen that changed, and the columns they changed in.
    struct Band {
        int top, bottom, left, right;  // inclusive
    };

    int Fail(int code);
    bool Present(const Framebuffer& screen);  // false when there is no surface to draw on
    bool TakeSurface();
    void FillLetterbox();
    void DrawBand(const Framebuffer& screen, const Band& band);
    void PumpEvents();
    void WaitForEvents(const sigset_t& signalsDuringWait);
    void HandleEvent(const SDL_Event& event);
    void HandleWindowEvent(int windowEvent);
    void HandleKeyDown(const SDL_Event& event);
    void HandleText(const char* utf8);
    void ToggleFullscreen();
    void RestoreTitleWhenDue();

    WindowOptions options;
    SDL_Window* window = nullptr;
    bool sdlStarted = false;
    int scale = 1;
    std::string failure;  // SDL's reason, kept because tearing down may overwrite it
    int eventConnection = -1;  // the X connection's descriptor, when on X11

    // The window surface as last drawn on, and what it shows.
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int bytesPerPixel = 4;
    uint32_t colours[16] = {};  // the palette in the surface's pixel format
    uint32_t black = 0;
    Placement placement;
    int areaWidth = 0;   // the part of the surface the window really shows
    int areaHeight = 0;
    Framebuffer shown;   // the screen as last sent to the window
    bool redrawAll = true;     // the surface or the placement changed
    bool resendAll = false;    // the window lost its contents (exposed)
    bool sizeUnknown = true;   // the window may have changed its size
    std::vector<uint8_t> rowPixels;  // one scaled row, in the surface's format
    std::vector<Band> bands;
    int updates = 0;

    std::deque<int> keys;
    // While commands run, Ctrl+C and Pause stop the run and are not queued,
    // and F12 asks for a picture; at the prompt Ctrl+C is code 3, Pause
    // nothing and F12 its key codes. Poll switches this on, WaitKey off.
    // After the window closes no key waits any more, so a loop that drops
    // waiting keys still ends.
    bool running = false;
    bool breakPending = false;
    bool picturePending = false;
    bool quitRequested = false;
    // The letter of the last Ctrl+letter, so its text event is not typed too.
    char controlLetter = 0;
    // When the title shows a message, the tick at which it goes back.
    uint64_t titleUntil = 0;
};
