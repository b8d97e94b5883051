#include "platform/sdl_backend.h"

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

// Code page 437 from 128 to 255, as Unicode.
constexpr std::array<char32_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};

// The same PC glyph stands for these look-alikes too (the font draws the
// German sharp s as a Greek beta, the micro sign as mu, and so on).
struct AlsoMapped {
    char32_t codePoint;
    int code;
};
constexpr AlsoMapped kCp437LookAlikes[] = {
    {0x03B2, 225},  // β
    {0x03BC, 230},  // μ
    {0x2126, 234},  // Ω ohm sign
    {0x2211, 228},  // ∑
    {0x03D5, 237},  // ϕ
    {0x2205, 237},  // ∅
    {0x2208, 238},  // ∈
};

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

// Reads one UTF-8 sequence at text[at]; returns its length, or 0 when the
// bytes there are not a well-formed character.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < shortest[length] || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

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

int UnicodeToCp437(char32_t codePoint) {
    if (codePoint >= 32 && codePoint <= 126) return static_cast<int>(codePoint);
    for (size_t i = 0; i < kCp437High.size(); ++i)
        if (kCp437High[i] == codePoint) return 128 + static_cast<int>(i);
    for (const AlsoMapped& also : kCp437LookAlikes)
        if (also.codePoint == codePoint) return also.code;
    return -1;
}

std::vector<int> TextToKeyCodes(std::string_view utf8) {
    std::vector<int> codes;
    size_t at = 0;
    while (at < utf8.size()) {
        char32_t codePoint = 0;
        const size_t length = DecodeUtf8(utf8, at, codePoint);
        if (length == 0) {  // skip one bad byte and read on
            ++at;
            continue;
        }
        at += length;
        const int code = UnicodeToCp437(codePoint);
        if (code >= 0) codes.push_back(code);
    }
    return codes;
}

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
