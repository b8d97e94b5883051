// Shared start-up for the benchmarks: the program's state right after
// start-up on a back end with no window.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/globals.h"
#include "mainloop/main_loop.h"
#include "platform/backend.h"
#include "turtle/marker.h"

// The program right after start-up; lines then run through RunTypedLine,
// the main loop's own.
inline void StartHeadless(Backend& backend) { StartProgram(backend); }

// A heavy line draws a thousand segments or more, so the state is rebuilt
// for every pass outside the timing and every pass draws the same picture.
inline constexpr uint64_t kHeavyLine = 1000;

void RegisterInterpreterBenchmarks();
void RegisterPresentBenchmarks();
void RegisterSegmentBenchmarks();
void RegisterPngBenchmarks();
