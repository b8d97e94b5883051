#include "sdl/sdl_backend.h"

#include "platform/charset.h"
#include "platform/key_codes.h"
#include "sdl/x11_window.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// Error codes Open returns; all of them mean the window could not be made.
constexpr int kErrorInit = -1;
constexpr int kErrorWindow = -2;
constexpr int kErrorSurface = -3;

// Room left around a doubled window for its frame, title bar and panels.
constexpr int kFrameMarginWidth = 16;
constexpr int kFrameMarginHeight = 48;
constexpr int kLargestScale = 8;

// Changed rows this close together go to the window as one rectangle.
constexpr int kJoinRows = 8;

constexpr char kTitle[] = "turtle";
constexpr uint64_t kTitleMessageMs = 3000;

// The PC scan code an extended key sends after its 0, or 0 for none.
int ExtendedScanCode(SDL_Keycode key, bool numLock) {
    switch (key) {
    case SDLK_LEFT: return kScanLeft;
    case SDLK_RIGHT: return kScanRight;
    case SDLK_UP: return kScanUp;
    case SDLK_DOWN: return kScanDown;
    case SDLK_HOME: return kScanHome;
    case SDLK_END: return kScanEnd;
    case SDLK_PAGEUP: return kScanPageUp;
    case SDLK_PAGEDOWN: return kScanPageDown;
    case SDLK_INSERT: return kScanInsert;
    case SDLK_DELETE: return kScanDelete;
    case SDLK_F11: return kScanF11;
    case SDLK_F12: return kScanF12;
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return FunctionKeyScanCode(1 + static_cast<int>(key - SDLK_F1));
    if (numLock) return 0;  // the keypad then types digits, which arrive as text
    switch (key) {
    case SDLK_KP_4: return kScanLeft;
    case SDLK_KP_6: return kScanRight;
    case SDLK_KP_8: return kScanUp;
    case SDLK_KP_2: return kScanDown;
    case SDLK_KP_7: return kScanHome;
    case SDLK_KP_1: return kScanEnd;
    case SDLK_KP_9: return kScanPageUp;
    case SDLK_KP_3: return kScanPageDown;
    case SDLK_KP_0: return kScanInsert;
    case SDLK_KP_PERIOD: return kScanDelete;
    default: return 0;
    }
}

// The key codes of keys that type no text: Enter, Backspace, Escape, Tab.
int PlainKeyCode(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kEnter;
    case SDLK_BACKSPACE: return kBackspace;
    case SDLK_ESCAPE: return kEscape;
    case SDLK_TAB: return kTab;
    default: return -1;
    }
}

bool IsEnter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }
bool IsBreakKey(SDL_Keycode key) { return key == SDLK_PAUSE || key == SDLK_CANCEL; }

// With no display SDL falls back on drivers that draw into memory only; a
// window nobody sees would leave the program waiting for keys for ever.
// They are taken only when asked for by name (SDL_VIDEODRIVER).
bool ShowsWindows() {
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string_view driver = name != nullptr ? name : "";
    const bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    return !invisible || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
}

// SDL joins the desktop's D-Bus session bus as it starts. With no session
// bus to join, the D-Bus library would launch one (dbus-launch): a daemon,
// or a search for the program, that a turtle window has no use for. An
// address it cannot use makes it give up at once.
void KeepDbusFromLaunchingABus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (runtime != nullptr && stat((std::string(runtime) + "/bus").c_str(), &bus) == 0) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// Whether the desktop leaves room for the screen at twice its size.
int ChooseScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
        usable = {0, 0, mode.w, mode.h};
    }
    const bool roomy = usable.w >= 2 * kScreenWidth + kFrameMarginWidth &&
                       usable.h >= 2 * kScreenHeight + kFrameMarginHeight;
    return roomy ? 2 : 1;
}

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

// Blocks SIGINT and SIGTERM for its lifetime; Previous is the mask to wait with.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t quitSignals;
        sigemptyset(&quitSignals);
        sigaddset(&quitSignals, SIGINT);
        sigaddset(&quitSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    const sigset_t& Previous() const { return previous; }

private:
    sigset_t previous;
};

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

