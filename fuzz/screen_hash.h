// A screen's pixels as one 64-bit hash, for comparing the screens of two runs
// without keeping copies of them. Each block of rows has its hash kept, and
// only the blocks that differ from the screen of the last look are hashed
// again: most lines change a few rows (the status, the input row, the
// marker's). The hasher finds them itself, against its own copy of that
// screen, so that no drawing operation has to tell it what it wrote.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/framebuffer.h"

class ScreenHasher {
public:
    // The hash of the screen as it is now.
    uint64_t Hash(const Framebuffer& screen);

    // Blocks of eight rows: a line's status row at the top and input row at
    // the bottom are two blocks, not the whole screen.
    static constexpr int kBlockRows = 8;
    static constexpr int kBlocks = kScreenHeight / kBlockRows;
    static_assert(kScreenHeight % kBlockRows == 0);

private:
    std::array<uint64_t, kBlocks> blocks_{};
    std::vector<uint8_t> last_;  // the screen at the last look; empty before the first
};
