// The reading of a window's content back into the screen it shows, since
// every comparison of the real window trusts it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "window_image.h"

namespace {

// A window larger than the scaled screen: the screen is centred at the
// largest whole factor, with black around it.
RgbImage ScaledWindow(const Framebuffer& screen, int width, int height, int scale) {
    RgbImage window{width, height, std::vector<Rgb>(static_cast<size_t>(width * height), Rgb{0, 0, 0})};
    const int left = (width - kScreenWidth * scale) / 2, top = (height - kScreenHeight * scale) / 2;
    for (int y = 0; y < kScreenHeight * scale; ++y)
        for (int x = 0; x < kScreenWidth * scale; ++x)
            window.pixels[static_cast<size_t>((top + y) * width + left + x)] = kPalette[screen.At(x / scale, y / scale)];
    return window;
}

Framebuffer Pattern() {
    Framebuffer screen;
    for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
    return screen;
}

TEST(WindowImageTest, UndoesTheWholeFactorAndTheLetterbox) {
    struct WindowCase {
        int width, height, scale;
    };
    const WindowCase cases[] = {{640, 480, 1}, {1280, 960, 2}, {1500, 1001, 2}, {1000, 2000, 1}, {1920, 1440, 3}};
    const Framebuffer screen = Pattern();
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RgbImage unscaled;
        Framebuffer indices;
        int scale = 0;
        std::string error;
        ASSERT_TRUE(UnscaleWindow(ScaledWindow(screen, c.width, c.height, c.scale), unscaled, scale, error)) << error;
        EXPECT_EQ(scale, c.scale);
        ASSERT_TRUE(ToPaletteIndices(unscaled, indices, error)) << error;
        EXPECT_EQ(indices.pixels, screen.pixels);
    }
}

TEST(WindowImageTest, ReportsWindowsThatDoNotShowAScreen) {
    const Framebuffer screen = Pattern();
    struct BadCase {
        const char* name;
        std::vector<std::pair<int, int>> painted;  // window pixels made orange
        const char* reason;
    };
    // The screen starts at (110, 20) in the window; each screen pixel is 2 x 2.
    const BadCase cases[] = {
        {"lit letterbox", {{5, 5}}, "letterbox"},
        {"blurred pixel", {{111, 41}}, "one colour"},
        {"colour outside the palette", {{110, 40}, {111, 40}, {110, 41}, {111, 41}}, "palette"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage window = ScaledWindow(screen, 1500, 1000, 2);
        for (const auto& [x, y] : c.painted) window.pixels[static_cast<size_t>(y * 1500 + x)] = Rgb{0xFF, 0x80, 0};
        RgbImage unscaled;
        Framebuffer indices;
        int scale = 0;
        std::string error;
        const bool read = UnscaleWindow(window, unscaled, scale, error) && ToPaletteIndices(unscaled, indices, error);
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
