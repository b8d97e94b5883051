/*
 * Drives the turtle program by queued keys instead of a person, then compares the pixels, the
 * global state behind G() and the observer calls with what is expected. Keys are queued before a
 * run, because the run takes them itself and ends at an exit word or when the queue is empty. Most
 * tests type whole lines through RunProgramWithLines; a few call RunLine, ReadCommandLine or
 * FormatReal directly to reach one stage alone. State stays readable after a run, so checks come
 * last, and what is set outside it, such as observers or help rows, has to be put back by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "golden_support.h"
#include "mainloop/line_editor.h"
#include "mainloop/main_loop.h"
#include "screens/help.h"
#include "screens/overlay.h"
#include "state/report.h"
#include "test_support.h"
#include "platform/key_codes.h"
#include "recording_backend.h"

class MainLoopTest : public TurtleTest {};

constexpr char kStartStatus[] = "X-> 320.000   Y-> 240.000  Angle-> 0.000";

TEST_F(MainLoopTest, StartScreenShowsFramePromptMenuStatusAndMarker) {
    EXPECT_EQ(RunProgramWithLines({}), 0);
    // Both frame rectangles, and nothing inside them but the marker.
    using namespace layout;
    for (int x = kAreaLeft; x <= kAreaRight; ++x) {
        EXPECT_EQ(PixelAt(x, kAreaTop), kWhite);
        EXPECT_EQ(PixelAt(x, kAreaBottom), kWhite);
        EXPECT_EQ(PixelAt(x, kAreaBottom + 1), kBlack);
    }
    // The frame's second rectangle lies one pixel inside the first, so its corners are at
    // kAreaLeft + 1 and kAreaRight - 1.
    for (int x = kAreaLeft + 1; x <= kAreaRight - 1; ++x) {
        EXPECT_EQ(PixelAt(x, kAreaTop + 1), kWhite);
        EXPECT_EQ(PixelAt(x, kAreaBottom - 1), kWhite);
    }
    for (int y = kAreaTop; y <= kAreaBottom; ++y) {
        EXPECT_EQ(PixelAt(kAreaLeft, y), kWhite);
        EXPECT_EQ(PixelAt(kAreaRight, y), kWhite);
        // The inner rectangle starts one row lower than the outer one. The max makes the first
        // pass look at the inner corner instead of the outer top edge.
        EXPECT_EQ(PixelAt(kAreaLeft + 1, std::max(y, kAreaTop + 1)), kWhite);
    }
    // Equal counts prove that no pixel is lit elsewhere inside the frame, since the box from
    // 305,225 to 335,255 around the start point 320,240 is part of the larger area.
    EXPECT_EQ(LitPixels(kAreaLeft + 2, kAreaTop + 2, kAreaRight - 2, kAreaBottom - 2), LitPixels(305, 225, 335, 255));
    // Without this check, two empty counts would also be equal and a missing marker would pass.
    EXPECT_GT(LitPixels(305, 225, 335, 255), 0);
    EXPECT_TRUE(TextDrawnAt(kPromptX, kInputY, ">>"));
    EXPECT_TRUE(TextDrawnAt(kInputX, kInputY, "_"));
    EXPECT_TRUE(TextDrawnAt(kStatusX, kStatusY, kStartStatus));
    // The status row's blanking reaches the menu's top row.
    static_assert(kStatusBottom == kMenuY);
    EXPECT_TRUE(TextDrawnAt(kMenuX, kMenuY, "exit \xDB help \xDB list \xDB load \xDB nomacro \xDB clear", kWhite, 1));
    EXPECT_EQ(LitPixels(kMenuX + 1, kMenuY, kLastColumn, kMenuY), 0);
    EXPECT_EQ(LitPixelsInMessageRows(), 0);
    EXPECT_TRUE(MatchesGolden(G().screen, "start_screen"));
}

TEST_F(MainLoopTest, ExitEndsOnlyOnExactExitWords) {
    struct Case {
        const char* line;
        bool ends;
    };
    // The all-lower and all-upper spellings end the program, while mixed case or a trailing space
    // does not. The run-together "loadexit" is expected to end it too.
    const Case cases[] = {{"exit", true}, {"EXIT", true}, {"Exit", false}, {"exit ", false}, {"loadexit", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunProgramWithLines({c.line, "forward 10"});
        // The second line is the probe. The turtle starts at 320 with heading 0, so x becomes 330
        // if "forward 10" still ran and stays 320 if the program had ended.
        EXPECT_EQ(G().turtle.X, c.ends ? 320 : 330);
    }
}

TEST_F(MainLoopTest, LineCommandsCompareTheWholeLine) {
    // "list " and "LIST" go to the interpreter and are reported.
    RunProgramWithLines({"LIST"});
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \"LIST\""));
    RunProgramWithLines({"list "});
    // The trailing space keeps the line from matching the command, yet the report names the bare
    // word, because the interpreter reads words and not the line.
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \"list\""));
}

TEST_F(MainLoopTest, ClearWipesTheScreenButKeepsTheTurtle) {
    // Heading 90 points down the screen, where y grows, so 240 becomes 290. The unknown word xyz
    // puts up a report, which gives clear something to wipe in the message rows.
    RunProgramWithLines({"right 90 forward 50 xyz", "clear"});
    // The move goes through floating-point trigonometry, so the position is compared with a
    // tolerance, while the heading is a plain sum and can be compared exactly.
    EXPECT_NEAR(G().turtle.X, 320, 1e-6);
    EXPECT_NEAR(G().turtle.Y, 290, 1e-6);
    EXPECT_EQ(G().turtle.Heading, 90);
    // The report is gone, the frame and marker are back, the line is gone.
    EXPECT_EQ(LitPixelsInMessageRows(), 0);
    // This point lies on the line drawn from y 240 to 290 and is 30 pixels from the marker, so it
    // can only be lit if the drawing survived.
    EXPECT_EQ(PixelAt(320, 260), kBlack);
    EXPECT_TRUE(G().turtle.MarkerShown);
    EXPECT_EQ(PixelAt(0, 0), kWhite);
    EXPECT_TRUE(TextDrawnAt(layout::kStatusX, layout::kStatusY, "X-> 320.000   Y-> 290.000  Angle-> 90.000"));
}

TEST_F(MainLoopTest, NomacroEmptiesTheTable) {
    G().macros.MacroCount = 3;
    RunProgramWithLines({"macro a = up", "nomacro"});
    EXPECT_EQ(G().macros.MacroCount, 0);
}

TEST_F(MainLoopTest, CommandNumberCountsTypedLines) {
    RunProgramWithLines({"up", "down", "xyz"});
    // The two lines that succeeded count as well, which makes the failing third line number 3.
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 3"));
}

TEST_F(MainLoopTest, ErrorReportStaysUntilTheNextReport) {
    RunProgramWithLines({"xyz", "forward 10", "left 5"});
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "xyz"));
    // Shows that the line after the failed one really ran, so the report outlived a command that
    // drew and did not merely stay for lack of work.
    EXPECT_EQ(G().turtle.X, 330);
}

TEST_F(MainLoopTest, FailureToOpenGraphicsIsReportedAndEndsWithOne) {
    HeadlessBackend failing;
    // The failure is set on a backend of its own. The run returns 1 and writes its message to
    // standard output, so the capture has to begin before RunProgram.
    failing.openResult = -2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunProgram(failing), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Graphics error:Graphics hardware not detected\n");
}

TEST_F(MainLoopTest, FormatRealHasThreeDecimalsInFiveColumns) {
    struct Case {
        double value;
        const char* text;
    };
    // Five is a least width and not a limit: "0.000" fills it exactly, and -12345678.9 grows to 13
    // characters. The third decimal is rounded, so 2.0005 gives 2.001 and 0.0004 gives 0.000.
    const Case cases[] = {{0, "0.000"},           {320, "320.000"},     {-1.5, "-1.500"},
                          {0.0004, "0.000"},      {2.0005, "2.001"},    {-0.25, "-0.250"},
                          {123456.789, "123456.789"}, {359, "359.000"}, {-12345678.9, "-12345678.900"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatReal(c.value), c.text);
    }
}

struct EditCase {
    const char* name;
    std::vector<int> keys;
    std::string expected;
};

TEST_F(MainLoopTest, LineEditorTakesPrintableKeysAndBackspace) {
    // An arrow key arrives as two codes, kExtendedKey and then a scan code. Both must be consumed,
    // or the scan code would enter the line as a character. In the last case 130, 219 and 255 are
    // the bytes 82, DB and FF in hexadecimal.
    const EditCase cases[] = {
        {"enter at once", {kEnter}, ""},
        {"typed", {'u', 'p', kEnter}, "up"},
        {"backspace", {'u', 'x', kBackspace, 'p', kEnter}, "up"},
        {"backspace on empty", {kBackspace, kBackspace, 'a', kEnter}, "a"},
        {"escape and tab ignored", {kEscape, 'a', kTab, kControlC, kEnter}, "a"},
        {"arrow keys add nothing",
         {kExtendedKey, kScanLeft, 'a', kExtendedKey, kScanRight, kExtendedKey, kScanUp, kExtendedKey, kScanDown,
          kEnter},
         "a"},
        {"codes 128..255 taken", {130, 219, 255, kEnter}, "\x82\xDB\xFF"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartFresh();
        for (int key : c.keys) backend.PressKey(key);
        EXPECT_EQ(ReadCommandLine(), c.expected);
    }
}

TEST_F(MainLoopTest, LineEditorStopsAt255Characters) {
    // Of the 300 keys the first 255 are kept and 45 are dropped. Backspace then leaves 254, so "b"
    // fits as the 255th. Had the dropped keys been remembered, backspace would have removed one of
    // those instead.
    backend.Type(std::string(300, 'a'));
    backend.PressKey(kBackspace);
    backend.Type("b");
    backend.PressKey(kEnter);
    EXPECT_EQ(ReadCommandLine(), std::string(254, 'a') + "b");
}

TEST_F(MainLoopTest, EchoShowsTheTextWithACursorAndClearsTheRow) {
    backend.Type("abc");
    backend.PressKey(kBackspace);
    // The run ends when the keys run out; the last echo stays on screen.
    ReadCommandLine();
    EXPECT_TRUE(TextDrawnAt(layout::kInputX, layout::kInputY, "ab_"));
    // "ab_" takes three cells of 8 pixels, hence 24. The earlier echo "abc_" reached into a fourth
    // cell, which must be dark again.
    EXPECT_EQ(LitPixels(layout::kInputX + 24, layout::kInputY, kLastColumn, layout::kInputBottom), 0);
}

// The line count wraps from the largest 32-bit number to the smallest, and
// a report then shows the negative number.
TEST_F(MainLoopTest, LineCountWrapsAndTheReportShowsIt) {
    // RunLine raises the count before the report is made, so starting one below the maximum makes
    // the first report show the maximum itself and the second one the wrapped value.
    G().run.CommandNumber = INT32_MAX - 1;
    RunLine("frob");
    EXPECT_EQ(G().run.CommandNumber, INT32_MAX);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 2147483647"));
    RunLine("frob");
    // Overflow of a signed integer is undefined in C++, so this result depends on the count being
    // wrapped explicitly and not by a plain increment.
    EXPECT_EQ(G().run.CommandNumber, INT32_MIN);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number -2147483648"));
}

namespace {

// What the core's observers told, in order.
std::vector<std::string> told;

}  // namespace

// Each observer is told what the screen shows: a report's and an overlay's
// rows as drawn, and where a report's caret stands in its line.
TEST_F(MainLoopTest, ObserversTellLinesReportsOverlaysAndTheInputRow) {
    told.clear();
    SetLineObserver([](std::string_view line) { told.push_back("line " + std::string(line)); });
    SetReportObserver([](const ShownReport& shown) {
        std::string text = "report";
        for (const std::string& row : shown.rows) text += " [" + row + "]";
        told.push_back(text + " at " + std::to_string(shown.caretColumn));
    });
    SetOverlayObserver([](bool shown, std::span<const std::string> rows) {
        told.push_back((shown ? "overlay shown, rows " : "overlay closed, rows ") + std::to_string(rows.size()) +
                       (rows.empty() ? "" : ", last [" + rows.back() + "]"));
    });
    // This observer gets the whole input row at every echo, so only two texts are kept. "forward
    // 10" is seen twice, once as the first line and once as the beginning of the second. "jum"
    // never matches, since the row also holds what precedes it.
    SetInputRowObserver([](std::string_view text) {
        if (text == "jum" || text == "forward 10") told.push_back("row " + std::string(text));
    });
    // An overlay drops the keys typed ahead of its own: it comes last.
    RunProgramWithLines({"forward 10", "forward 10 jump 5", "load /nowhere/at/all.trt", "list"});
    // The observers were set before the run and outlived its start, so they would go on adding to
    // told in later tests if they were not removed.
    SetLineObserver(nullptr);
    SetReportObserver(nullptr);
    SetOverlayObserver(nullptr);
    SetInputRowObserver(nullptr);
    // A line is told after it has run, so its report or overlay comes before it. "forward 10 " is
    // 11 characters long, which puts the caret under "jump" at column 11 counted from 0. A report
    // without a caret gives -1.
    const std::vector<std::string> expected = {
        "row forward 10",
        "line forward 10",
        "row forward 10",
        "report [Error happened at user command number 2] [forward 10 jump 5] [" + std::string(11, ' ') +
            "^Unknown command \"jump\"] at 11",
        "line forward 10 jump 5",
        "report [File not found!] at -1",
        "line load /nowhere/at/all.trt",
        "overlay shown, rows 2, last [Press any key]",
        "overlay closed, rows 0",
        "line list"};
    EXPECT_EQ(told, expected);
}

TEST_F(MainLoopTest, AFrontEndWordsAHelpRowForItself) {
    const std::span<const HelpRow> page = HelpPage();
    const auto row = std::find_if(page.begin(), page.end(), [](const HelpRow& r) { return r.y == 330; });
    ASSERT_NE(row, page.end());
    // The replacement changes the table that page looks into and lasts across program starts, so
    // the old text is kept here and put back after the run.
    const char* original = row->text;
    ReplaceHelpRow(330, "Our own row");
    told.clear();
    // Looked at while the help screen waits for its key.
    SetOverlayObserver([](bool shown, std::span<const std::string> rows) {
        if (!shown) return;
        // Two separate things are checked: that the new text is in the pixels, and that the same
        // text is among the rows given to the observer.
        told.push_back(TextDrawnAt(1, 330, "Our own row") ? "drawn" : "not drawn");
        if (std::find(rows.begin(), rows.end(), "Our own row") != rows.end()) told.push_back("handed");
    });
    RunProgramWithLines({"help"});
    SetOverlayObserver(nullptr);
    ReplaceHelpRow(330, original);
    EXPECT_EQ(told, (std::vector<std::string>{"drawn", "handed"}));
    EXPECT_STREQ(row->text, original);
}

namespace {

// Everything a run leaves that a user or a front end can see: each screen
// shown at a key wait, the last screen, and the state's readable parts.
struct ProgramTrace {
    // One pixel buffer for each key wait, in order, followed by the screen at the end of the run.
    std::vector<std::vector<uint8_t>> screens;
    std::string state;
};

// Writes the state as one "name=value" line per item, so a failed comparison shows which item
// differs. Only the first MacroCount macro entries are written, and a field added to the state is
// not compared until it is added here.
std::string DescribeState(const HeadlessBackend& backend) {
    const Globals& g = G();
    std::string text;
    const auto add = [&text](const std::string& name, const auto& value) {
        // std::to_string turns flags into 0 or 1 and floating-point values into six decimals, so
        // smaller differences do not show in the text.
        text += name + "=" + std::to_string(value) + "\n";
    };
    add("x", g.turtle.X);
    add("y", g.turtle.Y);
    add("heading", g.turtle.Heading);
    add("pen", g.turtle.PenDown);
    add("drawing", g.turtle.DrawingEnabled);
    add("marker", g.turtle.MarkerShown);
    add("command", g.run.CommandNumber);
    text += "line=" + g.run.CurrentLine + "\n";
    add("error", g.run.ErrorRaised);
    add("break", g.run.BreakRequested);
    add("quit", g.run.QuitRequested);
    add("macros", g.macros.MacroCount);
    for (int i = 0; i < g.macros.MacroCount; ++i) {
        const MacroEntry& entry = g.macros.Entries[static_cast<size_t>(i)];
        text += "macro " + entry.Name + " = " + entry.Body + "\n";
    }
    add("speed", g.pace.speed);
    add("commands run", g.pace.commandsRun);
    add("paused", g.pace.paused);
    add("report", g.lastReport.made);
    text += "report text=" + g.lastReport.message + "\n";
    add("report number", g.lastReport.commandNumber);
    add("due marker", g.dueMarker.due);
    add("lines drawn", g.segments.drawn);
    add("history", g.history.Size());
    add("presents", backend.presents);
    add("shown speed", backend.shownSpeed);
    // The clock is given as the distance from a new backend's starting time, which is the time
    // that passed during the run.
    add("clock", (backend.now - HeadlessBackend{}.now).count());
    return text;
}

// Each call builds its own backend, so only process-wide state can carry over from one program to
// the next. The results are copied out before another run replaces them.
ProgramTrace TraceProgram(const std::vector<int>& keys, const ProgramOptions& options = {}) {
    RecordingBackend backend;
    for (int key : keys) backend.PressKey(key);
    RunProgram(backend, options);
    ProgramTrace trace;
    for (const RecordingBackend::Shown& wait : backend.shown) trace.screens.push_back(wait.screen.pixels);
    trace.screens.push_back(G().screen.pixels);
    trace.state = DescribeState(backend);
    return trace;
}

// A string becomes its characters plus Enter, and an int becomes a bare key. {"up", kBreakKey}
// gives 'u', 'p', kEnter, kBreakKey, so the break key is already waiting when the line starts to
// run.
std::vector<int> Keys(std::initializer_list<std::variant<std::string, int>> parts) {
    std::vector<int> keys;
    for (const auto& part : parts) {
        if (const int* key = std::get_if<int>(&part)) {
            keys.push_back(*key);
            continue;
        }
        // Going through unsigned char keeps character codes above 127 positive, as the key codes
        // are.
        for (unsigned char c : std::get<std::string>(part)) keys.push_back(c);
        keys.push_back(kEnter);
    }
    return keys;
}

}  // namespace

class FreshStartTest : public InScratchFolderTest {};

// A queued run key is taken at the first look of the line it follows, not
// when the wall clock says a poll is due: a stop lands on the same command
// however fast the machine runs.
TEST_F(FreshStartTest, AQueuedBreakStopsItsLineAtTheFirstCommand) {
    backend.TypeLine("forward 1");
    for (int line = 0; line < 5; ++line) {
        backend.TypeLine("repeat 1000000 right 1");
        backend.PressKey(kBreakKey);
    }
    RunProgram(backend);
    // None of the five loops made even one turn of a degree; the report's number 6 is the first
    // line plus those five.
    EXPECT_EQ(G().turtle.Heading, 0);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 6"));
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Stopped by the break key"));
}

// The page starts the program again in the same process after exit: the
// second program must be exactly a fresh one, whatever the first did
// (speed, pauses, pictures, scripts, macros, breaks, overlays). An overlay
// drops the keys typed ahead, so each program ends with one.
TEST_F(FreshStartTest, ASecondProgramInOneProcessIsAFreshOne) {
    WriteScript("square.trt", "repeat 4 forward 40 right 90\r\nforward 5\r");
    const std::vector<int> program = Keys({"macro tri = repeat 3 forward 30 right 120", "tri",
                                           "repeat 100000 right 1", kBreakKey, "forward 20", "repeat 2 tri right 1",
                                           "load square.trt", "bogus", "right 45 forward 10", "list"});
    const ProgramTrace fresh = TraceProgram(program);

    // The closing ' ' converts to the int alternative, so it is a single key with no Enter after
    // it.
    const std::vector<int> busy = Keys({
        "macro a = forward 3 right 7", "repeat 50 a", kFasterKey, kFasterKey, kFasterKey, "repeat 20 a", kPauseKey,
        "repeat 4 a", kStepKey, kStepKey, kPauseKey, "load square.trt", kPictureKey, "repeat 100000 a", kBreakKey,
        "up forward 500", "macro b = b", "b", "clear", "help", ' '});
    ProgramOptions busyOptions;
    busyOptions.speed = 4;
    busyOptions.recordSegments = true;
    TraceProgram(busy, busyOptions);
    // This program ends by the word exit and the busy one before it by running out of keys, so
    // both ways of ending come before the comparison. Both use options that the compared runs
    // leave at their defaults.
    TraceProgram(Keys({"nomacro", "repeat 3 forward 1", kSlowerKey, "exit"}), busyOptions);

    const ProgramTrace again = TraceProgram(program);
    EXPECT_EQ(again.state, fresh.state);
    // The loop below indexes both lists by the size of one, so a difference in length has to stop
    // the test here.
    ASSERT_EQ(again.screens.size(), fresh.screens.size());
    // Comparing inside EXPECT_TRUE makes a failure name the screen's index instead of printing
    // pixel values.
    for (size_t i = 0; i < fresh.screens.size(); ++i) EXPECT_TRUE(again.screens[i] == fresh.screens[i]) << "screen " << i;
}
