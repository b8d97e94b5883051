// The 8 x 8 font in the PC character set, converted from a Debian console
// font at build time. Each glyph is eight rows; bit 7 is the leftmost pixel.
#pragma once

#include <cstdint>

extern const uint8_t kFont8x8[256][8];
