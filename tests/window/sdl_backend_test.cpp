// The SDL back end on its own, in a real window on a private Xvfb server
// with no window manager: real key events from xdotool, and what the window
// shows read back from the X server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../test_support.h"
#include "sdl/sdl_backend.h"
#include "x_session.h"
#include "platform/key_codes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr Milliseconds kWindowTimeout{20000};
constexpr Milliseconds kEventTimeout{5000};
constexpr Milliseconds kStep{20};
// Typed after the keys under test, so the test knows every code has arrived.
constexpr int kSentinel = '~';

// A pattern in which every pixel's place matters and every colour appears.
Framebuffer PatternScreen() {
    Framebuffer screen;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>((x / 7 + y / 5 + x * y) % 16);
    return screen;
}

int DifferingPixels(const Framebuffer& a, const Framebuffer& b) {
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

// Polls as a running line does, never asking for a present, until the window
// shows the screen at the expected factor: whatever it shows was sent before.
bool PollUntilShown(SdlBackend& backend, const XServer& server, const std::string& window, const Framebuffer& screen,
                    int expectedScale, std::string& error) {
    const auto deadline = Clock::now() + kEventTimeout;
    while (Clock::now() < deadline) {
        backend.Poll(screen, false);
        Framebuffer shown;
        int scale = 0;
        if (CaptureScreen(server, window, shown, scale, error)) {
            if (scale == expectedScale && DifferingPixels(shown, screen) == 0) return true;
            error = "the window shows the screen at " + std::to_string(scale) + "x with " +
                    std::to_string(DifferingPixels(shown, screen)) + " pixels differing";
        }
        std::this_thread::sleep_for(kStep);
    }
    return false;
}

// Sets a rectangle of the screen to one colour.
void Fill(Framebuffer& screen, int left, int top, int width, int height, uint8_t colour) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = colour;
}

// The process talks to the server through DISPLAY, as the program would.
void UseDisplay(const std::string& display) {
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
}

class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override { OpenOn(1600, 1200); }
    void TearDown() override { backend.Close(); }

    void OpenOn(int width, int height) {
        ASSERT_TRUE(server.Start(width, height, error)) << error;
        UseDisplay(server.Display());
        ASSERT_EQ(backend.Open(), 0) << backend.ErrorText(-1);
        ASSERT_TRUE(FindWindow(server, "turtle", kWindowTimeout, window, error)) << error;
        ASSERT_TRUE(FocusWindow(server, window, error)) << error;
    }

    void Key(const std::string& keys) { SendWhilePumping({"xdotool", "key", keys}); }
    void Type(const std::string& text) { SendWhilePumping({"xdotool", "type", "--delay", "50", text}); }

    // The window reads its events while xdotool types, as the program does:
    // xdotool types a character missing from the keyboard map by binding it
    // to a spare key for a moment, and only a window awake then sees it.
    void SendWhilePumping(const std::vector<std::string>& arguments) {
        ChildProcess tool;
        ASSERT_TRUE(tool.Start(arguments, EnvironmentFor(server.Display()), error)) << error;
        int exitCode = -1;
        while (!tool.Wait(kStep, exitCode)) backend.KeyWaiting();
        ASSERT_EQ(exitCode, 0) << arguments[1] << " " << arguments.back();
    }

    // Every code that arrives before the sentinel; the sentinel is typed here.
    std::vector<int> CodesUpToSentinel() {
        Type(std::string(1, static_cast<char>(kSentinel)));
        std::vector<int> codes;
        const auto deadline = Clock::now() + kEventTimeout;
        while (Clock::now() < deadline) {
            if (!backend.KeyWaiting()) {
                std::this_thread::sleep_for(kStep);
                continue;
            }
            const int code = backend.WaitKey(screen);
            if (code == kSentinel) return codes;
            codes.push_back(code);
        }
        ADD_FAILURE() << "the sentinel key never arrived";
        return codes;
    }

    // Polls as a running line does until the signal comes.
    bool PollUntil(RunSignal wanted) {
        const auto deadline = Clock::now() + kEventTimeout;
        while (Clock::now() < deadline) {
            if (backend.Poll(screen, false) == wanted) return true;
            std::this_thread::sleep_for(kStep);
        }
        return false;
    }

    bool PollUntilShown(int expectedScale) {
        return ::PollUntilShown(backend, server, window, screen, expectedScale, error);
    }

    XServer server;
    SdlBackend backend;
    Framebuffer screen;
    std::string window;
    std::string error;
};

