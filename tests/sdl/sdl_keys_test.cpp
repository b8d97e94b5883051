// What a key pressed in the window does at the prompt and while a line
// runs: SDL's keyboard events go into the window back end's queue as a
// keyboard would put them, on SDL's dummy video driver (no display), and the
// test reads what the program is handed: the key codes the prompt reads,
// and the requests a running line is asked (pause, one command, faster,
// slower, stop, a picture).
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/key_codes.h"
#include "sdl/sdl_backend.h"

namespace {

struct Press {
    SDL_Keycode key;
    uint16_t mods = KMOD_NONE;
};
struct Text {
    const char* text;
};
using Event = std::variant<Press, Text>;

using Codes = std::vector<int>;
using Signals = std::vector<RunSignal>;

// A key no case uses, typed last: what comes before it is what the keys gave.
constexpr char kEndMark[] = "#";

void Push(const Event& event) {
    SDL_Event sdl{};
    if (const Press* press = std::get_if<Press>(&event)) {
        sdl.type = SDL_KEYDOWN;
        sdl.key.state = SDL_PRESSED;
        sdl.key.keysym.sym = press->key;
        sdl.key.keysym.mod = press->mods;
    } else {
        sdl.type = SDL_TEXTINPUT;
        std::strncpy(sdl.text.text, std::get<Text>(event).text, sizeof sdl.text.text - 1);
    }
    ASSERT_EQ(SDL_PushEvent(&sdl), 1) << SDL_GetError();
}

class SdlKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        const int code = backend.Open();
        ASSERT_EQ(code, 0) << backend.ErrorText(code);
    }
    void TearDown() override { backend.Close(); }

    // The codes the prompt reads up to the end mark, typed after them; never
    // waits for a key that is not there.
    Codes ReadAtPrompt() {
        Push(Text{kEndMark});
        Codes codes;
        while (backend.KeyWaiting()) {
            const int code = backend.WaitKey(screen);
            if (code == kEndMark[0]) return codes;
            codes.push_back(code);
        }
        ADD_FAILURE() << "the end mark never came";
        return codes;
    }

    // What a running line is asked, in order, until nothing more is asked.
    Signals PollWhileRunning() {
        Signals signals;
        for (int look = 0; look < 16; ++look) {
            const RunSignal signal = backend.Poll(screen, false);
            if (signal == RunSignal::None) break;
            signals.push_back(signal);
        }
        return signals;
    }

    SdlBackend backend;
    Framebuffer screen;
};

struct KeyCase {
    const char* name;
    std::vector<Event> events;
    Codes atPrompt;           // what the prompt reads
    Signals whileRunning;     // what a running line is asked
    Codes typedAhead;         // pressed while a line runs: what the next prompt reads
};

