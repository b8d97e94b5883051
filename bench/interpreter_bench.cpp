// Commands per second through the interpreter, each beside its floor: the
// same turtle commands called straight, with no text to read. The gap
// between the two is what reading, dispatch and pacing cost.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "platform/headless_backend.h"
#include "turtle/motion.h"

namespace {

// What the interpreter does for left, right and forward while drawing.
void CallTurtleCommand(void (*operation)(int32_t), int32_t number) {
    // The marker work belongs to this floor, so it does not count towards the interpreter's gap.
    // The bare floors of the segment benchmarks leave it out.
    EraseMarker();
    operation(number);
    DrawMarker();
}

uint64_t CircleFloor() {
    for (int pass = 0; pass < 1000000; ++pass) {
        CallTurtleCommand(MoveForward, 1);
        CallTurtleCommand(TurnRight, 1);
    }
    // Two commands a pass over 1000000 passes. The count is written by hand, so it must change
    // with the loop, and both with the "circle" text in kLines.
    return 2000000;
}

uint64_t StarFloor() {
    for (int pass = 0; pass < 100000; ++pass) {
        CallTurtleCommand(MoveForward, 300);
        CallTurtleCommand(TurnRight, 179);
    }
    return 200000;
}

constexpr int kTurnPairsPerLine = 17;  // 17 x "left 1 right 1 " is 255 characters

uint64_t TurnsFloor() {
    for (int pair = 0; pair < kTurnPairsPerLine; ++pair) {
        CallTurtleCommand(TurnLeft, 1);
        CallTurtleCommand(TurnRight, 1);
    }
    return 2 * kTurnPairsPerLine;
}

// Shares kTurnPairsPerLine with TurnsFloor, so the text and the direct calls both hold 34
// commands.
std::string TurnsLine() {
    std::string line;
    for (int pair = 0; pair < kTurnPairsPerLine; ++pair) line += "left 1 right 1 ";
    return line;
}

struct LineCase {
    const char* name;
    std::string line;
    uint64_t (*floor)();
    bool heavy;
};

const LineCase kLines[] = {
    {"circle", "repeat 1000000 forward 1 right 1", CircleFloor, true},
    {"star", "repeat 100000 forward 300 right 179", StarFloor, true},
    {"turns", TurnsLine(), TurnsFloor, false},
};

void Restart(benchmark::State& state, Backend& backend, bool heavy) {
    // A light line skips the rebuild: its turns cancel in pairs, and pausing the timer costs time
    // that would weigh on so short a pass. It runs on the state its caller set up before the loop.
    if (!heavy) return;
    state.PauseTiming();
    StartHeadless(backend);
    state.ResumeTiming();
}

void Interpreted(benchmark::State& state, const LineCase& lineCase) {
    HeadlessBackend backend;
    StartHeadless(backend);
    uint64_t commands = 0;
    for (auto _ : state) {
        Restart(state, backend, lineCase.heavy);
        commands += RunTypedLine(lineCase.line);
        // Marks the run as failed, which keeps its rate out of SummaryReporter's maps.
        if (Halted()) state.SkipWithError("the line stopped with an error");
    }
    // The total over all passes; kIsRate makes the library divide it by the measured time, which
    // leaves out the paused restarts.
    state.counters["commands"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

void Floor(benchmark::State& state, const LineCase& lineCase) {
    HeadlessBackend backend;
    StartHeadless(backend);
    uint64_t commands = 0;
    for (auto _ : state) {
        Restart(state, backend, lineCase.heavy);
        commands += lineCase.floor();
    }
    // Makes the drawn pixels count as used, since nothing else here reads them.
    benchmark::DoNotOptimize(G().screen.pixels.data());
    state.counters["commands"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterInterpreterBenchmarks() {
    for (const LineCase& lineCase : kLines) {
        const std::string name = lineCase.name;
        const benchmark::TimeUnit unit = lineCase.heavy ? benchmark::kMillisecond : benchmark::kMicrosecond;
        // PrintSummary pairs these two names by their prefixes, so both need the same ending. The
        // unit only changes how times are shown, not the command rates.
        benchmark::RegisterBenchmark(("interpreted/" + name).c_str(), Interpreted, lineCase)->Unit(unit);
        benchmark::RegisterBenchmark(("floor/" + name).c_str(), Floor, lineCase)->Unit(unit);
    }
}
