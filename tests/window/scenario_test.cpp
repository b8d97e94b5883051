// Scenarios played twice with the same keys: typed with xdotool into the
// built program in a real window, and queued for the headless back end in
// this process. The window, once it has settled, must show the screen the
// headless run had when its keys ran out, pixel for pixel.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "state/layout.h"
#include "state/report.h"
#include "state/globals.h"
#include "mainloop/main_loop.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "platform/png_image.h"
#include "../recording_backend.h"
#include "window_program.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous, since the machine may be busy; a passing test waits far less.
constexpr Milliseconds kScreenDeadline{20000};
// A picture unchanged for this long will not change by itself any more.
constexpr Milliseconds kSettledAfter{3000};
constexpr Milliseconds kCaptureGap{40};

// Runs for hours unless something stops it; the marker circles the start.
constexpr char kEndlessLine[] = "repeat 2000000000 forward 1 right 1";

// One thing typed: a piece of text, or a key pressed by its X name.
struct Input {
    bool isText = true;
    std::string typed;       // the text, or the key's name for `xdotool key`
    std::vector<int> codes;  // what the headless back end gets for it
};

Input Text(const std::string& text) {
    Input input{true, text, {}};
    for (unsigned char c : text) input.codes.push_back(c);
    return input;
}

Input Press(const std::string& key, std::vector<int> codes) { return {false, key, std::move(codes)}; }

Input Enter() { return Press("Return", {kEnter}); }

// After a step's keys the window is compared with the headless screen.
struct Step {
    std::vector<Input> inputs;
    // When given, the headless screen after the step must also be the one
    // these plain lines give, so an edited line is known to be the intended one.
    std::vector<std::string> sameAsLines;
};

std::vector<Input> Line(const std::string& line) { return {Text(line), Enter()}; }

Step LineStep(const std::string& line) { return {Line(line), {}}; }

struct Scenario {
    const char* name;
    std::vector<Step> steps;  // before them, the start screen is compared
    bool inExamples = false;  // the program runs in the examples folder
};

// A failing case is named by its scenario rather than dumped as bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

std::vector<Scenario> Scenarios() {
    return {
        {"StartScreen", {}},
        {"Drawing", {LineStep("repeat 36 forward 100 right 170")}},
        {"ErrorReport", {LineStep("forward 10 xyz")}},
        {"HelpClosedByAKey", {LineStep("help"), {{Press("space", {' '})}, {}}}},
        {"ListClosedByAKey",
         {LineStep("macro drawandturn = forward 10: left 90"), LineStep("macro square = repeat 4 drawandturn"),
          LineStep("list"), {{Press("x", {'x'})}, {}}}},
        {"LoadedScript", {LineStep("load wheel.trt")}, true},
        {"BackspaceEditing",
         {{{Text("forwarx"), Press("BackSpace", {kBackspace}), Text("d 50"), Enter()}, {"forward 50"}}}},
        // The pen goes up, so the move after it leaves no line.
        {"ArrowKeyAddsNothing",
         {{{Press("Left", {kExtendedKey, kScanLeft}), Text("up"), Enter()}, {"up"}},
          {Line("forward 50"), {"up", "forward 50"}}}},
    };
}

std::string ExamplesFolder() { return std::string(TURTLE_SOURCE_DIR) + "/examples"; }

// The whole program on the headless back end, in directory when one is given.
Framebuffer HeadlessScreen(const std::vector<int>& codes, const std::string& directory = "") {
    RecordingBackend backend;
    backend.keys.assign(codes.begin(), codes.end());
    const fs::path previous = fs::current_path();
    if (!directory.empty()) fs::current_path(directory);
    const int exitCode = RunProgram(backend);
    fs::current_path(previous);
    EXPECT_EQ(exitCode, 0);
    const RecordingBackend::Shown* last = backend.WhenKeysRanOut();
    EXPECT_NE(last, nullptr) << "the headless run never asked for a key after the last one";
    return last ? last->screen : Framebuffer{};
}

std::vector<int> LineCodes(const std::vector<std::string>& lines) {
    std::vector<int> codes;
    for (const std::string& line : lines)
        for (const Input& input : Line(line)) codes.insert(codes.end(), input.codes.begin(), input.codes.end());
    return codes;
}

// Which pixels a comparison looks at.
using Region = bool (*)(int x, int y);

bool WholeScreen(int, int) { return true; }

using namespace layout;

bool InFrame(int x, int y) {
    return y <= kAreaBottom && (x <= kAreaLeft + 1 || x >= kAreaRight - 1 || y <= kAreaTop + 1 || y >= kAreaBottom - 1);
}