struct KeyCase {
    const char* keys;  // as xdotool names them
    std::vector<int> codes;
};

TEST_F(SdlBackendTest, KeysGiveTheirPcCodes) {
    const KeyCase cases[] = {
        {"Return", {kEnter}},
        {"KP_Enter", {kEnter}},
        {"BackSpace", {kBackspace}},
        {"Escape", {kEscape}},
        {"Tab", {kTab}},
        {"Left", {kExtendedKey, kScanLeft}},
        {"Right", {kExtendedKey, kScanRight}},
        {"Up", {kExtendedKey, kScanUp}},
        {"Down", {kExtendedKey, kScanDown}},
        {"Home", {kExtendedKey, kScanHome}},
        {"End", {kExtendedKey, kScanEnd}},
        {"Prior", {kExtendedKey, kScanPageUp}},
        {"Next", {kExtendedKey, kScanPageDown}},
        {"Insert", {kExtendedKey, kScanInsert}},
        {"Delete", {kExtendedKey, kScanDelete}},
        {"F1", {kExtendedKey, kScanF1}},
        {"F5", {kExtendedKey, FunctionKeyScanCode(5)}},
        {"F10", {kExtendedKey, kScanF10}},
        {"F11", {kExtendedKey, kScanF11}},
        {"F12", {kExtendedKey, kScanF12}},
        {"KP_Left", {kExtendedKey, kScanLeft}},
        {"KP_Home", {kExtendedKey, kScanHome}},
        {"KP_Delete", {kExtendedKey, kScanDelete}},
        {"shift+Left", {kExtendedKey, kScanLeft}},
        {"ctrl+a", {ControlCode('a')}},
        {"ctrl+z", {ControlCode('z')}},
        {"ctrl+h", {ControlCode('h')}},
        {"ctrl+m", {ControlCode('m')}},
        {"ctrl+c", {kControlC}},
        {"Pause", {}},
        {"a", {'a'}},
        {"shift+a", {'A'}},
        {"space", {' '}},
        {"7", {'7'}},
        {"KP_Add", {'+'}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        Key(c.keys);
        EXPECT_EQ(CodesUpToSentinel(), c.codes);
    }
}

// Keys that type letters beyond ASCII, as on a European keyboard.
TEST_F(SdlBackendTest, TypedCharactersGiveCodePage437) {
    const KeyCase cases[] = {
        {"eacute", {130}}, {"udiaeresis", {129}}, {"sterling", {156}},  {"Adiaeresis", {142}},
        {"ssharp", {225}}, {"onehalf", {171}},    {"EuroSign", {}},     {"Ntilde", {165}},
    };
    std::vector<std::string> keysyms;
    for (const KeyCase& c : cases) keysyms.push_back(c.keys);
    ASSERT_TRUE(AddKeysToKeyboard(server, keysyms, error)) << error;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        Key(c.keys);
        EXPECT_EQ(CodesUpToSentinel(), c.codes);
    }
}

// While a line runs, the break keys stop it and are not kept as keys; the
// keys typed around them wait, in order, for the prompt.
TEST_F(SdlBackendTest, BreakKeysStopARunAndOtherKeysWait) {
    for (const char* breakKey : {"Pause", "ctrl+c"}) {
        SCOPED_TRACE(breakKey);
        EXPECT_EQ(backend.Poll(screen, false), RunSignal::None);
        Type("a");
        Key(breakKey);
        Type("b");
        EXPECT_TRUE(PollUntil(RunSignal::Break));
        EXPECT_EQ(backend.Poll(screen, false), RunSignal::None) << "one break stops one run";
        EXPECT_EQ(CodesUpToSentinel(), (std::vector<int>{'a', 'b'}));
    }
}

