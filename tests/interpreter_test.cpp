#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/key_codes.h"
#include "state/report.h"
#include "test_support.h"

class InterpreterTest : public TurtleTest {};

// The break may come at any command of the line, so its caret may stand
// under any of them.
bool CaretRowShows(std::string_view message) {
    for (int x = 0; x < kScreenWidth; x += 8)
        if (TextDrawnAt(x, layout::kReportCaretY, message)) return true;
    return false;
}

struct LineCase {
    const char* line;
    double x, y;
    int heading;
    bool penDown;
    const char* unknownWord;  // nullptr: no report
    int caretX;
};

// The caret row holds "^" and the message, placed under the failing command.
void ExpectReport(const char* word, int caretX) {
    if (!word) {
        EXPECT_EQ(LitPixelsInMessageRows(), 0) << "no report expected";
        return;
    }
    const std::string message = std::string("^Unknown command \"") + word + "\"";
    EXPECT_TRUE(TextDrawnAt(caretX, layout::kReportCaretY, message)) << message << " at x " << caretX;
}

TEST_F(InterpreterTest, LinesMoveTheTurtleAndReportTheFirstFailure) {
    const LineCase cases[] = {
        {"forward 50 right 90 forward 50", 370, 290, 90, true, nullptr, 0},
        {"forward 50: right 90 = forward 50", 370, 290, 90, true, nullptr, 0},
        {"forwards 10", 330, 240, 0, true, nullptr, 0},
        {"lefty 30", 320, 240, 330, true, nullptr, 0},
        {"forward left 90", 410, 240, 0, true, nullptr, 0},
        {"forward -30", 350, 240, 0, true, nullptr, 0},
        {"left", 320, 240, 0, true, nullptr, 0},
        {"forward 2147483648", 320, 240, 0, true, nullptr, 0},
        {"forward 0010", 330, 240, 0, true, nullptr, 0},
        {"upper", 320, 240, 0, false, "per", 16},
        {"down5", 320, 240, 0, true, "5", 32},
        {"up down", 320, 240, 0, true, nullptr, 0},
        {"up::==  forward 10", 330, 240, 0, false, nullptr, 0},
        {"repeat 4 forward 10 right 90", 320, 240, 0, true, nullptr, 0},
        {"repeat 3: forward 10", 320, 240, 0, true, "", 64},
        {"repeat 3 = forward 10", 350, 240, 0, true, nullptr, 0},
        {"repeat 0 forward 10", 320, 240, 0, true, nullptr, 0},
        {"repeat forward 10", 320, 240, 0, true, "", 136},
        {"", 320, 240, 0, true, "", 0},
        {" forward 10", 320, 240, 0, true, "", 0},
        {"forward 10 xyz", 330, 240, 0, true, "xyz", 88},
        {"forward 10 xyz forward 10", 330, 240, 0, true, "xyz", 88},
        {"Forward 10", 320, 240, 0, true, "Forward", 0},
        {"right 90 repeat 2 forward 5 bad", 320, 245, 90, true, "bad", 224},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        StartFresh();
        RunLine(c.line);
        EXPECT_NEAR(G().turtle.X, c.x, 1e-6);
        EXPECT_NEAR(G().turtle.Y, c.y, 1e-6);
        EXPECT_EQ(G().turtle.Heading, c.heading);
        EXPECT_EQ(G().turtle.PenDown, c.penDown);
        ExpectReport(c.unknownWord, c.caretX);
    }
}

TEST_F(InterpreterTest, ForwardZeroSetsThePixelUnderTheTurtle) {
    RunLine("forward");
    EraseMarker();
    EXPECT_EQ(PixelAt(320, 240), kWhite);
    EXPECT_EQ(LitPixels(), 1);
}

