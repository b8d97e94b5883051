#pragma once

#include <cstddef>

// Full-area screens drawn over the drawing area (rows 0 to 400), which is
// saved first and restored exactly when a key closes the screen.
void ShowOverlay(void (*drawContent)());

// Told when an overlay has been drawn and waits for its key (true), and when
// it has closed (false); the web page reads the screen out and holds back an
// opened script until then. One at a time.
using OverlayObserver = void (*)(bool shown);
void SetOverlayObserver(OverlayObserver observer);

inline constexpr size_t kOverlayBufferSize = 65535;
