// How a line typed at the prompt is read before the interpreter sees it:
// the line commands (list, nomacro, clear, help, load, exit), each rule
// written once here. The main loop dispatches on them, the script loader
// takes the name from them, and the page asks them through its exports.
#pragma once

#include <optional>
#include <string_view>

enum class LineCommandKind {
    Commands = 0,  // anything else: commands for the interpreter
    List = 1,
    NoMacro = 2,
    Clear = 3,
    Help = 4,
    Load = 5,
    Exit = 6,
};

struct LineCommand {
    LineCommandKind kind = LineCommandKind::Commands;
    // For Load: what follows the word load, blanks in front kept (the
    // loader drops up to two). For the others: the line itself.
    std::string_view rest;
};

// The word load may stand in front of every line command but exit, with
// nothing between: "loadhelp" shows help, "loadclear" clears. A line that
// starts with load and is no such command loads the rest of it: "load
// wheel.trt", "loadwheel.trt", and "load" alone (standard input).
LineCommand ReadLineCommand(std::string_view line);

// What follows the word load at the start of the line (list, help and the
// other line commands included), or nothing when the line does not start with
// it.
std::optional<std::string_view> AfterLoadWord(std::string_view line);

// The file name a load reads: what follows the word, up to two blanks in
// front of it dropped.
std::string_view LoadedFileName(std::string_view afterLoad);

// The name a line would load (AfterLoadWord, then LoadedFileName), or
// nothing when it does not start with the word load.
std::optional<std::string_view> LoadedName(std::string_view line);

// exit, in small or capital letters alone: the line that ends the program,
// typed, or read as a script's last line.
bool IsExitLine(std::string_view line);

// A script given by name is run as the typed line "load NAME".
inline constexpr std::string_view kLoadPrefix = "load ";

// Whether NAME passes through the line editor and the load command unchanged
// (no leading blank, no control characters, the line within 255 characters),
// so that typing "load NAME" loads exactly that file.
bool CanBeLoadedByName(std::string_view name);
