#include "language/macros.h"

#include <algorithm>
#include <array>
#include <string>

#include "state/report.h"
#include "language/interpreter.h"
#include "state/short_text.h"
#include "state/globals.h"

namespace {

// "up" is not reserved: such a macro is accepted but never called, since
// the up command matches first.
constexpr std::array<std::string_view, 6> kReservedWords = {"left", "right", "down", "macro", "repeat", "forward"};

bool NameInUse(std::string_view name) {
    const MacroTable& table = G().macros;
    for (int i = 0; i < table.MacroCount; ++i)
        if (table.Entries[static_cast<size_t>(i)].Name == name) return true;
    const auto& pending = G().pendingMacroNames;
    return std::find(pending.begin(), pending.end(), name) != pending.end() ||
           std::find(kReservedWords.begin(), kReservedWords.end(), name) != kReservedWords.end();
}

// The caret of a name report stands under the name, not under "macro":
// the context is the definition's text without the keyword and the
// separators after it.
void PointContextAtName(std::string_view definition) {
    definition.remove_prefix(std::min<size_t>(5, definition.size()));
    StripSeparators(definition);
    G().errorContext.length = definition.size();
}

// Runs the body with the pen up and drawing off, so that errors in it are
// reported at once; the turtle is put back afterwards.
void TrialRun(const std::string& body) {
    TurtleState& turtle = G().turtle;
    const TurtleState saved = turtle;
    turtle.PenDown = false;
    turtle.DrawingEnabled = false;
    const uint64_t before = G().pace.commandsRun;
    ExecuteCommands(body);
    // Commands that draw nothing are no places a stepped run pauses at.
    if (saved.DrawingEnabled) G().position.trialCommands += G().pace.commandsRun - before;
    turtle.DrawingEnabled = saved.DrawingEnabled;
    turtle.X = saved.X;
    turtle.Y = saved.Y;
    turtle.Heading = saved.Heading;
    turtle.PenDown = saved.PenDown;
}

}  // namespace

void DefineMacro(std::string_view definition) {
    std::string_view rest = definition.substr(5);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    size_t nameLength = 0;
    while (nameLength < rest.size() && rest[nameLength] != ' ' && rest[nameLength] != '=') ++nameLength;
    const std::string name(rest.substr(0, nameLength));
    rest.remove_prefix(nameLength);
    StripSeparators(rest);
    // The trial run works on its own copy: a definition inside the body must
    // not disturb it.
    const std::string body(rest);

    if (NameInUse(name)) {
        PointContextAtName(definition);
        ReportError(ErrorKind::NameInUse, name);
    }
    // Definitions still in their trial run hold a place in the table.
    const int reserved = G().macros.MacroCount + static_cast<int>(G().pendingMacroNames.size());
    if (reserved > kMacroCapacity - 1) ReportError(ErrorKind::MacroOverflow, name);
    if (G().run.ErrorRaised) return;
    if (G().owners.recording) RecordMacroDefinition(G().owners, name, rest);

    G().pendingMacroNames.push_back(name);
    TrialRun(body);
    G().pendingMacroNames.pop_back();

    MacroTable& table = G().macros;
    table.Entries[static_cast<size_t>(table.MacroCount)] = MacroEntry{name, body};
    ++table.MacroCount;
}
