// Macro definitions and calls: how a definition line is split into name and
// body, which names are refused, the table's capacity, the trial run, nested
// definitions, and how a line finds the macro it calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "language/interpreter.h"
#include "state/globals.h"
#include "test_support.h"

namespace {

struct Entry {
    std::string name;
    std::string body;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << "{\"" << entry.name << "\", \"" << entry.body << "\"}"; }

std::vector<Entry> StoredEntries() {
    std::vector<Entry> entries;
    const MacroTable& table = G().macros;
    for (int i = 0; i < table.MacroCount; ++i) {
        const MacroEntry& entry = table.Entries[static_cast<size_t>(i)];
        entries.push_back({entry.Name, entry.Body});
    }
    return entries;
}

std::string NumberedName(int index) { return "m" + std::to_string(index); }

class MacrosTest : public TurtleTest {
protected:
    // Fills the table with m0, m1, ... whose bodies only turn by nothing.
    void DefineNumbered(int count) {
        for (int i = 0; i < count; ++i) RunLine("macro " + NumberedName(i) + " = left 0");
        ASSERT_EQ(G().macros.MacroCount, count);
    }

    void ClearMessageArea() {
        SetSolidFill(kBlack);
        FillBar(0, layout::kMessageTop, kLastColumn, layout::kMessageBottom);
    }
    // The message area as the reporter blanks it, down to its last row.
    static int LitInMessageArea() {
        return LitPixels(0, layout::kMessageTop, kLastColumn, layout::kMessageBottom);
    }

    // A report names the command number and the line, and puts the caret
    // row's message under column caretColumn of that line.
    void ExpectReport(const std::string& line, int caretColumn, const std::string& message) {
        const std::string caretText = "^" + message;
        EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY,
                                "Error happened at user command number " + std::to_string(G().run.CommandNumber)));
        EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, line));
        EXPECT_TRUE(TextDrawnAt(8 * caretColumn, layout::kReportCaretY, caretText))
            << "caret expected at column " << caretColumn;
        // Nothing else on the caret row: a replaced report leaves no tail.
        const int caretRowBottom = layout::kReportCaretY + 7;
        EXPECT_EQ(LitPixels(0, layout::kReportCaretY, 8 * caretColumn - 1, caretRowBottom), 0);
        EXPECT_EQ(LitPixels(8 * (caretColumn + static_cast<int>(caretText.size())), layout::kReportCaretY, kLastColumn,
                            caretRowBottom),
                  0);
    }
};

constexpr char kOverflow[] = "Macros overflow! Cannot add macros.";

struct DefinitionCase {
    const char* title;
    int filled;                       // m0, m1, ... defined first
    std::vector<std::string> before;  // lines run before the checked one
    std::string line;                 // the line whose report is checked
    std::vector<Entry> added;         // entries after the numbered ones
    std::string report;               // "" when the line reports nothing
    int caretColumn;
};

const DefinitionCase kDefinitions[] = {
    {"no blanks around =", 0, {}, "macro sq=forward 10", {{"sq", "forward 10"}}, "", 0},
    {"a blank ends the name", 0, {}, "macro sq forward 10", {{"sq", "forward 10"}}, "", 0},
    {"every separator is stripped", 0, {}, "macro   sq :=: forward 10: left 90",
     {{"sq", "forward 10: left 90"}}, "", 0},
    {"a colon belongs to the name", 0, {}, "macro a:b = forward 10", {{"a:b", "forward 10"}}, "", 0},
    {"a name may be empty", 0, {}, "macro = forward 10", {{"", "forward 10"}}, "", 0},
    {"left is reserved even in an empty table", 0, {}, "macro left = forward 10", {}, "Name \"left\" already used", 6},
    {"right is reserved", 0, {}, "macro right = forward 10", {}, "Name \"right\" already used", 6},
    {"down is reserved", 0, {}, "macro down = forward 10", {}, "Name \"down\" already used", 6},
    {"macro is reserved", 0, {}, "macro macro = forward 10", {}, "Name \"macro\" already used", 6},
    {"repeat is reserved", 0, {}, "macro repeat = forward 10", {}, "Name \"repeat\" already used", 6},
    {"forward is reserved", 0, {}, "macro forward = left 10", {}, "Name \"forward\" already used", 6},
    {"up is not reserved", 0, {}, "macro up = forward 10", {{"up", "forward 10"}}, "", 0},
    {"a name in use is refused",
     0,
     {"macro sq = forward 10"},
     "macro sq = left 90",
     {{"sq", "forward 10"}},
     "Name \"sq\" already used",
     6},
    {"the caret stands under the name, not under macro",
     0,
     {"macro sq = forward 10"},
     "left 0: macro  sq = left 90",
     {{"sq", "forward 10"}},
     "Name \"sq\" already used",
     15},
    {"a forward reference is stored despite its report",
     0,
     {},
     "macro square = repeat 4 drawandturn",
     {{"square", "repeat 4 drawandturn"}},
     "Unknown command \"drawandturn\"",
     24},
    {"the new entry is not visible to its own trial run", 0, {}, "macro r = r", {{"r", "r"}},
     "Unknown command \"r\"", 10},
    {"macro alone defines an empty name and body", 0, {}, "macro", {{"", ""}}, "Unknown command \"\"", 5},
    {"the 119th definition is accepted", 118, {}, "macro last = left 0", {{"last", "left 0"}}, "", 0},
    {"the 120th definition is refused", 119, {}, "macro extra = left 0", {}, kOverflow, 0},
    {"overflow replaces a name report", 119, {}, "macro m3 = left 0", {}, kOverflow, 6},
    {"nested definitions store the inner one first",
     0,
     {},
     "macro a = macro b = forward 10",
     {{"b", "forward 10"}, {"a", "macro b = forward 10"}},
     "",
     0},
    {"an inner definition of the outer name is refused",
     0,
     {},
     "macro a = macro a = forward 10",
     {{"a", "macro a = forward 10"}},
     "Name \"a\" already used",
     16},
    {"nesting fills the last two places", 117, {}, "macro a = macro b = forward 10",
     {{"b", "forward 10"}, {"a", "macro b = forward 10"}}, "", 0},
    {"a full table refuses the inner definition", 118, {}, "macro a = macro b = forward 10",
     {{"a", "macro b = forward 10"}}, kOverflow, 10},
};