SdlBackend::~SdlBackend() { Close(); }

int SdlBackend::Open() {
    Close();
    failure.clear();
    quitRequested = false;
    // A program that sits at its prompt should let the screen blank.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface without OpenGL: on X11 it is shared memory the X
    // server copies from, and no GL driver is loaded for a palette picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    KeepDbusFromLaunchingABus();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(kErrorInit);
    sdlStarted = true;
    if (!ShowsWindows()) {
        SDL_SetError("no display to show a window on");
        return Fail(kErrorInit);
    }
    scale = options.scale >= 1 && options.scale <= kLargestScale ? options.scale : ChooseScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                              kScreenHeight * scale, flags);
    if (window == nullptr) return Fail(kErrorWindow);
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
    SDL_ShowWindow(window);
    // Made once the window is shown, which it then is the sooner; where the
    // screen goes in it is worked out at the first present.
    if (SDL_GetWindowSurface(window) == nullptr) return Fail(kErrorSurface);
    eventConnection = EventConnection(window);
    SDL_StartTextInput();
    return 0;
}

int SdlBackend::Fail(int code) {
    failure = SDL_GetError();
    Close();
    return code;
}

std::string SdlBackend::ErrorText(int) {
    std::string text = "Graphics hardware not detected";
    if (!failure.empty()) text += " (" + failure + ")";
    return text;
}

void SdlBackend::Close() {
    if (window != nullptr) SDL_DestroyWindow(window);  // and its surface
    window = nullptr;
    surface = nullptr;
    eventConnection = -1;
    if (sdlStarted) SDL_Quit();
    sdlStarted = false;
    redrawAll = true;
    resendAll = false;
    sizeUnknown = true;
    keys.clear();
    breakPending = false;
    picturePending = false;
    controlLetter = 0;
    titleUntil = 0;
}

int SdlBackend::WaitKey(const Framebuffer& screen) {
    running = false;
    breakPending = false;  // a break at the prompt does nothing
    if (picturePending) {  // F12 came as the line ended: it is a key at the prompt now
        picturePending = false;
        keys.push_front(kScanF12);
        keys.push_front(kExtendedKey);
    }
    PumpEvents();
    for (;;) {
        if (quitRequested || window == nullptr) return kNoMoreKeys;
        // Keys already typed are handed out without a present in between,
        // so a burst of them is drawn once, when the last has been taken.
        if (!keys.empty()) {
            const int code = keys.front();
            keys.pop_front();
            return code;
        }
        const bool drawn = Present(screen);
        RestoreTitleWhenDue();
        // SDL turns SIGINT and SIGTERM into a quit event when it pumps; held
        // back from here until the wait, one that comes now still wakes it.
        const SignalsHeld held;
        // A present may have read events off the connection on its way.
        PumpEvents();
        if (quitRequested || !keys.empty() || (drawn && (redrawAll || resendAll))) continue;
        WaitForEvents(held.Previous());
        PumpEvents();
    }
}

// Sleeps until the window has events, a signal comes, or the title is due
// to go back. On X11 this waits on the connection itself rather than in
// SDL_WaitEvent: SDL wakes a waiting SDL_WaitEvent with a message it sends
// to the window over a second connection, and when the window is closed
// right after a key the X server may see that message after the window has
// gone, an error that ends the program. Nothing may be left unread here:
// PumpEvents has just emptied Xlib's queue.
void SdlBackend::WaitForEvents(const sigset_t& signalsDuringWait) {
    int timeout = -1;
    if (titleUntil != 0) {
        const uint64_t now = SDL_GetTicks64();
        timeout = static_cast<int>(std::max<uint64_t>(titleUntil - std::min(now, titleUntil), 1));
    }
    if (eventConnection >= 0) {
        pollfd readable{eventConnection, POLLIN, 0};
        const timespec wait{timeout / 1000, (timeout % 1000) * 1000000L};
        ppoll(&readable, 1, timeout < 0 ? nullptr : &wait, &signalsDuringWait);
        return;
    }
    sigset_t held;
    pthread_sigmask(SIG_SETMASK, &signalsDuringWait, &held);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) != 0)
        HandleEvent(event);
    else if (timeout < 0)  // the event queue broke: nothing more can come
        quitRequested = true;
    pthread_sigmask(SIG_SETMASK, &held, nullptr);
}

