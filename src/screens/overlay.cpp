#include "screens/overlay.h"

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics.h"
#include "state/layout.h"
#include "state/pacing.h"
#include "state/run_control.h"
#include "turtle/marker.h"

namespace {

OverlayObserver overlayObserver = nullptr;

// PageUp and PageDown change the speed at any moment, here too, and leave
// the screen up; true for them.
bool ChangedTheSpeed() {
    if (!KeyPressed()) return false;
    return SpeedKey(ReadKey());
}

// Any other key closes the screen; keys typed ahead while it was shown are
// dropped.
void WaitForAnyKey() {
    for (int key; (key = ReadKey()) != kNoMoreKeys;) {
        if (key != kExtendedKey || !ChangedTheSpeed()) break;
    }
    while (KeyPressed()) ReadKey();
}

}  // namespace

void SetOverlayObserver(OverlayObserver observer) { overlayObserver = observer; }

void ShowOverlay(void (*drawContent)()) {
    ShowDueMarker();
    // Taken when the screen opens, given back when it closes.
    const auto upperBuffer = std::make_unique<uint8_t[]>(kOverlayBufferSize);
    const auto lowerBuffer = std::make_unique<uint8_t[]>(kOverlayBufferSize);
    const std::span<uint8_t> upper(upperBuffer.get(), kOverlayBufferSize), lower(lowerBuffer.get(), kOverlayBufferSize);
    using namespace layout;
    SaveImage(kAreaLeft, kAreaTop, kAreaRight, kOverlaySplitY, upper);
    SaveImage(kAreaLeft, kOverlaySplitY + 1, kAreaRight, kAreaBottom, lower);
    // The page is white whatever colour the last drawing left set, and the
    // caller's colours come back with the picture.
    Framebuffer& screen = ActiveScreen();
    const uint8_t drawColor = screen.drawColor, fillColor = screen.fillColor;
    SetSolidFill(kBlack);
    FillBar(kAreaLeft, kAreaTop, kAreaRight, kAreaBottom);
    SetDrawColor(kWhite);
    drawContent();
    if (overlayObserver) overlayObserver(true);
    WaitForAnyKey();
    RestoreImage(kAreaLeft, kAreaTop, upper);
    RestoreImage(kAreaLeft, kOverlaySplitY + 1, lower);
    SetDrawColor(drawColor);
    SetSolidFill(fillColor);
    if (overlayObserver) overlayObserver(false);
}
