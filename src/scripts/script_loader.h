#pragma once

#include <string_view>

#include <string>

// Runs a text file of command lines; an empty name reads standard input. A
// plain name (without a '/') that is not in the current folder is looked for
// next in the examples folder; one in the current folder always wins.
void LoadScript(std::string_view name);

// The installed examples: share/turtle/examples beside the program's bin/
// folder, found from the running program, so that any install prefix and an
// unpacked package find their own. Tests set another; empty for none.
const std::string& ExamplesFolder();
void SetExamplesFolder(std::string folder);
std::string InstalledExamplesFolder();
