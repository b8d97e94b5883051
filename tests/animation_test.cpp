// Watching a run: the speed setting, the frames of an animated run, and
// stepping command by command. The headless back end's clock is made up, so
// none of these takes real time.
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "recording_backend.h"
#include "screens/pause_screen.h"
#include "state/pacing.h"
#include "test_support.h"

namespace {

// The screens at every key wait (RecordingBackend), and at every frame an
// animated run presents, with the made-up time it was shown at.
class FrameRecorder : public RecordingBackend {
public:
    struct Frame {
        Framebuffer screen;
        BackendClock::time_point at;
    };
    RunSignal Poll(const Framebuffer& screen, bool present) override {
        if (present && keepFrames) frames.push_back({screen, Now()});
        if (present) ++frameCount;
        return RecordingBackend::Poll(screen, present);
    }
    RunSignal WaitWhilePaused(const Framebuffer& screen) override {
        paused.push_back(screen);
        return RecordingBackend::WaitWhilePaused(screen);
    }
    std::vector<Frame> frames;
    std::vector<Framebuffer> paused;
    bool keepFrames = true;
    int frameCount = 0;
};

// Typed lines run through the whole program at a speed; the keys may hold
// run keys (kPauseKey ...) and function keys too.
void RunKeys(FrameRecorder& backend, const std::vector<int>& keys, int speed) {
    for (int key : keys) backend.PressKey(key);
    ProgramOptions options;
    options.speed = speed;
    RunProgram(backend, options);
}

std::vector<int> Typed(const std::vector<std::string>& lines) {
    std::vector<int> keys;
    for (const std::string& line : lines) {
        for (unsigned char c : line) keys.push_back(c);
        keys.push_back(13);
    }
    return keys;
}

// The screens at the prompt: the end of every line.
std::vector<Framebuffer> ScreensAtPrompt(const FrameRecorder& run) {
    std::vector<Framebuffer> screens;
    for (const RecordingBackend::Shown& wait : run.shown) screens.push_back(wait.screen);
    return screens;
}

int CountColour(const Framebuffer& screen, uint8_t colour, int x1, int y1, int x2, int y2) {
    int count = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) count += screen.At(x, y) == colour;
    return count;
}

