#include "state/report.h"

#include <algorithm>
#include <functional>

#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/short_text.h"

namespace {

ReportObserver reportObserver = nullptr;
PauseObserver pauseObserver = nullptr;

void DrawReport(ErrorKind kind, const std::string& message);

}  // namespace

void SetReportObserver(ReportObserver observer) { reportObserver = observer; }

void SetPauseObserver(PauseObserver observer) { pauseObserver = observer; }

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
    return ShortText(text);
}

void ReportError(ErrorKind kind, std::string_view text) {
    const std::string message = ErrorMessage(kind, text);
    G().lastReport = {true, kind, message, G().run.CommandNumber};
    DrawReport(kind, message);
    if (reportObserver && !G().review.replaying) reportObserver();
}

bool ReportOnScreen() {
    const ReportRecord& report = G().lastReport;
    // A paused run shows where it stands in the message area, as a report.
    return G().pace.paused || (report.made && report.kind != ErrorKind::Notice);
}

namespace {

void DrawReport(ErrorKind kind, const std::string& message) {
    SetSolidFill(kBlack);
    FillBar(layout::kMessageX, layout::kMessageTop, layout::kRowRight, layout::kMessageBottom);
    std::string caretText = "^";
    AppendShort(caretText, message);
    if (kind == ErrorKind::Notice) {
        DrawText(layout::kMessageX, layout::kReportCaretY, caretText);
        return;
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
    const std::string_view remains = contextLength < line.size() ? line.substr(contextLength) : std::string_view{};
    DrawText(TextWidth(remains), layout::kReportCaretY, caretText);
    G().run.ErrorRaised = true;
}

// Whether the text is a tail of the held text (it lies inside its memory).
bool IsTailOf(std::string_view text, std::string_view held) {
    const std::less_equal<const char*> notAfter;
    return notAfter(held.data(), text.data()) && notAfter(text.data() + text.size(), held.data() + held.size());
}

// The line to show for a command and where in it the command begins.
struct PlaceInLine {
    std::string line;
    size_t before = 0;  // characters before the command
    bool inCurrentLine = true;  // not in a macro's body
};

PlaceInLine FindCommand(std::string_view next) {
    const std::string& current = G().run.CurrentLine;
    if (IsTailOf(next, current)) return {current, static_cast<size_t>(next.data() - current.data())};
    const MacroTable& table = G().macros;
    for (int i = 0; i < table.MacroCount; ++i) {
        const MacroEntry& entry = table.Entries[static_cast<size_t>(i)];
        if (!IsTailOf(next, entry.Body)) continue;
        std::string line = ShortText(entry.Name);
        AppendShort(line, kMacroListSeparator);
        const size_t bodyStart = line.size();
        AppendShort(line, entry.Body);
        return {line, bodyStart + static_cast<size_t>(next.data() - entry.Body.data()), false};
    }
    // Elsewhere the caret is placed by the length, as a report places it.
    return {current, next.size() < current.size() ? current.size() - next.size() : 0};
}

}  // namespace

void DrawPauseReport(std::string_view next) {
    const PlaceInLine place = FindCommand(next);
    SetSolidFill(kBlack);
    // The status row below stays whole: a pause shows it up to date.
    FillBar(layout::kMessageX, layout::kMessageTop, layout::kRowRight, layout::kStatusY - 1);
    std::string header = "Paused at user command number ";
    AppendShort(header, FormatCount(G().run.CommandNumber));
    DrawText(layout::kMessageX, layout::kReportHeaderY, header);
    // A command past the screen's edge is shown with the part of the line
    // around it, the caret in the middle of the row.
    std::string_view line = place.line;
    size_t before = std::min(place.before, line.size());
    if (before >= kPauseColumns) {
        line.remove_prefix(before - kPauseColumns / 2);
        before = kPauseColumns / 2;
    }
    DrawText(layout::kMessageX, layout::kReportLineY, line);
    // The hint stands right of the caret, or left of it when it would run
    // past the edge.
    const int caretX = TextWidth(line.substr(0, before));
    std::string caretText = "^";
    if (before + caretText.size() + kPauseHint.size() <= kPauseColumns) {
        caretText += kPauseHint;
        DrawText(caretX, layout::kReportCaretY, caretText);
    } else {
        const std::string hintText = std::string(kPauseHint) + caretText;
        DrawText(caretX - TextWidth(kPauseHint), layout::kReportCaretY, hintText);
    }
    if (pauseObserver && !G().review.replaying) pauseObserver(place.before, place.inCurrentLine);
}
