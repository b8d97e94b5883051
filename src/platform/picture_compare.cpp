/*
 * Compares the top rows of two screens pixel by pixel, giving either a count with a bounding box
 * or a picture that colours each pixel by how the two sides relate. Both results take the marker
 * rule from PixelsDiffer, so a pixel left out of the count is never shown as missing, extra or
 * recoloured. The caller keeps rows within the height of both screens, as the loops do not check
 * it.
 */
#include "platform/picture_compare.h"

#include <algorithm>
#include <array>
#include <cstddef>

PictureDifference ComparePictures(const Framebuffer& drawn, const Framebuffer& reference, int rows, Marker marker) {
    PictureDifference difference;
    // The box starts inside out, so the first differing pixel sets all four sides; a lone one at
    // (5, 7) gives left = right = 5 and top = bottom = 7.
    difference.left = kScreenWidth;
    difference.top = rows;
    for (int y = 0; y < rows; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        // Whole equal rows are the rule, and memcmp finds them fastest.
        if (std::equal(drawn.pixels.begin() + row, drawn.pixels.begin() + row + kScreenWidth,
                       reference.pixels.begin() + row))
            continue;
        for (int x = 0; x < kScreenWidth; ++x) {
            if (!PixelsDiffer(drawn.At(x, y), reference.At(x, y), marker)) continue;
            ++difference.pixels;
            difference.left = std::min(difference.left, x);
            difference.right = std::max(difference.right, x);
            difference.top = std::min(difference.top, y);
            difference.bottom = std::max(difference.bottom, y);
        }
    }
    // Unequal rows may hold only marker pixels that are left out, so the count decides, and the
    // inside-out box goes back to zeros.
    if (difference.pixels == 0) difference = {};
    return difference;
}

namespace {

uint8_t DifferenceColour(uint8_t drawn, uint8_t reference, Marker marker) {
    // Must come first: with the marker left out, yellow over black would otherwise count as extra.
    if (drawn != reference && !PixelsDiffer(drawn, reference, marker)) return kDiffNotCompared;
    if (drawn == reference) return drawn == kBlack ? kBlack : kDiffBoth;
    if (drawn == kBlack) return kDiffMissing;
    if (reference == kBlack) return kDiffExtra;
    return kDiffRecoloured;
}

// The colour of every pair of palette indices, looked up rather than
// decided pixel by pixel.
struct DifferenceTable {
    std::array<uint8_t, 256> colours{};
    explicit DifferenceTable(Marker marker) {
        for (int drawn = 0; drawn < 16; ++drawn)
            for (int reference = 0; reference < 16; ++reference)
                colours[static_cast<size_t>(drawn << 4 | reference)] =
                    DifferenceColour(static_cast<uint8_t>(drawn), static_cast<uint8_t>(reference), marker);
    }
};

const DifferenceTable kDifferenceTable(Marker::Compared);
const DifferenceTable kMarkerLeftOutTable(Marker::LeftOut);

}  // namespace

Framebuffer DifferencePicture(const Framebuffer& drawn, const Framebuffer& reference, int rows, Marker marker) {
    const DifferenceTable& table = marker == Marker::LeftOut ? kMarkerLeftOutTable : kDifferenceTable;
    Framebuffer picture;
    const size_t count = static_cast<size_t>(rows) * kScreenWidth;
    const uint8_t* a = drawn.pixels.data();
    const uint8_t* b = reference.pixels.data();
    uint8_t* out = picture.pixels.data();
    // The drawn index is the high nibble, as in the table's constructor: drawn 4 over reference 12
    // looks up entry 76. The masks keep the entry below 256.
    for (size_t i = 0; i < count; ++i) out[i] = table.colours[static_cast<size_t>((a[i] & 15) << 4 | (b[i] & 15))];
    return picture;
}
