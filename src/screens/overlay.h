#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Full-area screens drawn over the drawing area (rows 0 to 400), which is
// saved first and restored exactly when a key closes the screen.
// drawContent draws the screen and gives its rows' texts, top to bottom.
void ShowOverlay(std::vector<std::string> (*drawContent)());

// Told when an overlay has been drawn and waits for its key (true, with the
// rows' texts the screen gave), and when it has closed (false, no rows); the
// web page reads the screen out and holds back an opened script until then.
// One at a time.
using OverlayObserver = void (*)(bool shown, std::span<const std::string> rows);
void SetOverlayObserver(OverlayObserver observer);

inline constexpr size_t kOverlayBufferSize = 65535;
