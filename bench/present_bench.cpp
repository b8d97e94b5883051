// The cost of showing the window during a long run. The back end here does
// what a present costs the real one, a palette conversion of the whole
// screen, as many times over as its weight says; the pacing must keep the
// share of the run spent presenting under 5 % whatever that cost.
//
// The pacing works on the wall clock, so "presentShare" is wall time in
// presents over wall time of the run. "presentShareCpu" is the same in the
// thread's processor time: on a busy machine the fixed frame interval
// passes with less work done, so it can come out higher.
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/headless_backend.h"

namespace {

int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

struct Span {
    int64_t wall = 0;
    int64_t cpu = 0;
};

// Adds the time from its making to its end to a span.
class SpanTimer {
public:
    explicit SpanTimer(Span& total) : span(total) {}
    ~SpanTimer() {
        span.wall += Nanoseconds(CLOCK_MONOTONIC) - startWall;
        span.cpu += Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - startCpu;
    }
    SpanTimer(const SpanTimer&) = delete;
    SpanTimer& operator=(const SpanTimer&) = delete;

private:
    Span& span;
    int64_t startWall = Nanoseconds(CLOCK_MONOTONIC);
    int64_t startCpu = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
};

// Paced as a window is, on the wall clock, where the headless back end's
// clock is made up.
class PresentingBackend : public HeadlessBackend {
public:
    explicit PresentingBackend(int presentWeight) : weight(presentWeight) {}

    BackendClock::time_point Now() override { return Backend::Now(); }
    BackendClock::duration PollInterval() const override { return Backend::PollInterval(); }

    RunSignal Poll(const Framebuffer& screen, bool present) override {
        if (present) Present(screen);
        return HeadlessBackend::Poll(screen, present);
    }

    int weight;
    Span presenting;

private:
    static constexpr size_t kScreenPixels = size_t{kScreenWidth} * kScreenHeight;

    void Present(const Framebuffer& screen) {
        const SpanTimer timer(presenting);
        for (int pass = 0; pass < weight; ++pass) {
            for (size_t i = 0; i < kScreenPixels; ++i) {
                const Rgb colour = kPalette[screen.pixels[i] & 15];
                argb[i] = 0xFF000000u | uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
            }
            benchmark::DoNotOptimize(argb.data());
            benchmark::ClobberMemory();
        }
    }

    std::vector<uint32_t> argb = std::vector<uint32_t>(kScreenPixels);
};

double Share(int64_t part, int64_t whole) { return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole); }

const std::string kCircleLine = "repeat 1000000 forward 1 right 1";

// Weight 0 presents nothing: the baseline for the others.
void Presenting(benchmark::State& state) {
    PresentingBackend backend(static_cast<int>(state.range(0)));
    uint64_t commands = 0;
    Span running;
    bool started = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The pacing keeps what it learnt of the present's cost from one
        // typed line to the next, as in the program.
        const PaceState pace = G().pace;
        StartHeadless(backend);
        if (started) G().pace = pace;
        started = true;
        state.ResumeTiming();
        const SpanTimer timer(running);
        commands += RunTypedLine(kCircleLine);
        if (Halted()) state.SkipWithError("the line stopped with an error");
    }
    state.counters["commands"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
    state.counters["presents"] =
        benchmark::Counter(static_cast<double>(backend.presents), benchmark::Counter::kAvgIterations);
    state.counters["presentShare"] = Share(backend.presenting.wall, running.wall);
    state.counters["presentShareCpu"] = Share(backend.presenting.cpu, running.cpu);
}

}  // namespace

void RegisterPresentBenchmarks() {
    benchmark::RegisterBenchmark("presenting/circle", Presenting)
        ->ArgName("weight")
        ->Arg(0)
        ->Arg(1)
        ->Arg(8)
        ->Arg(32)
        ->Iterations(4)
        ->Unit(benchmark::kMillisecond);
}
