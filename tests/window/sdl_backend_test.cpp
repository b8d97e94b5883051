// The SDL back end on its own, in a real window on a private Xvfb server:
// real key events from xdotool, and what the window shows read back through xwd.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sdl/sdl_backend.h"
#include "x_session.h"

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

    // Polls until the window shows the screen at the expected factor.
    bool PollUntilShown(int expectedScale) {
        const auto deadline = Clock::now() + kEventTimeout;
        while (Clock::now() < deadline) {
            backend.Poll(screen, false);
            Framebuffer shown;
            int scale = 0;
            if (CaptureScreen(server, window, shown, scale, error) && scale == expectedScale &&
                DifferingPixels(shown, screen) == 0)
                return true;
            std::this_thread::sleep_for(kStep);
        }
        return false;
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
        {"Return", {13}},      {"KP_Enter", {13}},     {"BackSpace", {8}},     {"Escape", {27}},
        {"Tab", {9}},          {"Left", {0, 75}},      {"Right", {0, 77}},     {"Up", {0, 72}},
        {"Down", {0, 80}},     {"Home", {0, 71}},      {"End", {0, 79}},       {"Prior", {0, 73}},
        {"Next", {0, 81}},     {"Insert", {0, 82}},    {"Delete", {0, 83}},    {"F1", {0, 59}},
        {"F5", {0, 63}},       {"F10", {0, 68}},       {"F11", {0, 133}},      {"F12", {0, 134}},
        {"KP_Left", {0, 75}},  {"KP_Home", {0, 71}},   {"KP_Delete", {0, 83}}, {"ctrl+a", {1}},
        {"ctrl+z", {26}},      {"ctrl+h", {8}},        {"ctrl+m", {13}},       {"ctrl+c", {3}},
        {"Pause", {}},         {"a", {'a'}},           {"shift+a", {'A'}},     {"space", {' '}},
        {"7", {'7'}},          {"KP_Add", {'+'}},      {"shift+Left", {0, 75}},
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
        // xwd reads only what lies on the screen, so the window is put in the corner first.
        ASSERT_TRUE(RunTool(server, {"xdotool", "windowmove", "--sync", window, "0", "0"}, error)) << error;
        ASSERT_TRUE(RunTool(server, {"xdotool", "windowsize", "--sync", window, std::to_string(c.width),
                                     std::to_string(c.height)},
                            error))
            << error;
        EXPECT_TRUE(PollUntilShown(c.scale)) << error;
    }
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

TEST_F(SdlBackendTest, AltEnterTogglesFullscreen) {
    SDL_Window* sdlWindow = SDL_GetWindowFromID(1);
    ASSERT_NE(sdlWindow, nullptr);
    const auto fullscreen = [&] { return (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP; };
    ASSERT_FALSE(fullscreen());
    Key("alt+Return");
    EXPECT_EQ(CodesUpToSentinel(), std::vector<int>{}) << "Alt+Enter types nothing";
    EXPECT_TRUE(fullscreen());
    Key("alt+KP_Enter");
    EXPECT_EQ(CodesUpToSentinel(), std::vector<int>{});
    EXPECT_FALSE(fullscreen());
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
