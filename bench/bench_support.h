// Shared start-up for the benchmarks: the program's state right after
// start-up on a back end with no window, and one typed line run through the
// interpreter as the main loop runs it.
#pragma once

#include <cstdint>
#include <string_view>

#include "language/interpreter.h"
#include "mainloop/globals.h"
#include "mainloop/main_loop.h"
#include "platform/backend.h"
#include "turtle/marker.h"

inline void StartHeadless(Backend& backend) {
    ResetGlobals();
    G().backend = &backend;
    G().markerBuffer.assign(kMarkerBufferSize, 0);
    DrawFrame();
    DrawMarker();
}

// Returns the commands the line ran, as the pacing counts them; Halted()
// afterwards tells whether it failed.
inline uint64_t RunTypedLine(std::string_view line) {
    G().run.ErrorRaised = false;
    G().run.BreakRequested = false;
    G().run.CurrentLine = line;
    G().pace.commandsRun = 0;
    G().pace.countdown = 1;
    ExecuteCommands(G().run.CurrentLine);
    return G().pace.commandsRun;
}

// A heavy line draws a thousand segments or more, so the state is rebuilt
// for every pass outside the timing and every pass draws the same picture.
inline constexpr uint64_t kHeavyLine = 1000;

void RegisterInterpreterBenchmarks();
void RegisterPresentBenchmarks();
