#include "sdl/sdl_keys.h"

#include "platform/charset.h"
#include "platform/key_codes.h"

namespace {

// The PC scan code an extended key sends after kExtendedKey, or 0 for none.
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

// Ctrl with Left, Right, Home or End goes through the last line's commands.
int WithControl(int scanCode) {
    switch (scanCode) {
    case kScanLeft: return kReviewBackKey;
    case kScanRight: return kReviewForwardKey;
    case kScanHome: return kReviewStartKey;
    case kScanEnd: return kReviewEndKey;
    default: return scanCode;
    }
}

bool IsEnter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }
bool IsBreakKey(SDL_Keycode key) { return key == SDLK_PAUSE || key == SDLK_CANCEL; }

}  // namespace

SdlKey ConvertSdlKey(SDL_Keycode key, uint16_t mods) {
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    const bool alt = (mods & KMOD_ALT) != 0;
    SdlKey result;
    if (alt && IsEnter(key)) {
        result.fullscreen = true;
        return result;
    }
    if (IsBreakKey(key)) {
        result.breakKey = true;
        return result;
    }
    // Ctrl+Alt is AltGr on some systems, which types text rather than control codes.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        result.controlLetter = static_cast<char>(key);
        result.controlC = key == SDLK_c;
        result.codes = {ControlCode(result.controlLetter)};
        return result;
    }
    if (const int plain = PlainKeyCode(key); plain >= 0) {
        result.codes = {plain};
        return result;
    }
    if (int scanCode = ExtendedScanCode(key, (mods & KMOD_NUM) != 0); scanCode != 0) {
        if (ctrl && !alt) scanCode = WithControl(scanCode);
        result.codes = {kExtendedKey, scanCode};
        result.picture = key == SDLK_F12;
        result.whileRunning = WatchingSignal(scanCode);
    }
    return result;
}

std::vector<int> ConvertSdlText(std::string_view text, char controlLetter) {
    // Some systems send the letter of a Ctrl+letter as text as well; it was
    // already queued as its control code.
    if (controlLetter != 0 && text.size() == 1 && (text[0] | 0x20) == controlLetter) return {};
    return TextToKeyCodes(text);
}
