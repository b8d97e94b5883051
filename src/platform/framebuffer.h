// The 640 x 480 screen as palette indices, plus the drawing state that the
// graphics operations share (current line colour and fill colour).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kYellow = 14;
inline constexpr uint8_t kWhite = 15;

struct Framebuffer {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenWidth * kScreenHeight, kBlack);
    uint8_t drawColor = kWhite;
    uint8_t fillColor = kBlack;

    Framebuffer() = default;
    // A black screen in the memory of an old one, which saves allocating
    // and mapping the pages again.
    explicit Framebuffer(std::vector<uint8_t>&& storage) : pixels(std::move(storage)) {
        pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kBlack);
    }

    // No pixels at all: a record whose screen is kept elsewhere (the
    // copies of a run the review takes keep theirs in shared blocks).
    struct NoPixels {};
    explicit Framebuffer(NoPixels) : pixels() {}

    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * kScreenWidth + x)]; }
    static bool OnScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }
};

struct Rgb {
    uint8_t r, g, b;
};

// The standard 16-colour EGA/VGA palette.
inline constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