TEST_F(MacrosTest, DefinitionsStoreOrReportAsTheLineSays) {
    for (const DefinitionCase& c : kDefinitions) {
        SCOPED_TRACE(c.title);
        StartFresh();
        DefineNumbered(c.filled);
        for (const std::string& line : c.before) RunLine(line);
        ClearMessageArea();
        RunLine(c.line);

        std::vector<Entry> expected;
        for (int i = 0; i < c.filled; ++i) expected.push_back({NumberedName(i), "left 0"});
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(StoredEntries(), expected);
        EXPECT_LE(G().macros.MacroCount, kMacroCapacity);
        EXPECT_TRUE(G().pendingMacroNames.empty());
        EXPECT_EQ(G().depth, 0);
        if (c.report.empty()) {
            EXPECT_EQ(LitInMessageArea(), 0) << "no report expected";
        } else {
            ExpectReport(c.line, c.caretColumn, c.report);
        }
    }
}

// The body runs once with the pen up and drawing off: the screen, the
// position, the heading and the pen come out as they went in, even when the
// body puts the pen down itself or fails half way.
TEST_F(MacrosTest, TrialRunLeavesTurtleAndScreenAlone) {
    struct Case {
        const char* setup;
        const char* definition;
    };
    const Case cases[] = {
        {"right 30: forward 20", "macro walk = forward 50: right 45"},
        {"right 30: forward 20", "macro walk = down: forward 50: left 10: up"},
        {"up: left 100", "macro walk = down: forward 50: right 45"},
        {"right 30", "macro walk = forward 50: right 45: nosuchcommand: forward 5"},
        {"forward 1", "macro walk = repeat 30 forward 7 right 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        StartFresh();
        RunLine(c.setup);
        const TurtleState before = G().turtle;
        const std::vector<uint8_t> screen = G().screen.pixels;
        RunLine(c.definition);
        ASSERT_EQ(G().macros.MacroCount, 1);
        EXPECT_EQ(G().turtle.X, before.X);
        EXPECT_EQ(G().turtle.Y, before.Y);
        EXPECT_EQ(G().turtle.Heading, before.Heading);
        EXPECT_EQ(G().turtle.PenDown, before.PenDown);
        EXPECT_TRUE(G().turtle.DrawingEnabled);
        EXPECT_EQ(G().turtle.MarkerShown, before.MarkerShown);
        // Only the message area may change, by a report.
        const std::vector<uint8_t> after = G().screen.pixels;
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + layout::kMessageTop * kScreenWidth, screen.begin()));
    }
}

// Every white pixel of the screen lies on the outline of the box with these
// corners, and every pixel of that outline is white.
void ExpectOnlyOutlineWhite(int left, int top, int right, int bottom) {
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool onOutline = (x >= left && x <= right && (y == top || y == bottom)) ||
                                   (y >= top && y <= bottom && (x == left || x == right));
            wrong += onOutline != (PixelAt(x, y) == kWhite);
        }
    EXPECT_EQ(wrong, 0);
}

// The example from the help page: square is defined before the macro it
// names, and works once that macro exists.
TEST_F(MacrosTest, ForwardReferenceWorksOnceDefined) {
    RunLine("macro square = repeat 4 drawandturn");
    RunLine("macro drawandturn = forward 10: left 90");
    EXPECT_EQ(StoredEntries(), (std::vector<Entry>{{"square", "repeat 4 drawandturn"},
                                                    {"drawandturn", "forward 10: left 90"}}));
    ClearScreen();
    RunLine("square");
    EXPECT_NEAR(G().turtle.X, 320, 1e-6);
    EXPECT_NEAR(G().turtle.Y, 240, 1e-6);
    EXPECT_EQ(G().turtle.Heading, 0);
    EraseMarker();  // the marker would hide part of the square
    ExpectOnlyOutlineWhite(320, 230, 330, 240);
}

