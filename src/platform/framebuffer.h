// The 640 x 480 screen as palette indices, plus the drawing state that the
// graphics operations share (current line colour and fill colour).
#pragma once

#include <algorithm>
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

    // The rows written since they were last taken, one bit for each block
    // of kChangedBlockRows rows (every block for a new screen): the drawing
    // operations set them, so that a reader who keeps something for each
    // block (a hash) redoes only these. A block may hold rows that were
    // written with the colours they had. Blocks, not one band: a line's
    // status row at the top and input row at the bottom are two blocks, not
    // the whole screen.
    static constexpr int kChangedBlockRows = 8;
    static constexpr int kChangedBlocks = kScreenHeight / kChangedBlockRows;
    static_assert(kScreenHeight % kChangedBlockRows == 0 && kChangedBlocks <= 64);
    static constexpr uint64_t kEveryBlock = ~uint64_t{0} >> (64 - kChangedBlocks);
    uint64_t changedBlocks = kEveryBlock;

    void MarkChanged(int top, int bottom) {
        top = std::max(top, 0);
        bottom = std::min(bottom, kScreenHeight - 1);
        if (top > bottom) return;
        const int first = top / kChangedBlockRows, last = bottom / kChangedBlockRows;
        changedBlocks |= kEveryBlock >> (kChangedBlocks - 1 - (last - first)) << first;
    }
    // The blocks' bits, left clear for the next look.
    uint64_t TakeChangedBlocks() { return std::exchange(changedBlocks, 0); }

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