double SecondsBetween(BackendClock::time_point from, BackendClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct AnimatedCase {
    const char* name;
    std::vector<std::string> lines;
};

const AnimatedCase kCases[] = {
    {"one line", {"forward 100"}},
    {"turns and lines", {"right 90 forward 50 left 45 forward 30", "left 135 forward 200"}},
    {"a circle", {"repeat 36 forward 10 right 10"}},
    {"pen up and down", {"up forward 50 down right 90 forward 30 up left 90 forward 20"}},
    {"macros", {"macro sq = repeat 4 forward 40 right 90", "sq right 45 sq", "list", "x"}},
    {"a line that leaves the area", {"forward 300", "left 180 forward 200 forward 100"}},
    {"huge moves and turns", {"left 40000 forward 2000 left 180 forward 2000", "right 720 forward 5"}},
    {"an error", {"forward 20 right 90 forward 20 bogus forward 30"}},
    {"clear and a report after a drawing", {"forward 60 right 120", "clear", "forward 10 xyz"}},
    {"a marker that leaves the area", {"left 90 forward 230 right 90 forward 10", "right 90 forward 30"}},
};

class AnimatedRunTest : public TurtleTest, public ::testing::WithParamInterface<AnimatedCase> {};

TEST_P(AnimatedRunTest, EveryLineEndsOnTheScreenOfSpeedZero) {
    FrameRecorder instant;
    RunKeys(instant, Typed(GetParam().lines), 0);
    const std::vector<Framebuffer> expected = ScreensAtPrompt(instant);
    for (int speed : {1, 6, 10}) {
        FrameRecorder animated;
        animated.keepFrames = false;
        RunKeys(animated, Typed(GetParam().lines), speed);
        const std::vector<Framebuffer> screens = ScreensAtPrompt(animated);
        ASSERT_EQ(screens.size(), expected.size()) << "speed " << speed;
        for (size_t i = 0; i < screens.size(); ++i)
            EXPECT_TRUE(screens[i].pixels == expected[i].pixels) << "speed " << speed << ", prompt " << i;
        EXPECT_EQ(animated.shownSpeed, speed) << "the back end was told the speed";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, AnimatedRunTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// forward 250 from the start draws along row 240 from x 320 to 570.
TEST_F(TurtleTest, AnimatedLineGrowsWithTheMarkerAtItsTip) {
    for (int speed : {1, 6, 10}) {
        FrameRecorder run;
        RunKeys(run, Typed({"forward 250"}), speed);
        int before = 0;
        int partial = 0;
        for (const FrameRecorder::Frame& frame : run.frames) {
            // The line's pixels so far run from the start without a gap.
            int length = 0;
            while (length <= 250 && frame.screen.At(320 + length, 240) != kBlack) ++length;
            const int lit = CountColour(frame.screen, kWhite, 320, 240, 570, 240);
            EXPECT_GE(lit, before) << "the line never shrinks";
            before = std::max(before, lit);
            if (length > 0 && length < 240) {
                ++partial;
                // The marker's yellow strokes stand around the tip, none far behind it.
                const int tip = 320 + length;
                EXPECT_GT(CountColour(frame.screen, kYellow, tip - 12, 225, tip + 15, 255), 0) << "speed " << speed;
                EXPECT_EQ(CountColour(frame.screen, kYellow, 300, 225, tip - 15, 255), 0) << "speed " << speed;
            }
        }
        EXPECT_GE(partial, speed == 1 ? 8 : 1) << "speed " << speed << ": frames of a partial line";
    }
}

TEST_F(TurtleTest, FramesComeAtMostFiftyASecondAndShowWholeSteps) {
    FrameRecorder run;
    RunKeys(run, Typed({"repeat 4 forward 3 right 90", "right 1", "forward 150"}), 1);
    ASSERT_GE(run.frames.size(), 3u);
    for (size_t i = 1; i < run.frames.size(); ++i) {
        EXPECT_GE(SecondsBetween(run.frames[i - 1].at, run.frames[i].at), 0.02 - 1e-9);
        EXPECT_FALSE(run.frames[i].screen.pixels == run.frames[i - 1].screen.pixels)
            << "frame " << i << " shows no progress";
    }
}

// Moves and turns of one pixel or one degree take their time too, and the
// frames that fall within them show the drawing as it grows: the clock stops
// at the last frame, less than a frame's gap before the line's time is over.
TEST_F(TurtleTest, ShortMovesAndTurnsTakeTheirTimeAndAreSeen) {
    struct Case {
        const char* line;
        int speed;
        double seconds;
    };
    const Case kShortCommands[] = {
        {"repeat 360 forward 1 right 1", 1, 360 / 1080.0 + 360 / 2160.0},
        {"repeat 360 forward 1 right 1", 10, 360 / 10800.0 + 360 / 21600.0},
        {"repeat 20000 right 1", 1, 20000 / 2160.0},
        {"repeat 3000 forward 2 left 1", 6, 3000 * (2 / 3870.0 + 1 / 7740.0)},
    };
    for (const Case& c : kShortCommands) {
        SCOPED_TRACE(std::string(c.line) + " at speed " + std::to_string(c.speed));
        FrameRecorder run;
        const BackendClock::time_point start = run.Now();
        RunKeys(run, Typed({c.line}), c.speed);
        const double seconds = SecondsBetween(start, run.Now());
        EXPECT_LE(seconds, c.seconds + 1e-6);
        EXPECT_GT(seconds, c.seconds - 0.02 - 1e-6);
        EXPECT_GE(run.frames.size(), static_cast<size_t>(c.seconds * kFramesPerSecond) - 1);
        for (size_t i = 1; i < run.frames.size(); ++i)
            ASSERT_FALSE(run.frames[i].screen.pixels == run.frames[i - 1].screen.pixels) << "frame " << i << " is the one before";
    }
}

// The wheel takes about 30 s at speed 1 and about 3 s at speed 10.
TEST_F(InScratchFolderTest, TheWheelTakesThirtySecondsAtOneAndThreeAtTen) {
    std::filesystem::copy_file(std::string(TURTLE_SOURCE_DIR) + "/examples/wheel.trt", Folder() / "wheel.trt");
    for (const auto& [speed, low, high] : {std::tuple{1, 27.0, 33.0}, std::tuple{10, 2.7, 3.3}}) {
        FrameRecorder run;
        run.keepFrames = false;
        const BackendClock::time_point start = run.Now();
        RunKeys(run, Typed({"load wheel.trt"}), speed);
        const double seconds = SecondsBetween(start, run.Now());
        EXPECT_GT(seconds, low) << "speed " << speed;
        EXPECT_LT(seconds, high) << "speed " << speed;
        EXPECT_LE(run.frameCount, static_cast<int>(seconds * kFramesPerSecond) + 1);
    }
}

TEST_F(TurtleTest, SpeedKeysChangeTheSpeedAtThePromptAndWhileALineRuns) {
    FrameRecorder run;
    // PageUp twice and PageDown once at the prompt, then PageUp during the run.
    std::vector<int> keys = {0, kScanPageUp, 0, kScanPageUp, 0, kScanPageDown};
    for (int key : Typed({"forward 100"})) keys.push_back(key);
    keys.push_back(kFasterKey);
    keys.push_back(kFasterKey);
    RunKeys(run, keys, 5);
    EXPECT_EQ(G().pace.speed, 8);
    EXPECT_EQ(run.shownSpeed, 8);
    // Nothing was typed by the speed keys: the line ran.
    EXPECT_EQ(G().turtle.X, 420);
}

TEST_F(TurtleTest, SpeedZeroDuringARunDrawsTheRestAtOnce) {
    FrameRecorder run;
    std::vector<int> keys = Typed({"repeat 10 forward 30 right 36"});
    keys.push_back(kSlowerKey);
    RunKeys(run, keys, 1);
    EXPECT_EQ(G().pace.speed, 0);
    EXPECT_LE(run.frames.size(), 2u);
}

// What the message area shows while paused: the line and the caret's column.
void ExpectPausedAt(const Framebuffer& screen, const std::string& line, int caretX) {
    Framebuffer live = G().screen;
    G().screen = screen;
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, line)) << line;
    EXPECT_TRUE(TextDrawnAt(caretX, layout::kReportCaretY, "^F8 goes on, F10 runs this command")) << line << " at " << caretX;
    G().screen = live;
}

std::vector<int> SteppedLine(const std::string& line, int steps) {
    std::vector<int> keys;
    for (unsigned char c : line) keys.push_back(c);
    keys.push_back(0);
    keys.push_back(kScanF10);
    for (int i = 0; i < steps; ++i) keys.push_back(kStepKey);
    return keys;
}

TEST_F(TurtleTest, SteppingGoesIntoAMacroWithTheCaretUnderEachCommand) {
    for (int speed : {0, 6}) {
        FrameRecorder run;
        std::vector<int> keys = Typed({"macro sq = forward 10 right 90"});
        for (int key : SteppedLine("sq left 5", 4)) keys.push_back(key);
        RunKeys(run, keys, speed);
        ASSERT_EQ(run.paused.size(), 4u);
        const std::string macroLine = "sq   =   forward 10 right 90";
        ExpectPausedAt(run.paused[0], "sq left 5", 0);
        ExpectPausedAt(run.paused[1], macroLine, 8 * 9);
        ExpectPausedAt(run.paused[2], macroLine, 8 * 20);
        ExpectPausedAt(run.paused[3], "sq left 5", 8 * 3);
        // Each step ran one command: the turtle had moved before the turn.
        EXPECT_EQ(CountColour(run.paused[1], kWhite, 321, 240, 330, 240), 0);
        EXPECT_EQ(CountColour(run.paused[2], kWhite, 321, 240, 330, 240), 10);

        // The line ends on the screen it has without stepping.
        FrameRecorder plain;
        RunKeys(plain, Typed({"macro sq = forward 10 right 90", "sq left 5"}), 0);
        EXPECT_TRUE(run.shown.back().screen.pixels == plain.shown.back().screen.pixels) << "speed " << speed;
    }
}

// Whether the status row (all its rows) shows the turtle at this place, as
// the prompt shows it.
bool StatusShows(const Framebuffer& screen, double x, double y, double heading) {
    const TurtleState turtle = G().turtle;
    const Framebuffer live = G().screen;
    G().turtle.X = x;
    G().turtle.Y = y;
    G().turtle.Heading = heading;
    ShowStatus();
    bool same = true;
    for (int row = layout::kStatusY; row < layout::kStatusBottom; ++row)
        for (int column = 0; column < kScreenWidth; ++column) same = same && screen.At(column, row) == G().screen.At(column, row);
    G().turtle = turtle;
    G().screen = live;
    return same;
}

// A long line stepped through: the caret and its hint stay on the screen,
// and the status row, whole, shows where the turtle is now.
TEST_F(TurtleTest, APauseShowsTheCaretItsHintAndTheStatusNow) {
    std::string line;
    for (int i = 0; i < 12; ++i) line += "forward 1 ";
    line += "right 90";
    FrameRecorder run;
    RunKeys(run, SteppedLine(line, 12), 0);
    ASSERT_EQ(run.paused.size(), 13u);
    struct Case {
        size_t pause;     // commands run before it
        size_t shownFrom; // the first character of the line on the screen
        bool hintLeft;    // the hint stands left of the caret
    };
    const Case kPauses[] = {{0, 0, false}, {4, 0, false}, {6, 0, true}, {7, 0, true}, {8, 40, false}, {12, 80, false}};
    Framebuffer live = G().screen;
    for (const Case& c : kPauses) {
        SCOPED_TRACE("paused after " + std::to_string(c.pause) + " commands");
        const Framebuffer& screen = run.paused[c.pause];
        G().screen = screen;
        const int caretX = 8 * static_cast<int>(10 * c.pause - c.shownFrom);
        EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, line.substr(c.shownFrom)));
        const std::string hint = "F8 goes on, F10 runs this command";
        if (c.hintLeft)
            EXPECT_TRUE(TextDrawnAt(caretX - 8 * static_cast<int>(hint.size()), layout::kReportCaretY, hint + "^"));
        else
            EXPECT_TRUE(TextDrawnAt(caretX, layout::kReportCaretY, "^" + hint));
        G().screen = live;
        EXPECT_TRUE(StatusShows(screen, 320 + static_cast<double>(c.pause), 240, 0));
    }
}

