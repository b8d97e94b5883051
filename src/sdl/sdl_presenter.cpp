#include "sdl/sdl_presenter.h"

#include "sdl/x11_window.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Changed rows this close together go to the window as one rectangle.
constexpr int kJoinRows = 8;

// A new window surface is fresh shared memory, every page of which faults
// on its first write; asking for them all at once takes a fraction of the
// time. Only a hint: without it, or on a kernel without it, they fault.
void PrepareToWrite(void* start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

// The first and the last byte at which two screen rows differ; false when
// they are the same.
bool RowDifference(const uint8_t* now, const uint8_t* before, int& first, int& last) {
    if (std::memcmp(now, before, kScreenWidth) == 0) return false;
    first = 0;
    while (now[first] == before[first]) ++first;
    last = kScreenWidth - 1;
    while (now[last] == before[last]) --last;
    return true;
}

// A run of screen pixels, each repeated factor times, in a surface format
// of Bytes bytes a pixel.
template <int Bytes>
void ScaleRow(const uint8_t* indices, size_t count, int factor, const uint32_t* colours, uint8_t* out) {
    // The pixel's bytes are the low ones of its value, wherever those lie in memory.
    constexpr size_t kOffset = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - Bytes : 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = colours[indices[i] & 15];
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value) + kOffset;
        for (int k = 0; k < factor; ++k, out += Bytes) std::memcpy(out, bytes, Bytes);
    }
}

void ScaleRow(int bytesPerPixel, const uint8_t* indices, size_t count, int factor, const uint32_t* colours,
              uint8_t* out) {
    switch (bytesPerPixel) {
    case 1: ScaleRow<1>(indices, count, factor, colours, out); break;
    case 2: ScaleRow<2>(indices, count, factor, colours, out); break;
    case 3: ScaleRow<3>(indices, count, factor, colours, out); break;
    default: ScaleRow<4>(indices, count, factor, colours, out); break;
    }
}

}  // namespace

void SdlPresenter::Forget() {
    target.surface = nullptr;
    redrawAll = true;
    resendAll = false;
    sizeUnknown = true;
}

