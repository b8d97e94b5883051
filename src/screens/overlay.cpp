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
    SetSolidFill(kBlack);
    FillBar(0, 0, 639, 400);
    drawContent();
    WaitForAnyKey();
    RestoreImage(0, 0, upper);
    RestoreImage(0, 201, lower);
}