const KeyCase kKeys[] = {
    // Typing: the same at the prompt and ahead of it.
    {"a letter", {Press{SDLK_a}, Text{"a"}}, {'a'}, {}, {'a'}},
    {"a capital", {Press{SDLK_a, KMOD_LSHIFT}, Text{"A"}}, {'A'}, {}, {'A'}},
    {"a word as one text", {Text{"fd 10"}}, {'f', 'd', ' ', '1', '0'}, {}, {'f', 'd', ' ', '1', '0'}},
    {"e acute, in the PC character set", {Text{"\u00E9"}}, {130}, {}, {130}},
    {"the euro sign, which it lacks", {Text{"\u20AC"}}, {}, {}, {}},
    {"Enter", {Press{SDLK_RETURN}}, {kEnter}, {}, {kEnter}},
    {"keypad Enter", {Press{SDLK_KP_ENTER}}, {kEnter}, {}, {kEnter}},
    {"Backspace", {Press{SDLK_BACKSPACE}}, {kBackspace}, {}, {kBackspace}},
    {"Escape", {Press{SDLK_ESCAPE}}, {kEscape}, {}, {kEscape}},
    {"Tab", {Press{SDLK_TAB}}, {kTab}, {}, {kTab}},
    {"Left", {Press{SDLK_LEFT}}, {kExtendedKey, kScanLeft}, {}, {kExtendedKey, kScanLeft}},
    {"Shift+Left", {Press{SDLK_LEFT, KMOD_LSHIFT}}, {kExtendedKey, kScanLeft}, {}, {kExtendedKey, kScanLeft}},
    {"Up", {Press{SDLK_UP}}, {kExtendedKey, kScanUp}, {}, {kExtendedKey, kScanUp}},
    {"Down", {Press{SDLK_DOWN}}, {kExtendedKey, kScanDown}, {}, {kExtendedKey, kScanDown}},
    {"Home", {Press{SDLK_HOME}}, {kExtendedKey, kScanHome}, {}, {kExtendedKey, kScanHome}},
    {"End", {Press{SDLK_END}}, {kExtendedKey, kScanEnd}, {}, {kExtendedKey, kScanEnd}},
    {"Insert", {Press{SDLK_INSERT}}, {kExtendedKey, kScanInsert}, {}, {kExtendedKey, kScanInsert}},
    {"Delete", {Press{SDLK_DELETE}}, {kExtendedKey, kScanDelete}, {}, {kExtendedKey, kScanDelete}},
    {"F1", {Press{SDLK_F1}}, {kExtendedKey, kScanF1}, {}, {kExtendedKey, kScanF1}},
    {"F11", {Press{SDLK_F11}}, {kExtendedKey, kScanF11}, {}, {kExtendedKey, kScanF11}},
    // Ctrl with Left, Right, Home or End goes through the last line's
    // commands at the prompt, and through those run so far while a line
    // runs (when it is paused): there they type nothing ahead.
    {"Ctrl+Left", {Press{SDLK_LEFT, KMOD_LCTRL}}, {kExtendedKey, kReviewBackKey}, {RunSignal::ReviewBack}, {}},
    {"Ctrl+Right", {Press{SDLK_RIGHT, KMOD_RCTRL}}, {kExtendedKey, kReviewForwardKey}, {RunSignal::ReviewForward}, {}},
    {"Ctrl+Home", {Press{SDLK_HOME, KMOD_LCTRL}}, {kExtendedKey, kReviewStartKey}, {RunSignal::ReviewStart}, {}},
    {"Ctrl+End", {Press{SDLK_END, KMOD_LCTRL}}, {kExtendedKey, kReviewEndKey}, {RunSignal::ReviewEnd}, {}},
    {"Ctrl+keypad 4", {Press{SDLK_KP_4, KMOD_LCTRL}}, {kExtendedKey, kReviewBackKey}, {RunSignal::ReviewBack}, {}},
    {"Ctrl+Alt+Left is Left", {Press{SDLK_LEFT, KMOD_LCTRL | KMOD_LALT}}, {kExtendedKey, kScanLeft}, {},
     {kExtendedKey, kScanLeft}},
    {"Ctrl+Up is Up", {Press{SDLK_UP, KMOD_LCTRL}}, {kExtendedKey, kScanUp}, {}, {kExtendedKey, kScanUp}},
    {"keypad 4 without Num Lock is Left", {Press{SDLK_KP_4}}, {kExtendedKey, kScanLeft}, {}, {kExtendedKey, kScanLeft}},
    {"keypad point without Num Lock is Delete", {Press{SDLK_KP_PERIOD}}, {kExtendedKey, kScanDelete}, {},
     {kExtendedKey, kScanDelete}},
    {"keypad 4 with Num Lock types its digit", {Press{SDLK_KP_4, KMOD_NUM}, Text{"4"}}, {'4'}, {}, {'4'}},
    {"Ctrl+A, whose letter some systems send as text too", {Press{SDLK_a, KMOD_LCTRL}, Text{"a"}}, {ControlCode('a')},
     {}, {ControlCode('a')}},
    {"Ctrl+Z", {Press{SDLK_z, KMOD_RCTRL}}, {26}, {}, {26}},
    {"Ctrl+H is Backspace", {Press{SDLK_h, KMOD_LCTRL}}, {kBackspace}, {}, {kBackspace}},
    {"Ctrl+A then b: the b is typed", {Press{SDLK_a, KMOD_LCTRL}, Text{"b"}}, {ControlCode('a'), 'b'}, {},
     {ControlCode('a'), 'b'}},
    {"Ctrl+Alt+A is AltGr, which types its text", {Press{SDLK_a, KMOD_LCTRL | KMOD_RALT}, Text{"\u00E6"}}, {145}, {},
     {145}},
    {"Ctrl+1 types nothing", {Press{SDLK_1, KMOD_LCTRL}}, {}, {}, {}},
    {"Shift alone types nothing", {Press{SDLK_LSHIFT, KMOD_LSHIFT}}, {}, {}, {}},
    {"Alt+Enter switches full screen and types nothing", {Press{SDLK_RETURN, KMOD_LALT}}, {}, {}, {}},
    // The keys that watch a run: keys at the prompt, requests while a line runs.
    {"F8 pauses a run", {Press{SDLK_F8}}, {kExtendedKey, kScanF8}, {RunSignal::Pause}, {}},
    {"F10 runs one command", {Press{SDLK_F10}}, {kExtendedKey, kScanF10}, {RunSignal::Step}, {}},
    {"PageUp is faster", {Press{SDLK_PAGEUP}}, {kExtendedKey, kScanPageUp}, {RunSignal::Faster}, {}},
    {"PageDown is slower", {Press{SDLK_PAGEDOWN}}, {kExtendedKey, kScanPageDown}, {RunSignal::Slower}, {}},
    {"keypad 9 without Num Lock is PageUp", {Press{SDLK_KP_9}}, {kExtendedKey, kScanPageUp}, {RunSignal::Faster}, {}},
    {"keypad 3 without Num Lock is PageDown", {Press{SDLK_KP_3}}, {kExtendedKey, kScanPageDown}, {RunSignal::Slower},
     {}},
    {"F12 saves a picture", {Press{SDLK_F12}}, {kExtendedKey, kScanF12}, {RunSignal::Picture}, {}},
    {"Ctrl+F12 too", {Press{SDLK_F12, KMOD_LCTRL}}, {kExtendedKey, kScanF12}, {RunSignal::Picture}, {}},
    // The break key stops a run and does nothing at the prompt.
    {"Pause is the break key", {Press{SDLK_PAUSE}}, {}, {RunSignal::Break}, {}},
    {"Ctrl+Break is the break key", {Press{SDLK_CANCEL, KMOD_LCTRL}}, {}, {RunSignal::Break}, {}},
    {"Ctrl+C stops a run, and is code 3 at the prompt", {Press{SDLK_c, KMOD_LCTRL}}, {kControlC}, {RunSignal::Break},
     {}},
    // Several keys during one run: each asked in turn, the typing kept.
    {"F8, then F10 twice", {Press{SDLK_F8}, Press{SDLK_F10}, Press{SDLK_F10}},
     {kExtendedKey, kScanF8, kExtendedKey, kScanF10, kExtendedKey, kScanF10},
     {RunSignal::Pause, RunSignal::Step, RunSignal::Step}, {}},
    {"typing around PageUp", {Text{"x"}, Press{SDLK_PAGEUP}, Text{"y"}}, {'x', kExtendedKey, kScanPageUp, 'y'},
     {RunSignal::Faster}, {'x', 'y'}},
    {"the break key among typing", {Text{"x"}, Press{SDLK_PAUSE}, Press{SDLK_RETURN}}, {'x', kEnter},
     {RunSignal::Break}, {'x', kEnter}},
};

