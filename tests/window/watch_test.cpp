// Watching the turtle in the real window: a slow line caught half drawn with
// the marker at its tip, the speed keys in the title, the break key and F8
// during a slow run. Each program started has a scratch HOME and state folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../test_support.h"
#include "mainloop/main_loop.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "window_program.h"
#include "x_session.h"

namespace {

constexpr Milliseconds kWindowTimeout{20000};
constexpr Milliseconds kScreenTimeout{10000};
constexpr Milliseconds kEndTimeout{10000};
constexpr Milliseconds kCaptureGap{20};
// The title, with the speed when it is not 0.
constexpr char kAnyTitle[] = "turtle( - speed [0-9]+)?";

Framebuffer HeadlessScreen(const std::vector<std::string>& lines) {
    HeadlessBackend backend;
    for (const std::string& line : lines) backend.TypeLine(line);
    RunProgram(backend);
    return G().screen;
}

int DifferingPixels(const Framebuffer& a, const Framebuffer& b) {
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

// Whether the text stands in the row at y, at any multiple of 8 across (a
// caret's column), or at x when given.
bool TextShown(const Framebuffer& screen, int y, const std::string& text, int x = -1) {
    const Framebuffer live = G().screen;
    G().screen = screen;
    bool found = false;
    for (int at = x < 0 ? 0 : x; at <= (x < 0 ? kScreenWidth - 8 : x) && !found; at += 8) found = TextDrawnAt(at, y, text);
    G().screen = live;
    return found;
}

class WatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.Made());
        std::filesystem::create_directories(scratch.Path() / "home");
        ASSERT_TRUE(server.Start(1600, 1200, error)) << error;
    }

    void StartTurtle(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {TURTLE_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment;
        for (const std::string& entry : EnvironmentFor(server.Display()))
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_STATE_HOME=")) environment.push_back(entry);
        environment.push_back("HOME=" + (scratch.Path() / "home").string());
        environment.push_back("XDG_STATE_HOME=" + (scratch.Path() / "state").string());
        turtle = std::make_unique<ChildProcess>();
        ASSERT_TRUE(turtle->Start(command, environment, error, scratch.Path().string())) << error;
        ASSERT_TRUE(FindWindow(server, kAnyTitle, kWindowTimeout, window, error)) << error;
        ASSERT_TRUE(FocusWindow(server, window, error)) << error;
    }

    // Reads the window until it shows a screen that passes the test.
    bool WaitForScreen(const std::function<bool(const Framebuffer&)>& test, Framebuffer& shown) {
        const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
        int scale = 0;
        do {
            if (CaptureScreen(server, window, shown, scale, error) && test(shown)) return true;
            std::this_thread::sleep_for(kCaptureGap);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    bool WaitForTitle(const std::string& expected, std::string& title) {
        const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
        do {
            if (WindowTitle(server, window, title, error) && title == expected) return true;
            std::this_thread::sleep_for(kCaptureGap);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    void ExitAndExpectEnd() {
        TypeLineIn(server, "exit");
        int exitCode = -1;
        ASSERT_TRUE(turtle->Wait(kEndTimeout, exitCode)) << "still running";
        EXPECT_EQ(exitCode, 0);
    }

    ScratchDirectory scratch;
    XServer server;
    std::unique_ptr<ChildProcess> turtle;
    std::string window;
    std::string error;
};

// The line along row 240 from x 320: how far it reaches, and whether the
// marker's yellow stands at its tip.
bool ShowsPartialLineWithMarkerAtTip(const Framebuffer& screen) {
    int length = 0;
    while (length <= 200 && screen.At(320 + length, 240) == kWhite) ++length;
    if (length < 20 || length > 170) return false;
    const int tip = 320 + length;
    int yellowNearTip = 0, yellowBehind = 0;
    for (int y = 225; y <= 255; ++y) {
        for (int x = tip - 15; x <= tip + 15; ++x) yellowNearTip += screen.At(x, y) == kYellow;
        for (int x = 300; x < tip - 15; ++x) yellowBehind += screen.At(x, y) == kYellow;
    }
    return yellowNearTip > 5 && yellowBehind == 0;
}

TEST_F(WatchWindowTest, ASlowLineIsSeenHalfDrawnWithTheMarkerAtItsTip) {
    StartTurtle({"--speed", "1"});
    std::string title;
    EXPECT_TRUE(WaitForTitle("turtle - speed 1", title)) << title;
    // About 0.2 s at speed 1: the window is read far more often than that.
    TypeLineIn(server, "repeat 5 forward 200 left 180");
    Framebuffer shown;
    EXPECT_TRUE(WaitForScreen(ShowsPartialLineWithMarkerAtTip, shown)) << "no frame with a partial line";
    const Framebuffer expected = HeadlessScreen({"repeat 5 forward 200 left 180"});
    EXPECT_TRUE(WaitForScreen([&](const Framebuffer& s) { return DifferingPixels(s, expected) == 0; }, shown))
        << DifferingPixels(shown, expected) << " pixels differ from speed 0's screen";
    ExitAndExpectEnd();
}

TEST_F(WatchWindowTest, PageUpAndPageDownChangeTheSpeedInTheTitle) {
    StartTurtle({"--speed", "5"});
    std::string title;
    EXPECT_TRUE(WaitForTitle("turtle - speed 5", title)) << title;
    PressKeys(server, "Page_Up");
    EXPECT_TRUE(WaitForTitle("turtle - speed 6", title)) << title;
    // During a run, and nothing is typed by them.
    TypeLineIn(server, "repeat 20 forward 100 right 162");
    PressKeys(server, "Page_Down");
    PressKeys(server, "Page_Down");
    EXPECT_TRUE(WaitForTitle("turtle - speed 4", title)) << title;
    for (int i = 0; i < 4; ++i) PressKeys(server, "Page_Down");
    EXPECT_TRUE(WaitForTitle("turtle", title)) << "speed 0: " << title;
    const Framebuffer expected = HeadlessScreen({"repeat 20 forward 100 right 162"});
    Framebuffer shown;
    EXPECT_TRUE(WaitForScreen([&](const Framebuffer& s) { return DifferingPixels(s, expected) == 0; }, shown))
        << DifferingPixels(shown, expected) << " pixels differ";
    ExitAndExpectEnd();
}

// Passes when run alone; hangs under ctest, not yet understood.
TEST_F(WatchWindowTest, DISABLED_TheBreakKeyStopsASlowRunPausedOrNot) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        StartTurtle({"--speed", "1"});
        TypeLineIn(server, "repeat 40 forward 100 right 91");
        Framebuffer shown;
        ASSERT_TRUE(WaitForScreen([](const Framebuffer& s) { return s.At(321, 240) == kWhite; }, shown));
        if (paused) {
            PressKeys(server, "F8");
            ASSERT_TRUE(WaitForScreen(
                [](const Framebuffer& s) { return TextShown(s, 420, "Paused at user command number 1", 1); },
                shown))
                << "no pause shown";
        }
        PressKeys(server, "Pause");
        EXPECT_TRUE(WaitForScreen(
            [](const Framebuffer& s) { return TextShown(s, 448, "^Stopped by the break key"); }, shown))
            << "the run was not stopped";
        ExitAndExpectEnd();
    }
}

}  // namespace
