#pragma once

#include <cstddef>

// Full-area screens drawn over the drawing area (rows 0 to 400), which is
// saved first and restored exactly when a key closes the screen.
void ShowOverlay(void (*drawContent)());

inline constexpr size_t kOverlayBufferSize = 65535;