struct CallCase {
    std::vector<std::string> definitions;
    std::string line;
    double x, y;
    int heading;
    bool penDown;
    std::string report;  // "" when the call reports nothing
};

const CallCase kCalls[] = {
    {{"macro sq = forward 10"}, "sq", 330, 240, 0, true, ""},
    {{"macro sq = forward 10"}, "sq: left 90", 330, 240, 270, true, ""},
    {{"macro sq = forward 10"}, "sq=sq sq", 350, 240, 0, true, ""},
    {{"macro sq = forward 10"}, "sqsq", 320, 240, 0, true, "Unknown command \"sqsq\""},
    // The word ends at the colon, so this macro can never be called.
    {{"macro a:b = forward 10"}, "a:b", 320, 240, 0, true, "Unknown command \"a\""},
    // The up command matches before any macro is looked up.
    {{"macro up = forward 10"}, "up", 320, 240, 0, false, ""},
    // A line that begins with a blank, or an empty one, calls the macro
    // with the empty name.
    {{"macro = forward 10"}, " ", 330, 240, 0, true, ""},
    {{"macro = forward 10"}, "", 330, 240, 0, true, ""},
    {{"macro = forward 10"}, " left 90", 330, 240, 270, true, ""},
    {{"macro drawandturn = forward 10: left 90", "macro square = repeat 4 drawandturn"}, "square right 90", 320,
     240, 90, true, ""},
};

TEST_F(MacrosTest, ALineCallsTheMacroNamedByItsFirstWord) {
    for (const CallCase& c : kCalls) {
        SCOPED_TRACE("\"" + c.line + "\" after " + c.definitions.front());
        StartFresh();
        for (const std::string& definition : c.definitions) RunLine(definition);
        ClearScreen();
        RunLine(c.line);
        EXPECT_NEAR(G().turtle.X, c.x, 1e-6);
        EXPECT_NEAR(G().turtle.Y, c.y, 1e-6);
        EXPECT_EQ(G().turtle.Heading, c.heading);
        EXPECT_EQ(G().turtle.PenDown, c.penDown);
        if (c.report.empty()) {
            EXPECT_EQ(LitInMessageArea(), 0);
        } else {
            EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^" + c.report));
        }
    }
}

// A macro that calls itself, directly or through the empty name, stops at
// the nesting bound with a report, and the next line runs normally.
TEST_F(MacrosTest, EndlessRecursionStopsAtTheNestingBound) {
    struct Case {
        const char* definition;
        const char* call;
        int caretColumn;
    };
    const Case cases[] = {
        {"macro", "", 0}, {"macro", " ", 1}, {"macro r = r", "r", 0}, {"macro r = right 0: r", "r", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.definition << " then \"" << c.call << "\"");
        StartFresh();
        RunLine(c.definition);
        ClearMessageArea();
        RunLine(c.call);
        ExpectReport(c.call, c.caretColumn, "Commands nested too deeply");
        EXPECT_EQ(G().depth, 0);
        RunLine("forward 10");
        EXPECT_NEAR(G().turtle.X, 330, 1e-6);
    }
}

// "nomacro" is a typed line command: the table is emptied and refilled from
// its first entry, and the old names are gone.
TEST_F(MacrosTest, NomacroReusesTheTableFromItsStart) {
    RunProgramWithLines({"macro a = forward 10", "macro b = left 90", "nomacro", "macro c = right 90", "a"});
    EXPECT_EQ(StoredEntries(), (std::vector<Entry>{{"c", "right 90"}}));
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \"a\""));
    EXPECT_EQ(G().turtle.X, 320);

    RunProgramWithLines({"macro a = forward 10", "nomacro", "macro a = forward 20", "a"});
    EXPECT_EQ(StoredEntries(), (std::vector<Entry>{{"a", "forward 20"}}));
    EXPECT_NEAR(G().turtle.X, 340, 1e-6);
}

// The table never holds more than its capacity, however the definitions
// nest: each level of a chain holds a place while its trial run lasts.
TEST_F(MacrosTest, NestedChainsNeverOverfillTheTable) {
    for (int filled = 110; filled <= 119; ++filled) {
        SCOPED_TRACE(filled);
        StartFresh();
        DefineNumbered(filled);
        RunLine("macro a = macro b = macro c = macro d = left 0");
        const int added = std::min(4, kMacroCapacity - filled);
        EXPECT_EQ(G().macros.MacroCount, filled + added);
        if (added > 0) {
            EXPECT_EQ(G().macros.Entries[static_cast<size_t>(filled + added - 1)].Name, "a");
        }
        EXPECT_TRUE(G().pendingMacroNames.empty());
    }
}

}  // namespace
