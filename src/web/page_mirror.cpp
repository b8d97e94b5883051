#include "web/page_mirror.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "language/line_commands.h"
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
std::vector<SessionLine>* sessionLines = nullptr;
// The text of the script the running line loads, as it was when the line
// began; and each script's text as a line last loaded it, shared by the
// lines that loaded the same text.
std::shared_ptr<const std::string> scriptOfLine;
std::map<std::string, std::shared_ptr<const std::string>, std::less<>> scriptsLoaded;
// A script's text larger than this is none the page wrote (it refuses
// larger files), and is not kept.
constexpr size_t kMaxScriptBytes = 256 * 1024;

}  // namespace

std::string Joined(std::span<const std::string> rows) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) text += '\n';
        text += rows[i];
    }
    return text;
}

// clang-format off
EM_JS(void, turtle_page_report, (const char* text, int length, int commandNumber, int column), {
    TurtlePage.reported(HEAPU8.slice(text, text + length), commandNumber, column);
});

EM_JS(void, turtle_page_paused, (int commandNumber, int column, const char* rows, int length, double x, double y,
                                 int heading), {
    TurtlePage.paused(commandNumber, column, HEAPU8.slice(rows, rows + length), x, y, heading);
});

EM_JS(void, turtle_page_overlay, (int shown, const char* text, int length), {
    TurtlePage.overlay(!!shown, HEAPU8.slice(text, text + length));
});

EM_JS(void, turtle_page_input_row, (const char* text, int length), {
    TurtlePage.inputRow(HEAPU8.slice(text, text + length));
});

EM_JS(void, turtle_page_line_done, (const char* line, int length, double x, double y, int heading, int flags,
                                    double stoppedAfter, int commandNumber, const char* script, int scriptLength), {
    TurtlePage.lineDone(HEAPU8.slice(line, line + length), x, y, heading, !!(flags & 1), (flags & 2) ? stoppedAfter : 0,
                        commandNumber, scriptLength < 0 ? null : HEAPU8.subarray(script, script + scriptLength));
});
// clang-format on

namespace {

void OnReport(const ShownReport& shown) {
    const std::string text = Joined(shown.rows);
    turtle_page_report(text.data(), static_cast<int>(text.size()), G().lastReport.commandNumber, shown.caretColumn);
}

// Where a paused run stands: the line's number, the column of the next
// command when it lies in that line (-1 when it is in a macro's body), and
// the pause's rows as drawn, and where the turtle stands.
void OnPause(size_t before, bool inCurrentLine) {
    const std::string rows = Joined(G().lastPause.rows);
    const TurtleState& turtle = G().turtle;
    turtle_page_paused(G().run.CommandNumber, inCurrentLine ? static_cast<int>(before) : -1, rows.data(),
                       static_cast<int>(rows.size()), turtle.X, turtle.Y, turtle.Heading);
}

void OnOverlay(bool shown, std::span<const std::string> rows) {
    if (shown) overlayDuringLine = true;
    const std::string text = Joined(rows);
    turtle_page_overlay(shown ? 1 : 0, text.data(), static_cast<int>(text.size()));
}

std::string inputRow;
bool inputRowTold = true;

void OnInputRow(std::string_view text) {
    if (inputRowTold && text == inputRow) return;
    inputRow = text;
    inputRowTold = false;
}

// A line stopped by the break key, or by the command limit of a link's
// line, has the limit that stops it there again: run control sets it at the
// stop, whether or not a report showed it (a script that failed before the
// stop keeps its own report on screen).
void OnLine(std::string_view line) {
    const TurtleState& turtle = G().turtle;
    const uint64_t stopLimit = G().pace.stopLimit;
    const int flags = (overlayDuringLine ? 1 : 0) | (stopLimit != 0 ? 2 : 0);
    std::shared_ptr<const std::string> script = std::exchange(scriptOfLine, nullptr);
    if (overlayDuringLine) script = nullptr;
    const bool betweenLines = stopLimit != 0 && G().pace.stopBetweenLines;
    sessionLines->push_back({std::string(line), stopLimit, betweenLines, G().pace.commandsRun, overlayDuringLine, script});
    overlayDuringLine = false;
    turtle_page_line_done(line.data(), static_cast<int>(line.size()), turtle.X, turtle.Y, turtle.Heading, flags,
                          static_cast<double>(stopLimit) - (betweenLines ? 0.5 : 0), G().run.CommandNumber, script ? script->data() : nullptr,
                          script ? static_cast<int>(script->size()) : -1);
}

}  // namespace

void LineStarts(std::string_view line) {
    G().pace.stopLimit = 0;
    G().pace.stopBetweenLines = false;
    scriptOfLine = nullptr;
    const std::string name(LoadedName(line).value_or(""));
    if (name.empty() || name.find('/') != std::string::npos) return;
    std::string text;
    if (!ReadScript(name, text)) return;
    auto kept = scriptsLoaded.find(name);
    if (kept == scriptsLoaded.end() || *kept->second != text)
        kept = scriptsLoaded.insert_or_assign(name, std::make_shared<const std::string>(std::move(text))).first;
    scriptOfLine = kept->second;
}

bool ReadScript(const std::string& name, std::string& text) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return false;
    text.resize(kMaxScriptBytes + 1);
    const size_t length = std::fread(text.data(), 1, text.size(), file);
    const bool read = !std::ferror(file) && length <= kMaxScriptBytes;
    std::fclose(file);
    text.resize(length);
    return read;
}

bool WriteScript(const std::string& name, const std::string& text) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

void InstallPageMirror(std::vector<SessionLine>& lines) {
    UsePageHelpRows();
    sessionLines = &lines;
    SilencePageMirror(false);
}

void TellInputRow() {
    if (inputRowTold) return;
    inputRowTold = true;
    turtle_page_input_row(inputRow.data(), static_cast<int>(inputRow.size()));
}

void SilencePageMirror(bool silent) {
    SetReportObserver(silent ? nullptr : OnReport);
    SetPauseObserver(silent ? nullptr : OnPause);
    SetOverlayObserver(silent ? nullptr : OnOverlay);
    SetInputRowObserver(silent ? nullptr : OnInputRow);
    SetLineObserver(silent ? nullptr : OnLine);
}
