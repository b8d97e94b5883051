// A drawn screen against a reference picture: how many pixels differ and
// where, and a picture of the difference for a person to read.
#pragma once

#include "platform/framebuffer.h"

// The colours of the difference picture: what both have in grey, what only
// the reference has (missing from the drawing) in light red, what only the
// drawing has (extra) in light cyan, a pixel lit in both but in another
// colour in light magenta. Red and cyan stay apart for colour-blind eyes.
// A pixel of either marker, when the markers are left out, in dark grey.
inline constexpr uint8_t kDiffBoth = 7;
inline constexpr uint8_t kDiffMissing = 12;
inline constexpr uint8_t kDiffExtra = 11;
inline constexpr uint8_t kDiffRecoloured = 13;
inline constexpr uint8_t kDiffNotCompared = 8;

// Whether the turtle's marker counts. Where the turtle ends need not match
// when only the drawing is compared: then a pixel of the marker (the only
// yellow in the drawing area) on either side is not compared.
enum class Marker { Compared, LeftOut };

struct PictureDifference {
    int pixels = 0;  // 0: the pictures are equal
    int left = 0, top = 0, right = 0, bottom = 0;  // the smallest box around them, when any
};

// Compares the top `rows` rows of the two screens.
PictureDifference ComparePictures(const Framebuffer& drawn, const Framebuffer& reference, int rows,
                                  Marker marker = Marker::Compared);

// The difference picture of the top `rows` rows; the rows below are black.
Framebuffer DifferencePicture(const Framebuffer& drawn, const Framebuffer& reference, int rows,
                              Marker marker = Marker::Compared);

// Whether a pixel of each side differs as the comparison counts it.
inline bool PixelsDiffer(uint8_t drawn, uint8_t reference, Marker marker) {
    return drawn != reference && !(marker == Marker::LeftOut && (drawn == kYellow || reference == kYellow));
}
