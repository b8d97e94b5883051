#include "screens/overlay.h"

#include <vector>

#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace {

// Any key closes the screen; keys typed ahead while it was shown are dropped.
void WaitForAnyKey() {
    if (ReadKey() == kNoMoreKeys) return;
    while (KeyPressed()) ReadKey();
}

}  // namespace

void ShowOverlay(void (*drawContent)()) {
    std::vector<uint8_t> upper(kOverlayBufferSize), lower(kOverlayBufferSize);
    SaveImage(0, 0, 639, 200, upper);
    SaveImage(0, 201, 639, 400, lower);
    // The page is white whatever colour the last drawing left set, and the
    // caller's colours come back with the picture.
    Framebuffer& screen = ActiveScreen();
    const uint8_t drawColor = screen.drawColor, fillColor = screen.fillColor;
    SetSolidFill(kBlack);
    FillBar(0, 0, 639, 400);
    SetDrawColor(kWhite);
    drawContent();
    WaitForAnyKey();
    RestoreImage(0, 0, upper);
    RestoreImage(0, 201, lower);
    SetDrawColor(drawColor);
    SetSolidFill(fillColor);
}
