#pragma once

#include <string_view>

// Runs a text file of command lines; an empty name reads standard input.
void LoadScript(std::string_view name);
