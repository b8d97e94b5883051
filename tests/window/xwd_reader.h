// Reads window dumps made by `xwd` and turns the window's content back into
// the 640 x 480 screen, so a real window can be compared with the
// framebuffer the headless back end leaves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/framebuffer.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline bool SameColor(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// An XWD file (Z format, true colour or colour-mapped) as 8-bit RGB.
// False, with the reason in error, for a file it cannot read.
bool ParseXwd(std::string_view bytes, RgbImage& image, std::string& error);
bool ReadXwd(const std::string& path, RgbImage& image, std::string& error);

// Undoes the window's whole-factor scaling: finds the factor from the
// window's size, checks that the letterbox around the screen is black and
// that every enlarged pixel is one colour, and gives the 640 x 480 screen.
bool UnscaleWindow(const RgbImage& window, RgbImage& screen, int& scale, std::string& error);

// The screen as palette indices; a colour outside the palette is an error.
bool ToPaletteIndices(const RgbImage& screen, Framebuffer& indices, std::string& error);

// All three steps: an xwd dump of the window to the framebuffer it shows.
bool ReadWindowScreen(const std::string& path, Framebuffer& screen, int& scale, std::string& error);