// A save of the watched script, written in place or renamed over it, stops
// a run, once; keys typed around it wait for the prompt, and other files
// saved beside it change nothing.
TEST_F(SdlBackendTest, ASaveOfTheWatchedScriptStopsARunOnce) {
    const ScratchDirectory scratch;
    ASSERT_TRUE(scratch.Made());
    const std::string script = (scratch.Path() / "drawing.trt").string();
    backend.WatchScript(script);
    ASSERT_EQ(backend.Open(), 0) << backend.ErrorText(-1);
    ASSERT_TRUE(FindWindow(server, "turtle", kWindowTimeout, window, error)) << error;
    ASSERT_TRUE(FocusWindow(server, window, error)) << error;
    const auto save = [&](bool renamed) {
        const std::string written = renamed ? script + ".new" : script;
        std::ofstream(written, std::ios::binary | std::ios::trunc) << "forward 10\n";
        if (renamed) std::filesystem::rename(written, script);
    };
    for (bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed over it" : "written in place");
        EXPECT_EQ(backend.Poll(screen, false), RunSignal::None);
        Type("a");
        scratch.Write("other.trt", "left 10\n");
        save(renamed);
        Type("b");
        EXPECT_TRUE(PollUntil(RunSignal::Rerun));
        EXPECT_EQ(backend.Poll(screen, false), RunSignal::None) << "one save stops one run";
        EXPECT_EQ(CodesUpToSentinel(), (std::vector<int>{'a', 'b'}));
    }
}

TEST_F(SdlBackendTest, ClosingTheWindowAtThePromptEndsTheKeys) {
    Type("x");
    ASSERT_TRUE(CloseWindow(server, window, error)) << error;
    // The close is seen once the events are read; the typed key before it does not matter.
    const auto deadline = Clock::now() + kEventTimeout;
    int code = 0;
    while ((code = backend.WaitKey(screen)) != kNoMoreKeys && Clock::now() < deadline) {}
    EXPECT_EQ(code, kNoMoreKeys);
    EXPECT_EQ(backend.WaitKey(screen), kNoMoreKeys) << "it stays closed";
    EXPECT_FALSE(backend.KeyWaiting()) << "a loop that drops waiting keys must end";
}

TEST_F(SdlBackendTest, ClosingTheWindowStopsARunAndTheKeys) {
    EXPECT_EQ(backend.Poll(screen, false), RunSignal::None);
    Type("x");
    ASSERT_TRUE(CloseWindow(server, window, error)) << error;
    EXPECT_TRUE(PollUntil(RunSignal::Quit));
    EXPECT_EQ(backend.Poll(screen, true), RunSignal::Quit);
    EXPECT_FALSE(backend.KeyWaiting());
    EXPECT_EQ(backend.WaitKey(screen), kNoMoreKeys);
}

TEST_F(SdlBackendTest, PresentShowsEveryPixelInItsPaletteColour) {
    screen = PatternScreen();
    EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
    EXPECT_TRUE(PollUntilShown(2)) << error;
}

TEST_F(SdlBackendTest, ResizedWindowShowsTheScreenLetterboxedAtAWholeFactor) {
    screen = PatternScreen();
    struct SizeCase {
        int width, height, scale;
    };
    const SizeCase cases[] = {{1500, 1000, 2}, {1000, 700, 1}, {1280, 1200, 2}, {700, 1100, 1}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Only what lies on the screen can be read, so the window is put in the corner first.
        ASSERT_TRUE(RunTool(server, {"xdotool", "windowmove", "--sync", window, "0", "0"}, error)) << error;
        ASSERT_TRUE(RunTool(server, {"xdotool", "windowsize", "--sync", window, std::to_string(c.width),
                                     std::to_string(c.height)},
                            error))
            << error;
        EXPECT_TRUE(PollUntilShown(c.scale)) << error;
    }
}

