/*
 * Checks the wording of error messages and where a report lands on the screen. Most tests put a
 * line and the length of its failing tail into the global state, call ReportError directly, and
 * look for the drawn text or count lit pixels. The line and the length must be set before the
 * call, because the caret's column is worked out from them.
 */
#include <gtest/gtest.h>

#include "state/report.h"
#include "test_support.h"

class ErrorReporterTest : public TurtleTest {};

TEST_F(ErrorReporterTest, MessagesOfEveryKind) {
    struct Case {
        ErrorKind kind;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {ErrorKind::UnknownCommand, "xyz", "Unknown command \"xyz\""},
        {ErrorKind::UnknownCommand, "", "Unknown command \"\""},
        {ErrorKind::NameInUse, "sq", "Name \"sq\" already used"},
        {ErrorKind::MacroOverflow, "sq", "Macros overflow! Cannot add macros."},
        {ErrorKind::Notice, "File not found!", "File not found!"},
        {ErrorKind::TooDeep, "", "Commands nested too deeply"},
        {ErrorKind::BreakKey, "", "Stopped by the break key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorMessage(c.kind, c.text), c.message);
    }
    // The message is cut to 255 characters: the 17 up to the opening quote, 300 of text and the
    // closing quote would make 318.
    EXPECT_EQ(ErrorMessage(ErrorKind::UnknownCommand, std::string(300, 'w')).size(), 255u);
}

// The count wraps like a 32-bit number after two billion lines; the header
// shows whatever it holds in plain decimal, sign included.
TEST_F(ErrorReporterTest, HeaderShowsTheCommandNumberAsItStands) {
    // The lowest number is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    const struct {
        int32_t number;
        const char* header;
    } cases[] = {
        {0, "Error happened at user command number 0"},
        {2147483647, "Error happened at user command number 2147483647"},
        {-2147483647 - 1, "Error happened at user command number -2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        StartFresh();
        G().run.CommandNumber = c.number;
        G().run.CurrentLine = "xyz";
        G().errorContext.length = 3;
        ReportError(ErrorKind::UnknownCommand, "xyz");
        EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, c.header));
    }
}

TEST_F(ErrorReporterTest, ReportShowsHeaderLineAndCaretUnderTheFailingCommand) {
    G().run.CommandNumber = 12;
    G().run.CurrentLine = "forward 10 xyz";
    G().errorContext.length = 3;  // "xyz"
    ReportError(ErrorKind::UnknownCommand, "xyz");
    EXPECT_TRUE(G().run.ErrorRaised);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 12"));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "forward 10 xyz"));
    // The line has 14 characters and the failing tail 3, so the caret stands in column 11, and 11
    // * 8 pixels is 88.
    EXPECT_TRUE(TextDrawnAt(88, layout::kReportCaretY, "^Unknown command \"xyz\""));
    EXPECT_EQ(LitPixels(0, layout::kReportCaretY, 87, layout::kStatusY - 1), 0);
}

TEST_F(ErrorReporterTest, ContextLongerThanTheLinePutsTheCaretAtZero) {
    G().run.CurrentLine = "sq";
    G().errorContext.length = 14;  // "forward 10 bad", a tail of a macro body
    ReportError(ErrorKind::UnknownCommand, "bad");
    // 2 characters less 14 would put the caret at column -12, so it is held at the left edge.
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \"bad\""));
}

TEST_F(ErrorReporterTest, NoticeReplacesTheReportAndLeavesTheFlag) {
    G().run.CurrentLine = "forward 10 xyz";
    G().errorContext.length = 3;  // "xyz"
    ReportError(ErrorKind::UnknownCommand, "xyz");
    // Cleared by hand, so that the check after the notice can tell whether the notice raises it
    // again.
    G().run.ErrorRaised = false;
    ReportError(ErrorKind::Notice, "File not found!");
    EXPECT_FALSE(G().run.ErrorRaised);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportCaretY, "^File not found!"));
    EXPECT_EQ(LitPixels(0, layout::kMessageTop, kLastColumn, layout::kReportCaretY - 1), 0);
    // Equal counts mean that no lit pixel lies outside the 16 characters of "^File not found!", so
    // nothing is left of the longer "^Unknown command" text.
    EXPECT_EQ(LitPixels(0, layout::kReportCaretY, kLastColumn, layout::kStatusY - 1),
              LitPixels(layout::kMessageX, layout::kReportCaretY, 8 * 16, layout::kReportCaretY + 7));
}

TEST_F(ErrorReporterTest, LongLinesRunOffTheScreenWithoutWrapping) {
    // The line has 204 characters, so the caret falls at column 201, which is pixel 1608.
    G().run.CurrentLine = std::string(200, 'u') + " bad";
    G().errorContext.length = 3;  // "bad"
    ReportError(ErrorKind::UnknownCommand, "bad");
    // The caret is beyond the right edge.
    EXPECT_EQ(LitPixels(0, layout::kReportCaretY, kLastColumn, layout::kStatusY - 1), 0);
    EXPECT_EQ(LitPixels(0, layout::kStatusY, kLastColumn, kLastRow), 0);
}
