// The help page and the macro list: what they draw, and that closing them
// gives back the screen, the turtle and the keyboard exactly as they were.
//
// The golden screens (help_page, macro_list*) are taken while the overlay is
// shown. After a deliberate change to a page, rewrite them and look at every
// new picture before committing it:
//   TURTLE_UPDATE_GOLDENS=1 build/tests/unit_tests --gtest_filter='OverlayTest.*Golden*'

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "golden_support.h"
#include "recording_backend.h"
#include "mainloop/line_editor.h"
#include "screens/help.h"
#include "screens/macro_list.h"
#include "screens/overlay.h"
#include "test_support.h"
#include "platform/key_codes.h"

namespace {

struct TextRow {
    int y;
    std::string text;
};

// Draws rows of text at x 1 on a copy of base, with the drawing area
// blackened first when asked, the way an overlay draws its page.
Framebuffer WithRows(const Framebuffer& base, const std::vector<TextRow>& rows, bool blackenArea) {
    const Framebuffer saved = G().screen;
    G().screen = base;
    if (blackenArea) {
        SetSolidFill(kBlack);
        FillBar(layout::kAreaLeft, layout::kAreaTop, layout::kAreaRight, layout::kAreaBottom);
    }
    SetDrawColor(kWhite);
    for (const TextRow& row : rows) DrawText(1, row.y, row.text);
    Framebuffer result = G().screen;
    G().screen = saved;
    return result;
}

// The drawing area's rows from one screen, the rest from another.
Framebuffer AreaFrom(const Framebuffer& area, const Framebuffer& rest) {
    Framebuffer result = rest;
    const auto areaEnd = area.pixels.begin() + (layout::kAreaBottom + 1) * kScreenWidth;
    std::copy(area.pixels.begin(), areaEnd, result.pixels.begin());
    return result;
}

::testing::AssertionResult SameScreen(const Framebuffer& actual, const Framebuffer& expected) {
    int differing = 0, firstRow = -1;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] == expected.pixels[i]) continue;
        if (differing++ == 0) firstRow = static_cast<int>(i) / kScreenWidth;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, the first in row " << firstRow;
}

void ExpectSameTurtle(const TurtleState& actual, const TurtleState& expected) {
    EXPECT_EQ(actual.X, expected.X);
    EXPECT_EQ(actual.Y, expected.Y);
    EXPECT_EQ(actual.Heading, expected.Heading);
    EXPECT_EQ(actual.PenDown, expected.PenDown);
    EXPECT_EQ(actual.DrawingEnabled, expected.DrawingEnabled);
    EXPECT_EQ(actual.MarkerShown, expected.MarkerShown);
}

void ExpectSameRunState(const RunState& actual, const RunState& expected) {
    EXPECT_EQ(actual.CurrentLine, expected.CurrentLine);
    EXPECT_EQ(actual.CommandNumber, expected.CommandNumber);
    EXPECT_EQ(actual.ErrorRaised, expected.ErrorRaised);
    EXPECT_EQ(actual.QuitRequested, expected.QuitRequested);
    EXPECT_EQ(actual.BreakRequested, expected.BreakRequested);
}

// The rows each overlay handed its observer, one list a screen shown.
std::vector<std::vector<std::string>> handedRows;

void KeepHandedRows(bool shown, std::span<const std::string> rows) {
    if (shown) {
        handedRows.emplace_back(rows.begin(), rows.end());
    } else {
        EXPECT_TRUE(rows.empty());
    }
}

class OverlayTest : public TurtleTest {
protected:
    void SetUp() override {
        TurtleTest::SetUp();
        handedRows.clear();
        SetOverlayObserver(KeepHandedRows);
    }
    void TearDown() override { SetOverlayObserver(nullptr); }

    // Shows an overlay directly with these keys queued; returns the screen
    // as it was while shown.
    Framebuffer ShowWithKeys(void (*show)(), const std::vector<int>& keys) {
        capture = RecordingBackend{};
        for (int key : keys) capture.PressKey(key);
        G().backend = &capture;
        show();
        EXPECT_GE(capture.shown.size(), 1u) << "the overlay waits for a key";
        EXPECT_TRUE(capture.keys.empty()) << "keys typed ahead are dropped";
        return capture.ScreenAtWait(0);
    }

    // Runs the whole program on these lines, the last of which opens an
    // overlay closed by a blank; returns the screen while it was shown. The
    // line editor waits once per key, the overlay once after the last Enter.
    Framebuffer ProgramScreenWhileShown(const std::vector<std::string>& lines) {
        capture = RecordingBackend{};
        size_t keysBefore = 0;
        for (const std::string& line : lines) {
            capture.TypeLine(line);
            keysBefore += line.size() + 1;
        }
        capture.PressKey(' ');
        RunProgram(capture);
        EXPECT_GT(capture.shown.size(), keysBefore);
        return capture.ScreenAtWait(keysBefore);
    }