TEST_F(SdlKeysTest, EachKeyDoesItsPartAtThePromptAndWhileALineRuns) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const Event& event : c.events) Push(event);
        EXPECT_EQ(ReadAtPrompt(), c.atPrompt) << "at the prompt";
        backend.Close();

        SetUp();
        for (const Event& event : c.events) Push(event);
        EXPECT_EQ(PollWhileRunning(), c.whileRunning) << "while a line runs";
        EXPECT_EQ(ReadAtPrompt(), c.typedAhead) << "typed ahead of the next prompt";
        backend.Close();
    }
}

// Keys pressed as the line ends, before the run looked: a speed key still
// changes the speed at the prompt and F12 still takes its picture there (as
// their keys), while F8, F10 and the break key are for a run and are gone.
TEST_F(SdlKeysTest, KeysPressedAsTheLineEndsAreForThePrompt) {
    EXPECT_EQ(PollWhileRunning(), Signals{});  // a line runs
    for (const Event& event :
         {Event{Press{SDLK_F8}}, Event{Press{SDLK_PAGEUP}}, Event{Press{SDLK_PAUSE}}, Event{Press{SDLK_F10}}})
        Push(event);
    EXPECT_FALSE(backend.KeyWaiting()) << "none of them types ahead";
    EXPECT_EQ(ReadAtPrompt(), (Codes{kExtendedKey, kScanPageUp}));

    EXPECT_EQ(PollWhileRunning(), Signals{});
    Push(Press{SDLK_F12});
    EXPECT_FALSE(backend.KeyWaiting());
    EXPECT_EQ(ReadAtPrompt(), (Codes{kExtendedKey, kScanF12}));
}

}  // namespace
