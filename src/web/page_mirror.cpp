#include "web/page_mirror.h"

#include <emscripten.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mainloop/line_editor.h"
#include "mainloop/main_loop.h"
#include "screens/overlay.h"
#include "screens/pause_screen.h"
#include "state/globals.h"
#include "state/report.h"
#include "web/page_help.h"

namespace {

// What happened during the line that is running, told with the line.
bool overlayDuringLine = false;
bool stoppedDuringLine = false;
uint64_t stopLimit = 0;  // the limit that stops the line where the break key (or a command limit) did
std::vector<SessionLine>* sessionLines = nullptr;

// The rows' texts go to the page as the PC character set's bytes, one row
// a line; the page turns them into Unicode.
std::string Joined(std::span<const std::string> rows) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) text += '\n';
        text += rows[i];
    }
    return text;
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

void OnReport(const ShownReport& shown) {
    if (G().lastReport.kind == ErrorKind::BreakKey) {
        stoppedDuringLine = true;
        stopLimit = G().pace.stopLimit;
    }
    const std::string text = Joined(shown.rows);
    turtle_page_report(text.data(), static_cast<int>(text.size()), G().lastReport.commandNumber, shown.caretColumn);
}

// Where a paused run stands: the line's number, and the column of the next
// command when it lies in that line (-1 when it is in a macro's body).
void OnPause(size_t before, bool inCurrentLine) {
    turtle_page_paused(G().run.CommandNumber, inCurrentLine ? static_cast<int>(before) : -1);
}

void OnOverlay(bool shown, std::span<const std::string> rows) {
    if (shown) overlayDuringLine = true;
    const std::string text = Joined(rows);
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