// With no window manager to hold it to its least size, a window can become
// smaller than the screen: it then shows the screen's middle, unscaled.
TEST_F(SdlBackendTest, WindowSmallerThanTheScreenShowsItsMiddle) {
    screen = PatternScreen();
    ASSERT_TRUE(RunTool(server, {"xdotool", "windowmove", "--sync", window, "0", "0"}, error)) << error;
    ASSERT_TRUE(RunTool(server, {"xdotool", "windowsize", "--sync", window, "600", "401"}, error)) << error;
    const int left = (kScreenWidth - 600) / 2, top = (kScreenHeight - 401) / 2;
    const auto deadline = Clock::now() + kEventTimeout;
    int differing = -1;
    while (Clock::now() < deadline && differing != 0) {
        backend.Poll(screen, false);
        RgbImage shown;
        if (!CaptureWindow(server, window, shown, error) || shown.width != 600 || shown.height != 401) {
            std::this_thread::sleep_for(kStep);
            continue;
        }
        differing = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                differing += !SameColor(shown.At(x, y), kPalette[screen.At(left + x, top + y)]);
        std::this_thread::sleep_for(kStep);
    }
    EXPECT_EQ(differing, 0) << error;
}

TEST_F(SdlBackendTest, UncoveredWindowIsDrawnAgain) {
    screen = PatternScreen();
    EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
    ASSERT_TRUE(PollUntilShown(2)) << error;
    ASSERT_TRUE(RunTool(server, {"xdotool", "windowunmap", "--sync", window}, error)) << error;
    ASSERT_TRUE(RunTool(server, {"xdotool", "windowmap", "--sync", window}, error)) << error;
    // Poll is told not to present: only the expose makes it draw.
    EXPECT_TRUE(PollUntilShown(2)) << error;
}

// With no window manager to grant it, full screen changes SDL's idea of the
// window's size but not the window: the picture must stay where the window
// really is, at the factor its real size allows, after every toggle.
TEST_F(SdlBackendTest, AltEnterTogglesFullscreenAndThePictureFollowsTheRealWindow) {
    SDL_Window* sdlWindow = SDL_GetWindowFromID(1);
    ASSERT_NE(sdlWindow, nullptr);
    const auto fullscreen = [&] { return (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP; };
    screen = PatternScreen();
    EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
    ASSERT_TRUE(PollUntilShown(2)) << error;
    ASSERT_FALSE(fullscreen());
    const std::pair<const char*, bool> toggles[] = {{"alt+Return", true}, {"alt+KP_Enter", false}, {"alt+Return", true}};
    for (const auto& [keys, wanted] : toggles) {
        SCOPED_TRACE(keys);
        Key(keys);
        EXPECT_EQ(CodesUpToSentinel(), std::vector<int>{}) << "Alt+Enter types nothing";
        EXPECT_EQ(fullscreen(), wanted);
        EXPECT_TRUE(PollUntilShown(2)) << error;
        int width = 0, height = 0;
        ASSERT_TRUE(WindowSize(server, window, width, height, error)) << error;
        EXPECT_EQ(width, 2 * kScreenWidth) << "no window manager resized it";
    }
}

// Only what changed since the last present is sent, and it lands in its
// place: single pixels at the edges, rows, and changes near and far apart.
TEST_F(SdlBackendTest, APresentSendsWhatChangedAndNothingWhenNothingDid) {
    screen = PatternScreen();
    EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
    ASSERT_TRUE(PollUntilShown(2)) << error;
    struct Rectangle {
        int left, top, width, height;
    };
    struct ChangeCase {
        const char* name;
        std::vector<Rectangle> changed;
    };
    const ChangeCase cases[] = {
        {"top left pixel", {{0, 0, 1, 1}}},
        {"bottom right pixel", {{639, 479, 1, 1}}},
        {"a text row", {{0, 472, 640, 8}}},
        {"a typed character", {{24, 472, 8, 8}}},
        {"two squares a few rows apart", {{10, 100, 4, 4}, {600, 108, 4, 4}}},
        {"the top and the bottom", {{300, 0, 40, 3}, {5, 470, 9, 10}}},
        {"the whole screen", {{0, 0, 640, 480}}},
    };
    uint8_t colour = 0;
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Rectangle& r : c.changed) Fill(screen, r.left, r.top, r.width, r.height, colour = (colour + 5) % 16);
        const int before = backend.Updates();
        EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
        EXPECT_EQ(backend.Updates(), before + 1);
        EXPECT_TRUE(PollUntilShown(2)) << error;
        EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
        EXPECT_EQ(backend.Updates(), before + 1) << "an unchanged screen sends nothing";
    }
}

