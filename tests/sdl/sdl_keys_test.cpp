// The window's key table: SDL's key presses and text as PC key codes, with
// no display needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "sdl/sdl_keys.h"

namespace {

// One row of the table: a key and its modifiers go into ConvertSdlKey, and the result must match
// expected. A row names just the fields that matter to it; the rest keep their default values and
// are still compared, so a row that lists only codes also demands that no flag is set. An expected
// value of {} means the press itself gives nothing, as for a plain "a", which arrives as text
// instead.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    // KMOD_ bits joined with |. Left and right keys have separate bits, so the rows mix KMOD_LCTRL
    // and KMOD_RCTRL; Num Lock comes in here too, as KMOD_NUM.
    uint16_t mods;
    SdlKey expected;
};

TEST(SdlKeysTest, KeyPressesGiveTheirPcCodes) {
    // The modifiers decide between rows for the same key: keypad 4 gives kScanLeft plain,
    // kReviewBackKey with Ctrl, and nothing with Num Lock, since the digit then comes as text.
    // Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+Z is 26. Designated
    // initializers must follow the order in which SdlKey declares its fields.
    const KeyCase cases[] = {
        {"Enter", SDLK_RETURN, KMOD_NONE, {.codes = {kEnter}}},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, {.codes = {kEnter}}},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {.codes = {kBackspace}}},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, {.codes = {kEscape}}},
        {"Tab", SDLK_TAB, KMOD_NONE, {.codes = {kTab}}},
        {"Left", SDLK_LEFT, KMOD_NONE, {.codes = {kExtendedKey, kScanLeft}}},
        {"Right", SDLK_RIGHT, KMOD_NONE, {.codes = {kExtendedKey, kScanRight}}},
        {"Up", SDLK_UP, KMOD_NONE, {.codes = {kExtendedKey, kScanUp}}},
        {"Down", SDLK_DOWN, KMOD_NONE, {.codes = {kExtendedKey, kScanDown}}},
        {"Home", SDLK_HOME, KMOD_NONE, {.codes = {kExtendedKey, kScanHome}}},
        {"End", SDLK_END, KMOD_NONE, {.codes = {kExtendedKey, kScanEnd}}},
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, {.codes = {kExtendedKey, kScanPageUp}}},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, {.codes = {kExtendedKey, kScanPageDown}}},
        {"Insert", SDLK_INSERT, KMOD_NONE, {.codes = {kExtendedKey, kScanInsert}}},
        {"Delete", SDLK_DELETE, KMOD_NONE, {.codes = {kExtendedKey, kScanDelete}}},
        {"F1", SDLK_F1, KMOD_NONE, {.codes = {kExtendedKey, kScanF1}}},
        {"F8", SDLK_F8, KMOD_NONE, {.codes = {kExtendedKey, kScanF8}}},
        {"F10", SDLK_F10, KMOD_NONE, {.codes = {kExtendedKey, kScanF10}}},
        {"F11", SDLK_F11, KMOD_NONE, {.codes = {kExtendedKey, kScanF11}}},
        {"F12", SDLK_F12, KMOD_NONE, {.codes = {kExtendedKey, kScanF12}, .picture = true}},
        {"Ctrl+F12", SDLK_F12, KMOD_LCTRL, {.codes = {kExtendedKey, kScanF12}, .picture = true}},
        {"Shift+Left", SDLK_LEFT, KMOD_LSHIFT, {.codes = {kExtendedKey, kScanLeft}}},
        {"keypad 4", SDLK_KP_4, KMOD_NONE, {.codes = {kExtendedKey, kScanLeft}}},
        {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, {.codes = {kExtendedKey, kReviewBackKey}}},
        {"Ctrl+Right", SDLK_RIGHT, KMOD_RCTRL, {.codes = {kExtendedKey, kReviewForwardKey}}},
        {"Ctrl+Home", SDLK_HOME, KMOD_LCTRL, {.codes = {kExtendedKey, kReviewStartKey}}},
        {"Ctrl+End", SDLK_END, KMOD_LCTRL, {.codes = {kExtendedKey, kReviewEndKey}}},
        {"Ctrl+keypad 4", SDLK_KP_4, KMOD_LCTRL, {.codes = {kExtendedKey, kReviewBackKey}}},
        {"Ctrl+Alt+Left is no review key", SDLK_LEFT, KMOD_LCTRL | KMOD_LALT, {.codes = {kExtendedKey, kScanLeft}}},
        {"Ctrl+Up stays Up", SDLK_UP, KMOD_LCTRL, {.codes = {kExtendedKey, kScanUp}}},
        {"keypad 9", SDLK_KP_9, KMOD_NONE, {.codes = {kExtendedKey, kScanPageUp}}},
        {"keypad point", SDLK_KP_PERIOD, KMOD_NONE, {.codes = {kExtendedKey, kScanDelete}}},
        {"keypad 4 with Num Lock types text", SDLK_KP_4, KMOD_NUM, {}},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, {.codes = {ControlCode('a')}, .controlLetter = 'a'}},
        {"Ctrl+Z", SDLK_z, KMOD_RCTRL, {.codes = {26}, .controlLetter = 'z'}},
        {"Ctrl+H", SDLK_h, KMOD_LCTRL, {.codes = {kBackspace}, .controlLetter = 'h'}},
        {"Ctrl+C", SDLK_c, KMOD_LCTRL, {.codes = {kControlC}, .controlC = true, .controlLetter = 'c'}},
        {"Ctrl+Alt+A is AltGr, which types text", SDLK_a, KMOD_LCTRL | KMOD_RALT, {}},
        {"Ctrl+1 types nothing", SDLK_1, KMOD_LCTRL, {}},
        {"Pause", SDLK_PAUSE, KMOD_NONE, {.codes = {}, .breakKey = true}},
        {"Ctrl+Break", SDLK_CANCEL, KMOD_LCTRL, {.codes = {}, .breakKey = true}},
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, {.codes = {}, .fullscreen = true}},
        {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_RALT, {.codes = {}, .fullscreen = true}},
        {"a arrives as text", SDLK_a, KMOD_NONE, {}},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
    };
    for (const KeyCase& c : cases) {
        // The checks below are the same lines for each row, so the name is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        const SdlKey key = ConvertSdlKey(c.key, c.mods);
        // The fields are compared one by one, so a field added to SdlKey stays unchecked until it
        // gets a line here.
        EXPECT_EQ(key.codes, c.expected.codes);
        EXPECT_EQ(key.breakKey, c.expected.breakKey);
        EXPECT_EQ(key.controlC, c.expected.controlC);
        EXPECT_EQ(key.picture, c.expected.picture);
        EXPECT_EQ(key.fullscreen, c.expected.fullscreen);
        EXPECT_EQ(key.controlLetter, c.expected.controlLetter);
    }
}