    RecordingBackend capture;
};

// In every state the same page is drawn, nothing below the area changes, and
// closing it gives back the screen, the turtle, the marker and the run as
// they were. The keys typed after the closing one are dropped.
TEST_F(OverlayTest, HelpShowsTheSamePageAndRestoresEverything) {
    std::vector<TextRow> page;
    for (const HelpRow& row : HelpPage()) page.push_back({row.y, row.text});
    struct State {
        const char* title;
        bool frame;
        std::vector<std::string> lines;
        bool coloursChanged;
    };
    const State states[] = {
        {"fresh", false, {}, false},
        {"after a drawing and a report", true, {"right 30 forward 100 left 60 forward 50", "forward 10 bogus"}, false},
        {"pen up, macros defined", false, {"macro sq = forward 10", "up right 90 sq"}, false},
        {"colours left changed", false, {"forward 40"}, true},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.title);
        StartFresh();
        if (state.frame) {
            DrawFrame();
            DrawMarker();
        }
        for (const std::string& line : state.lines) RunLine(line);
        if (state.coloursChanged) {
            SetDrawColor(kYellow);
            SetSolidFill(kWhite);
        }
        const Framebuffer before = G().screen;
        const TurtleState turtle = G().turtle;
        const RunState run = G().run;
        const std::vector<uint8_t> markerBuffer = G().markerBuffer;

        handedRows.clear();
        const Framebuffer shown = ShowWithKeys(ShowHelp, {'x', 'y', kEnter, kExtendedKey, kScanLeft});
        EXPECT_TRUE(SameScreen(shown, WithRows(before, page, true)));
        std::vector<std::string> texts;
        for (const TextRow& row : page) texts.push_back(row.text);
        EXPECT_EQ(handedRows, std::vector<std::vector<std::string>>{texts}) << "the observer has the rows drawn";
        EXPECT_TRUE(SameScreen(G().screen, before));
        EXPECT_EQ(G().screen.drawColor, before.drawColor);
        EXPECT_EQ(G().screen.fillColor, before.fillColor);
        ExpectSameTurtle(G().turtle, turtle);
        ExpectSameRunState(G().run, run);
        EXPECT_EQ(G().markerBuffer, markerBuffer);
    }
}

// The marker's saved background is the picture under it, not the overlay:
// moving on after an overlay leaves the same screen as without one.
TEST_F(OverlayTest, MarkerMovesOnCleanlyAfterAnOverlay) {
    for (void (*show)() : {ShowHelp, ShowMacroList}) {
        StartFresh();
        DrawFrame();
        RunLine("right 20 forward 60");
        RunLine("forward 30");
        const Framebuffer withoutOverlay = G().screen;

        StartFresh();
        DrawFrame();
        RunLine("right 20 forward 60");
        ShowWithKeys(show, {' '});
        RunLine("forward 30");
        EXPECT_TRUE(SameScreen(G().screen, withoutOverlay));
    }
}

struct ListCase {
    const char* title;
    std::vector<std::string> definitions;  // run first
    int numbered;                          // then "macro m<i> = left <i>" for each i below
    std::vector<TextRow> rows;             // besides the numbered rows and the prompt
    int promptY;
};

const ListCase kLists[] = {
    {"empty table", {}, 0, {{0, "No macroses defined."}}, 20},
    {"one macro", {"macro sq = forward 10"}, 0, {{0, "sq   =   forward 10"}}, 20},
    {"an empty name begins with the separator",
     {"macro = forward 10", "macro sq = repeat 4 left 90"},
     0,
     {{0, "   =   forward 10"}, {10, "sq   =   repeat 4 left 90"}},
     30},
    {"35 macros fill the list", {}, 35, {}, 360},
    {"36 macros", {}, 36, {}, 370},
    {"37 macros", {}, 37, {}, 380},
    {"38 macros", {}, 38, {}, 390},
    {"39 macros: the prompt lands on the frame", {}, 39, {}, 400},
    {"40 macros: the prompt lands below the area", {}, 40, {}, 410},
    {"46 macros: the prompt on the last text row", {}, 46, {}, 470},
    {"47 macros: the prompt is off the screen", {}, 47, {}, 480},
};

