/*
 * Sorts a typed line by comparing its text with and without a leading load, and returns views into
 * the caller's characters, which must therefore outlive the result.
 */
#include "language/line_commands.h"

#include "state/short_text.h"

namespace {

constexpr std::string_view kLoadWord = "load";
constexpr int kBlanksBeforeName = 2;

}  // namespace

std::optional<std::string_view> AfterLoadWord(std::string_view line) {
    if (!line.starts_with(kLoadWord)) return std::nullopt;
    line.remove_prefix(kLoadWord.size());
    return line;
}

std::string_view LoadedFileName(std::string_view afterLoad) {
    for (int i = 0; i < kBlanksBeforeName && afterLoad.starts_with(' '); ++i) afterLoad.remove_prefix(1);
    return afterLoad;
}

std::optional<std::string_view> LoadedName(std::string_view line) {
    const std::optional<std::string_view> rest = AfterLoadWord(line);
    if (!rest) return std::nullopt;
    return LoadedFileName(*rest);
}

bool IsExitLine(std::string_view line) { return line == "exit" || line == "EXIT"; }

LineCommand ReadLineCommand(std::string_view line) {
    const std::optional<std::string_view> afterLoad = AfterLoadWord(line);
    const std::string_view command = afterLoad.value_or(line);
    if (command == "list") return {LineCommandKind::List, line};
    if (command == "nomacro") return {LineCommandKind::NoMacro, line};
    if (command == "clear") return {LineCommandKind::Clear, line};
    if (command == "help") return {LineCommandKind::Help, line};
    // Tested after the four words: "load help" lands here because its blank spoils the match, and
    // "loadexit" loads a file named exit.
    if (afterLoad) return {LineCommandKind::Load, *afterLoad};
    if (IsExitLine(line)) return {LineCommandKind::Exit, line};
    return {LineCommandKind::Commands, line};
}

bool CanBeLoadedByName(std::string_view name) {
    // The prefix takes 5 of the 255 characters, leaving 250; a leading blank would be dropped with
    // the prefix's own.
    if (name.empty() || name.front() == ' ' || kLoadPrefix.size() + name.size() > kShortTextMax) return false;
    // Unsigned, so that bytes above 127 do not turn negative and count as control characters.
    for (unsigned char c : name)
        if (c < 32) return false;
    return true;
}
