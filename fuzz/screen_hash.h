// A screen's pixels as one 64-bit hash, for comparing the screens of two runs
// without keeping copies of them. Each block of rows has its hash kept, and
// only the blocks the drawing operations changed since the last look are
// hashed again: most lines change a few rows (the status, the input row, the
// marker's).
#pragma once

#include <array>
#include <cstdint>

#include "platform/framebuffer.h"

class ScreenHasher {
public:
    // The hash of the screen as it is now; takes its changed blocks.
    uint64_t Hash(Framebuffer& screen);

private:
    std::array<uint64_t, Framebuffer::kChangedBlocks> blocks_{};
    uint64_t looks_ = 0;
};
