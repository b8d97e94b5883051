// The window-dump reader, on small hand-made XWD files, since every
// comparison of the real window trusts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xwd_reader.h"

namespace {

// Appends the highest byte first, so 102 is written as 00 00 00 66.
void PutBigEndian32(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}

// What varies between the test pictures. The bytesPerLine value must be at least the width times
// the bytes per pixel, or MakeXwd would cut the rows short.
struct XwdLayout {
    uint32_t bitsPerPixel;
    uint32_t byteOrder;  // 0: least significant byte first
    uint32_t visualClass;
    uint32_t bytesPerLine;
};

// A width x 2 picture with the window name "w" and, for colour-mapped
// pictures, a two-entry colormap.
std::string MakeXwd(const XwdLayout& layout, int width, const std::vector<uint32_t>& values) {
    const bool mapped = layout.visualClass < 4;
    std::string bytes;
    // In the order of the reader's HeaderField. The first value, 102, is 25 * 4 header bytes plus
    // the 2 bytes of the window name and its terminator. Mapped pictures get zero masks and a
    // colour count of 2.
    const uint32_t fields[25] = {
        102, 7, 2, 24, static_cast<uint32_t>(width), 2, 0, layout.byteOrder, 32, layout.byteOrder, 32,
        layout.bitsPerPixel, layout.bytesPerLine, layout.visualClass,
        mapped ? 0u : 0xFF0000u, mapped ? 0u : 0x00FF00u, mapped ? 0u : 0x0000FFu, 8, 256, mapped ? 2u : 0u,
        static_cast<uint32_t>(width), 2, 0, 0, 0};
    for (uint32_t field : fields) PutBigEndian32(bytes, field);
    bytes += "w";
    bytes.push_back('\0');
    if (mapped) {
        // pixel 1 is pure red, pixel 7 is #55FF55
        const char colormap[] = "\0\0\0\1\xFF\xFF\0\0\0\0\0\0" "\0\0\0\7\x55\x55\xFF\xFF\x55\x55\0\0";
        // The length is given because the entries contain zero bytes, at the first of which a
        // plain append would stop. It also leaves out the literal's own terminator.
        bytes.append(colormap, 24);
    }
    const size_t bytesPerPixel = layout.bitsPerPixel / 8;
    for (int y = 0; y < 2; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const uint32_t value = values[static_cast<size_t>(y * width + x)];
            for (size_t i = 0; i < bytesPerPixel; ++i) {
                // With the low byte first, byte i holds the bits from 8 * i up. Otherwise the
                // first of four bytes is shifted by 24 and the last by 0.
                const size_t shift = 8 * (layout.byteOrder == 0 ? i : bytesPerPixel - 1 - i);
                row.push_back(static_cast<char>(value >> shift));
            }
        }
        // Pads the row with zeros, which the reader has to skip to find the next one.
        row.resize(layout.bytesPerLine, '\0');
        bytes += row;
    }
    return bytes;
}

TEST(XwdReaderTest, ReadsTrueColourAndColourMappedDumps) {
    struct LayoutCase {
        const char* name;
        XwdLayout layout;
        std::vector<uint32_t> values;
    };
    // Six values make two rows of three pixels. The 24-bit rows are 9 bytes padded to 12 and the
    // 8-bit rows 3 padded to 4, so a reader that ignored bytesPerLine would go wrong in the second
    // row.
    const LayoutCase cases[] = {
        {"32 bits, low byte first", {32, 0, 4, 12}, {0xFF0000, 0x55FF55, 0, 0xFFFFFF, 0x0000AA, 0xAA5500}},
        {"32 bits, high byte first", {32, 1, 4, 12}, {0xFF0000, 0x55FF55, 0, 0xFFFFFF, 0x0000AA, 0xAA5500}},
        {"24 bits, padded rows", {24, 0, 4, 12}, {0xFF0000, 0x55FF55, 0, 0xFFFFFF, 0x0000AA, 0xAA5500}},
        {"8 bits with a colormap", {8, 0, 3, 4}, {1, 7, 1, 7, 7, 1}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage image;
        std::string error;
        ASSERT_TRUE(ParseXwd(MakeXwd(c.layout, 3, c.values), image, error)) << error;
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        const bool mapped = c.layout.visualClass < 4;
        for (size_t i = 0; i < c.values.size(); ++i) {
            // For mapped pictures the value is a key, so 1 must come out as red and 7 as #55FF55.
            // For the others the value is already the colour.
            const uint32_t rgb = !mapped ? c.values[i] : c.values[i] == 1 ? 0xFF0000u : 0x55FF55u;
            const Rgb expected{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
            EXPECT_TRUE(SameColor(image.pixels[i], expected)) << "pixel " << i;
        }
    }
}

TEST(XwdReaderTest, RejectsCutShortOrForeignFiles) {
    // Each row is 2 * 4 = 8 bytes, so the whole file is 102 + 16 = 118 bytes.
    const std::string good = MakeXwd({32, 0, 4, 8}, 2, {1, 2, 3, 4});
    std::string wrongVersion = good;
    // Byte 7 is the low byte of the second big-endian field, the file version.
    wrongVersion[7] = 6;
    // The first two are shorter than the 100-byte header. The third has a whole header but lacks
    // the last pixel byte, so it must be caught by the size check.
    const std::string cases[] = {"", good.substr(0, 60), good.substr(0, good.size() - 1), wrongVersion};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        RgbImage image;
        std::string error;
        EXPECT_FALSE(ParseXwd(bytes, image, error));
        EXPECT_FALSE(error.empty());
    }
}

// A window larger than the scaled screen: the screen is centred at the
// largest whole factor, with black around it.
RgbImage ScaledWindow(const Framebuffer& screen, int width, int height, int scale) {
    RgbImage window{width, height, std::vector<Rgb>(static_cast<size_t>(width * height), Rgb{0, 0, 0})};
    // The same rounding as in UnscaleWindow, so an odd margin leaves its extra pixel at the right
    // or bottom.
    const int left = (width - kScreenWidth * scale) / 2, top = (height - kScreenHeight * scale) / 2;
    for (int y = 0; y < kScreenHeight * scale; ++y)
        for (int x = 0; x < kScreenWidth * scale; ++x)
            window.pixels[static_cast<size_t>((top + y) * width + left + x)] = kPalette[screen.At(x / scale, y / scale)];
    return window;
}

Framebuffer Pattern() {
    Framebuffer screen;
    // Neighbours in a row differ by 7 modulo 16, so a shift by one pixel is noticed. The i / 640
    // term moves each row on by one; without it all rows would be equal, as 640 * 7 is a multiple
    // of 16, and a vertical shift would go unseen.
    for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
    return screen;
}

TEST(XwdReaderTest, UndoesTheWholeFactorAndTheLetterbox) {
    struct WindowCase {
        int width, height, scale;
    };
    // The sizes cover exact fits, an odd margin (1001 - 960 = 41) and a window where the width
    // alone limits the factor: 1000 / 640 = 1 although 2000 / 480 = 4.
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

TEST(XwdReaderTest, ReportsWindowsThatDoNotShowAScreen) {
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
        // Looks for a word of the message, so a case that fails for a different reason does not
        // pass.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
