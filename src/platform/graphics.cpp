/*
 * Draws lines, bars, text and saved images into the active Framebuffer, one palette index to a
 * byte. SetActiveScreen has to come first, since the drawing calls take their screen and colours
 * from it. Shapes are clipped to the screen, with fast paths where everything is known to lie
 * inside and tests per pixel or per run elsewhere. SaveImage and RestoreImage are a pair: they
 * share a four-byte header and a packed row format, two pixels to a byte, that PackRow writes and
 * UnpackRow reads.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/font.h"

namespace graphics_detail {
Framebuffer* active = nullptr;
}

// Only the address is kept, so the screen must stay alive and in place while drawing goes on.
void SetActiveScreen(Framebuffer& screen) { graphics_detail::active = &screen; }

namespace {

void PutPixel(Framebuffer& screen, int x, int y, uint8_t color) {
    if (Framebuffer::OnScreen(x, y)) screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = color;
}

// Both ends are inclusive and clipped; a run wholly off one side ends up with x1 > x2 and draws
// nothing.
void HorizontalRun(Framebuffer& screen, int x1, int x2, int y, uint8_t color) {
    if (y < 0 || y >= kScreenHeight) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    if (x1 > x2) return;
    auto row = screen.pixels.begin() + y * kScreenWidth;
    std::fill(row + x1, row + x2 + 1, color);
}

constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;

// Copied with memcpy because pixel addresses need not be aligned for a word.
uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void StoreWord(uint8_t* bytes, uint64_t word) { std::memcpy(bytes, &word, sizeof word); }

// Sixteen pixels at once, with the compilers' vector extension: shifts and
// masks act on each byte alone, so no bit crosses into a neighbour.
using Pixels16 = uint8_t __attribute__((vector_size(16)));

Pixels16 Load16(const uint8_t* bytes) {
    Pixels16 pixels;
    std::memcpy(&pixels, bytes, sizeof pixels);
    return pixels;
}

void Store16(uint8_t* bytes, Pixels16 pixels) { std::memcpy(bytes, &pixels, sizeof pixels); }

// Packs one row into (width + 1) / 2 bytes: the left half of the pixels goes in the high nibbles,
// the right half in the low ones. A width of 5 gives three bytes, holding pixels 0 and 3, 1 and 4,
// and 2 alone. from and to bound the part that is on the screen; when they span the whole width,
// the two halves are combined in groups.
void PackRow(const uint8_t* screenRow, int left, int width, int from, int to, uint8_t* out) {
    const int half = (width + 1) / 2, pairs = width / 2;
    if (from == left && to == left + width - 1) {
        const uint8_t* first = screenRow + left;
        const uint8_t* second = first + half;
        // Sixteen pairs at a time, or two groups of eight for a row like the
        // marker's box; a count that is not a multiple of the group lets the
        // last group overlap the one before, which writes the same values
        // twice. Counts below 8 are done one by one.
        const auto pack8 = [&](int at) { StoreWord(out + at, LoadWord(first + at) << 4 | LoadWord(second + at)); };
        if (pairs >= 16) {
            for (int i = 0; i < pairs; i += 16) {
                // With 20 pairs the groups start at 0 and 4, so no load or store runs past the
                // row.
                const int at = i < pairs - 16 ? i : pairs - 16;
                Store16(out + at, Load16(first + at) << 4 | Load16(second + at));
            }
        } else if (pairs >= 8) {
            pack8(0);
            pack8(pairs - 8);
        } else {
            for (int i = 0; i < pairs; ++i) out[i] = static_cast<uint8_t>(first[i] << 4 | second[i]);
        }
        // An odd width leaves the middle pixel without a partner; its low nibble is 0.
        if (half > pairs) out[half - 1] = static_cast<uint8_t>(first[half - 1] << 4);
        return;
    }
    // Pixels off the screen are stored as black, so the bytes are zeroed first and the visible
    // pixels are joined in by OR. With from > to the row stays black.
    std::fill(out, out + half, 0);
    for (int x = from; x <= to; ++x) {
        const int i = x - left;
        if (i < half)
            out[i] = static_cast<uint8_t>(out[i] | screenRow[x] << 4);
        else
            out[i - half] = static_cast<uint8_t>(out[i - half] | screenRow[x]);
    }
}

// The reverse of PackRow. Pixels outside from..to are skipped, while their places in the packed
// row still count, so a clipped image keeps its alignment.
void UnpackRow(const uint8_t* in, int left, int width, int from, int to, uint8_t* screenRow) {
    const int half = (width + 1) / 2, pairs = width / 2;
    if (from == left && to == left + width - 1) {
        uint8_t* first = screenRow + left;
        uint8_t* second = first + half;
        const auto unpack8 = [&](int at) {
            const uint64_t word = LoadWord(in + at);
            // Shifting the whole word moves the low bits of each byte into its neighbour; the mask
            // removes them.
            StoreWord(first + at, word >> 4 & kLowNibbles);
            StoreWord(second + at, word & kLowNibbles);
        };
        if (pairs >= 16) {  // in groups as PackRow
            for (int i = 0; i < pairs; i += 16) {
                const int at = i < pairs - 16 ? i : pairs - 16;
                const Pixels16 packed = Load16(in + at);
                Store16(first + at, packed >> 4);
                Store16(second + at, packed & 0x0F);
            }
        } else if (pairs >= 8) {
            unpack8(0);
            unpack8(pairs - 8);
        } else {
            for (int i = 0; i < pairs; ++i) {
                first[i] = in[i] >> 4;
                second[i] = in[i] & 0x0F;
            }
        }
        if (half > pairs) first[half - 1] = in[half - 1] >> 4;
        return;
    }
    for (int x = from; x <= to; ++x) {
        const int i = x - left;
        screenRow[x] = i < half ? in[i] >> 4 : in[i - half] & 0x0F;
    }
}

// For each glyph row, the eight pixels it sets as a mask of whole bytes in
// memory order, so that a row of a glyph is drawn with one load and one
// store instead of a test per pixel.
const std::array<uint64_t, 256> kRowMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits) {
        uint8_t bytes[8] = {};
        for (int column = 0; column < 8; ++column)
            if (bits & (0x80 >> column)) bytes[column] = 0xFF;
        // Built from bytes and then loaded, so the mask fits the machine's byte order: bits 0x81
        // set the first and last bytes in memory.
        masks[static_cast<size_t>(bits)] = LoadWord(bytes);
    }
    return masks;
}();

// Touches all 8 x 8 pixels of the cell without a check, so the caller must make sure that the
// whole cell is on the screen.
void DrawGlyphOnScreen(uint8_t* cell, unsigned char code, uint8_t color) {
    // The product repeats the colour in all eight bytes; colour 14 gives 0x0E in each.
    const uint64_t ink = 0x0101010101010101ULL * color;
    const uint64_t* masks = kRowMasks.data();
    const uint8_t* glyph = kFont8x8[code];
    for (int row = 0; row < 8; ++row, cell += kScreenWidth) {
        const uint64_t mask = masks[glyph[row]];
        // Pixels the glyph does not set keep what was on the screen, so text has no background.
        StoreWord(cell, (LoadWord(cell) & ~mask) | (ink & mask));
    }
}

}  // namespace

void ClearScreen() {
    Framebuffer& screen = ActiveScreen();
    std::fill(screen.pixels.begin(), screen.pixels.end(), kBlack);
}

// Colours are cut to four bits here and in SetSolidFill; PackRow has only a nibble for each pixel
// and depends on it.
void SetDrawColor(int color) { ActiveScreen().drawColor = static_cast<uint8_t>(color & 15); }

void SetSolidFill(int color) { ActiveScreen().fillColor = static_cast<uint8_t>(color & 15); }

// The corners may come in any order and are part of the bar. Rows are clipped before the loop, so
// far-off coordinates cost no time.
void FillBar(int x1, int y1, int x2, int y2) {
    Framebuffer& screen = ActiveScreen();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = std::max(y1, 0); y <= std::min(y2, kScreenHeight - 1); ++y)
        HorizontalRun(screen, x1, x2, y, screen.fillColor);
}

void DrawRectangle(int x1, int y1, int x2, int y2) {
    DrawLine(x1, y1, x2, y1);
    DrawLine(x2, y1, x2, y2);
    DrawLine(x2, y2, x1, y2);
    DrawLine(x1, y2, x1, y1);
}

namespace {

// The pixels of a line from its lesser end (x1, y1) to (x2, y2), in order:
// every line is drawn by this one walk.
template <typename Plot>
inline void WalkLine(int x1, int y1, int x2, int y2, Plot plot) {
    // Bresenham's walk, which needs x1 <= x2 because x only ever grows. From (0,0) to (3,1), dx is
    // 3, dy is -1 and error starts at 2; the pixels are (0,0), (1,0), (2,1) and (3,1).
    const long dx = std::labs(static_cast<long>(x2) - x1);
    const long dy = -std::labs(static_cast<long>(y2) - y1);
    const int stepY = y1 < y2 ? 1 : -1;
    long error = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        plot(x, y);
        if (x == x2 && y == y2) break;
        // Both tests use the error as it was before either step, so one round may move in x, in y
        // or in both.
        const long doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            ++x;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

}  // namespace

void DrawLine(int x1, int y1, int x2, int y2) {
    Framebuffer& screen = ActiveScreen();
    const uint8_t color = screen.drawColor;
    // Always walk from the same end, so a line is identical whichever end
    // the caller starts from.
    if (std::pair(x1, y1) > std::pair(x2, y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The walk never leaves the box between its two ends, so with both on the screen no pixel
    // needs a check.
    const bool inside = Framebuffer::OnScreen(x1, y1) && Framebuffer::OnScreen(x2, y2);
    // A row (the frame, the bars' edges) is one run of pixels, and a column
    // (the frame's sides) a plain walk down the screen.
    if (inside && y1 == y2) {
        const auto row = screen.pixels.begin() + y1 * kScreenWidth;
        std::fill(row + x1, row + x2 + 1, color);
        return;
    }
    // With equal x the ordering above compared y, so y1 <= y2 holds and the loop runs downwards.
    if (inside && x1 == x2) {
        uint8_t* pixel = screen.pixels.data() + y1 * kScreenWidth + x1;
        for (int y = y1; y <= y2; ++y, pixel += kScreenWidth) *pixel = color;
        return;
    }
    // A line that leaves the screen is walked in full and tested at each pixel; cutting its ends
    // first could shift the visible pixels.
    WalkLine(x1, y1, x2, y2, [&screen, color, inside](int x, int y) {
        if (inside)
            screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = color;
        else
            PutPixel(screen, x, y, color);
    });
}

// The same pixels DrawLine sets, but in order from the caller's first end, and with those off the
// screen included. Equal ends give one pixel.
std::vector<LinePixel> LinePixels(int x1, int y1, int x2, int y2) {
    const bool reversed = std::pair(x1, y1) > std::pair(x2, y2);
    if (reversed) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    std::vector<LinePixel> pixels;
    WalkLine(x1, y1, x2, y2, [&pixels](int x, int y) { pixels.push_back({x, y}); });
    if (reversed) std::reverse(pixels.begin(), pixels.end());
    return pixels;
}

void DrawText(int x, int y, std::string_view text) {
    Framebuffer& screen = ActiveScreen();
    const bool rowsOnScreen = y >= 0 && y + 8 <= kScreenHeight;
    for (unsigned char code : text) {
        // x only grows, so nothing after this glyph can be seen either.
        if (x >= kScreenWidth) break;
        if (rowsOnScreen && x >= 0 && x + 8 <= kScreenWidth) {
            // The whole glyph is on the screen: no pixel needs a check.
            DrawGlyphOnScreen(screen.pixels.data() + y * kScreenWidth + x, code, screen.drawColor);
            x += 8;
            continue;
        }
        // A glyph that crosses an edge is drawn pixel by pixel, and PutPixel drops what lies
        // outside.
        for (int row = 0; row < 8; ++row) {
            const uint8_t bits = kFont8x8[code][row];
            for (int column = 0; column < 8; ++column)
                if (bits & (0x80 >> column)) PutPixel(screen, x + column, y + row, screen.drawColor);
        }
        x += 8;
    }
}

void SetDefaultText() {}

int TextWidth(std::string_view text) { return 8 * static_cast<int>(text.size()); }

// Four bytes of header, then rows rounded up to whole bytes: corners (0,0) and (4,2) make 5 x 3
// pixels and 4 + 3 * 3 = 13 bytes. The corners must be in order.
size_t ImageSize(int x1, int y1, int x2, int y2) {
    const size_t width = static_cast<size_t>(x2 - x1 + 1), height = static_cast<size_t>(y2 - y1 + 1);
    return 4 + (width + 1) / 2 * height;
}

void SaveImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer) {
    assert(x1 <= x2 && y1 <= y2 && "a saved image has at least one pixel");
    assert(ImageSize(x1, y1, x2, y2) <= buffer.size() && "the image fits its buffer");
    const Framebuffer& screen = ActiveScreen();
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    // Width and height go low byte first, 300 as 44 and 1. They are the full size even when part
    // of the image is off the screen, so that RestoreImage steps through the rows correctly.
    buffer[0] = static_cast<uint8_t>(width & 0xFF);
    buffer[1] = static_cast<uint8_t>(width >> 8);
    buffer[2] = static_cast<uint8_t>(height & 0xFF);
    buffer[3] = static_cast<uint8_t>(height >> 8);
    uint8_t* out = buffer.data() + 4;
    const int rowBytes = (width + 1) / 2;
    const int from = std::max(x1, 0), to = std::min(x2, kScreenWidth - 1);
    for (int y = y1; y <= y2; ++y, out += rowBytes) {
        if (y < 0 || y >= kScreenHeight) {
            std::fill(out, out + rowBytes, 0);  // rows off the screen are kept black
            continue;
        }
        PackRow(screen.pixels.data() + y * kScreenWidth, x1, width, from, to, out);
    }
}

// Puts the image with its upper left corner at (x, y), which need not be where it was saved.
// Visible pixels are overwritten, black ones included.
void RestoreImage(int x, int y, std::span<const uint8_t> buffer) {
    assert(buffer.size() >= 4 && "a saved image has its header");
    Framebuffer& screen = ActiveScreen();
    const int width = buffer[0] | buffer[1] << 8, height = buffer[2] | buffer[3] << 8;
    const int rowBytes = (width + 1) / 2;
    assert(static_cast<size_t>(4 + rowBytes * height) <= buffer.size() && "the image fits its buffer");
    const uint8_t* in = buffer.data() + 4;
    const int from = std::max(x, 0), to = std::min(x + width - 1, kScreenWidth - 1);
    for (int row = 0; row < height; ++row, in += rowBytes) {
        const int screenY = y + row;
        // The loop header still moves in past a skipped row, so the rows that follow stay in step.
        if (screenY < 0 || screenY >= kScreenHeight) continue;
        UnpackRow(in, x, width, from, to, screen.pixels.data() + screenY * kScreenWidth);
    }
}
