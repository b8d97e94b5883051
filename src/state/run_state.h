#pragma once

#include <cstdint>
#include <string>

struct RunState {
    std::string CurrentLine;
    int32_t CommandNumber = 0;  // counted with CountLine, which wraps
    bool ErrorRaised = false;
    // The window was closed (or the key queue ran dry): every pending call
    // unwinds as it does after an error, and the program ends.
    bool QuitRequested = false;
    // The break key stopped the run: a script stops being read as well.
    bool BreakRequested = false;
    // The watched script was saved (turtle --watch): the run stops as by
    // the break key, without a report, and the program starts the script
    // again from the start-up state.
    bool RerunRequested = false;
};

// One more line. The count is a signed 32-bit number that wraps from
// 2147483647 to -2147483648, as the report then shows.
inline void CountLine(RunState& run) {
    run.CommandNumber = static_cast<int32_t>(static_cast<uint32_t>(run.CommandNumber) + 1u);
}