// Keys that wait are handed out without a present between them, so a burst
// of typing is drawn once, when the last key has been taken.
TEST_F(SdlBackendTest, KeysTypedInABurstAreDrawnOnce) {
    screen = PatternScreen();
    EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
    ASSERT_TRUE(PollUntilShown(2)) << error;
    const std::string typed = "a burst of keys";
    Type(typed + static_cast<char>(kSentinel));  // read as they come, not yet taken
    const int before = backend.Updates();
    // Each key taken is drawn, as the line editor would, in the bottom row.
    std::string taken;
    for (int code = 0; (code = backend.WaitKey(screen)) != kSentinel && code != kNoMoreKeys;) {
        Fill(screen, 8 * static_cast<int>(taken.size()), 472, 8, 8, static_cast<uint8_t>(code % 16));
        taken.push_back(static_cast<char>(code));
    }
    EXPECT_EQ(taken, typed);
    EXPECT_EQ(backend.Updates(), before) << "no present while typed keys waited";
    // The next wait finds no key: the screen is sent once, then a key comes.
    ChildProcess later;
    ASSERT_TRUE(later.Start({"xdotool", "sleep", "0.3", "key", "x"}, EnvironmentFor(server.Display()), error)) << error;
    EXPECT_EQ(backend.WaitKey(screen), 'x');
    EXPECT_EQ(backend.Updates(), before + 1);
    EXPECT_TRUE(PollUntilShown(2)) << error;
}

// While a line runs F12 asks the run for a picture, once, and is no key; an
// F12 read while the line ran but not asked for before it ended becomes the
// key at the prompt, so no press is lost.
TEST_F(SdlBackendTest, F12WhileALineRunsAsksForAPicture) {
    EXPECT_EQ(backend.Poll(screen, false), RunSignal::None);  // a line runs
    Key("F12");
    EXPECT_TRUE(PollUntil(RunSignal::Picture));
    EXPECT_EQ(backend.Poll(screen, false), RunSignal::None) << "one press, one picture";
    EXPECT_EQ(CodesUpToSentinel(), std::vector<int>{}) << "not queued as a key";

    EXPECT_EQ(backend.Poll(screen, false), RunSignal::None);
    Key("F12");  // read while running, then the line ends
    EXPECT_EQ(CodesUpToSentinel(), (std::vector<int>{kExtendedKey, kScanF12}));
}

// A message in the title shows for a few seconds and then goes back, also
// while the prompt waits for a key with nothing else happening.
TEST_F(SdlBackendTest, TitleMessageShowsForAFewSecondsThenGoesBack) {
    std::string title;
    const auto start = Clock::now();
    backend.ShowTitleMessage("Saved turtle-0001.png");
    ASSERT_TRUE(WindowTitle(server, window, title, error)) << error;
    EXPECT_EQ(title, "turtle - Saved turtle-0001.png");
    // Watched from outside while the prompt waits; a key ends the wait.
    std::chrono::steady_clock::duration shownFor{};
    std::thread watcher([&] {
        std::string now, watchError;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline && !(WindowTitle(server, window, now, watchError) && now == "turtle"))
            std::this_thread::sleep_for(kStep);
        shownFor = Clock::now() - start;
        RunTool(server, {"xdotool", "key", "x"}, watchError);
    });
    EXPECT_EQ(backend.WaitKey(screen), 'x');
    watcher.join();
    ASSERT_TRUE(WindowTitle(server, window, title, error)) << error;
    EXPECT_EQ(title, "turtle");
    EXPECT_GE(shownFor, std::chrono::seconds(2)) << "the message went too soon";
    EXPECT_LT(shownFor, std::chrono::seconds(15)) << "the title never went back";
}

