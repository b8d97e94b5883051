#include "mainloop/line_editor.h"

#include "state/short_text.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/run_control.h"

using namespace layout;

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kScanUp = 72;
constexpr int kScanDown = 80;

ExtendedKeyHandler extendedKeyHandler = nullptr;

// Echoes the line again after a key, redrawing only from the first cell
// that differs from the line as last echoed: the cells before it hold the
// same glyphs, so the row ends up exactly as EchoInput would draw it, and a
// typed key costs two cells instead of the whole line.
void UpdateEcho(std::string& echoed, const std::string& text) {
    if (echoed == text) return;
    size_t common = 0;
    while (common < echoed.size() && common < text.size() && echoed[common] == text[common]) ++common;
    const int from = kInputX + TextWidth(std::string_view(text).substr(0, common));
    SetSolidFill(kBlack);
    FillBar(from, kInputY, kRowRight, kInputBottom);
    SetDrawColor(kWhite);
    SetDefaultText();
    std::string tail = text.substr(common);
    tail.push_back('_');
    DrawText(from, kInputY, tail);
    echoed = text;
}

}  // namespace

void SetExtendedKeyHandler(ExtendedKeyHandler handler) { extendedKeyHandler = handler; }

void ClearInputRow() {
    SetSolidFill(kBlack);
    FillBar(kInputX, kInputY, kRowRight, kInputBottom);
}

void EchoInput(std::string_view text) {
    ClearInputRow();
    SetDrawColor(kWhite);
    SetDefaultText();
    std::string shown(text);
    shown.push_back('_');
    DrawText(kInputX, kInputY, shown);
}

std::string ReadCommandLine() {
    std::string text;
    HistoryCursor cursor(G().history);
    EchoInput(text);
    std::string echoed = text;
    for (;;) {
        const int key = ReadKey();
        if (key == kNoMoreKeys) return text;
        if (key == kEnter) {
            G().history.Add(text);
            return text;
        }
        if (key == kBackspace) {
            if (!text.empty()) text.pop_back();
        } else if (key == 0) {
            // A cursor or function key: both of its codes are consumed. Up
            // and Down choose a line of the history; the others type nothing.
            const int scanCode = ReadKey();
            if (scanCode == kNoMoreKeys) return text;
            if (scanCode == kScanUp)
                cursor.Up(text);
            else if (scanCode == kScanDown)
                cursor.Down(text);
            else if (extendedKeyHandler)
                extendedKeyHandler(scanCode);
        } else if (key >= 32 && text.size() < kShortTextMax) {
            text.push_back(static_cast<char>(key));
        }
        UpdateEcho(echoed, text);
    }
}
