// What a present costs the real window: the SDL back end on the X server
// named by DISPLAY (bench/window_present.sh starts an Xvfb for it), the
// window sized for a whole factor. Each present is followed by a round trip
// to the server, so the time includes the server's copy of the picture as
// well as ours.
//
// The cases are what a run and the prompt ask of the window: the whole
// screen changed (a clear, the help screen), a small square changed (the
// marker stepping on), one text row changed (a typed key), nothing changed;
// at 2x, the usual window, and the whole screen at 4x, a large full screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sdl/sdl_backend.h"

// Last: Xlib defines None, a name the back end's interface also uses.
#include <SDL.h>
#include <SDL_syswm.h>

namespace {

// One window for every case: SDL is process-wide, and opening is not measured.
SdlBackend* Window() {
    static std::unique_ptr<SdlBackend> backend;
    if (!backend) {
        backend = std::make_unique<SdlBackend>(WindowOptions{2, false});
        if (backend->Open() != 0) {
            std::fprintf(stderr, "cannot open the window: %s\n", backend->ErrorText(-1).c_str());
            std::exit(1);
        }
    }
    return backend.get();
}

// Waits until the X server has done everything asked of it so far.
void RoundTrip() {
    SDL_Window* window = SDL_GetWindowFromID(1);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

Framebuffer Pattern(int shift) {
    Framebuffer screen;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>((x / 3 + y / 5 + shift) % 16);
    return screen;
}

void Fill(Framebuffer& screen, int left, int top, int width, int height, uint8_t colour) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = colour;
}

enum class Change { Whole, Square, Row, Nothing };

// Gives the window the size of the screen at this factor, and waits until
// the window has taken it and shows the screen there.
void SizeWindow(SdlBackend* backend, const Framebuffer& screen, int factor) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    SDL_SetWindowSize(window, kScreenWidth * factor, kScreenHeight * factor);
    for (int i = 0; i < 10; ++i) {
        RoundTrip();
        backend->Poll(screen, true);
        SDL_Delay(10);
    }
}

void Present(benchmark::State& state, Change change, int factor) {
    SdlBackend* backend = Window();
    Framebuffer screen = Pattern(0);
    SizeWindow(backend, screen, factor);
    int step = 0;
    for (auto _ : state) {
        ++step;
        switch (change) {
        case Change::Whole: screen = Pattern(step); break;
        case Change::Square: Fill(screen, 40 + (step * 7) % 540, 40 + (step * 3) % 300, 16, 16, static_cast<uint8_t>(step % 16)); break;
        case Change::Row: Fill(screen, 8 * (step % 78), 464, 8, 8, static_cast<uint8_t>(step % 16)); break;
        case Change::Nothing: break;
        }
        if (backend->Poll(screen, true) == RunSignal::Quit) state.SkipWithError("the window was closed");
        RoundTrip();
    }
    state.counters["presents"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(Present, whole_2x, Change::Whole, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Present, square_2x, Change::Square, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Present, row_2x, Change::Row, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Present, nothing_2x, Change::Nothing, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Present, whole_4x, Change::Whole, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Present, square_4x, Change::Square, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