// Each test runs in its own process, so each Open sees a fresh server.
TEST(SdlBackendScaleTest, DoublesTheScreenOnlyWhereTheDesktopHasRoom) {
    struct DesktopCase {
        int width, height, scale;
    };
    const DesktopCase cases[] = {{1600, 1200, 2}, {1920, 1080, 2}, {1280, 1024, 1}, {1366, 768, 1}, {1024, 768, 1}};
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        XServer server;
        std::string error, window;
        ASSERT_TRUE(server.Start(c.width, c.height, error)) << error;
        UseDisplay(server.Display());
        SdlBackend backend;
        ASSERT_EQ(backend.Open(), 0);
        EXPECT_EQ(backend.Scale(), c.scale);
        ASSERT_TRUE(FindWindow(server, "turtle", kWindowTimeout, window, error)) << error;
        int width = 0, height = 0;
        ASSERT_TRUE(WindowSize(server, window, width, height, error)) << error;
        EXPECT_EQ(width, kScreenWidth * c.scale);
        EXPECT_EQ(height, kScreenHeight * c.scale);
        backend.Close();
    }
}

// The scale asked for sets the window's size as long as the desktop has
// room for it, else the largest it has room for is used. Full
// screen asked for is asked of the window manager; with none, as here, the
// window keeps the size of its scale, and the picture its place in it.
TEST(SdlBackendOptionsTest, ScaleAndFullScreenAsAskedFor) {
    struct OptionsCase {
        WindowOptions options;
        int width, height, scale;
    };
    const OptionsCase cases[] = {
        {{1, false}, 640, 480, 1},
        {{3, false}, 1920, 1440, 3},
        {{0, true}, 1280, 960, 2},
        {{1, true}, 640, 480, 1},
        // 8 would not fit on this desktop: the largest that does is used.
        {{8, false}, 1920, 1440, 3},
    };
    XServer server;
    std::string error;
    ASSERT_TRUE(server.Start(2560, 1600, error)) << error;
    UseDisplay(server.Display());
    const Framebuffer screen = PatternScreen();
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.options.scale) + (c.options.fullscreen ? ", full screen" : ""));
        SdlBackend backend(c.options);
        testing::internal::CaptureStderr();
        const int opened = backend.Open();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, 0) << backend.ErrorText(-1);
        EXPECT_EQ(backend.Scale(), c.scale);
        if (c.options.scale > c.scale)
            EXPECT_NE(said.find("turtle: --scale 8 does not fit on the screen; using --scale 3\n"), std::string::npos)
                << said;
        else
            EXPECT_EQ(said.find("--scale"), std::string::npos) << said;
        std::string window;
        ASSERT_TRUE(FindWindow(server, "turtle", kWindowTimeout, window, error)) << error;
        int width = 0, height = 0;
        ASSERT_TRUE(WindowSize(server, window, width, height, error)) << error;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        SDL_Window* sdlWindow = SDL_GetWindowFromID(1);
        ASSERT_NE(sdlWindow, nullptr);
        const Uint32 flags = SDL_GetWindowFlags(sdlWindow);
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP, c.options.fullscreen);
        EXPECT_EQ(backend.Poll(screen, true), RunSignal::None);
        EXPECT_TRUE(PollUntilShown(backend, server, window, screen, c.scale, error)) << error;
        backend.Close();
    }
}

TEST(SdlBackendOpenTest, WithoutADisplayOpenFailsWithAReason) {
    UseDisplay("");
    SdlBackend backend;
    const int code = backend.Open();
    EXPECT_LT(code, 0);
    EXPECT_TRUE(backend.ErrorText(code).starts_with("Graphics hardware not detected")) << backend.ErrorText(code);
    EXPECT_FALSE(backend.KeyWaiting());
    backend.Close();  // closing twice, or after a failed open, is harmless
    backend.Close();
}

}  // namespace
