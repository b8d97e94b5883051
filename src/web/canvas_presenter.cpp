#include "web/canvas_presenter.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 16> MakeRgbaPalette() {
    std::array<uint32_t, 16> rgba{};
    for (size_t i = 0; i < rgba.size(); ++i) {
        const Rgb& c = kPalette[i];
        // ImageData is R, G, B, A in memory order; wasm is little-endian.
        rgba[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | uint32_t{c.r};
    }
    return rgba;
}
constexpr std::array<uint32_t, 16> kRgbaPalette = MakeRgbaPalette();

// Not a palette index: a screen remembered as all of it is shown in full.
constexpr uint8_t kNeverShown = 0xFF;

// The first column where two rows differ, or kScreenWidth: eight pixels at a
// time, as the page's C library's memcmp goes a byte at a time.
int FirstDifference(const uint8_t* now, const uint8_t* was) {
    int x = 0;
    for (; x + 8 <= kScreenWidth; x += 8) {
        uint64_t a, b;
        std::memcpy(&a, now + x, sizeof a);
        std::memcpy(&b, was + x, sizeof b);
        if (a != b) break;
    }
    while (x < kScreenWidth && now[x] == was[x]) ++x;
    return x;
}

}  // namespace

// clang-format off
// Shows the part (left, top, width, height) of the screen that changed; the
// page reads the pixels straight from the program's memory.
EM_JS(void, turtle_page_present, (const uint32_t* rgba, int left, int top, int width, int height), {
    TurtlePage.present(HEAPU8.buffer, rgba, left, top, width, height);
});
// clang-format on

void CanvasPresenter::Reset() {
    rgba.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kRgbaPalette[kBlack]);
    shown.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kNeverShown);
}

// Only the rectangle around what changed since the last present is
// converted and put on the canvas: during a long run that is mostly the
// marker's box, and the browser then redraws little.
void CanvasPresenter::Show(const Framebuffer& screen) {
    assert(screen.pixels.size() == shown.size() && "the screen is 640 x 480");
    const uint8_t* now = screen.pixels.data();
    const uint8_t* was = shown.data();
    int top = -1, bottom = -1, left = kScreenWidth, right = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        const int first = FirstDifference(now + row, was + row);
        if (first == kScreenWidth) continue;
        if (top < 0) top = y;
        bottom = y;
        int last = kScreenWidth - 1;
        while (now[row + last] == was[row + last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        turtle_page_present(rgba.data(), 0, 0, 0, 0);
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        for (int x = left; x <= right; ++x) {
            const size_t at = row + static_cast<size_t>(x);
            shown[at] = now[at];
            rgba[at] = kRgbaPalette[now[at] & 15];
        }
    }
    turtle_page_present(rgba.data(), left, top, right - left + 1, bottom - top + 1);
}
