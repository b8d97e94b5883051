#include "web/page_mirror.h"

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mainloop/line_editor.h"
#include "mainloop/main_loop.h"
#include "screens/help.h"
#include "screens/overlay.h"
#include "screens/pause_screen.h"
#include "state/globals.h"
#include "state/report.h"
#include "state/short_text.h"
#include "web/page_help.h"

namespace {

// What happened during the line that is running, told with the line.
bool overlayDuringLine = false;
bool stoppedDuringLine = false;
uint64_t stopLimit = 0;  // the limit that stops the line where the break key (or a command limit) did
std::vector<SessionLine>* sessionLines = nullptr;

// The texts go to the page as the PC character set's bytes; the page turns
// them into Unicode.
std::string OverlayText() {
    std::string text;
    // "help" and "loadhelp" show help; "list" and "loadlist" the list.
    std::string_view line = G().run.CurrentLine;
    if (line.starts_with("load")) line.remove_prefix(4);
    if (line == "help") {
        for (const HelpRow& row : HelpPage()) {
            text += row.text;
            text += '\n';
        }
        return text;
    }
    const MacroTable& table = G().macros;
    if (table.MacroCount == 0) text = "No macroses defined.\n";
    for (int i = 0; i < table.MacroCount; ++i) {
        const MacroEntry& entry = table.Entries[static_cast<size_t>(i)];
        text += entry.Name + "   =   " + entry.Body + '\n';
    }
    return text + "Press any key";
}

// The message area's rows as the reporter drew them.
std::string ReportText() {
    const ReportRecord& report = G().lastReport;
    if (report.kind == ErrorKind::Notice) return report.message;
    return "Error happened at user command number " + FormatCount(report.commandNumber) + '\n' +
           G().run.CurrentLine + "\n^" + report.message;
}

}  // namespace

// clang-format off
EM_JS(void, turtle_page_report, (const char* text, int length, int commandNumber, int column), {
    TurtlePage.reported(HEAPU8.slice(text, text + length), commandNumber, column);
});

EM_JS(void, turtle_page_paused, (int commandNumber, int column), {
    TurtlePage.paused(commandNumber, column);
});

EM_JS(void, turtle_page_overlay, (int shown, const char* text, int length), {
    TurtlePage.overlay(!!shown, HEAPU8.slice(text, text + length));
});

EM_JS(void, turtle_page_input_row, (const char* text, int length), {
    TurtlePage.inputRow(HEAPU8.slice(text, text + length));
});

EM_JS(void, turtle_page_line_done, (const char* line, int length, double x, double y, int heading, int flags,
                                    double stoppedAfter, int commandNumber), {
    TurtlePage.lineDone(HEAPU8.slice(line, line + length), x, y, heading, !!(flags & 1), (flags & 2) ? stoppedAfter : 0,
                        commandNumber);
});
// clang-format on

namespace {

void OnReport() {
    if (G().lastReport.kind == ErrorKind::BreakKey) {
        stoppedDuringLine = true;
        stopLimit = G().pace.stopLimit;
    }
    const std::string text = ReportText();
    // The column the caret stands under in the line run, as the reporter
    // places it; a notice has none.
    const ReportRecord& report = G().lastReport;
    const size_t lineLength = G().run.CurrentLine.size();
    const size_t remains = G().errorContext.length;
    const int column = report.kind == ErrorKind::Notice ? -1 : static_cast<int>(remains < lineLength ? lineLength - remains : 0);
    turtle_page_report(text.data(), static_cast<int>(text.size()), report.commandNumber, column);
}

// Where a paused run stands: the line's number, and the column of the next
// command when it lies in that line (-1 when it is in a macro's body).
void OnPause(size_t before, bool inCurrentLine) {
    turtle_page_paused(G().run.CommandNumber, inCurrentLine ? static_cast<int>(before) : -1);
}

void OnOverlay(bool shown) {
    if (shown) overlayDuringLine = true;
    const std::string text = shown ? OverlayText() : std::string();
    turtle_page_overlay(shown ? 1 : 0, text.data(), static_cast<int>(text.size()));
}

void OnInputRow(std::string_view text) { turtle_page_input_row(text.data(), static_cast<int>(text.size())); }

void OnLine(std::string_view line) {
    const TurtleState& turtle = G().turtle;
    const int flags = (overlayDuringLine ? 1 : 0) | (stoppedDuringLine ? 2 : 0);
    sessionLines->push_back(
        {std::string(line), stoppedDuringLine ? stopLimit : 0, G().pace.commandsRun, overlayDuringLine});
    overlayDuringLine = stoppedDuringLine = false;
    turtle_page_line_done(line.data(), static_cast<int>(line.size()), turtle.X, turtle.Y, turtle.Heading, flags,
                          static_cast<double>(stopLimit), G().run.CommandNumber);
}

}  // namespace

void InstallPageMirror(std::vector<SessionLine>& lines) {
    UsePageHelpRows();
    sessionLines = &lines;
    SilencePageMirror(false);
}

void SilencePageMirror(bool silent) {
    SetReportObserver(silent ? nullptr : OnReport);
    SetPauseObserver(silent ? nullptr : OnPause);
    SetOverlayObserver(silent ? nullptr : OnOverlay);
    SetInputRowObserver(silent ? nullptr : OnInputRow);
    SetLineObserver(silent ? nullptr : OnLine);
}
