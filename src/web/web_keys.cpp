#include "web/web_keys.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/charset.h"
#include "platform/key_codes.h"

namespace {

struct NamedKey {
    std::string_view name;
    int code;          // the key code, or kExtendedKey
    int scanCode = 0;  // the scan code that follows kExtendedKey
};

constexpr std::array<NamedKey, 14> kNamedKeys = {{
    {"Enter", kEnter},
    {"Backspace", kBackspace},
    {"Escape", kEscape},
    {"Tab", kTab},
    {"ArrowUp", kExtendedKey, kScanUp},
    {"ArrowDown", kExtendedKey, kScanDown},
    {"ArrowLeft", kExtendedKey, kScanLeft},
    {"ArrowRight", kExtendedKey, kScanRight},
    {"Home", kExtendedKey, kScanHome},
    {"End", kExtendedKey, kScanEnd},
    {"PageUp", kExtendedKey, kScanPageUp},
    {"PageDown", kExtendedKey, kScanPageDown},
    {"Insert", kExtendedKey, kScanInsert},
    {"Delete", kExtendedKey, kScanDelete},
}};

// The number of a function key's name, "F1" to "F12", or 0 for another name.
int FunctionKeyNumber(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] == '0') return 0;
    int number = 0;
    for (const char digit : key.substr(1)) {
        if (digit < '0' || digit > '9') return 0;
        number = number * 10 + (digit - '0');
    }
    return number <= 12 ? number : 0;
}

// The code point of a key that is one character, or -1 for a named key
// such as "Enter" or "Shift" (the browser gives both as UTF-8 text here).
int32_t OneCharacter(std::string_view key) {
    if (key.empty()) return -1;
    const auto lead = static_cast<unsigned char>(key[0]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 4;
    if (key.size() != length) return -1;
    int32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) codePoint = codePoint << 6 | (static_cast<unsigned char>(key[i]) & 0x3F);
    return codePoint;
}

// The PC code of a typed character, or -1. The C library of the page's
// build (musl) answers a character that the PC set lacks with '*' rather
// than an error, so a '*' counts only for '*' itself.
int TypedCode(int32_t codePoint) {
    const int code = UnicodeToCp437(static_cast<char32_t>(codePoint));
    return code == '*' && codePoint != '*' ? -1 : code;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

WebKey ConvertWebKey(std::string_view key, bool ctrl, bool alt) {
    WebKey result;
    if (key == "Pause" || key == "Cancel") {
        result.breakKey = true;
        return result;
    }
    for (const NamedKey& named : kNamedKeys) {
        if (named.name != key) continue;
        if (named.code != kExtendedKey)
            result.codes = {named.code};
        else
            result.codes = {kExtendedKey, named.scanCode};
        return result;
    }
    if (const int number = FunctionKeyNumber(key); number != 0) {
        result.codes = {kExtendedKey, FunctionKeyScanCode(number)};
        return result;
    }
    const int32_t codePoint = OneCharacter(key);
    if (codePoint < 0) return result;  // Shift, Control, dead keys and the like
    // Ctrl with Alt is AltGr on some systems, which types text rather than
    // control codes.
    if (ctrl && !alt) {
        if (key.size() == 1 && IsLetter(key[0])) {
            const int code = ControlCode(key[0]);
            result.controlC = code == kControlC;
            result.codes = {code};
        }
        return result;
    }
    if (const int code = TypedCode(codePoint); code >= 0) result.codes = {code};
    return result;
}
