// xxHash's XXH3 compiled here, for this machine's widest vector unit and
// without the fuzzer's instrumentation (see CMakeLists.txt): hashing screens
// is most of what the marker comparison does. The fuzz targets are built
// where they run, never shipped.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>

#include "screen_hash.h"

namespace {

constexpr size_t kBlockBytes = static_cast<size_t>(ScreenHasher::kBlockRows) * kScreenWidth;

}  // namespace

uint64_t ScreenHasher::Hash(const Framebuffer& screen) {
    const bool first = last_.empty();
    if (first) last_.resize(screen.pixels.size());
    for (int block = 0; block < kBlocks; ++block) {
        const size_t offset = static_cast<size_t>(block) * kBlockBytes;
        const uint8_t* now = screen.pixels.data() + offset;
        uint8_t* before = last_.data() + offset;
        if (!first && std::memcmp(now, before, kBlockBytes) == 0) continue;
        std::memcpy(before, now, kBlockBytes);
        blocks_[static_cast<size_t>(block)] = XXH3_64bits(now, kBlockBytes);
    }
    return XXH3_64bits(blocks_.data(), sizeof blocks_);
}
