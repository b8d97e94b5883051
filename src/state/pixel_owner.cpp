#include "state/pixel_owner.h"

#include <algorithm>
#include <functional>

#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"

namespace {

constexpr int kOwnerRows = layout::kAreaBottom + 1;

// Whether the text lies inside the memory of the held text.
bool IsInside(const char* text, std::string_view held) {
    const std::less_equal<const char*> notAfter;
    return notAfter(held.data(), text) && std::less<const char*>()(text, held.data() + held.size());
}

// The command as written: its keyword and its number, as the interpreter
// reads them (anything up to the first digit, then the digits).
std::string CommandText(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && !(text[end] >= '0' && text[end] <= '9')) ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return std::string(text.substr(0, end));
}

// The place of the command at `command`: in the body of the macro that
// holds it, or else in the running line, where a report would put its caret
// (the interpreter runs a copy of the line on show, of the same length).
CommandPlace PlaceOf(const PixelOwnerRecord& record, const char* command, uint64_t& key) {
    if (command == nullptr) command = "";
    CommandPlace place;
    place.commandNumber = G().run.CommandNumber;
    key = static_cast<uint64_t>(static_cast<uint32_t>(place.commandNumber)) << 32;
    const MacroTable& table = G().macros;
    for (int i = 0; i < table.MacroCount; ++i) {
        const MacroEntry& entry = table.Entries[static_cast<size_t>(i)];
        if (!IsInside(command, entry.Body)) continue;
        const size_t offset = static_cast<size_t>(command - entry.Body.data());
        place.text = CommandText(std::string_view(entry.Body).substr(offset));
        place.macro = entry.Name;
        if (const auto found = record.definitions.find(entry.Name); found != record.definitions.end()) {
            place.definedAt = found->second.commandNumber;
            if (found->second.bodyColumn != 0) place.column = found->second.bodyColumn + offset;
        }
        // Lines hold at most 255 characters and there are fewer than 128
        // macros: the macro's number and the offset fit below the line.
        key |= static_cast<uint64_t>(i + 1) << 16 | offset;
        return place;
    }
    const std::string& line = G().run.CurrentLine;
    const size_t length = G().errorContext.length;
    const size_t offset = length <= line.size() ? line.size() - length : 0;
    place.column = offset + 1;
    place.text = CommandText(std::string_view(line).substr(offset));
    key |= offset;
    return place;
}

uint32_t PlaceNumber(PixelOwnerRecord& record) {
    uint64_t key = 0;
    CommandPlace place = PlaceOf(record, record.command, key);
    const auto [at, added] = record.placeIndex.try_emplace(key, static_cast<uint32_t>(record.places.size() + 1));
    if (added) record.places.push_back(std::move(place));
    return at->second;
}

}  // namespace

void RecordPixelOwner(PixelOwnerRecord& record, int x0, int y0, int x1, int y1) {
    if (record.owners.empty()) record.owners.assign(static_cast<size_t>(kScreenWidth) * kOwnerRows, 0);
    const uint32_t number = PlaceNumber(record);
    // The very pixels the line put on the screen: those of the one walk
    // every line is drawn by, cut to the drawing area.
    for (const LinePixel pixel : LinePixels(x0, y0, x1, y1))
        if (pixel.x >= 0 && pixel.x < kScreenWidth && pixel.y >= 0 && pixel.y < kOwnerRows)
            record.owners[static_cast<size_t>(pixel.y * kScreenWidth + pixel.x)] = number;
}

void RecordMacroDefinition(PixelOwnerRecord& record, const std::string& name, std::string_view body) {
    const std::string& line = G().run.CurrentLine;
    PixelOwnerRecord::Definition definition{G().run.CommandNumber, 0};
    // The interpreter runs a copy of the line on show; a definition written
    // there is a tail of it (one run from a macro's body is not, but for a
    // chance likeness).
    if (!body.empty() && std::string_view(line).ends_with(body)) definition.bodyColumn = line.size() - body.size() + 1;
    record.definitions[name] = definition;
}

void ForgetPixelOwners(PixelOwnerRecord& record) { std::fill(record.owners.begin(), record.owners.end(), 0); }

std::optional<CommandPlace> PixelOwner(const PixelOwnerRecord& record, int x, int y) {
    if (record.owners.empty() || x < 0 || x >= kScreenWidth || y < 0 || y >= kOwnerRows) return std::nullopt;
    const uint32_t number = record.owners[static_cast<size_t>(y * kScreenWidth + x)];
    if (number == 0) return std::nullopt;
    return record.places[number - 1];
}
