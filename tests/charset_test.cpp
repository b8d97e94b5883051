// Typed Unicode text becomes PC key codes; a script's text printed to a
// terminal shows its control bytes as escapes.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

#include "platform/charset.h"

namespace {

// Every PC character above 127 is typed by the character the C library's
// converter gives for it.
TEST(KeyTranslationTest, EveryPcCharacterAbove127ComesFromItsUnicodeCharacter) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (int code = 128; code <= 255; ++code) {
        SCOPED_TRACE(code);
        char in = static_cast<char>(code);
        char out[8] = {};
        char* inPointer = &in;
        char* outPointer = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<size_t>(-1));
        EXPECT_EQ(TextToKeyCodes(std::string(out, sizeof out - outLeft)), std::vector<int>{code});
    }
    iconv_close(converter);
}

TEST(KeyTranslationTest, PrintableAsciiPassesAndControlsAreDropped) {
    for (char32_t c = 0; c < 128; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(UnicodeToCp437(c), c >= 32 && c <= 126 ? static_cast<int>(c) : -1);
    }
}

TEST(KeyTranslationTest, TextWithoutAPcCodeOrMalformedIsDropped) {
    struct TextCase {
        const char* name;
        std::string text;
        std::vector<int> codes;
    };
    const TextCase cases[] = {
        {"euro sign", "\u20AC", {}},
        {"greek beta as the sharp s", "\u03B2", {225}},
        {"mixed", "x\u00E9\u4E2Dy", {'x', 130, 'y'}},
        {"emoji", "\U0001F600a", {'a'}},
        {"overlong slash", "\xC0\xAF" "a", {'a'}},
        {"lone continuation byte", "\x80" "b", {'b'}},
        {"surrogate", "\xED\xA0\x80" "c", {'c'}},
        {"cut short", "d\xC3", {'d'}},
        {"beyond Unicode", "\xF4\x90\x80\x80" "e", {'e'}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextToKeyCodes(c.text), c.codes);
    }
}

// What a terminal would act on is shown, never sent: C0 controls, DEL, C1
// controls and bytes that are no UTF-8.
TEST(TerminalTextTest, ControlsAndBrokenUtf8BecomeEscapes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text", "forward 10 \"frob\" \\n", "forward 10 \"frob\" \\n"},
        {"a title and a colour", "\x1b]0;owned\x07\x1b[31m", "\\x1b]0;owned\\x07\\x1b[31m"},
        {"NUL, tab, CR and DEL", std::string("a\0b\tc\rd\x7f", 8), "a\\x00b\\x09c\\x0dd\\x7f"},
        {"UTF-8 passes", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xa2", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xa2"},
        {"C1 CSI, raw and in UTF-8", "\x9b" "31m \xc2\x9b" "31m", "\\x9b31m \\xc2\\x9b31m"},
        {"PC characters that are no UTF-8", "\x82\xdb\xff", "\\x82\\xdb\\xff"},
        {"overlong and surrogate forms", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        {"cut short at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalText(c.bytes), c.shown);
    }
}

}  // namespace