// A press of Ctrl+A has already given its code, so a text "a" after it must not give a second one.
// The text is dropped only when it is exactly that letter, in either case: after 'a', "A" gives
// nothing, but "b" and "ab" come through whole.
TEST(SdlKeysTest, TextGivesPcCodesButNotTheLetterOfACtrlLetterAgain) {
    struct TextCase {
        const char* text;
        // 0 when no Ctrl+letter press came before the text.
        char controlLetter;
        std::vector<int> expected;
    };
    // The text is UTF-8 and the result is PC codes: the two bytes of U+00E9 become the one code
    // 130. The euro sign has no PC code and gives an empty list, not a substitute.
    const TextCase cases[] = {
        {"a", 0, {'a'}},
        {"a", 'a', {}},
        {"A", 'a', {}},
        {"b", 'a', {'b'}},
        {"ab", 'a', {'a', 'b'}},
        {"\u00E9", 0, {130}},
        {"\u20AC", 0, {}},
    };
    for (const TextCase& c : cases) {
        // A controlLetter of 0 is written as "none", because a string made from it would put a NUL
        // character into the trace.
        SCOPED_TRACE(std::string(c.text) + " after " + (c.controlLetter != 0 ? std::string(1, c.controlLetter) : "none"));
        EXPECT_EQ(ConvertSdlText(c.text, c.controlLetter), c.expected);
    }
}

}  // namespace
