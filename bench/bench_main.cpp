// Runs the benchmarks, then sums up what they are for: how far the
// interpreter stays from its floor, what presenting costs a run, and what
// packing a picture's pixels costs each way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

// Prints the library's usual console table and, while doing so, files each run's figures under its
// benchmark name. Once all runs are over, PrintSummary pairs those names up and prints ratios
// between the partners. The pairing is purely textual, so the name prefixes here must match the
// ones used when the benchmarks are registered. A run whose partner was filtered out or failed
// drops out of the comparison without a message.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregate rows (mean, median) are left out; when a benchmark is repeated, each
            // repetition overwrites the last under the same name.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            // The time is per iteration in the run's own unit, so the "us" printed later relies on
            // these benchmarks being registered with kMicrosecond.
            if (run.benchmark_name().starts_with("png/"))
                pictureSeconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
            // Rate counters reach the reporter already divided by the run's time, so the value is
            // per second as it stands.
            if (const auto segments = run.counters.find("segments"); segments != run.counters.end())
                segmentRates[run.benchmark_name()] = segments->second.value;
            const auto found = run.counters.find("commands");
            if (found == run.counters.end()) continue;
            rates[run.benchmark_name()] = found->second.value;
            const auto share = run.counters.find("presentShare");
            const auto shareCpu = run.counters.find("presentShareCpu");
            if (share != run.counters.end() && shareCpu != run.counters.end())
                presentShares[run.benchmark_name()] = {share->second.value, shareCpu->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const {
        PrintSegmentSummary();
        PrintPictureSummary();
        std::printf("\nInterpreted against floor (commands per second):\n");
        for (const auto& [name, rate] : rates) {
            if (!name.starts_with("interpreted/")) continue;
            // 12 is the length of "interpreted/"; the rest of the name finds its partner under
            // "floor/".
            const std::string line = name.substr(12);
            const auto floor = rates.find("floor/" + line);
            if (floor == rates.end() || rate == 0) continue;
            std::printf("  %-8s %12.0f / %12.0f   floor is %.2fx faster\n", line.c_str(), rate, floor->second,
                        floor->second / rate);
        }
        // Matched by prefix because the library appends the fixed iteration count to the name, as
        // in "weight:0/iterations:4"; without that suffix the closing slash would match nothing.
        const auto baseline = std::find_if(rates.begin(), rates.end(), [](const auto& entry) {
            return entry.first.starts_with("presenting/circle/weight:0/");
        });
        if (baseline == rates.end() || baseline->second == 0) return;
        std::printf("Presenting against not presenting:\n");
        // ReportRuns stores a rate before it stores a share, so rates.at cannot throw here. 95
        // commands per second against a baseline of 100 prints as -5.0 %.
        for (const auto& [name, share] : presentShares)
            if (name != baseline->first)
                std::printf("  %-42s in presents %4.1f %% of wall time, %4.1f %% of processor time; "
                            "%+5.1f %% commands per second\n",
                            name.c_str(), 100.0 * share.first, 100.0 * share.second,
                            100.0 * (rates.at(name) / baseline->second - 1.0));
    }

private:
    // The interpreter's share of its bare floor, against what it must reach.
    void PrintSegmentSummary() const {
        const std::pair<const char*, double> targets[] = {{"W1", 1.0 / 3}, {"W2", 2.0 / 3}};
        std::printf("\nSegments per second, interpreted against the bare floor:\n");
        for (const auto& [workload, target] : targets) {
            const auto interpreted = segmentRates.find(std::string("segments/interpreted/") + workload);
            const auto bare = segmentRates.find(std::string("segments/bare/") + workload);
            if (interpreted == segmentRates.end() || bare == segmentRates.end() || bare->second == 0) continue;
            const double share = interpreted->second / bare->second;
            // The verdict uses the unrounded share: 0.331 against a third prints as 0.33 of at
            // least 0.33, yet is MISSED.
            std::printf("  %s %12.0f / %12.0f = %.2f of the floor (at least %.2f: %s)\n", workload,
                        interpreted->second, bare->second, share, target, share >= target ? "holds" : "MISSED");
        }
    }

    // The picture writer's packing by hand against libpng's packing.
    void PrintPictureSummary() const {
        if (pictureSeconds.empty()) return;
        std::printf("\nA picture written, libpng packing against packing by hand (processor time each):\n");
        for (const auto& [name, time] : pictureSeconds) {
            if (!name.starts_with("png/libpng/")) continue;
            const std::string screen = name.substr(11);
            const auto hand = pictureSeconds.find("png/hand/" + screen);
            if (hand == pictureSeconds.end() || hand->second == 0) continue;
            // Positive means libpng's packing takes longer: 120 us against 100 us by hand gives
            // +20.0 %.
            std::printf("  %-18s %8.1f us / %8.1f us by hand = %+5.1f %%\n", screen.c_str(), time, hand->second,
                        100.0 * (time / hand->second - 1.0));
        }
    }

    std::map<std::string, double> pictureSeconds;  // microseconds of processor time per picture
    std::map<std::string, double> segmentRates;  // segments per second of processor time
    std::map<std::string, double> rates;  // commands per second of processor time
    std::map<std::string, std::pair<double, double>> presentShares;  // of wall time, of processor time
};

}  // namespace

int main(int argc, char** argv) {
    RegisterInterpreterBenchmarks();
    RegisterPresentBenchmarks();
    RegisterSegmentBenchmarks();
    // Draws its test screens while registering, even when a filter then leaves the picture
    // benchmarks out.
    RegisterPngBenchmarks();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the library's own flags out of argv, so whatever is left is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    // A missed target shows only in the printed text; the exit code stays 0.
    return 0;
}
