#pragma once

#include <cstdint>
#include <string>

struct RunState {
    std::string CurrentLine;
    int32_t CommandNumber = 0;
    bool ErrorRaised = false;
    // The window was closed (or the key queue ran dry): every pending call
    // unwinds as it does after an error, and the program ends.
    bool QuitRequested = false;
    // The break key stopped the run: a script stops being read as well.
    bool BreakRequested = false;
};