bool InStatusRow(int y) { return y >= kStatusY && y < kStatusBottom; }

// What the marker's place does not decide: the frame, the prompt, the
// reports and the menu.
bool BesideTheTurtle(int x, int y) { return InFrame(x, y) || (y > kAreaBottom && !InStatusRow(y)); }

// The same without the caret, which stands under whichever command the break stopped.
bool BesideTheTurtleAndCaret(int x, int y) { return BesideTheTurtle(x, y) && !(y >= kReportCaretY && y < kStatusY); }

bool InPromptRow(int, int y) { return y >= kInputY && y <= kInputBottom; }

bool InDrawingArea(int x, int y) {
    return x >= kAreaLeft + 2 && x < kAreaRight - 1 && y >= kAreaTop + 2 && y < kAreaBottom - 1;
}

int DifferingPixels(const Framebuffer& a, const Framebuffer& b, Region region) {
    int count = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) count += region(x, y) && a.At(x, y) != b.At(x, y);
    return count;
}

bool StatusDiffers(const Framebuffer& a, const Framebuffer& b) {
    return DifferingPixels(a, b, [](int, int y) { return InStatusRow(y); }) > 0;
}

int LitPixels(const Framebuffer& screen, int y1, int y2) {
    int lit = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < kScreenWidth; ++x) lit += screen.At(x, y) != kBlack;
    return lit;
}

// A file name made of the running test's name and what is shown.
std::string PictureName(const std::string& what, const std::string& side) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-" + what + "-" + side + ".png";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return name;
}

class WindowScenarioTest : public WindowProgramTest {
protected:
    // Types into the window and keeps the codes for the headless run.
    void Play(const Input& input) {
        const std::vector<std::string> tool =
            input.isText ? std::vector<std::string>{"xdotool", "type", "--delay", "20", input.typed}
                         : std::vector<std::string>{"xdotool", "key", input.typed};
        ASSERT_TRUE(RunTool(server, tool, error)) << error;
        played.insert(played.end(), input.codes.begin(), input.codes.end());
    }
    void Play(const std::vector<Input>& inputs) {
        for (const Input& input : inputs) Play(input);
    }

    // Everything played so far, on the headless back end.
    Framebuffer Headless() { return HeadlessScreen(played, folder); }

    // Reads the window into shown until it shows what is wanted. Gives up when
    // the picture stays the same for kSettledAfter without being it, or at the deadline.
    bool WaitForScreen(const std::function<bool(const Framebuffer&)>& wanted) {
        const Clock::time_point deadline = Clock::now() + kScreenDeadline;
        Framebuffer previous;
        bool captured = false;
        Clock::time_point unchangedSince = Clock::now();
        for (;;) {
            Framebuffer screen;
            int scale = 0;
            if (CaptureScreen(server, window, screen, scale, error)) {
                shown = screen;
                if (wanted(screen)) return true;
                if (!captured || DifferingPixels(screen, previous, WholeScreen) > 0) unchangedSince = Clock::now();
                previous = screen;
                captured = true;
                if (Clock::now() - unchangedSince >= kSettledAfter) return false;
            }
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(kCaptureGap);
        }
    }

    // Waits until the window agrees with expected in region; when it settles
    // otherwise, both pictures are written to the temporary folder and the
    // failure names them.
    bool ExpectShows(const Framebuffer& expected, Region region, const std::string& what,
                     const std::function<bool(const Framebuffer&)>& alsoWanted = nullptr) {
        const bool same = WaitForScreen(
            [&](const Framebuffer& s) { return DifferingPixels(s, expected, region) == 0 && (!alsoWanted || alsoWanted(s)); });
        if (same) return true;
        const fs::path pictures = fs::path(::testing::TempDir()) / "turtle-scenarios";
        std::error_code ignored;
        fs::create_directories(pictures, ignored);
        const std::string windowPicture = (pictures / PictureName(what, "window")).string();
        const std::string headlessPicture = (pictures / PictureName(what, "headless")).string();
        std::string writeError;
        if (!WritePng(shown, windowPicture, 1, writeError) || !WritePng(expected, headlessPicture, 1, writeError))
            ADD_FAILURE() << writeError;
        ADD_FAILURE() << what << ": " << DifferingPixels(shown, expected, region)
                      << " pixels differ from the headless screen" << (alsoWanted ? " (or the extra check failed)" : "")
                      << "; window: " << windowPicture << ", headless: " << headlessPicture
                      << (error.empty() ? "" : "; last capture error: " + error);
        return false;
    }