TEST_F(InterpreterTest, ReadNumberSkipsEverythingButDigits) {
    struct Case {
        const char* text;
        int32_t value;
        const char* rest;
    };
    const Case cases[] = {{" 10 x", 10, " x"},       {"abc-5:", 5, ":"},         {"", 0, ""},
                          {"xyz", 0, ""},            {"2147483647", 2147483647, ""}, {"2147483648 up", 0, " up"},
                          {"99999999999999999999", 0, ""}, {"007", 7, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view rest = c.text;
        EXPECT_EQ(ReadNumber(rest), c.value);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST_F(InterpreterTest, AnErrorStopsTheRestOfTheLineAndEveryRepetition) {
    RunLine("repeat 5 forward 10 nothing");
    EXPECT_EQ(G().turtle.X, 330);
    EXPECT_TRUE(TextDrawnAt(160, layout::kReportCaretY, "^Unknown command \"nothing\""));
    // The next line runs normally.
    RunLine("forward 10");
    EXPECT_EQ(G().turtle.X, 340);
}

TEST_F(InterpreterTest, MacroCallsTakeTheFirstEntryOfTheName) {
    G().macros.Entries[0] = {"go", "forward 10"};
    G().macros.Entries[1] = {"go", "forward 99"};
    G().macros.Entries[2] = {"upstairs", "forward 99"};
    G().macros.MacroCount = 3;
    RunLine("go:go right 90");
    EXPECT_EQ(G().turtle.X, 340);
    EXPECT_EQ(G().turtle.Heading, 90);
    // A macro whose name begins with a keyword is never called.
    RunLine("upstairs");
    EXPECT_FALSE(G().turtle.PenDown);
    EXPECT_TRUE(TextDrawnAt(16, layout::kReportCaretY, "^Unknown command \"stairs\""));
    // Entries past the count are not macros.
    G().macros.Entries[3] = {"ghost", "forward 99"};
    RunLine("ghost");
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \"ghost\""));
}

TEST_F(InterpreterTest, DeepButBoundedNestingRuns) {
    std::string ups;
    while (ups.size() + 3 <= 255) ups += "up:";
    std::string repeats;
    while (repeats.size() + 9 + 9 <= 255) repeats += "repeat 1 ";
    repeats += "forward 5";
    struct Case {
        std::string line;
        double x;
    };
    const Case cases[] = {{ups, 320}, {repeats, 325}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartFresh();
        RunLine(c.line);
        EXPECT_EQ(G().turtle.X, c.x);
        EXPECT_EQ(LitPixelsInMessageRows(), 0);
    }
    // A chain through every macro of a full table.
    StartFresh();
    G().macros.Entries[0] = {"m0", "forward 1"};
    for (int i = 1; i < kMacroCapacity; ++i)
        G().macros.Entries[static_cast<size_t>(i)] = {"m" + std::to_string(i), "m" + std::to_string(i - 1) + " right 0"};
    G().macros.MacroCount = kMacroCapacity;
    RunLine("m118");
    EXPECT_EQ(G().turtle.X, 321);
    EXPECT_EQ(LitPixelsInMessageRows(), 0);
}

TEST_F(InterpreterTest, NestingPastTheBoundIsReportedAndTheNextLineRuns) {
    // A macro that calls itself never ends by itself.
    G().macros.Entries[0] = {"spin", "right 1 spin"};
    G().macros.MacroCount = 1;
    RunLine("forward 1 spin");
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 1"));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "forward 1 spin"));
    // The bound is reached in the body, whose tail "right 1 spin" is as
    // long as 12 characters of the line.
    EXPECT_TRUE(TextDrawnAt(16, layout::kReportCaretY, "^Commands nested too deeply"));
    EXPECT_EQ(G().depth, 0);
    RunLine("up");
    EXPECT_FALSE(G().turtle.PenDown);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 1"));
}

TEST_F(InterpreterTest, BreakKeyStopsAnEndlessLineAndThePromptAnswers) {
    RunProgramWithLines({});
    backend.TypeLine("repeat 2000000000 forward 1 right 1");
    backend.PressKey(kBreakKey);
    backend.TypeLine("clear");
    backend.PressKey(kBreakKey);  // at the prompt it does nothing
    backend.TypeLine("macro done = forward 10");
    RunProgram(backend);
    EXPECT_EQ(G().macros.MacroCount, 1);  // the last line ran
    EXPECT_EQ(G().run.CommandNumber, 4);
    // The report of the break was wiped by clear; run again to see it.
    RunProgramWithLines({});
    backend.TypeLine("repeat 2000000000 forward 1 right 1");
    backend.PressKey(kBreakKey);
    RunProgram(backend);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 1"));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "repeat 2000000000 forward 1 right 1"));
    EXPECT_TRUE(CaretRowShows("^Stopped by the break key"));
}

// The limit's command is the first that does not run, however far the
// limit lies from the run's periodic looks (every 256 commands).
TEST_F(InterpreterTest, CommandLimitStopsAtItsCommandExactly) {
    struct Case {
        uint64_t limit;
        double steps;  // the forwards that ran
    };
    // "repeat" is the first command, each "forward 1" one more.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{10, 8}, Case{257, 255}, Case{300, 298}, Case{5000, 1000}}) {
        SCOPED_TRACE(c.limit);
        StartFresh();
        backend.commandLimit = c.limit;
        backend.TypeLine("repeat 1000 forward 1");
        RunProgram(backend);
        EXPECT_EQ(G().turtle.X, 320 + c.steps);
        EXPECT_EQ(CaretRowShows("^Stopped by the break key"), c.limit <= 1001);
    }
}

// A back end whose limit is a limit of its own (turtle-render's) has the
// stop reported in its own words: the commands that ran.
TEST_F(InterpreterTest, ACommandLimitOfItsOwnSaysHowManyCommandsRan) {
    struct Case {
        uint64_t limit;
        const char* caret;
    };
    for (const Case& c : {Case{2, "^Stopped after 1 command"}, Case{10001, "^Stopped after 10000 commands"}}) {
        SCOPED_TRACE(c.limit);
        StartFresh();
        backend.commandLimit = c.limit;
        backend.limitReported = true;
        backend.TypeLine("repeat 2000000000 forward 1 right 1");
        RunProgram(backend);
        EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 1"));
        EXPECT_TRUE(CaretRowShows(c.caret));
        EXPECT_FALSE(CaretRowShows("^Stopped by the break key"));
        EXPECT_EQ(G().lastReport.kind, ErrorKind::CommandLimit);
    }
}

