// iconcrop SCREEN.png SIZE OUT.png: the application icon from a picture
// that turtle-render drew. The drawing (every lit pixel inside the frame)
// is cut out as a square with a small margin and scaled to SIZE x SIZE,
// each icon pixel the average of the screen pixels it covers.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_image.h"

namespace {

// Inside the double frame of the drawing area.
constexpr int kLeft = 2, kTop = 2, kRight = 637, kBottom = 397;

// The region to cut out, in screen pixels. It may reach past the screen's edges, so x and y can be
// negative.
struct Square {
    int x = 0, y = 0, side = 0;
};

bool FindDrawing(const Framebuffer& screen, Square& square) {
    // The bounds start inside out, so the first lit pixel sets all four, and with none lit left
    // stays greater than right, which the test below reports as no drawing.
    int left = kRight, right = kLeft, top = kBottom, bottom = kTop;
    for (int y = kTop; y <= kBottom; ++y)
        for (int x = kLeft; x <= kRight; ++x)
            if (screen.At(x, y) != kBlack) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (left > right) return false;
    const int width = right - left + 1, height = bottom - top + 1;
    // The longer dimension sets the side, so nothing is cut off. A drawing 100 wide and 60 high
    // gives 100 * 17 / 16 + 2 = 108, and x becomes left + 50 - 54, four pixels of margin on either
    // side.
    square.side = std::max(width, height) * 17 / 16 + 2;  // a margin all round
    square.x = left + width / 2 - square.side / 2;
    square.y = top + height / 2 - square.side / 2;
    return true;
}

// The screen's colour at (x, y), black outside it.
Rgb ColorAt(const Framebuffer& screen, int x, int y) {
    // The mask keeps the palette index within 0 to 15.
    return Framebuffer::OnScreen(x, y) ? kPalette[screen.At(x, y) & 15] : kPalette[kBlack];
}

std::vector<png_byte> Scale(const Framebuffer& screen, const Square& square, int size) {
    std::vector<png_byte> rgb(static_cast<size_t>(size) * size * 3);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            // Each block ends where the next begins, so shrinking neither skips nor counts a pixel
            // twice. With side 108 and size 32, the first three columns cover offsets 0-2, 3-5 and
            // 6-9.
            const int x1 = square.x + column * square.side / size;
            // When the icon is larger than the square, both ends can round to the same pixel.
            // Taking at least one repeats pixels and keeps count from being zero.
            const int x2 = std::max(x1 + 1, square.x + (column + 1) * square.side / size);
            const int y1 = square.y + row * square.side / size;
            const int y2 = std::max(y1 + 1, square.y + (row + 1) * square.side / size);
            unsigned sum[3] = {0, 0, 0};
            for (int y = y1; y < y2; ++y)
                for (int x = x1; x < x2; ++x) {
                    const Rgb c = ColorAt(screen, x, y);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            const unsigned count = static_cast<unsigned>((x2 - x1) * (y2 - y1));
            png_byte* out = &rgb[(static_cast<size_t>(row) * size + column) * 3];
            // Adding half the count rounds to nearest: a sum of 1275 over 9 pixels gives 142, not
            // 141.
            for (int i = 0; i < 3; ++i) out[i] = static_cast<png_byte>((sum[i] + count / 2) / count);
        }
    return rgb;
}

bool WriteRgb(const std::string& path, const std::vector<png_byte>& rgb, int size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng the rows are tightly packed, as Scale lays them out.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconcrop SCREEN.png SIZE OUT.png\n");
        return 64;
    }
    // Text that is not a number becomes 0, which the range check below rejects.
    const int size = std::atoi(argv[2]);
    Framebuffer screen;
    std::string error;
    Square square;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "iconcrop: the size must be from 1 to 1024\n");
        return 64;
    }
    if (!ReadPng(argv[1], screen, error)) {
        std::fprintf(stderr, "iconcrop: cannot read '%s': %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!FindDrawing(screen, square)) {
        std::fprintf(stderr, "iconcrop: '%s' has no drawing\n", argv[1]);
        return 1;
    }
    if (!WriteRgb(argv[3], Scale(screen, square, size), size)) {
        std::fprintf(stderr, "iconcrop: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}
