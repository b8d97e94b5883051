#pragma once

#include <optional>
#include <string>

#include "state/globals.h"

// What a load did, which it also keeps in G().lastScript.result, and the
// last line it read: nothing when the file was not found or no line could
// be read.
struct LoadOutcome {
    LoadResult result = LoadResult::None;
    std::optional<std::string> lastLine;
};

// Runs a text file of command lines; an empty name reads standard input. A
// plain name (without a '/') that is not in the current folder is looked for
// next in the run's examples folder; one in the current folder always wins.
// Up to two blanks in front of the name are dropped. Each line read is shown
// in CurrentLine while it runs. A file not found or not read to its end is
// told in the message area as a notice.
LoadOutcome LoadScript(std::string name);

// The installed examples: share/turtle/examples beside the program's bin/
// folder, found from the running program, so that any install prefix and an
// unpacked package find their own. A run looks in G().examplesFolder, which
// the start-up sets to this unless told otherwise.
std::string InstalledExamplesFolder();
