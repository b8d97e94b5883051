#pragma once

#include <string_view>

// The macro branch of ExecuteCommands: the definition begins with the
// keyword "macro".
void DefineMacro(std::string_view definition);
