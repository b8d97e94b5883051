// The window's content turned back into the 640 x 480 screen, so a real
// window can be compared with the framebuffer the headless back end leaves.
#pragma once

#include <string>
#include <vector>

#include "platform/framebuffer.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline bool SameColor(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Undoes the window's whole-factor scaling: finds the factor from the
// window's size, checks that the letterbox around the screen is black and
// that every enlarged pixel is one colour, and gives the 640 x 480 screen.
bool UnscaleWindow(const RgbImage& window, RgbImage& screen, int& scale, std::string& error);

// The screen as palette indices; a colour outside the palette is an error.
bool ToPaletteIndices(const RgbImage& screen, Framebuffer& indices, std::string& error);
