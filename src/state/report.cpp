/*
 * Turns an error kind and its text into a message, draws it in the message area and keeps it as
 * the last report. ReportError sets the order: build the message, store it in G().lastReport,
 * draw, then tell the observer. Drawing an error reads the current line and the error context from
 * the globals, so both must still describe the failing command at that moment. A notice needs
 * neither.
 */
#include "state/report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/short_text.h"

namespace {

ReportObserver reportObserver = nullptr;

ShownReport DrawReport(ErrorKind kind, const std::string& message, std::vector<std::string>& rows);

}  // namespace

void SetReportObserver(ReportObserver observer) { reportObserver = observer; }

std::string FormatCount(int32_t number) { return std::to_string(number); }

std::string ErrorMessage(ErrorKind kind, std::string_view text) {
    std::string message;
    switch (kind) {
        case ErrorKind::UnknownCommand:
            message = "Unknown command \"";
            AppendShort(message, text);
            AppendShort(message, "\"");
            return message;
        case ErrorKind::NameInUse:
            message = "Name \"";
            AppendShort(message, text);
            AppendShort(message, "\" already used");
            return message;
        case ErrorKind::MacroOverflow:
            return "Macros overflow! Cannot add macros.";
        case ErrorKind::Notice:
            return ShortText(text);
        case ErrorKind::TooDeep:
            return "Commands nested too deeply";
        case ErrorKind::BreakKey:
            return "Stopped by the break key";
        case ErrorKind::CommandLimit:
            message = "Stopped after ";
            AppendShort(message, text);
            AppendShort(message, text == "1" ? " command" : " commands");
            return message;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return ShortText(text);
}

void ReportError(ErrorKind kind, std::string_view text) {
    const std::string message = ErrorMessage(kind, text);
    G().lastReport = {true, kind, message, G().run.CommandNumber};
    // The shown report is a span over these rows, so they must outlive DrawReport; they end with
    // this call, and an observer that needs them later has to copy them.
    std::vector<std::string> rows;
    const ShownReport shown = DrawReport(kind, message, rows);
    // A replayed line still draws its reports and replaces lastReport; only the observer is left
    // out.
    if (reportObserver && !G().review.replaying) reportObserver(shown);
}

std::string RowAtColumn(size_t column, std::string_view text) {
    std::string row(column, ' ');
    row += text;
    return row;
}

bool ReportOnScreen() {
    const ReportRecord& report = G().lastReport;
    // A paused run shows where it stands in the message area, as a report.
    return G().pace.paused || (report.made && report.kind != ErrorKind::Notice);
}

namespace {

// Draws the report and gives its rows, kept in rows.
ShownReport DrawReport(ErrorKind kind, const std::string& message, std::vector<std::string>& rows) {
    SetSolidFill(kBlack);
    FillBar(layout::kMessageX, layout::kMessageTop, layout::kRowRight, layout::kMessageBottom);
    std::string caretText = "^";
    AppendShort(caretText, message);
    // Returns before ErrorRaised is set, so a notice does not mark the run as failed.
    if (kind == ErrorKind::Notice) {
        DrawText(layout::kMessageX, layout::kReportCaretY, caretText);
        rows = {message};
        return {rows, -1};
    }
    const RunState& run = G().run;
    std::string header = "Error happened at user command number ";
    AppendShort(header, FormatCount(run.CommandNumber));
    DrawText(layout::kMessageX, layout::kReportHeaderY, header);
    DrawText(layout::kMessageX, layout::kReportLineY, run.CurrentLine);
    // The caret stands under the first character of the failing text, which
    // is the tail of the line that the innermost call was given.
    const std::string_view line = run.CurrentLine;
    const size_t contextLength = G().errorContext.length;
    // Only the length of this piece matters: it equals the column where the failing tail begins.
    // With "forward 50 foo" (14 characters) and a context length of 3, 11 characters remain and
    // the caret goes to column 11, under the "f" of "foo". A context as long as the line or longer
    // gives column 0.
    const std::string_view remains = contextLength < line.size() ? line.substr(contextLength) : std::string_view{};
    DrawText(TextWidth(remains), layout::kReportCaretY, caretText);
    // StopRun tests this flag, so a later break does not draw over the error.
    G().run.ErrorRaised = true;
    rows = {header, run.CurrentLine, RowAtColumn(remains.size(), caretText)};
    return {rows, static_cast<int>(remains.size())};
}

}  // namespace
