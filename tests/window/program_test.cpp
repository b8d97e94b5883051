// The built program in a real window on a private Xvfb server: typed with
// xdotool, looked at through XGetImage, and judged by its exit code.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <thread>

#include "mainloop/main_loop.h"
#include "state/layout.h"
#include "../recording_backend.h"
#include "window_program.h"
#include "x_session.h"

namespace {

constexpr Milliseconds kEndTimeout{5000};
constexpr Milliseconds kScreenTimeout{5000};
constexpr Milliseconds kCaptureGap{150};

// Runs without end, turning the marker, until something stops it.
constexpr char kEndlessLine[] = "repeat 2000000000 left 1";

// The drawing area inside the double frame, where the marker turns.
bool DrawingDiffers(const Framebuffer& a, const Framebuffer& b) {
    for (int y = layout::kAreaTop + 2; y < layout::kAreaBottom - 1; ++y)
        for (int x = layout::kAreaLeft + 2; x < layout::kAreaRight - 1; ++x)
            if (a.At(x, y) != b.At(x, y)) return true;
    return false;
}

class ProgramTest : public WindowProgramTest {
protected:
    ProgramTest() { endTimeout = kEndTimeout; }

    void Type(const std::string& text) { TypeText(server, text); }
    void Key(const std::string& keys) { PressKeys(server, keys); }
    void TypeLine(const std::string& line) { TypeLineIn(server, line); }

    Framebuffer Capture() {
        Framebuffer screen;
        int scale = 0;
        EXPECT_TRUE(CaptureScreen(server, window, screen, scale, error)) << error;
        return screen;
    }

    // The window keeps being read until it shows what is wanted, since the
    // program draws in its own time.
    template <typename Wanted>
    bool WaitForScreen(Wanted wanted, Framebuffer& screen) {
        const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
        do {
            int scale = 0;
            if (CaptureScreen(server, window, screen, scale, error) && wanted(screen)) return true;
            std::this_thread::sleep_for(kCaptureGap);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Waits until the endless line visibly turns the marker.
    void WaitUntilRunning(const Framebuffer& before) {
        Framebuffer now;
        ASSERT_TRUE(WaitForScreen([&](const Framebuffer& s) { return DrawingDiffers(s, before); }, now))
            << "the line did not start to run";
    }
};

TEST_F(ProgramTest, TypingExitEndsTheProgram) {
    StartTurtle();
    TypeLine("exit");
    ExpectEnds(0);
}

TEST(ProgramWithoutDisplayTest, ReportsAGraphicsErrorAndFails) {
    ChildProcess turtle;
    std::string error;
    ASSERT_TRUE(turtle.Start({TURTLE_PROGRAM}, EnvironmentFor(""), error)) << error;
    int exitCode = -1;
    ASSERT_TRUE(turtle.Wait(kEndTimeout, exitCode)) << "still running without a display";
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(turtle.Output().starts_with("Graphics error:")) << turtle.Output();
    EXPECT_NE(turtle.Output().find("Graphics hardware not detected"), std::string::npos) << turtle.Output();
}

// Closing the window ends the program at once, with success, whatever it was doing.
TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramFromAnyState) {
    struct CloseCase {
        const char* state;
        const char* typed;  // typed before closing, without Enter
        bool enter;
    };
    const CloseCase cases[] = {
        {"at the prompt", "", false},
        {"halfway through a line", "forward 1", false},
        {"in the help screen", "help", true},
        {"in the macro list", "list", true},
        {"while a line runs", kEndlessLine, true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.state);
        StartTurtle();
        Framebuffer before;
        ASSERT_TRUE(WaitForScreen([](const Framebuffer& s) { return s.At(0, 0) == kWhite; }, before)) << error;
        if (*c.typed != 0) {
            Type(c.typed);
            if (c.enter) Key("Return");
            // Closing only counts once the window shows the new state.
            Framebuffer changed;
            ASSERT_TRUE(WaitForScreen([&](const Framebuffer& s) { return DifferingPixels(s, before) > 0; }, changed));
            if (c.typed == std::string(kEndlessLine)) WaitUntilRunning(changed);
        }
        ASSERT_TRUE(CloseWindow(server, window, error)) << error;
        ExpectEnds(0);
    }
}

// Both break keys stop a line that would run for ever; the prompt then
// takes the next line.
TEST_F(ProgramTest, BreakKeysStopARunningLine) {
    for (const char* breakKey : {"Pause", "ctrl+c"}) {
        SCOPED_TRACE(breakKey);
        StartTurtle();
        Framebuffer start;
        ASSERT_TRUE(WaitForScreen([](const Framebuffer& s) { return s.At(0, 0) == kWhite; }, start)) << error;
        TypeLine(kEndlessLine);
        WaitUntilRunning(start);
        Key(breakKey);
        Framebuffer previous = Capture(), still;
        const bool stopped = WaitForScreen(
            [&](const Framebuffer& s) {
                const bool same = !DrawingDiffers(s, previous);
                previous = s;
                return same;
            },
            still);
        ASSERT_TRUE(stopped) << "the marker kept turning";
        TypeLine("exit");
        ExpectEnds(0);
    }
}

// Ctrl+C in the terminal (SIGINT) ends the program as interrupted, at the
// prompt and while a line runs, with the status a shell shows as 130.
TEST_F(ProgramTest, AnInterruptFromTheTerminalEndsWith130) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "while a line runs" : "at the prompt");
        StartTurtle();
        Framebuffer start;
        ASSERT_TRUE(WaitForScreen([](const Framebuffer& s) { return s.At(0, 0) == kWhite; }, start)) << error;
        if (running) {
            TypeLine(kEndlessLine);
            WaitUntilRunning(start);
        }
        ASSERT_EQ(kill(turtle->Pid(), SIGINT), 0);
        ExpectEnds(130);
    }
}

// The start screen in the window is the one the core drew, pixel for pixel:
// the double white frame, the yellow marker, the prompt and the menu.
TEST_F(ProgramTest, StartScreenShowsTheFrameAndTheMarker) {
    RecordingBackend headless;
    ASSERT_EQ(RunProgram(headless), 0);
    ASSERT_FALSE(headless.shown.empty());
    const Framebuffer firstPrompt = headless.ScreenAtWait(0);

    StartTurtle();
    Framebuffer shown;
    const bool same = WaitForScreen(
        [&](const Framebuffer& s) { return DifferingPixels(s, firstPrompt) == 0; }, shown);
    using namespace layout;
    EXPECT_EQ(shown.At(kAreaLeft, kAreaTop), kWhite);
    EXPECT_EQ(shown.At(kAreaRight, kAreaTop), kWhite);
    EXPECT_EQ(shown.At(kAreaLeft + 1, kAreaTop + 1), kWhite);
    EXPECT_EQ(shown.At(kAreaLeft + 2, kAreaTop + 2), kBlack);
    int yellow = 0;
    for (uint8_t pixel : shown.pixels) yellow += pixel == kYellow;
    EXPECT_GT(yellow, 10) << "no marker";
    EXPECT_TRUE(same) << DifferingPixels(shown, firstPrompt) << " pixels differ from the headless start screen";

    int width = 0, height = 0;
    ASSERT_TRUE(WindowSize(server, window, width, height, error)) << error;
    EXPECT_EQ(width, 2 * kScreenWidth) << "a 1600 x 1200 desktop has room for the doubled screen";
    EXPECT_EQ(height, 2 * kScreenHeight);

    TypeLine("exit");
    ExpectEnds(0);
}

}  // namespace