    // Waits until the endless line visibly moves the marker.
    void WaitUntilRunning(const Framebuffer& before) {
        ASSERT_TRUE(WaitForScreen([&](const Framebuffer& s) { return DifferingPixels(s, before, InDrawingArea) > 0; }))
            << "the line did not start to run";
    }

    std::vector<int> played;
    Framebuffer shown;  // the window's last picture
};

class ScenarioTest : public WindowScenarioTest, public ::testing::WithParamInterface<Scenario> {};

// Each step's keys, then the whole screen against the headless one; exit
// then ends the program with success.
TEST_P(ScenarioTest, WindowShowsTheHeadlessScreen) {
    const Scenario& scenario = GetParam();
    StartTurtle(scenario.inExamples ? ExamplesFolder() : "");
    ASSERT_TRUE(ExpectShows(Headless(), WholeScreen, "start"));
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        const std::string what = "step " + std::to_string(i + 1);
        SCOPED_TRACE(what);
        Play(step.inputs);
        const Framebuffer expected = Headless();
        if (!step.sameAsLines.empty()) {
            EXPECT_EQ(DifferingPixels(expected, HeadlessScreen(LineCodes(step.sameAsLines), folder), WholeScreen), 0)
                << "the keys did not give the same screen as the plain lines";
        }
        ASSERT_TRUE(ExpectShows(expected, WholeScreen, what));
    }
    Play(Line("exit"));
    ExpectEnds(0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& scenario) { return std::string(scenario.param.name); });

class BreakKeyTest : public WindowScenarioTest, public ::testing::WithParamInterface<const char*> {};

// Where a break lands cannot be foretold, so the marker's place and the
// status row are left out; the rest must agree, the report must go with
// clear, and the prompt must take the next line.
TEST_P(BreakKeyTest, StopsTheRunAndThePromptAnswers) {
    StartTurtle();
    Framebuffer start = Headless();
    ASSERT_TRUE(ExpectShows(start, WholeScreen, "start"));
    Play(Line(kEndlessLine));
    WaitUntilRunning(start);

    Play(Press(GetParam(), {kBreakKey}));
    const Framebuffer stopped = Headless();
    ASSERT_TRUE(G().lastReport.made && G().lastReport.kind == ErrorKind::BreakKey) << "the headless run was not stopped";
    ASSERT_TRUE(ExpectShows(stopped, BesideTheTurtleAndCaret, "break"));

    Play(Line("clear"));
    ASSERT_TRUE(ExpectShows(Headless(), BesideTheTurtle, "clear"));
    const Framebuffer cleared = shown;
    EXPECT_EQ(LitPixels(cleared, kMessageTop, kStatusY - 1), 0) << "a report is still shown after clear";

    Play(Text("forward 20"));
    ASSERT_TRUE(ExpectShows(Headless(), InPromptRow, "typed"));
    const Clock::time_point entered = Clock::now();
    Play(Enter());
    // The echo goes and the status row gives the new place.
    ASSERT_TRUE(ExpectShows(Headless(), BesideTheTurtle, "answered",
                            [&](const Framebuffer& s) { return StatusDiffers(s, cleared); }));
    const auto answerMs = std::chrono::duration_cast<Milliseconds>(Clock::now() - entered).count();
    RecordProperty("prompt_answer_ms", static_cast<int>(answerMs));
    std::printf("the prompt answered %lld ms after Enter\n", static_cast<long long>(answerMs));

    Play(Line("exit"));
    ExpectEnds(0);
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakKeyTest, ::testing::Values("Pause", "ctrl+c"),
                         [](const ::testing::TestParamInfo<const char*>& key) {
                             return std::string(key.param) == "Pause" ? std::string("Pause") : std::string("CtrlC");
                         });

// Closing the window stops a line that would run for hours, and the
// program ends with success.
TEST_F(WindowScenarioTest, ClosingTheWindowDuringALongRunEndsWithSuccess) {
    StartTurtle();
    const Framebuffer start = Headless();
    ASSERT_TRUE(ExpectShows(start, WholeScreen, "start"));
    Play(Line(kEndlessLine));
    WaitUntilRunning(start);
    const Clock::time_point closed = Clock::now();
    ASSERT_TRUE(CloseWindow(server, window, error)) << error;
    ExpectEnds(0);
    const auto endMs = std::chrono::duration_cast<Milliseconds>(Clock::now() - closed).count();
    RecordProperty("close_to_end_ms", static_cast<int>(endMs));
    std::printf("the program ended %lld ms after the close request\n", static_cast<long long>(endMs));
}

}  // namespace
