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

// The title, with the speed when it is not 0.
constexpr char kAnyTitle[] = "turtle( - speed [0-9]+)?";

Framebuffer HeadlessScreen(const std::vector<std::string>& lines) {
    HeadlessBackend backend;
    for (const std::string& line : lines) backend.TypeLine(line);
    RunProgram(backend);
    return G().screen;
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

class WatchWindowTest : public ScratchWindowTest {
protected:
    // A slow line is caught half drawn only when the window is read often.
    WatchWindowTest() { captureGap = Milliseconds(20); }

    void StartAtSpeed(const std::string& speed) { StartTurtle({"--speed", speed}, kAnyTitle); }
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
    StartAtSpeed("1");
    std::string title;
    EXPECT_TRUE(WaitForTitle("turtle - speed 1", title)) << title;
    // The line is half drawn for about 0.15 s at speed 1. The window is
    // read far more often than that, but a loaded machine may keep the
    // reader from its turn for as long: then the line is drawn again from
    // a clean screen, and a frame caught half way in any try is enough.
    constexpr char kLine[] = "repeat 4 forward 200 left 180";
    constexpr int kTries = 8;
    std::vector<std::string> typed;
    Framebuffer shown;
    bool caught = false;
    for (int attempt = 0; attempt < kTries && !caught; ++attempt) {
        if (attempt > 0) {
            TypeLineIn(server, "clear");
            typed.push_back("clear");
        }
        TypeLineIn(server, kLine);
        typed.push_back(kLine);
        const Framebuffer expected = HeadlessScreen(typed);
        caught = WaitForScreen(
            [&](const Framebuffer& s) {
                return ShowsPartialLineWithMarkerAtTip(s) || DifferingPixels(s, expected) == 0;
            },
            shown) && ShowsPartialLineWithMarkerAtTip(shown);
        // Each try ends on speed 0's screen of the same lines.
        EXPECT_TRUE(WaitForScreen([&](const Framebuffer& s) { return DifferingPixels(s, expected) == 0; }, shown))
            << DifferingPixels(shown, expected) << " pixels differ from speed 0's screen";
    }
    EXPECT_TRUE(caught) << "no frame with a partial line in " << kTries << " tries";
    ExitAndExpectEnd();
}

TEST_F(WatchWindowTest, PageUpAndPageDownChangeTheSpeedInTheTitle) {
    StartAtSpeed("5");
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

TEST_F(WatchWindowTest, TheBreakKeyStopsASlowRunPausedOrNot) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        StartAtSpeed("1");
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
