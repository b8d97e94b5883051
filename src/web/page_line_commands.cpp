// The program's reading of a typed line, for the page's script
// (web/src/line_commands.js): the page keeps the lines run for its share
// links and replays them, and reads them exactly as the program does. The
// functions only read the line given, so the page may call them at any
// moment, a paused run included.
#include <emscripten.h>

#include <optional>
#include <string_view>

#include "language/line_commands.h"

// Where in the line the name it loads begins, or -1 when it loads nothing
// (it does not start with the word load). The page gives the line as UTF-8;
// what comes before the name is plain ASCII, so the byte is the character.
extern "C" EMSCRIPTEN_KEEPALIVE int turtle_loaded_name_at(const char* line) {
    const std::string_view text = line;
    const std::optional<std::string_view> name = LoadedName(text);
    return name ? static_cast<int>(name->data() - text.data()) : -1;
}

// Whether the line shows the help screen or the macro list.
extern "C" EMSCRIPTEN_KEEPALIVE int turtle_line_opens_overlay(const char* line) {
    const LineCommandKind kind = ReadLineCommand(line).kind;
    return kind == LineCommandKind::Help || kind == LineCommandKind::List ? 1 : 0;
}

// Whether the line ends the program.
extern "C" EMSCRIPTEN_KEEPALIVE int turtle_is_exit_line(const char* line) { return IsExitLine(line) ? 1 : 0; }
