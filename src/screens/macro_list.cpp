#include "screens/macro_list.h"

#include <string>

#include "state/short_text.h"
#include "state/globals.h"
#include "platform/graphics.h"
#include "screens/overlay.h"

namespace {

constexpr int kRowHeight = 10;
constexpr int kListBottom = 350;  // rows at y 0 to 340: entries 0 to 34

void DrawMacroList() {
    const MacroTable& table = G().macros;
    int32_t index = 0;
    if (table.MacroCount == 0) DrawText(1, 0, "No macroses defined.");
    for (index = 0; index < table.MacroCount; ++index) {
        if (index * kRowHeight >= kListBottom) continue;
        const MacroEntry& entry = table.Entries[static_cast<size_t>(index)];
        std::string row = ShortText(entry.Name);
        AppendShort(row, kMacroListSeparator);
        AppendShort(row, entry.Body);
        DrawText(1, index * kRowHeight, row);
    }
    // The prompt follows the last index, not the last row drawn, so with
    // many macros it stands further down, even below the area.
    if (table.MacroCount > 0) index = table.MacroCount - 1;
    DrawText(1, index * kRowHeight + 20, "Press any key");
}

}  // namespace

void ShowMacroList() { ShowOverlay(DrawMacroList); }
