#include "sdl/sdl_backend.h"

#include "platform/charset.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

namespace {

// Error codes Open returns; all of them mean the window could not be made.
constexpr int kErrorInit = -1;
constexpr int kErrorWindow = -2;
constexpr int kErrorRenderer = -3;

// Room left around a doubled window for its frame, title bar and panels.
constexpr int kFrameMarginWidth = 16;
constexpr int kFrameMarginHeight = 48;

constexpr std::array<uint32_t, 16> MakeArgbPalette() {
    std::array<uint32_t, 16> argb{};
    for (size_t i = 0; i < argb.size(); ++i) {
        const Rgb& c = kPalette[i];
        argb[i] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | uint32_t{c.b};
    }
    return argb;
}
constexpr std::array<uint32_t, 16> kArgbPalette = MakeArgbPalette();

// The PC scan code an extended key sends after its 0, or 0 for none.
int ExtendedScanCode(SDL_Keycode key, bool numLock) {
    switch (key) {
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + static_cast<int>(key - SDLK_F1);
    if (numLock) return 0;  // the keypad then types digits, which arrive as text
    switch (key) {
    case SDLK_KP_4: return 75;
    case SDLK_KP_6: return 77;
    case SDLK_KP_8: return 72;
    case SDLK_KP_2: return 80;
    case SDLK_KP_7: return 71;
    case SDLK_KP_1: return 79;
    case SDLK_KP_9: return 73;
    case SDLK_KP_3: return 81;
    case SDLK_KP_0: return 82;
    case SDLK_KP_PERIOD: return 83;
    default: return 0;
    }
}

// The key codes of keys that type no text: Enter, Backspace, Escape, Tab.
int PlainKeyCode(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_ESCAPE: return 27;
    case SDLK_TAB: return 9;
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

}  // namespace

SdlBackend::~SdlBackend() { Close(); }

int SdlBackend::Open() {
    Close();
    failure.clear();
    quitRequested = false;
    // A program that sits at its prompt should let the screen blank.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(kErrorInit);
    sdlStarted = true;
    if (!ShowsWindows()) {
        SDL_SetError("no display to show a window on");
        return Fail(kErrorInit);
    }
    scale = ChooseScale();
    // Hidden until the renderer is made: an OpenGL renderer makes SDL create
    // the window anew, and the first one would flash up and vanish.
    window = SDL_CreateWindow("turtle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                              kScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return Fail(kErrorWindow);
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
    if (!CreateRenderer()) return Fail(kErrorRenderer);
    SDL_ShowWindow(window);
    SDL_StartTextInput();
    return 0;
}

// Tries an accelerated renderer first, then the software one; either way
// the screen is scaled by whole steps and letterboxed in black.
bool SdlBackend::CreateRenderer() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    for (Uint32 flags : {Uint32{SDL_RENDERER_ACCELERATED}, Uint32{SDL_RENDERER_SOFTWARE}}) {
        renderer = SDL_CreateRenderer(window, -1, flags);
        if (renderer == nullptr) continue;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
        if (texture != nullptr && SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight) == 0 &&
            SDL_RenderSetIntegerScale(renderer, SDL_TRUE) == 0)
            return true;
        if (texture != nullptr) SDL_DestroyTexture(texture);
        texture = nullptr;
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    return false;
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
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    if (sdlStarted) SDL_Quit();
    sdlStarted = false;
    keys.clear();
    breakPending = false;
    presentsPending = 0;
    controlLetter = 0;
}

int SdlBackend::WaitKey(const Framebuffer& screen) {
    running = false;
    breakPending = false;  // a break at the prompt does nothing
    PumpEvents();
    if (quitRequested || window == nullptr) return kNoMoreKeys;
    Present(screen);
    while (keys.empty() && !quitRequested) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {  // the event queue broke: nothing more can come
            quitRequested = true;
            break;
        }
        HandleEvent(event);
        PumpEvents();
        while (presentsPending > 0) Present(screen);
    }
    if (quitRequested) return kNoMoreKeys;
    const int code = keys.front();
    keys.pop_front();
    return code;
}

bool SdlBackend::KeyWaiting() {
    PumpEvents();
    return !quitRequested && !keys.empty();
}

RunSignal SdlBackend::Poll(const Framebuffer& screen, bool present) {
    running = true;
    PumpEvents();
    if (quitRequested || window == nullptr) return RunSignal::Quit;
    if (present) Present(screen);
    while (presentsPending > 0) Present(screen);
    if (breakPending) {
        breakPending = false;
        return RunSignal::Break;
    }
    return RunSignal::None;
}

void SdlBackend::Present(const Framebuffer& screen) {
    assert(screen.pixels.size() == size_t{kScreenWidth} * kScreenHeight && "the screen is 640 x 480");
    if (presentsPending > 0) --presentsPending;
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &target, &pitch) == 0) {
        const uint8_t* source = screen.pixels.data();
        for (int y = 0; y < kScreenHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + ptrdiff_t{y} * pitch);
            for (int x = 0; x < kScreenWidth; ++x) row[x] = kArgbPalette[*source++ & 15];
        }
        SDL_UnlockTexture(texture);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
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
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        presentsPending = std::max(presentsPending, 1);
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
    // An OpenGL drawable may learn its new size only at the next swap, which
    // leaves the first frame after a resize misplaced: a second one follows.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        presentsPending = 2;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        presentsPending = std::max(presentsPending, 1);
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
    // Ctrl+Alt is AltGr on some systems, which types text rather than control codes.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        controlLetter = static_cast<char>(key);
        keys.push_back(static_cast<int>(key - SDLK_a) + 1);
        return;
    }
    const int plain = PlainKeyCode(key);
    if (plain >= 0) {
        keys.push_back(plain);
        return;
    }
    const int scanCode = ExtendedScanCode(key, (mods & KMOD_NUM) != 0);
    if (scanCode != 0) {
        keys.push_back(0);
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
    presentsPending = std::max(presentsPending, 1);
}