bool SdlBackend::KeyWaiting() {
    PumpEvents();
    RestoreTitleWhenDue();
    return !quitRequested && !keys.empty();
}

RunSignal SdlBackend::Poll(const Framebuffer& screen, bool present) {
    running = true;
    PumpEvents();
    if (quitRequested || window == nullptr) return RunSignal::Quit;
    RestoreTitleWhenDue();
    if (present || redrawAll || resendAll) Present(screen);
    if (breakPending) {
        breakPending = false;
        return RunSignal::Break;
    }
    if (picturePending) {
        picturePending = false;
        return RunSignal::Picture;
    }
    return RunSignal::None;
}

void SdlBackend::ShowTitleMessage(std::string_view text) {
    if (window == nullptr) return;
    // Plain ASCII: without a UTF-8 C locale SDL cannot set the desktop's
    // UTF-8 title, and an em dash would show as mojibake in the old one.
    const std::string title = std::string(kTitle) + " - " + std::string(text);
    SDL_SetWindowTitle(window, title.c_str());
    SDL_PumpEvents();  // which sends the new title to the display now
    titleUntil = SDL_GetTicks64() + kTitleMessageMs;
}

void SdlBackend::RestoreTitleWhenDue() {
    if (titleUntil == 0 || SDL_GetTicks64() < titleUntil) return;
    titleUntil = 0;
    if (window != nullptr) SDL_SetWindowTitle(window, kTitle);
}

