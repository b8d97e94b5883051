// Shows the framebuffer in a window through SDL's window surface (X shared
// memory on X11, no OpenGL): scaled by the largest whole factor that fits,
// centred with black around it, and only the rows that changed since the
// last present converted and sent.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/framebuffer.h"

struct SDL_Window;
struct SDL_Surface;

class SdlPresenter {
public:
    // Sends what changed since the last present; false when the window has no
    // surface to draw on.
    bool Present(SDL_Window* window, const Framebuffer& screen);
    // The window changed its size or mode: everything is placed and drawn again.
    void Resized() {
        redrawAll = true;
        sizeUnknown = true;
    }
    // The window lost its contents (it was covered or hidden): all is sent again.
    void Exposed() { resendAll = true; }
    // True when the next present must draw or send the whole window.
    bool WholeWindowDue() const { return redrawAll || resendAll; }
    // The window is gone: a new one starts from nothing.
    void Forget();
    // The screen's pixel at a point of the window (in its own pixels);
    // false outside the screen, or before the screen was placed.
    bool ScreenPixelAt(int windowX, int windowY, int& x, int& y) const {
        if (placement.factor <= 0 || windowX < placement.left || windowY < placement.top) return false;
        x = (windowX - placement.left) / placement.factor;
        y = (windowY - placement.top) / placement.factor;
        return x < kScreenWidth && y < kScreenHeight;
    }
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
    // The window surface as last drawn on, in its pixel format.
    struct Target {
        SDL_Surface* surface = nullptr;
        int width = 0;
        int height = 0;
        int bytesPerPixel = 4;
        uint32_t colours[16] = {};  // the palette in the surface's pixel format
        uint32_t black = 0;
    };

    bool TakeSurface(SDL_Window* window);
    void Place(SDL_Window* window);
    void FindBands(const Framebuffer& screen);
    void FillLetterbox();
    void DrawBand(const Framebuffer& screen, const Band& band);
    void SendBands(SDL_Window* window);

    Target target;
    Placement placement;
    int areaWidth = 0;  // the part of the surface the window really shows
    int areaHeight = 0;
    Framebuffer shown;         // the screen as last sent to the window
    bool redrawAll = true;     // the surface or the placement changed
    bool resendAll = false;    // the window lost its contents (exposed)
    bool sizeUnknown = true;   // the window may have changed its size
    std::vector<uint8_t> rowPixels;  // one scaled row, in the surface's format
    std::vector<Band> bands;
    int updates = 0;
};
