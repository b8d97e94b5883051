// The message area's reporter: every report of the user's input, the
// notices and the break key are drawn here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class ErrorKind {
    UnknownCommand = 1,
    NameInUse = 2,
    MacroOverflow = 3,
    Notice = 4,
    TooDeep = 5,   // the nesting bound of the interpreter was reached
    BreakKey = 6,  // the user stopped a running line or script
    CommandLimit = 7,  // the back end's command limit stopped it; the text is the commands run
};

// Draws a report in the message area; every kind but Notice sets ErrorRaised.
void ReportError(ErrorKind kind, std::string_view text);

// True while the message area shows a report (an error or the break key),
// not a notice: from the report until the next one or a clear.
bool ReportOnScreen();

// A report as the message area shows it: its rows as drawn, top to bottom
// (a notice's one row without the caret drawn in front of it, which points
// at no line), and the column of the line shown that the caret stands
// under, -1 for a notice.
struct ShownReport {
    std::span<const std::string> rows;
    int caretColumn = -1;
};

// Told after each report is drawn, which G().lastReport then holds; a front
// end may read it out (the web page's text for screen readers). One at a time.
using ReportObserver = void (*)(const ShownReport& shown);
void SetReportObserver(ReportObserver observer);

// A row of the message area as text, as it is drawn: the text put at the
// column it is drawn from (a caret under its command), with spaces before.
std::string RowAtColumn(size_t column, std::string_view text);

std::string ErrorMessage(ErrorKind kind, std::string_view text);
std::string FormatCount(int32_t number);
