// The message area's reporter: every report of the user's input, the
// notices and the break key are drawn here.
#pragma once

#include <cstdint>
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

// Told after each report is drawn, which G().lastReport then holds; a front
// end may read it out (the web page's text for screen readers). One at a time.
using ReportObserver = void (*)();
void SetReportObserver(ReportObserver observer);

std::string ErrorMessage(ErrorKind kind, std::string_view text);
std::string FormatCount(int32_t number);
