#include "platform/picture_compare.h"

#include <algorithm>
#include <cstddef>

PictureDifference ComparePictures(const Framebuffer& drawn, const Framebuffer& reference, int rows) {
    PictureDifference difference;
    difference.left = kScreenWidth;
    difference.top = rows;
    for (int y = 0; y < rows; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        // Whole equal rows are the rule, and memcmp finds them fastest.
        if (std::equal(drawn.pixels.begin() + row, drawn.pixels.begin() + row + kScreenWidth,
                       reference.pixels.begin() + row))
            continue;
        for (int x = 0; x < kScreenWidth; ++x) {
            if (drawn.At(x, y) == reference.At(x, y)) continue;
            ++difference.pixels;
            difference.left = std::min(difference.left, x);
            difference.right = std::max(difference.right, x);
            difference.top = std::min(difference.top, y);
            difference.bottom = std::max(difference.bottom, y);
        }
    }
    if (difference.pixels == 0) difference = {};
    return difference;
}

namespace {

uint8_t DifferenceColour(uint8_t drawn, uint8_t reference) {
    if (drawn == reference) return drawn == kBlack ? kBlack : kDiffBoth;
    if (drawn == kBlack) return kDiffMissing;
    if (reference == kBlack) return kDiffExtra;
    return kDiffRecoloured;
}

}  // namespace

Framebuffer DifferencePicture(const Framebuffer& drawn, const Framebuffer& reference, int rows) {
    Framebuffer picture;
    const size_t count = static_cast<size_t>(rows) * kScreenWidth;
    for (size_t i = 0; i < count; ++i) picture.pixels[i] = DifferenceColour(drawn.pixels[i], reference.pixels[i]);
    return picture;
}
