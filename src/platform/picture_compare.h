// A drawn screen against a reference picture: how many pixels differ and
// where, and a picture of the difference for a person to read.
#pragma once

#include "platform/framebuffer.h"

// The colours of the difference picture: what both have in grey, what only
// the reference has (missing from the drawing) in light red, what only the
// drawing has (extra) in light cyan, a pixel lit in both but in another
// colour in light magenta. Red and cyan stay apart for colour-blind eyes.
inline constexpr uint8_t kDiffBoth = 7;
inline constexpr uint8_t kDiffMissing = 12;
inline constexpr uint8_t kDiffExtra = 11;
inline constexpr uint8_t kDiffRecoloured = 13;

struct PictureDifference {
    int pixels = 0;  // 0: the pictures are equal
    int left = 0, top = 0, right = 0, bottom = 0;  // the smallest box around them, when any
};

// Compares the top `rows` rows of the two screens.
PictureDifference ComparePictures(const Framebuffer& drawn, const Framebuffer& reference, int rows);

// The difference picture of the top `rows` rows; the rows below are black.
Framebuffer DifferencePicture(const Framebuffer& drawn, const Framebuffer& reference, int rows);
