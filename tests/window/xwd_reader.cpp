/*
 * Decodes an XWD dump into RGB pixels, undoes the window's enlargement and maps the colours to
 * palette indices. ReadWindowScreen chains these steps and stops at the first that fails, with its
 * reason in error. A dump is laid out as a header that includes the window name, then the colormap
 * entries, then the pixel rows, and ParseXwd checks all these sizes before the helpers index into
 * the bytes. The last two steps need nothing from the file, so they also work on pixels taken
 * straight from a window.
 */
#include "xwd_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// The header is 25 big-endian 32-bit fields, whatever the machine that wrote it.
enum HeaderField {
    // The order is the order in the file, because ParseXwd uses these names as indices into the
    // header. Adding or moving one shifts all that follow.
    kHeaderSize, kFileVersion, kPixmapFormat, kPixmapDepth, kPixmapWidth, kPixmapHeight,
    kXOffset, kByteOrder, kBitmapUnit, kBitmapBitOrder, kBitmapPad, kBitsPerPixel,
    kBytesPerLine, kVisualClass, kRedMask, kGreenMask, kBlueMask, kBitsPerRgb,
    kColormapEntries, kColorCount, kWindowWidth, kWindowHeight, kWindowX, kWindowY,
    kWindowBorderWidth, kHeaderFieldCount
};
constexpr size_t kHeaderBytes = 4 * kHeaderFieldCount;
// One colormap entry: a 4-byte pixel value, three 2-byte channels, and 2 bytes of flags and
// padding that are not read.
constexpr size_t kColorBytes = 12;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColor = 4;
constexpr uint32_t kDirectColor = 5;
constexpr uint32_t kLsbFirst = 0;

// The caller must ensure that four bytes exist from at on. The cast to unsigned char stops bytes
// of 0x80 and above from being sign-extended into the higher bits.
uint32_t BigEndian32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint16_t BigEndian16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
}

// One pixel's value from a row, in the byte order the image was written in.
uint32_t PixelValue(std::string_view row, int x, int bytesPerPixel, bool lsbFirst) {
    uint32_t value = 0;
    const size_t start = static_cast<size_t>(x * bytesPerPixel);
    for (int i = 0; i < bytesPerPixel; ++i) {
        // Walks from the most significant byte to the least. With the low byte first, the row
        // bytes 00 55 AA 00 are taken from the end and give 0x00AA5500.
        const int index = lsbFirst ? bytesPerPixel - 1 - i : i;
        value = value << 8 | static_cast<unsigned char>(row[start + static_cast<size_t>(index)]);
    }
    return value;
}

// A channel under a mask, stretched to 0..255.
uint8_t Channel(uint32_t value, uint32_t mask) {
    // A zero mask would keep the loop below from finding a set bit.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const uint32_t top = mask >> shift;
    // With the 6-bit mask 0x07E0 the shift is 5 and top is 63, so a channel value of 32 becomes 32
    // * 255 / 63 = 129, and 63 becomes 255.
    return static_cast<uint8_t>(((value & mask) >> shift) * 255 / top);
}

// Two parallel lists: color[i] belongs to pixel[i]. Entries are looked up by their pixel value and
// not by position, since a file may list them in any order or leave some out.
struct Colormap {
    std::vector<uint32_t> pixel;
    std::vector<Rgb> color;

    bool Find(uint32_t value, Rgb& found) const {
        for (size_t i = 0; i < pixel.size(); ++i)
            if (pixel[i] == value) {
                found = color[i];
                return true;
            }
        return false;
    }
};

// Does no bounds check of its own, so count entries from at on must already be known to fit.
// Channels are 16 bits wide and the high byte is kept, so 0x5555 becomes 0x55.
Colormap ReadColormap(std::string_view bytes, size_t at, uint32_t count) {
    Colormap map;
    for (uint32_t i = 0; i < count; ++i, at += kColorBytes) {
        map.pixel.push_back(BigEndian32(bytes, at));
        map.color.push_back({static_cast<uint8_t>(BigEndian16(bytes, at + 4) >> 8),
                             static_cast<uint8_t>(BigEndian16(bytes, at + 6) >> 8),
                             static_cast<uint8_t>(BigEndian16(bytes, at + 8) >> 8)});
    }
    return map;
}

