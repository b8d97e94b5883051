#include "screens/pause_screen.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/report.h"
#include "state/short_text.h"

namespace {

PauseObserver pauseObserver = nullptr;

// The rows a pause draws over: the message area down to the status row.
constexpr int kPauseTop = layout::kMessageTop;
constexpr int kPauseBottom = layout::kStatusY - 1;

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

void DrawPauseReport(std::string_view next) {
    const PlaceInLine place = FindCommand(next);
    SetSolidFill(kBlack);
    // The status row below stays whole: a pause shows it up to date.
    FillBar(layout::kMessageX, kPauseTop, layout::kRowRight, kPauseBottom);
    std::string header = "Paused at user command number ";
    AppendShort(header, FormatCount(G().run.CommandNumber));
    DrawText(layout::kMessageX, layout::kReportHeaderY, header);
    PauseRecord& shown = G().lastPause;
    shown = {G().run.CommandNumber, place.before, place.inCurrentLine, {header}};
    // A command past the screen's edge is shown with the part of the line
    // around it, the caret in the middle of the row.
    std::string_view line = place.line;
    size_t before = std::min(place.before, line.size());
    if (before >= kPauseColumns) {
        line.remove_prefix(before - kPauseColumns / 2);
        before = kPauseColumns / 2;
    }
    DrawText(layout::kMessageX, layout::kReportLineY, line);
    shown.rows.emplace_back(line);
    // The hint stands right of the caret, or left of it when it would run
    // past the edge.
    const int caretX = TextWidth(line.substr(0, before));
    std::string caretText = "^";
    if (before + caretText.size() + kPauseHint.size() <= kPauseColumns) {
        caretText += kPauseHint;
        DrawText(caretX, layout::kReportCaretY, caretText);
        shown.rows.push_back(RowAtColumn(before, caretText));
    } else {
        const std::string hintText = std::string(kPauseHint) + caretText;
        DrawText(caretX - TextWidth(kPauseHint), layout::kReportCaretY, hintText);
        shown.rows.push_back(RowAtColumn(before - std::min(before, kPauseHint.size()), hintText));
    }
    if (pauseObserver && !G().review.replaying) pauseObserver(place.before, place.inCurrentLine);
}

}  // namespace

void SetPauseObserver(PauseObserver observer) { pauseObserver = observer; }

void ShowPauseScreen(std::string_view next) {
    std::vector<uint8_t>& saved = G().underPause;
    saved.resize(ImageSize(0, kPauseTop, kScreenWidth - 1, kPauseBottom));
    SaveImage(0, kPauseTop, kScreenWidth - 1, kPauseBottom, saved);
    DrawPauseReport(next);
}

void ClosePauseScreen() {
    std::vector<uint8_t>& saved = G().underPause;
    if (saved.empty()) return;
    RestoreImage(0, kPauseTop, saved);
    saved.clear();
}