// Entry i stands at y = 10 i, for the first 35 entries only; the prompt
// follows the last entry even below the area, where it outlives the list,
// since only the area is restored.
TEST_F(OverlayTest, MacroListShowsEntriesAndPrompt) {
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.title);
        StartFresh();
        std::vector<TextRow> rows = c.rows;
        for (const std::string& definition : c.definitions) RunLine(definition);
        for (int i = 0; i < c.numbered; ++i) {
            const std::string number = std::to_string(i);
            RunLine("macro m" + number + " = left " + number);
            if (i < 35) rows.push_back({10 * i, "m" + number + "   =   left " + number});
        }
        DrawFrame();
        RunLine("right 45 forward 120");
        const Framebuffer before = G().screen;

        rows.push_back({c.promptY, "Press any key"});
        const Framebuffer expected = WithRows(before, rows, true);
        handedRows.clear();
        EXPECT_TRUE(SameScreen(ShowWithKeys(ShowMacroList, {' '}), expected));
        EXPECT_TRUE(SameScreen(G().screen, AreaFrom(before, expected)));
        // The observer is handed the rows as drawn, and every entry past
        // the list's bottom too, for a reader of the screen.
        std::vector<std::string> texts;
        for (const TextRow& row : c.rows) texts.push_back(row.text);
        for (int i = 0; i < c.numbered; ++i) texts.push_back("m" + std::to_string(i) + "   =   left " + std::to_string(i));
        texts.push_back("Press any key");
        EXPECT_EQ(handedRows, std::vector<std::vector<std::string>>{texts});
    }
}

// An arrow key is two codes, 0 and its scan code; both are taken by the
// overlay, so the next line typed is read as typed.
TEST_F(OverlayTest, ArrowKeyClosesAndLeavesNoCodeBehind) {
    for (void (*show)() : {ShowHelp, ShowMacroList}) {
        StartFresh();
        ShowWithKeys(show, {kExtendedKey, kScanLeft});
        capture.TypeLine("up");
        EXPECT_EQ(ReadCommandLine(), "up");
    }
}

// PageUp and PageDown change the speed while an overlay is up, as at any
// moment, and leave it up; the next key closes it.
TEST_F(OverlayTest, SpeedKeysChangeTheSpeedAndLeaveTheOverlayUp) {
    for (void (*show)() : {ShowHelp, ShowMacroList}) {
        StartFresh();
        const Framebuffer shown = ShowWithKeys(show, {kExtendedKey, kScanPageUp, kExtendedKey, kScanPageUp,
                                                      kExtendedKey, kScanPageUp, kExtendedKey, kScanPageDown, 'x'});
        EXPECT_EQ(G().pace.speed, 2);
        EXPECT_EQ(capture.shownSpeed, 2);
        ASSERT_EQ(capture.shown.size(), 9u) << "every key was read with the overlay up";
        EXPECT_EQ(capture.shown.back().key, 'x');
        EXPECT_TRUE(SameScreen(capture.shown.back().screen, shown)) << "still up when x came";
    }
}

// Typed lines: the key that closes the overlay and everything typed after
// it are dropped, so "forward 100" never runs.
TEST_F(OverlayTest, KeysTypedAheadNeverReachTheLineEditor) {
    for (const char* overlay : {"help", "list"}) {
        SCOPED_TRACE(overlay);
        RunProgramWithLines({"macro sq = forward 10", overlay, ""});
        const Framebuffer closedByEnter = G().screen;
        const int commands = G().run.CommandNumber;

        RunProgramWithLines({"macro sq = forward 10", overlay, "forward 100", "sq", "right 90"});
        EXPECT_TRUE(backend.keys.empty());
        EXPECT_EQ(G().turtle.X, 320);
        EXPECT_EQ(G().turtle.Heading, 0);
        EXPECT_EQ(G().run.CommandNumber, commands);
        EXPECT_TRUE(SameScreen(G().screen, closedByEnter));
    }
}

TEST_F(OverlayTest, HelpPageGolden) {
    const Framebuffer shown = ProgramScreenWhileShown({"forward 50", "help"});
    EXPECT_TRUE(MatchesGolden(shown, "help_page"));
}

TEST_F(OverlayTest, MacroListGolden) {
    const Framebuffer shown = ProgramScreenWhileShown({"macro drawandturn = forward 10: left 90",
                                                       "macro square = repeat 4 drawandturn", "macro = right 90",
                                                       "square", "list"});
    EXPECT_TRUE(MatchesGolden(shown, "macro_list"));
}

// The prompt of a long list stands on the input row, below the area.
TEST_F(OverlayTest, MacroListBelowTheAreaGolden) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("macro m" + std::to_string(i) + " = forward " + std::to_string(i));
    lines.push_back("list");
    const Framebuffer shown = ProgramScreenWhileShown(lines);
    EXPECT_TRUE(MatchesGolden(shown, "macro_list_40"));
}

}  // namespace