// F10 pressed again and again while a stepped command is still drawn at
// speed 1: each press runs one command, none is lost.
TEST_F(TurtleTest, EachF10RunsOneCommandEvenDuringAnAnimation) {
    FrameRecorder run;
    // The first step's forward 200 takes nine frames at speed 1, whose polls
    // find the four presses after it.
    RunKeys(run, SteppedLine("forward 200 right 90 forward 30 right 90 forward 40 right 90 forward 50", 5), 1);
    EXPECT_NEAR(G().turtle.X, 480, 1e-6);
    EXPECT_NEAR(G().turtle.Y, 270, 1e-6);
    EXPECT_EQ(G().turtle.Heading, 180) << "five commands ran, the sixth waits";
    EXPECT_EQ(run.paused.size(), 2u) << "paused before the first command and before the sixth";
}

std::vector<std::pair<size_t, bool>> toldPauses;

// A front end is told where each pause stands: the column in the line being
// run, or in a macro's line when the next command is in its body.
TEST_F(TurtleTest, ThePauseObserverTellsWhereTheNextCommandBegins) {
    toldPauses.clear();
    SetPauseObserver([](size_t before, bool inCurrentLine) { toldPauses.emplace_back(before, inCurrentLine); });
    FrameRecorder run;
    std::vector<int> keys = Typed({"macro sq = forward 10 right 90"});
    for (int key : SteppedLine("sq left 5", 4)) keys.push_back(key);
    RunKeys(run, keys, 0);
    SetPauseObserver(nullptr);
    const std::vector<std::pair<size_t, bool>> expected = {{0, true}, {9, false}, {20, false}, {3, true}};
    EXPECT_EQ(toldPauses, expected);
}

