// Segments per second of two workloads through the whole program's line
// cycle, each beside its bare floor: the same turtle arithmetic and lines
// called straight, with no interpreter and no marker; and through the line
// cycle again with the lines kept for an SVG.
//   W1  repeat 1000000 forward 1 right 1
//   W2  macro sq = repeat 4 forward 100 right 90, then repeat 150000 sq right 10
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "platform/headless_backend.h"
#include "turtle/motion.h"

namespace {

uint64_t BareW1() {
    for (int pass = 0; pass < 1000000; ++pass) {
        MoveForward(1);
        TurnRight(1);
    }
    return 1000000;
}

uint64_t BareW2() {
    for (int pass = 0; pass < 150000; ++pass) {
        for (int side = 0; side < 4; ++side) {
            MoveForward(100);
            TurnRight(90);
        }
        TurnRight(10);
    }
    return 600000;
}

struct Workload {
    const char* name;
    const char* setup;  // typed before the timing, or nullptr
    const char* line;
    uint64_t segments;
    uint64_t (*bare)();
};

const Workload kWorkloads[] = {
    {"W1", nullptr, "repeat 1000000 forward 1 right 1", 1000000, BareW1},
    {"W2", "macro sq = repeat 4 forward 100 right 90", "repeat 150000 sq right 10", 600000, BareW2},
};

// keepLines: the lines are also kept for an SVG, as turtle-render -o OUT.svg
// keeps them.
void Run(benchmark::State& state, const Workload& workload, bool keepLines) {
    HeadlessBackend backend;
    uint64_t segments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartHeadless(backend);
        G().segments.recording = keepLines;
        if (workload.setup) RunTypedLine(workload.setup);
        state.ResumeTiming();
        RunTypedLine(workload.line);
        segments += workload.segments;
    }
    if (G().lastReport.made) state.SkipWithError("the line was reported");
    state.counters["segments"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
}

void Interpreted(benchmark::State& state, const Workload& workload) { Run(state, workload, false); }
void KeepingLines(benchmark::State& state, const Workload& workload) { Run(state, workload, true); }

void Bare(benchmark::State& state, const Workload& workload) {
    HeadlessBackend backend;
    uint64_t segments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartHeadless(backend);
        G().turtle.MarkerShown = false;
        state.ResumeTiming();
        segments += workload.bare();
    }
    benchmark::DoNotOptimize(G().screen.pixels.data());
    state.counters["segments"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterSegmentBenchmarks() {
    for (const Workload& workload : kWorkloads) {
        const std::string name = workload.name;
        benchmark::RegisterBenchmark(("segments/interpreted/" + name).c_str(), Interpreted, workload)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("segments/bare/" + name).c_str(), Bare, workload)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("segments/svg-lines-kept/" + name).c_str(), KeepingLines, workload)
            ->Unit(benchmark::kMillisecond);
    }
}
