#include "web/web_keys.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/charset.h"

namespace {

struct NamedKey {
    std::string_view name;
    int code;      // the key code, or 0 for an extended key
    int scanCode;  // the scan code after the 0 of an extended key
};

constexpr std::array<NamedKey, 26> kNamedKeys = {{
    {"Enter", 13, 0},     {"Backspace", 8, 0},  {"Escape", 27, 0},   {"Tab", 9, 0},
    {"ArrowUp", 0, 72},   {"ArrowDown", 0, 80}, {"ArrowLeft", 0, 75}, {"ArrowRight", 0, 77},
    {"Home", 0, 71},      {"End", 0, 79},       {"PageUp", 0, 73},   {"PageDown", 0, 81},
    {"Insert", 0, 82},    {"Delete", 0, 83},    {"F1", 0, 59},       {"F2", 0, 60},
    {"F3", 0, 61},        {"F4", 0, 62},        {"F5", 0, 63},       {"F6", 0, 64},
    {"F7", 0, 65},        {"F8", 0, 66},        {"F9", 0, 67},       {"F10", 0, 68},
    {"F11", 0, 133},      {"F12", 0, 134},
}};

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
        if (named.code != 0)
            result.codes = {named.code};
        else
            result.codes = {0, named.scanCode};
        return result;
    }
    const int32_t codePoint = OneCharacter(key);
    if (codePoint < 0) return result;  // Shift, Control, dead keys and the like
    // Ctrl with Alt is AltGr on some systems, which types text rather than
    // control codes.
    if (ctrl && !alt) {
        if (key.size() == 1 && IsLetter(key[0])) {
            const int code = (key[0] | 0x20) - 'a' + 1;
            result.controlC = code == 3;
            result.codes = {code};
        }
        return result;
    }
    if (const int code = TypedCode(codePoint); code >= 0) result.codes = {code};
    return result;
}