std::string ColorText(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::string PlaceText(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

}  // namespace

bool ParseXwd(std::string_view bytes, RgbImage& image, std::string& error) {
    if (bytes.size() < kHeaderBytes) {
        error = "too short for an XWD header";
        return false;
    }
    std::array<uint32_t, kHeaderFieldCount> header{};
    for (size_t i = 0; i < header.size(); ++i) header[i] = BigEndian32(bytes, 4 * i);
    if (header[kFileVersion] != 7 || header[kPixmapFormat] != kZPixmap) {
        error = "not a version 7 Z-format XWD file";
        return false;
    }
    const uint32_t bitsPerPixel = header[kBitsPerPixel];
    // Lets through 8, 16, 24 and 32 bits, so a pixel is a whole number of bytes and fits in the
    // uint32_t of PixelValue.
    if (bitsPerPixel % 8 != 0 || bitsPerPixel < 8 || bitsPerPixel > 32) {
        error = "unsupported " + std::to_string(bitsPerPixel) + " bits per pixel";
        return false;
    }
    // The sizes are held in 64 bits so that products of 32-bit header fields cannot wrap round and
    // slip past the check below.
    const uint64_t width = header[kPixmapWidth], height = header[kPixmapHeight];
    const uint64_t bytesPerLine = header[kBytesPerLine];
    const uint64_t colorsAt = header[kHeaderSize];
    const uint64_t pixelsAt = colorsAt + uint64_t{header[kColorCount]} * kColorBytes;
    const int bytesPerPixel = static_cast<int>(bitsPerPixel / 8);
    // This check is what makes the unchecked reads that follow valid. The header size may exceed
    // 100 bytes because it counts the window name: with a 2-byte name and two colormap entries the
    // pixels start at 102 + 2 * 12 = 126.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || bytesPerLine < width * static_cast<uint64_t>(bytesPerPixel) ||
        colorsAt < kHeaderBytes || pixelsAt + bytesPerLine * height > bytes.size()) {
        error = "XWD sizes do not fit the file";
        return false;
    }
    const Colormap colormap = ReadColormap(bytes, colorsAt, header[kColorCount]);
    // For these two classes the channels are cut out of the pixel value with the masks. For the
    // others the value is a key into the colormap.
    const bool trueColor = header[kVisualClass] == kTrueColor || header[kVisualClass] == kDirectColor;
    const bool lsbFirst = header[kByteOrder] == kLsbFirst;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(static_cast<size_t>(width * height), Rgb{0, 0, 0});
    for (int y = 0; y < image.height; ++y) {
        // Rows are bytesPerLine apart, which can be more than the pixels need: three 24-bit pixels
        // take 9 bytes but may be padded to 12.
        const std::string_view row = bytes.substr(static_cast<size_t>(pixelsAt + bytesPerLine * static_cast<uint64_t>(y)), static_cast<size_t>(bytesPerLine));
        for (int x = 0; x < image.width; ++x) {
            const uint32_t value = PixelValue(row, x, bytesPerPixel, lsbFirst);
            Rgb& pixel = image.pixels[static_cast<size_t>(y * image.width + x)];
            if (trueColor)
                pixel = {Channel(value, header[kRedMask]), Channel(value, header[kGreenMask]), Channel(value, header[kBlueMask])};
            else if (!colormap.Find(value, pixel)) {
                // The image is already sized and partly filled at this point, so a caller should
                // not use it after a false result.
                error = "pixel value " + std::to_string(value) + " is not in the colormap";
                return false;
            }
        }
    }
    return true;
}

bool ReadXwd(const std::string& path, RgbImage& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses round the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!ParseXwd(bytes, image, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// For a 1500 x 1001 window the factor is min(1500 / 640, 1001 / 480) = 2. The margins are (1500 -
// 1280) / 2 = 110 and (1001 - 960) / 2 = 20, and the odd row that is left over falls to the
// bottom.
bool UnscaleWindow(const RgbImage& window, RgbImage& screen, int& scale, std::string& error) {
    // The window letterboxes the screen at the largest whole factor that fits, centred.
    scale = std::min(window.width / kScreenWidth, window.height / kScreenHeight);
    if (scale < 1) {
        error = "the window (" + std::to_string(window.width) + "x" + std::to_string(window.height) + ") is smaller than the screen";
        return false;
    }
    const int left = (window.width - kScreenWidth * scale) / 2;
    const int top = (window.height - kScreenHeight * scale) / 2;
    const Rgb black{0, 0, 0};
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const bool inside = x >= left && x < left + kScreenWidth * scale && y >= top && y < top + kScreenHeight * scale;
            if (!inside && !SameColor(window.At(x, y), black)) {
                error = "the letterbox is not black at " + PlaceText(x, y);
                return false;
            }
        }
    screen.width = kScreenWidth;
    screen.height = kScreenHeight;
    screen.pixels.assign(size_t{kScreenWidth} * kScreenHeight, black);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            // The top left pixel of each scale x scale block is the reference for the rest of the
            // block. At scale 1 it is compared with itself.
            const Rgb& color = window.At(left + x * scale, top + y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (!SameColor(window.At(left + x * scale + dx, top + y * scale + dy), color)) {
                        error = "screen pixel " + PlaceText(x, y) + " is not one colour when enlarged";
                        return false;
                    }
            screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = color;
        }
    return true;
}

bool ToPaletteIndices(const RgbImage& screen, Framebuffer& indices, std::string& error) {
    if (screen.width != kScreenWidth || screen.height != kScreenHeight) {
        error = "not a 640 x 480 screen";
        return false;
    }
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const Rgb& color = screen.At(x, y);
            // A linear search for an exact match. If the palette held a colour twice, the lower
            // index would be given.
            size_t index = 0;
            while (index < kPalette.size() && !SameColor(kPalette[index], color)) ++index;
            if (index == kPalette.size()) {
                error = "colour " + ColorText(color) + " at " + PlaceText(x, y) + " is not in the palette";
                return false;
            }
            indices.pixels[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(index);
        }
    return true;
}

bool ReadWindowScreen(const std::string& path, Framebuffer& screen, int& scale, std::string& error) {
    RgbImage window, unscaled;
    return ReadXwd(path, window, error) && UnscaleWindow(window, unscaled, scale, error) &&
           ToPaletteIndices(unscaled, screen, error);
}