TEST_F(TurtleTest, F8GoesOnAndTheMessageAreaComesBack) {
    FrameRecorder run;
    std::vector<int> keys = Typed({"bogus"});  // a report stands in the message area
    for (int key : SteppedLine("repeat 3 forward 20 right 120", 2)) keys.push_back(key);
    keys.push_back(kPauseKey);
    RunKeys(run, keys, 0);
    ASSERT_EQ(run.paused.size(), 3u);
    ExpectPausedAt(run.paused[2], "repeat 3 forward 20 right 120", 8 * 20);

    FrameRecorder plain;
    RunKeys(plain, Typed({"bogus", "repeat 3 forward 20 right 120"}), 0);
    EXPECT_TRUE(run.shown.back().screen.pixels == plain.shown.back().screen.pixels);
}

TEST_F(TurtleTest, F8DuringARunPausesBeforeTheNextCommand) {
    FrameRecorder run;
    std::vector<int> keys = Typed({"forward 50 right 90 forward 50"});
    keys.push_back(kPauseKey);  // found by the first poll of the run
    keys.push_back(kPauseKey);  // goes on
    RunKeys(run, keys, 0);
    ASSERT_EQ(run.paused.size(), 1u);
    EXPECT_EQ(G().turtle.Y, 290);
}

TEST_F(TurtleTest, TheBreakKeyEndsAPausedRun) {
    FrameRecorder run;
    std::vector<int> keys = SteppedLine("repeat 10 forward 10 right 36", 2);
    keys.push_back(kBreakKey);
    keys.push_back('x');
    RunKeys(run, keys, 3);
    ASSERT_EQ(run.paused.size(), 3u);
    EXPECT_EQ(G().turtle.X, 330) << "one forward ran";
    // The report's caret stands under the command that was next.
    EXPECT_TRUE(TextDrawnAt(8 * 21, layout::kReportCaretY, "^Stopped by the break key"));
    EXPECT_EQ(G().run.CurrentLine, "x") << "the key typed after the break is at the prompt";
}

TEST_F(TurtleTest, KeysTypedWhilePausedWaitForThePrompt) {
    FrameRecorder run;
    std::vector<int> keys = SteppedLine("forward 10", 0);
    for (int key : {int('a'), int('b'), kPauseKey, 13}) keys.push_back(key);
    RunKeys(run, keys, 0);
    EXPECT_EQ(run.paused.size(), 1u);
    EXPECT_EQ(G().lastReport.message, "Unknown command \"ab\"") << "typed ahead while paused, run as the next line";
}

TEST_F(TurtleTest, TheWindowClosedWhilePausedEndsTheProgram) {
    FrameRecorder run;
    RunKeys(run, SteppedLine("forward 10 right 90", 0), 0);  // no run key left: as a closed window
    EXPECT_EQ(run.paused.size(), 1u);
    EXPECT_TRUE(G().run.QuitRequested);
}

}  // namespace
