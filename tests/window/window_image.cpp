/*
 * Turns a captured window back into palette indices in two steps, each giving up at the first
 * mismatch with the reason in error. UnscaleWindow accounts for every window pixel, either as
 * black border or as part of a one-colour block. Its smaller image then goes to ToPaletteIndices,
 * which looks each colour up in kPalette.
 */
#include "window_image.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string ColorText(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::string PlaceText(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

}  // namespace

bool UnscaleWindow(const RgbImage& window, RgbImage& screen, int& scale, std::string& error) {
    // The window letterboxes the screen at the largest whole factor that fits, centred.
    scale = std::min(window.width / kScreenWidth, window.height / kScreenHeight);
    // Whole-number division gives 0 when either side is too short, as 600 / 640 does.
    if (scale < 1) {
        error = "the window (" + std::to_string(window.width) + "x" + std::to_string(window.height) + ") is smaller than the screen";
        return false;
    }
    // A 1500 x 1001 window has scale 2, left 110 and top 20; the odd spare row falls below the
    // screen.
    const int left = (window.width - kScreenWidth * scale) / 2;
    const int top = (window.height - kScreenHeight * scale) / 2;
    const Rgb black{0, 0, 0};
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const bool inside = x >= left && x < left + kScreenWidth * scale && y >= top && y < top + kScreenHeight * scale;
            if (!inside && !SameColor(window.At(x, y), black)) {
                error = "the letterbox is not black at " + PlaceText(x, y);
                return false;
            }
        }
    screen.width = kScreenWidth;
    screen.height = kScreenHeight;
    screen.pixels.assign(size_t{kScreenWidth} * kScreenHeight, black);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            // The block's top left pixel is the reference for the rest: with those margins, screen
            // pixel (0,10) covers window pixels (110,40) to (111,41).
            const Rgb& color = window.At(left + x * scale, top + y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (!SameColor(window.At(left + x * scale + dx, top + y * scale + dy), color)) {
                        error = "screen pixel " + PlaceText(x, y) + " is not one colour when enlarged";
                        return false;
                    }
            screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = color;
        }
    return true;
}

bool ToPaletteIndices(const RgbImage& screen, Framebuffer& indices, std::string& error) {
    // Checked before any pixel is read, since the loops run to the fixed size whatever the image
    // holds.
    if (screen.width != kScreenWidth || screen.height != kScreenHeight) {
        error = "not a 640 x 480 screen";
        return false;
    }
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const Rgb& color = screen.At(x, y);
            size_t index = 0;
            while (index < kPalette.size() && !SameColor(kPalette[index], color)) ++index;
            // The search ran off the end, so no entry matched exactly; there is no nearest-colour
            // fallback.
            if (index == kPalette.size()) {
                error = "colour " + ColorText(color) + " at " + PlaceText(x, y) + " is not in the palette";
                return false;
            }
            indices.pixels[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(index);
        }
    return true;
}
