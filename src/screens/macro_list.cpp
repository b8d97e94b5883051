#include "screens/macro_list.h"

#include <string>
#include <utility>
#include <vector>

#include "state/short_text.h"
#include "state/globals.h"
#include "platform/graphics.h"
#include "screens/overlay.h"

namespace {

constexpr int kRowHeight = 10;
constexpr int kListBottom = 350;  // rows at y 0 to 340: entries 0 to 34

// The rows are every macro's, though those past the list's bottom are
// not drawn, and the prompt.
std::vector<std::string> DrawMacroList() {
    const MacroTable& table = G().macros;
    std::vector<std::string> rows;
    int32_t index = 0;
    if (table.MacroCount == 0) {
        rows.emplace_back("No macroses defined.");
        DrawText(1, 0, rows.back());
    }
    for (index = 0; index < table.MacroCount; ++index) {
        const MacroEntry& entry = table.Entries[static_cast<size_t>(index)];
        std::string row = ShortText(entry.Name);
        AppendShort(row, kMacroListSeparator);
        AppendShort(row, entry.Body);
        if (index * kRowHeight < kListBottom) DrawText(1, index * kRowHeight, row);
        rows.push_back(std::move(row));
    }
    // The prompt follows the last index, not the last row drawn, so with
    // many macros it stands further down, even below the area.
    if (table.MacroCount > 0) index = table.MacroCount - 1;
    rows.emplace_back("Press any key");
    DrawText(1, index * kRowHeight + 20, rows.back());
    return rows;
}

}  // namespace

void ShowMacroList() { ShowOverlay(DrawMacroList); }
