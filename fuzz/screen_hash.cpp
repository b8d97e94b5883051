// xxHash's XXH3 compiled here, for this machine's widest vector unit and
// without the fuzzer's instrumentation (see CMakeLists.txt): hashing screens
// is most of what the marker comparison does. The fuzz targets are built
// where they run, never shipped.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>

#include "screen_hash.h"

namespace {

// How often every row is hashed again, to check that no drawing operation
// wrote a row without widening the band.
constexpr uint64_t kLooksPerFullCheck = 64;

uint64_t RowHash(const Framebuffer& screen, int y) {
    return XXH3_64bits(screen.pixels.data() + static_cast<size_t>(y) * kScreenWidth, kScreenWidth);
}

}  // namespace

uint64_t ScreenHasher::Hash(Framebuffer& screen) {
    const auto [top, bottom] = screen.TakeChangedRows();
    for (int y = top; y <= bottom; ++y) rows_[static_cast<size_t>(y)] = RowHash(screen, y);
    if (++looks_ % kLooksPerFullCheck == 0)
        for (int y = 0; y < kScreenHeight; ++y)
            if (rows_[static_cast<size_t>(y)] != RowHash(screen, y)) {
                std::fprintf(stderr, "row %d was drawn outside the changed-row band %d..%d\n", y, top, bottom);
                std::abort();
            }
    return XXH3_64bits(rows_.data(), sizeof rows_);
}
