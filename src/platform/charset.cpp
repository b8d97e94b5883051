#include "platform/charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace {

// The same PC glyph stands for these look-alikes too (the font draws the
// German sharp s as a Greek beta, the micro sign as mu, and so on), which
// the C library's code page does not map.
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

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The C library's converters, opened once and kept for the whole run.
struct Converters {
    iconv_t toCodePoints = iconv_open("UTF-32LE", "UTF-8");
    iconv_t toPc = iconv_open("CP437", "UTF-32LE");
};

Converters& TheConverters() {
    static Converters converters;
    return converters;
}

bool IsPrintablePc(int code) { return (code >= 32 && code <= 126) || (code >= 128 && code <= 255); }

}  // namespace

int UnicodeToCp437(char32_t codePoint) {
    if (codePoint >= 32 && codePoint <= 126) return static_cast<int>(codePoint);
    for (const AlsoMapped& also : kCp437LookAlikes)
        if (also.codePoint == codePoint) return also.code;
    const iconv_t converter = TheConverters().toPc;
    if (converter == kNoConverter || codePoint > 0x10FFFF) return -1;
    std::array<char, 4> in{};
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>((static_cast<uint32_t>(codePoint) >> (8 * i)) & 0xFF);
    char out[4] = {};
    char* inPointer = in.data();
    char* outPointer = out;
    size_t inLeft = in.size(), outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Anything but 0 means no exact PC character: some C libraries put a
    // stand-in such as '*' and count it as an inexact conversion.
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != 0) return -1;
    if (outPointer - out != 1) return -1;
    const int code = static_cast<unsigned char>(out[0]);
    return IsPrintablePc(code) ? code : -1;
}

std::vector<int> TextToKeyCodes(std::string_view utf8) {
    std::vector<int> codes;
    const iconv_t converter = TheConverters().toCodePoints;
    if (converter == kNoConverter) return codes;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::array<char, 256> out{};
    char* inPointer = const_cast<char*>(utf8.data());  // iconv's interface; the text is only read
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* outPointer = out.data();
        size_t outLeft = out.size();
        const size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        const size_t produced = static_cast<size_t>(outPointer - out.data());
        for (size_t at = 0; at + 4 <= produced; at += 4) {
            char32_t codePoint = 0;
            for (size_t i = 0; i < 4; ++i) codePoint |= char32_t{static_cast<unsigned char>(out[at + i])} << (8 * i);
            const int code = UnicodeToCp437(codePoint);
            if (code >= 0) codes.push_back(code);
        }
        // A malformed or cut-short sequence: skip one bad byte and read on.
        if (result != static_cast<size_t>(-1)) continue;
        if (errno == EILSEQ || errno == EINVAL) {
            ++inPointer;
            --inLeft;
        } else if (errno != E2BIG) {
            break;
        }
    }
    return codes;
}

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the text's start (no
// overlong forms, no surrogates, nothing past U+10FFFF) whose character is
// printable, or 0.
size_t PrintableSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    }
    if (length == 0 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte)) return 0;
        codePoint = codePoint << 6 | (byte & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed = codePoint >= kSmallest[length] && codePoint <= 0x10FFFF &&
                            (codePoint < 0xD800 || codePoint > 0xDFFF);
    const bool c1Control = codePoint >= 0x80 && codePoint <= 0x9F;
    return wellFormed && !c1Control ? length : 0;
}

}  // namespace

std::string TerminalText(std::string_view bytes) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes[0]);
        size_t length = byte >= 0x20 && byte < 0x7F ? 1 : byte >= 0x80 ? PrintableSequence(bytes) : 0;
        if (length > 0) {
            shown.append(bytes.substr(0, length));
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
            length = 1;
        }
        bytes.remove_prefix(length);
    }
    return shown;
}
