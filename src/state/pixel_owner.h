// Which command last drew each pixel of the drawing area, so that a learner
// can point at a line and be told which command drew it. Only a run that
// asks for it keeps the record; otherwise a drawn line costs one test of a
// flag, and a forward one more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Where a drawing command is written. A command of a macro is written in
// the macro's definition, and is called from the line that was running.
struct CommandPlace {
    int32_t commandNumber = 0;  // the line that ran it (RunState::CommandNumber)
    size_t column = 0;          // 1-based, in the line where it is written; 0: not known
    std::string text;           // the command as written: "forward 50"
    std::string macro;          // the macro it is written in; empty for the running line
    int32_t definedAt = 0;      // the line that defined that macro; 0: not known
};

struct PixelOwnerRecord {
    bool recording = false;
    // Set by the interpreter before a forward while recording: where the
    // command's text begins, in the running line or a macro's body.
    const char* command = nullptr;
    // Per pixel of the drawing area, 1 + the index of its place; 0: no
    // command drew it. Taken when the first line is recorded.
    std::vector<uint32_t> owners;
    std::vector<CommandPlace> places;
    // The places by (line, where the text lies), so that a command drawn
    // again and again keeps one place.
    std::unordered_map<uint64_t, uint32_t> placeIndex;
    // Each macro defined while recording: the line that defined it and the
    // column its body starts at there.
    struct Definition {
        int32_t commandNumber = 0;
        size_t bodyColumn = 0;  // 0: not written in that line (a macro's body defined it)
    };
    std::unordered_map<std::string, Definition> definitions;
};

// The line from (x0, y0) to (x1, y1), both ends inside the drawing area,
// was drawn by the command at record.command.
void RecordPixelOwner(PixelOwnerRecord& record, int x0, int y0, int x1, int y1);

// A macro is defined; body is the tail of the defining text it keeps.
void RecordMacroDefinition(PixelOwnerRecord& record, const std::string& name, std::string_view body);

// The screen was wiped: no command drew any pixel of it now.
void ForgetPixelOwners(PixelOwnerRecord& record);

// The command that last drew the pixel, or nothing.
std::optional<CommandPlace> PixelOwner(const PixelOwnerRecord& record, int x, int y);
