// Writing a picture of the screen: the program's writer, which packs two
// pixels to a byte itself (eight at a time in a 64-bit word at scale 1),
// against its peer here, which hands libpng one byte a pixel and lets it
// pack them (png_set_packing), as libpng's reader of the same pictures
// unpacks them. Both write the same bytes with the same settings, which is
// checked before anything is timed; the screens are an empty one, a busy
// drawing and a pattern with no runs of one colour.
//
//   turtle_bench --benchmark_filter=png/
//   bash bench/png_packing.sh    (the same in instructions, by callgrind)
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "platform/framebuffer.h"
#include "platform/headless_backend.h"
#include "platform/png_image.h"

namespace {

// One row of the picture, one byte a pixel, each of the screen's pixels
// scale times over.
void ScaleRow(const uint8_t* screenRow, int scale, uint8_t* out) {
    for (int x = 0; x < kScreenWidth; ++x) std::memset(out + x * scale, screenRow[x], static_cast<size_t>(scale));
}

[[noreturn]] void StopWrite(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// The peer: the writer's own settings, the rows packed by libpng; at scale
// 1 the screen's own rows are handed over.
bool WritePackedByLibpng(const Framebuffer& screen, std::FILE* file, int scale, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StopWrite, IgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto width = static_cast<png_uint_32>(kScreenWidth * scale);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, width / kScreenWidth * kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (size_t entry = 0; entry < 16; ++entry)
        colours[entry] = {kPalette[entry].r, kPalette[entry].g, kPalette[entry].b};
    png_set_PLTE(png, info, colours, 16);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    png_set_packing(png);
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint8_t* screenRow = &screen.pixels[static_cast<size_t>(y) * kScreenWidth];
        if (scale > 1) ScaleRow(screenRow, scale, row);
        for (int copy = scale; copy > 0; --copy) png_write_row(png, scale > 1 ? row : screenRow);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

Framebuffer EmptyScreen() {
    HeadlessBackend backend;
    StartHeadless(backend);
    return G().screen;
}

// Squares turned about the centre out to the drawing area's edges, and a
// flower of petals inside them.
Framebuffer BusyDrawing() {
    HeadlessBackend backend;
    StartHeadless(backend);
    for (const char* line : {"macro square = repeat 4 forward 170 right 90", "repeat 36 square right 10",
                             "macro arc = repeat 9 forward 14 right 10", "macro petal = arc right 90 arc right 90",
                             "right 45 repeat 24 petal right 15"})
        RunTypedLine(line);
    return G().screen;
}

// Every pixel a colour other than its neighbours': runs the compressor
// cannot shorten.
Framebuffer Pattern() {
    Framebuffer screen;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            screen.pixels[static_cast<size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>((x * 7 + y * 3) % 16);
    return screen;
}

using Writer = std::function<bool(const Framebuffer&, std::FILE*, int)>;

// The program's own writer, which packs by hand.
bool WriteByHand(const Framebuffer& screen, std::FILE* file, int scale) {
    std::string error;
    return WritePng(screen, file, scale, error);
}

bool WriteByLibpng(const Framebuffer& screen, std::FILE* file, int scale) {
    std::vector<uint8_t> row(static_cast<size_t>(kScreenWidth * scale));
    return WritePackedByLibpng(screen, file, scale, row.data());
}

// The check before the timing, which calls the writers directly so that a
// count of the timed calls leaves it out.
bool SameBytesEachWay(const Framebuffer& screen, int scale) {
    const auto bytesOf = [](const std::function<bool(std::FILE*)>& write) {
        char* data = nullptr;
        size_t size = 0;
        std::FILE* memory = open_memstream(&data, &size);
        const bool written = write(memory);
        std::fclose(memory);
        std::string bytes = written ? std::string(data, size) : std::string();
        std::free(data);
        return bytes;
    };
    std::string error;
    std::vector<uint8_t> row(static_cast<size_t>(kScreenWidth * scale));
    const std::string byHand = bytesOf([&](std::FILE* file) { return WritePng(screen, file, scale, error); });
    return !byHand.empty() &&
           byHand == bytesOf([&](std::FILE* file) { return WritePackedByLibpng(screen, file, scale, row.data()); });
}

void WriteScreen(benchmark::State& state, const Framebuffer& screen, int scale, const Writer& write) {
    if (!SameBytesEachWay(screen, scale)) {
        state.SkipWithError("the two ways write different bytes");
        return;
    }
    std::FILE* nowhere = std::fopen("/dev/null", "wb");
    for (auto _ : state)
        if (!write(screen, nowhere, scale)) state.SkipWithError("the write failed");
    std::fclose(nowhere);
    state.counters["pictures"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterPngBenchmarks() {
    static const std::pair<const char*, Framebuffer> screens[] = {
        {"empty", EmptyScreen()}, {"busy", BusyDrawing()}, {"pattern", Pattern()}};
    const std::pair<const char*, Writer> writers[] = {{"libpng", WriteByLibpng}, {"hand", WriteByHand}};
    for (const auto& [screenName, screen] : screens)
        for (const int scale : {1, 2})
            for (const auto& [writerName, writer] : writers) {
                const std::string name =
                    std::string("png/") + writerName + "/" + screenName + "/scale:" + std::to_string(scale);
                benchmark::RegisterBenchmark(name.c_str(), WriteScreen, std::cref(screen), scale, writer)
                    ->Unit(benchmark::kMicrosecond);
            }
}
