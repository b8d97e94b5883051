// xxHash's XXH3 compiled here, for this machine's widest vector unit and
// without the fuzzer's instrumentation (see CMakeLists.txt): hashing screens
// is most of what the marker comparison does. The fuzz targets are built
// where they run, never shipped.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "screen_hash.h"

namespace {

// How often every block is hashed again, to check that no drawing operation
// wrote a row without marking its block.
constexpr uint64_t kLooksPerFullCheck = 64;
constexpr size_t kBlockBytes = static_cast<size_t>(Framebuffer::kChangedBlockRows) * kScreenWidth;

uint64_t BlockHash(const Framebuffer& screen, int block) {
    return XXH3_64bits(screen.pixels.data() + static_cast<size_t>(block) * kBlockBytes, kBlockBytes);
}

}  // namespace

uint64_t ScreenHasher::Hash(Framebuffer& screen) {
    const uint64_t changed = screen.TakeChangedBlocks();
    for (uint64_t rest = changed; rest != 0; rest &= rest - 1) {
        const int block = std::countr_zero(rest);
        blocks_[static_cast<size_t>(block)] = BlockHash(screen, block);
    }
    if (++looks_ % kLooksPerFullCheck == 0)
        for (int block = 0; block < Framebuffer::kChangedBlocks; ++block)
            if (blocks_[static_cast<size_t>(block)] != BlockHash(screen, block)) {
                std::fprintf(stderr, "rows %d to %d were drawn without their block being marked (marked: %#llx)\n",
                             block * Framebuffer::kChangedBlockRows,
                             (block + 1) * Framebuffer::kChangedBlockRows - 1,
                             static_cast<unsigned long long>(changed));
                std::abort();
            }
    return XXH3_64bits(blocks_.data(), sizeof blocks_);
}