// The window surface to draw on. SDL makes a new surface after every change
// of size.
bool SdlPresenter::TakeSurface(SDL_Window* window) {
    SDL_Surface* current = SDL_GetWindowSurface(window);
    if (current == nullptr) return false;
    if (current != target.surface || current->w != target.width || current->h != target.height) {
        target.surface = current;
        target.width = current->w;
        target.height = current->h;
        target.bytesPerPixel = current->format->BytesPerPixel;
        for (size_t i = 0; i < kPalette.size(); ++i)
            target.colours[i] = SDL_MapRGB(current->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
        target.black = SDL_MapRGB(current->format, 0, 0, 0);
        redrawAll = true;
        sizeUnknown = true;
    }
    if (sizeUnknown) Place(window);
    return true;
}

// Where the screen goes in the window: the placement follows the size the
// display server gives the window, which may not be SDL's.
void SdlPresenter::Place(SDL_Window* window) {
    int width = target.width, height = target.height;
    int serverWidth = 0, serverHeight = 0;
    if (ServerWindowSize(window, serverWidth, serverHeight)) {
        width = std::min(width, serverWidth);
        height = std::min(height, serverHeight);
    }
    // The largest whole factor that fits, centred; a window smaller than
    // the screen shows its middle.
    Placement next;
    next.factor = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    next.left = (width - kScreenWidth * next.factor) / 2;
    next.top = (height - kScreenHeight * next.factor) / 2;
    if (!(next == placement) || width != areaWidth || height != areaHeight) redrawAll = true;
    placement = next;
    areaWidth = width;
    areaHeight = height;
    sizeUnknown = false;
}

// Sends what changed since the last present: every row that differs from
// the one shown is converted to the surface's pixels and scaled, and
// neighbouring rows go to the window together.
bool SdlPresenter::Present(SDL_Window* window, const Framebuffer& screen) {
    assert(screen.pixels.size() == size_t{kScreenWidth} * kScreenHeight && "the screen is 640 x 480");
    if (window == nullptr || !TakeSurface(window)) return false;
    FindBands(screen);
    if (bands.empty() && !resendAll) return true;
    SDL_Surface* surface = target.surface;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (redrawAll) {
        PrepareToWrite(surface->pixels, static_cast<size_t>(surface->pitch) * static_cast<size_t>(areaHeight));
        FillLetterbox();
    }
    for (const Band& band : bands) DrawBand(screen, band);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SendBands(window);
    return true;
}

// The rows that differ from the ones shown, joined into bands, and the
// shown screen brought up to date.
void SdlPresenter::FindBands(const Framebuffer& screen) {
    bands.clear();
    if (redrawAll) {
        bands.push_back({0, kScreenHeight - 1, 0, kScreenWidth - 1});
        shown.pixels = screen.pixels;
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t at = size_t{kScreenWidth} * static_cast<size_t>(y);
        int first = 0, last = 0;
        if (!RowDifference(screen.pixels.data() + at, shown.pixels.data() + at, first, last)) continue;
        std::memcpy(shown.pixels.data() + at + first, screen.pixels.data() + at + first,
                    static_cast<size_t>(last - first + 1));
        if (!bands.empty() && y - bands.back().bottom <= kJoinRows) {
            Band& band = bands.back();
            band.bottom = y;
            band.left = std::min(band.left, first);
            band.right = std::max(band.right, last);
        } else {
            bands.push_back({y, y, first, last});
        }
    }
}

// Asks the window to show the parts of the surface just drawn: all of it
// after a redraw or an exposure, else the bands' rectangles.
void SdlPresenter::SendBands(SDL_Window* window) {
    const int factor = placement.factor;
    std::vector<SDL_Rect> rects;
    if (redrawAll || resendAll) {
        rects.push_back({0, 0, areaWidth, areaHeight});
    } else {
        for (const Band& band : bands) {
            const int left = std::max(placement.left + band.left * factor, 0);
            const int top = std::max(placement.top + band.top * factor, 0);
            const int right = std::min(placement.left + (band.right + 1) * factor, areaWidth);
            const int bottom = std::min(placement.top + (band.bottom + 1) * factor, areaHeight);
            if (left < right && top < bottom) rects.push_back({left, top, right - left, bottom - top});
        }
    }
    redrawAll = false;
    resendAll = false;
    if (rects.empty()) return;
    SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    ++updates;
}

// Paints black the part of the window around the screen; the screen's own
// part is drawn over in full.
void SdlPresenter::FillLetterbox() {
    const int factor = placement.factor;
    const int top = placement.top, bottom = placement.top + kScreenHeight * factor;
    const int left = placement.left, right = placement.left + kScreenWidth * factor;
    const SDL_Rect strips[] = {
        {0, 0, areaWidth, top},
        {0, bottom, areaWidth, areaHeight - bottom},
        {0, top, left, bottom - top},
        {right, top, areaWidth - right, bottom - top},
    };
    for (const SDL_Rect& strip : strips)
        if (strip.w > 0 && strip.h > 0) SDL_FillRect(target.surface, &strip, target.black);
}

// Converts and scales one band of rows into the surface, cut to the part of
// it the window shows.
void SdlPresenter::DrawBand(const Framebuffer& screen, const Band& band) {
    const int factor = placement.factor;
    const int bytesPerPixel = target.bytesPerPixel;
    const int spanLeft = placement.left + band.left * factor;
    const int from = std::max(spanLeft, 0);
    const int to = std::min(placement.left + (band.right + 1) * factor, areaWidth);
    if (from >= to) return;
    const auto count = static_cast<size_t>(band.right - band.left + 1);
    rowPixels.resize(count * static_cast<size_t>(factor * bytesPerPixel));
    SDL_Surface* surface = target.surface;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const size_t bytes = static_cast<size_t>((to - from) * bytesPerPixel);
    const uint8_t* scaled = rowPixels.data() + static_cast<ptrdiff_t>(from - spanLeft) * bytesPerPixel;
    for (int y = band.top; y <= band.bottom; ++y) {
        const int rowTop = placement.top + y * factor;
        if (rowTop + factor <= 0 || rowTop >= areaHeight) continue;
        ScaleRow(bytesPerPixel, screen.pixels.data() + size_t{kScreenWidth} * static_cast<size_t>(y) + band.left, count,
                 factor, target.colours, rowPixels.data());
        for (int line = std::max(rowTop, 0); line < std::min(rowTop + factor, areaHeight); ++line)
            std::memcpy(pixels + static_cast<ptrdiff_t>(line) * surface->pitch + static_cast<ptrdiff_t>(from) * bytesPerPixel,
                        scaled, bytes);
    }
}
