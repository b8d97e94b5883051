#include "platform/png_image.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One row of the picture, scale times as wide as the screen's row, two
// pixels to a byte with the left one in the high nibble.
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
bool WriteRows(std::FILE* file, const Framebuffer& screen, int scale, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(kScreenWidth * scale),
                 static_cast<png_uint_32>(kScreenHeight * scale), 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (size_t i = 0; i < 16; ++i) palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    png_set_PLTE(png, info, palette, 16);
#ifdef TURTLE_PICTURE_COMPRESSION_LEVEL
    // A build may trade file size for speed (the fuzz targets save many
    // pictures a second); the pixels and every chunk but the data are the same.
    png_set_compression_level(png, TURTLE_PICTURE_COMPRESSION_LEVEL);
#endif
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y) {
        PackScaledRow(screen.pixels.data() + static_cast<size_t>(y) * kScreenWidth, scale, row);
        for (int copy = 0; copy < scale; ++copy) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

namespace {

bool ScaleAllowed(int scale, std::string& error) {
    if (scale >= 1 && scale <= 16) return true;
    error = "the scale must be 1 to 16";
    return false;
}

}  // namespace

bool WritePng(const Framebuffer& screen, std::FILE* file, int scale, std::string& error) {
    if (!ScaleAllowed(scale, error)) return false;
    std::vector<uint8_t> row(static_cast<size_t>(kScreenWidth * scale + 1) / 2);
    if (!WriteRows(file, screen, scale, row.data()) || std::fflush(file) != 0 || std::ferror(file)) {
        error = "write failed";
        return false;
    }
    return true;
}

bool WritePng(const Framebuffer& screen, const std::string& path, int scale, std::string& error) {
    if (!ScaleAllowed(scale, error)) return false;
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    if (!WritePng(screen, file.get(), scale, error)) return false;
    if (std::fclose(file.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

bool ReadRgba(std::FILE* file, std::vector<uint8_t>& pixels, png_uint_32& width, png_uint_32& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
    if (width != kScreenWidth || height != kScreenHeight) png_error(png, "not a 640 x 480 picture");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * 3) png_error(png, "unexpected pixel format");
    png_bytep rows[kScreenHeight];
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * width * 3;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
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
    if (!ReadRgba(file.get(), pixels, width, height)) {
        error = "not a readable 640 x 480 PNG";
        return false;
    }
    for (size_t i = 0; i < screen.pixels.size(); ++i) {
        const Rgb rgb{pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]};
        size_t index = 0;
        while (index < 16 && (kPalette[index].r != rgb.r || kPalette[index].g != rgb.g || kPalette[index].b != rgb.b))
            ++index;
        if (index == 16) {
            error = "a colour outside the 16-colour palette";
            return false;
        }
        screen.pixels[i] = static_cast<uint8_t>(index);
    }
    return true;
}
