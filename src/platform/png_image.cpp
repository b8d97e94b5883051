#include "platform/png_image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// libpng's own messages are not for the user, who is told what is wrong with
// the file (or the write) in the program's words; an error still ends the
// read or the write through the setjmp of its caller.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One row of the picture, scale times as wide as the screen's row, two
// pixels to a byte with the left one in the high nibble. Packed here rather
// than by libpng (png_set_packing, as the reader unpacks): libpng's packing
// of the same bytes took 20 to 40 % more processor time a picture at scale 1
// (busy drawing 612 us against 511 us, empty screen 340 us against 243 us)
// and 18 to 80 % more instructions (busy 9.42 M against 6.37 M); see
// turtle_bench's png/ pairs and bench/png_packing.sh.
void PackScaledRow(const uint8_t* screenRow, int scale, uint8_t* out) {
    if (scale == 1) {
        if constexpr (std::endian::native == std::endian::little) {
            // Eight pixels in a word make four bytes: each pixel moves up a
            // nibble under its right neighbour, then every other byte is kept.
            static_assert(kScreenWidth % 8 == 0);
            for (int i = 0; i < kScreenWidth / 2; i += 4) {
                uint64_t word;
                std::memcpy(&word, screenRow + 2 * i, sizeof word);
                word &= 0x0F0F0F0F0F0F0F0FULL;
                uint64_t pairs = (word << 4 | word >> 8) & 0x00FF00FF00FF00FFULL;
                pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFULL;
                const auto four = static_cast<uint32_t>(pairs | pairs >> 16);
                std::memcpy(out + i, &four, sizeof four);
            }
        } else {
            for (int i = 0; i < kScreenWidth / 2; ++i)
                out[i] = static_cast<uint8_t>((screenRow[2 * i] & 15) << 4 | (screenRow[2 * i + 1] & 15));
        }
        return;
    }
    const int width = kScreenWidth * scale;
    std::memset(out, 0, static_cast<size_t>(width + 1) / 2);
    for (int x = 0; x < width; ++x) {
        const uint8_t color = screenRow[x / scale] & 15;
        out[x / 2] |= static_cast<uint8_t>((x & 1) ? color : color << 4);
    }
}

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can fail, so the row's buffer is made
// by the caller. Each screen row is packed once and written scale times.
bool WriteRows(std::FILE* file, const Framebuffer& screen, int scale, int rows, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(kScreenWidth * scale),
                 static_cast<png_uint_32>(rows * scale), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (size_t i = 0; i < 16; ++i) palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    png_set_PLTE(png, info, palette, 16);
    // A turtle picture is long runs of one colour, which run-length matching
    // finds in about half the time of the default search, for files a few
    // kilobytes larger; a class of pictures is written twice as fast.
    png_set_compression_strategy(png, Z_RLE);
#ifdef TURTLE_PICTURE_COMPRESSION_LEVEL
    // A build may trade file size for speed (the fuzz targets save many
    // pictures a second); the pixels and every chunk but the data are the same.
    png_set_compression_level(png, TURTLE_PICTURE_COMPRESSION_LEVEL);
#endif
    png_write_info(png, info);
    for (int y = 0; y < rows; ++y) {
        PackScaledRow(screen.pixels.data() + static_cast<size_t>(y) * kScreenWidth, scale, row);
        for (int copy = 0; copy < scale; ++copy) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ShapeAllowed(int scale, int rows, std::string& error) {
    if (scale < 1 || scale > 16) {
        error = "the scale must be 1 to 16";
        return false;
    }
    if (rows < 1 || rows > kScreenHeight) {
        error = "the picture must have 1 to 480 rows";
        return false;
    }
    return true;
}

}  // namespace

bool WritePng(const Framebuffer& screen, std::FILE* file, int scale, std::string& error, int rows) {
    if (!ShapeAllowed(scale, rows, error)) return false;
    std::vector<uint8_t> row(static_cast<size_t>(kScreenWidth * scale + 1) / 2);
    if (!WriteRows(file, screen, scale, rows, row.data()) || std::fflush(file) != 0 || std::ferror(file)) {
        error = "write failed";
        return false;
    }
    return true;
}

bool WritePng(const Framebuffer& screen, const std::string& path, int scale, std::string& error, int rows) {
    if (!ShapeAllowed(scale, rows, error)) return false;
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    if (!WritePng(screen, file.get(), scale, error, rows)) return false;
    if (std::fclose(file.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// The palette's index of each entry of a picture's own palette, or -1 for a
// colour outside it.
using PaletteMap = std::array<int16_t, 256>;

PaletteMap MapPalette(png_structp png, png_infop info) {
    PaletteMap map;
    map.fill(-1);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) == 0) return map;
    for (int entry = 0; entry < count && entry < 256; ++entry)
        for (size_t index = 0; index < kPalette.size(); ++index)
            if (kPalette[index].r == entries[entry].red && kPalette[index].g == entries[entry].green &&
                kPalette[index].b == entries[entry].blue) {
                map[static_cast<size_t>(entry)] = static_cast<int16_t>(index);
                break;
            }
    return map;
}

// A picture of the screen, or with areaToo of the drawing area alone; any
// other size is refused before a pixel is read, and told in sizeRefused.
// A picture with a palette (as this program writes them) is read as one
// byte a pixel, its entries mapped in indexed; any other as RGB.
bool ReadPixels(std::FILE* file, std::vector<uint8_t>& pixels, png_uint_32& width, png_uint_32& height, bool areaToo,
                bool& sizeRefused, PaletteMap& indexed, bool& isIndexed) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    sizeRefused = width != kScreenWidth || (height != kScreenHeight && !(areaToo && height == kDrawingAreaRows));
    if (sizeRefused) png_error(png, "not a picture of the screen");
    isIndexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    const png_uint_32 bytesPerPixel = isIndexed ? 1 : 3;
    if (isIndexed) {
        indexed = MapPalette(png, info);
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_strip_alpha(png);
    }
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * bytesPerPixel) png_error(png, "unexpected pixel format");
    png_bytep rows[kScreenHeight];
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * width * bytesPerPixel;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::string PlaceOf(size_t i) {
    return "(" + std::to_string(i % kScreenWidth) + "," + std::to_string(i / kScreenWidth) + ")";
}

// The first count pixels of a picture read with its palette.
bool MapIndexed(const std::vector<uint8_t>& pixels, const PaletteMap& map, size_t count, Framebuffer& screen,
                std::string& error) {
    // Mapped without a test in the loop; a colour outside the palette is
    // looked for only when one was met.
    int16_t any = 0;
    for (size_t i = 0; i < count; ++i) {
        const int16_t index = map[pixels[i]];
        any |= index;
        screen.pixels[i] = static_cast<uint8_t>(index);
    }
    if (any >= 0) return true;
    const size_t first = static_cast<size_t>(std::find_if(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count),
                                                          [&map](uint8_t entry) { return map[entry] < 0; }) -
                                             pixels.begin());
    error = "a colour outside the 16-colour palette at " + PlaceOf(first);
    return false;
}

