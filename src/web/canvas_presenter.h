// The screen put on the page's canvas: the palette indices turned into the
// canvas's colours, only the rectangle around what changed since the last
// time, which the page copies from the program's memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/framebuffer.h"

class CanvasPresenter {
public:
    // Nothing is known to be on the canvas: the next screen is shown whole.
    void Reset();
    // Any screen: the program's, or one the page shows for a moment (a
    // look back through a line); the next shows what differs from it.
    void Show(const Framebuffer& screen);

private:
    std::vector<uint32_t> rgba;  // the screen in the canvas's colours
    std::vector<uint8_t> shown;  // the palette indices last put on the canvas
};
