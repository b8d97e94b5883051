#pragma once

#include <string>
#include <string_view>

#include "platform/backend.h"

// The whole program: start-up, one cycle per typed line, shutdown.
// Returns the exit code.
int RunProgram(Backend& backend);

void DrawFrame();
void ShowStatus();
std::string FormatReal(double value);
