#include "mainloop/line_editor.h"

#include <algorithm>

#include "state/short_text.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/key_codes.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/pacing.h"
#include "state/run_control.h"
#include "mainloop/f12_pictures.h"
#include "mainloop/review_mode.h"

using namespace layout;

namespace {

InputRowObserver inputRowObserver = nullptr;

// Echoes the line again after a key, redrawing only from the first cell
// that may differ from the line as last echoed (`unchanged` characters are
// known to be the same) to the last cell that echo drew (`shownBefore`
// characters and the cursor): the cells before it hold the same glyphs and
// those after it were blank already, so the row ends up exactly as EchoInput
// would draw it, and a typed key costs two cells instead of the whole row.
void EchoFrom(const std::string& text, size_t unchanged, size_t shownBefore) {
    const int from = kInputX + TextWidth(std::string_view(text).substr(0, unchanged));
    const size_t cells = std::max(text.size(), shownBefore) + 1;  // the cursor's cell too
    const int to = std::min(kRowRight, kInputX + 8 * static_cast<int>(cells) - 1);
    SetSolidFill(kBlack);
    if (from <= to) FillBar(from, kInputY, to, kInputBottom);
    SetDrawColor(kWhite);
    SetDefaultText();
    std::string tail = text.substr(unchanged);
    tail.push_back('_');
    DrawText(from, kInputY, tail);
}

}  // namespace

void SetInputRowObserver(InputRowObserver observer) { inputRowObserver = observer; }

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

std::string ReadCommandLine(std::string_view typed) {
    std::string text(typed);
    HistoryCursor cursor(G().history);
    EchoInput(text);
    // A click asks which command drew the pixel, at the prompt only.
    struct PointsWanted {
        PointsWanted() { G().backend->WantPoints(true); }
        ~PointsWanted() { G().backend->WantPoints(false); }
        PointsWanted(const PointsWanted&) = delete;
        PointsWanted& operator=(const PointsWanted&) = delete;
    } pointsWanted;
    for (;;) {
        if (inputRowObserver) inputRowObserver(text);
        const int key = ReadKey();
        if (key == kPointKey) {
            if (int x = 0, y = 0; G().backend->TakePoint(x, y)) ShowWhoDrew(x, y);
            continue;
        }
        if (key == kNoMoreKeys) return text;
        if (key == kEnter) {
            G().history.Add(text);
            return text;
        }
        if (key == kBackspace) {
            if (text.empty()) continue;
            text.pop_back();
            EchoFrom(text, text.size(), text.size() + 1);
        } else if (key == kExtendedKey) {
            // A cursor or function key: both of its codes are consumed. Up
            // and Down choose a line of the history; the others type nothing.
            const int scanCode = ReadKey();
            if (scanCode == kNoMoreKeys) return text;
            if (scanCode == kScanF10) {
                // The line runs as by Enter, paused before its first command.
                G().history.Add(text);
                PauseBeforeNextCommand();
                return text;
            }
            if (scanCode == kScanUp || scanCode == kScanDown) {
                const size_t shownBefore = text.size();
                if (scanCode == kScanUp)
                    cursor.Up(text);
                else
                    cursor.Down(text);
                EchoFrom(text, 0, shownBefore);
            } else if (IsReviewKey(scanCode)) {
                ReviewAtPrompt(scanCode);
            } else if (scanCode == kScanF12) {
                SaveScreenPicture();
            } else {
                SpeedKey(scanCode);
            }
        } else if (key >= 32 && text.size() < kShortTextMax) {
            text.push_back(static_cast<char>(key));
            EchoFrom(text, text.size() - 1, text.size() - 1);
        }
    }
}