// The first count pixels, from RGB to the palette's indices; a colour that
// is not in the palette is refused.
bool ToPaletteIndices(const std::vector<uint8_t>& pixels, size_t count, Framebuffer& screen, std::string& error) {
    for (size_t i = 0; i < count; ++i) {
        const Rgb rgb{pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]};
        size_t index = 0;
        while (index < 16 && (kPalette[index].r != rgb.r || kPalette[index].g != rgb.g || kPalette[index].b != rgb.b))
            ++index;
        if (index == 16) {
            error = "a colour outside the 16-colour palette at " + PlaceOf(i);
            return false;
        }
        screen.pixels[i] = static_cast<uint8_t>(index);
    }
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, Framebuffer& screen, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> pixels(kScreenWidth * kScreenHeight * 3);
    png_uint_32 width = 0, height = 0;
    bool sizeRefused = false, isIndexed = false;
    PaletteMap map{};
    if (!ReadPixels(file.get(), pixels, width, height, false, sizeRefused, map, isIndexed)) {
        error = "not a readable 640 x 480 PNG";
        return false;
    }
    if (isIndexed) return MapIndexed(pixels, map, screen.pixels.size(), screen, error);
    return ToPaletteIndices(pixels, screen.pixels.size(), screen, error);
}

bool ReadReferencePng(const std::string& path, Framebuffer& screen, int& rows, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = "not a PNG picture";
        return false;
    }
    std::rewind(file.get());
    std::vector<uint8_t> pixels(kScreenWidth * kScreenHeight * 3);
    png_uint_32 width = 0, height = 0;
    bool sizeRefused = false, isIndexed = false;
    PaletteMap map{};
    if (!ReadPixels(file.get(), pixels, width, height, true, sizeRefused, map, isIndexed)) {
        error = sizeRefused ? "a " + std::to_string(width) + " x " + std::to_string(height) +
                                  " picture, not 640 x 480 (the screen) or 640 x 401 (the drawing area)"
                            : "a damaged PNG picture";
        return false;
    }
    rows = static_cast<int>(height);
    screen.pixels.assign(screen.pixels.size(), kBlack);
    const size_t count = static_cast<size_t>(rows) * kScreenWidth;
    if (isIndexed) return MapIndexed(pixels, map, count, screen, error);
    return ToPaletteIndices(pixels, count, screen, error);
}