TEST_F(InterpreterTest, CommandLimitStopsARunLikeTheBreakKey) {
    backend.commandLimit = 10000;
    backend.TypeLine("repeat 2000000000 forward 1 right 1");
    RunProgram(backend);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "repeat 2000000000 forward 1 right 1"));
    EXPECT_TRUE(CaretRowShows("^Stopped by the break key"));
}

// The headless back end with a break at its Nth poll, wherever the run
// stands then: between commands, or while a move or a turn is shown.
class BreakAtPollBackend : public HeadlessBackend {
public:
    RunSignal Poll(const Framebuffer& screen, bool present) override {
        HeadlessBackend::Poll(screen, present);
        return ++polls == breakAt ? RunSignal::Break : RunSignal::None;
    }
    int breakAt = 0;
    int polls = 0;
};

// A share link and Save animation replay a stopped line with the limit the
// break left: the same commands run, so the screen is the same.
TEST_F(InterpreterTest, StopLimitReplaysABreakToTheSameScreen) {
    struct Case {
        const char* line;
        int speed;
        int breakAt;
    };
    const Case cases[] = {
        {"repeat 40 forward 30 right 9", 3, 1},   // before the first command
        {"repeat 40 forward 30 right 9", 3, 7},   // during a move
        {"repeat 40 forward 30 right 9", 3, 30},
        {"repeat 40 forward 30 right 99", 10, 12},  // a turn, too
        {"repeat 40 forward 30 right 99", 10, 13},
        {"repeat 40 forward 30 right 99", 10, 14},
        {"repeat 2000000 forward 1 right 1", 0, 3},  // between commands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " at poll " + std::to_string(c.breakAt));
        BreakAtPollBackend stopped;
        stopped.breakAt = c.breakAt;
        stopped.TypeLine(c.line);
        ProgramOptions options;
        options.speed = c.speed;
        RunProgram(stopped, options);
        ASSERT_TRUE(CaretRowShows("^Stopped by the break key"));
        const Framebuffer screen = G().screen;
        const uint64_t limit = G().pace.stopLimit;

        HeadlessBackend replay;
        replay.commandLimit = limit;
        replay.TypeLine(c.line);
        RunProgram(replay);
        // The caret of a break during a move stands under that command, and
        // under the next when the limit stops the replay before it.
        const auto caretRow = static_cast<std::ptrdiff_t>(layout::kReportCaretY) * kScreenWidth;
        const auto caretEnd = caretRow + 8 * kScreenWidth;
        const auto& shown = G().screen.pixels;
        EXPECT_TRUE(std::equal(screen.pixels.begin(), screen.pixels.begin() + caretRow, shown.begin()) &&
                    std::equal(screen.pixels.begin() + caretEnd, screen.pixels.end(), shown.begin() + caretEnd))
            << "the limit " << limit;
    }
}

class StopLimitScriptTest : public ScratchTest {};

// Stepped with F10 to the last command of a line, and the break key pressed
// then: the poll as the next line is read finds it.
class BreakAfterStepsBackend : public HeadlessBackend {
public:
    RunSignal Poll(const Framebuffer&, bool) override {
        if (keys.empty() || keys.front() != kBreakKey) return RunSignal::None;
        keys.pop_front();
        return RunSignal::Break;
    }
};

// A break between two lines of a script stops the same script there again,
// the report naming the same line (the first, its caret at its start): the
// limit, told that the break came between lines, stops the replay after
// the command before it, as that next line is read.
TEST_F(StopLimitScriptTest, ABreakBetweenTwoLinesOfAScriptReplaysToTheSameScreen) {
    const std::string script = WriteScript("lines.trt", "forward 40 right 90\nforward 30\r\nleft 45 forward 20\n");
    for (int steps : {2, 3}) {
        SCOPED_TRACE(std::to_string(steps) + " commands stepped");
        BreakAfterStepsBackend stopped;
        for (unsigned char c : "load " + script) stopped.PressKey(c);
        stopped.PressKey(kExtendedKey);
        stopped.PressKey(kScanF10);
        for (int i = 0; i < steps; ++i) stopped.PressKey(kStepKey);
        stopped.PressKey(kBreakKey);
        RunProgram(stopped);
        ASSERT_TRUE(CaretRowShows("^Stopped by the break key"));
        ASSERT_TRUE(G().pace.stopBetweenLines);
        const Framebuffer screen = G().screen;
        const uint64_t limit = G().pace.stopLimit;
        EXPECT_EQ(limit, static_cast<uint64_t>(steps + 1));

        for (bool betweenLines : {true, false}) {
            HeadlessBackend replay;
            replay.commandLimit = limit;
            replay.limitBetweenLines = betweenLines;
            replay.TypeLine("load " + script);
            RunProgram(replay);
            // Without being told, the limit stops the replay before the
            // next line's first command: the report names that line.
            EXPECT_EQ(G().screen.pixels == screen.pixels, betweenLines) << "the limit " << limit;
            EXPECT_EQ(G().pace.stopLimit, limit);
            EXPECT_EQ(G().pace.stopBetweenLines, betweenLines);
        }
    }
}