// The window surface to draw on, and where the screen goes in it. SDL makes
// a new surface after every change of size; the placement follows the size
// the display server gives the window, which may not be SDL's.
bool SdlBackend::TakeSurface() {
    SDL_Surface* current = SDL_GetWindowSurface(window);
    if (current == nullptr) return false;
    if (current != surface || current->w != surfaceWidth || current->h != surfaceHeight) {
        surface = current;
        surfaceWidth = current->w;
        surfaceHeight = current->h;
        bytesPerPixel = current->format->BytesPerPixel;
        for (size_t i = 0; i < kPalette.size(); ++i)
            colours[i] = SDL_MapRGB(current->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
        black = SDL_MapRGB(current->format, 0, 0, 0);
        redrawAll = true;
        sizeUnknown = true;
    }
    if (sizeUnknown) {
        int width = surfaceWidth, height = surfaceHeight;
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
    return true;
}

// Sends what changed since the last present: every row that differs from
// the one shown is converted to the surface's pixels and scaled, and
// neighbouring rows go to the window together.
bool SdlBackend::Present(const Framebuffer& screen) {
    assert(screen.pixels.size() == size_t{kScreenWidth} * kScreenHeight && "the screen is 640 x 480");
    if (window == nullptr || !TakeSurface()) return false;
    bands.clear();
    if (redrawAll) {
        bands.push_back({0, kScreenHeight - 1, 0, kScreenWidth - 1});
        shown.pixels = screen.pixels;
    } else {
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
    if (bands.empty() && !resendAll) return true;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (redrawAll) {
        PrepareToWrite(surface->pixels, static_cast<size_t>(surface->pitch) * static_cast<size_t>(areaHeight));
        FillLetterbox();
    }
    for (const Band& band : bands) DrawBand(screen, band);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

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
    if (rects.empty()) return true;
    SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    ++updates;
    return true;
}

// Paints black the part of the window around the screen; the screen's own
// part is drawn over in full.
void SdlBackend::FillLetterbox() {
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
        if (strip.w > 0 && strip.h > 0) SDL_FillRect(surface, &strip, black);
}

// Converts and scales one band of rows into the surface, cut to the part of
// it the window shows.
void SdlBackend::DrawBand(const Framebuffer& screen, const Band& band) {
    const int factor = placement.factor;
    const int spanLeft = placement.left + band.left * factor;
    const int from = std::max(spanLeft, 0);
    const int to = std::min(placement.left + (band.right + 1) * factor, areaWidth);
    if (from >= to) return;
    const auto count = static_cast<size_t>(band.right - band.left + 1);
    rowPixels.resize(count * static_cast<size_t>(factor * bytesPerPixel));
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const size_t bytes = static_cast<size_t>((to - from) * bytesPerPixel);
    const uint8_t* scaled = rowPixels.data() + static_cast<ptrdiff_t>(from - spanLeft) * bytesPerPixel;
    for (int y = band.top; y <= band.bottom; ++y) {
        const int rowTop = placement.top + y * factor;
        if (rowTop + factor <= 0 || rowTop >= areaHeight) continue;
        ScaleRow(bytesPerPixel, screen.pixels.data() + size_t{kScreenWidth} * static_cast<size_t>(y) + band.left, count,
                 factor, colours, rowPixels.data());
        for (int line = std::max(rowTop, 0); line < std::min(rowTop + factor, areaHeight); ++line)
            std::memcpy(pixels + static_cast<ptrdiff_t>(line) * surface->pitch + static_cast<ptrdiff_t>(from) * bytesPerPixel,
                        scaled, bytes);
    }
}

void SdlBackend::PumpEvents() {
    if (window == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quitRequested = true;
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window.event);
        break;
    case SDL_KEYDOWN:
        HandleKeyDown(event);
        break;
    case SDL_TEXTINPUT:
        HandleText(event.text.text);
        break;
    default:
        break;
    }
}

void SdlBackend::HandleWindowEvent(int windowEvent) {
    switch (windowEvent) {
    case SDL_WINDOWEVENT_CLOSE:
        quitRequested = true;
        break;
    // SDL reports the size it expects, which the window may not have taken:
    // the real one is asked for at the next present.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        redrawAll = true;
        sizeUnknown = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        resendAll = true;
        break;
    default:
        break;
    }
}

void SdlBackend::HandleKeyDown(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    const Uint16 mods = event.key.keysym.mod;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    const bool alt = (mods & KMOD_ALT) != 0;
    controlLetter = 0;
    if (alt && IsEnter(key)) {
        if (event.key.repeat == 0) ToggleFullscreen();
        return;
    }
    const bool ctrlC = ctrl && !alt && key == SDLK_c;
    if (IsBreakKey(key) || (ctrlC && running)) {
        if (running) breakPending = true;
        return;
    }
    // While a line runs F12 saves the screen there and then.
    if (running && key == SDLK_F12) {
        picturePending = true;
        return;
    }
    // Ctrl+Alt is AltGr on some systems, which types text rather than control codes.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        controlLetter = static_cast<char>(key);
        keys.push_back(ControlCode(controlLetter));
        return;
    }
    const int plain = PlainKeyCode(key);
    if (plain >= 0) {
        keys.push_back(plain);
        return;
    }
    const int scanCode = ExtendedScanCode(key, (mods & KMOD_NUM) != 0);
    if (scanCode != 0) {
        keys.push_back(kExtendedKey);
        keys.push_back(scanCode);
    }
}

void SdlBackend::HandleText(const char* utf8) {
    const std::string_view text(utf8);
    const char letter = controlLetter;
    controlLetter = 0;
    // Some systems send the letter of a Ctrl+letter as text as well; it was
    // already queued as its control code.
    if (letter != 0 && text.size() == 1 && (text[0] | 0x20) == letter) return;
    for (int code : TextToKeyCodes(text)) keys.push_back(code);
}

void SdlBackend::ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // With no window manager nothing may change but SDL's idea of the size.
    redrawAll = true;
    sizeUnknown = true;
}
