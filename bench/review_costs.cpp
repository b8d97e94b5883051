// What going back through a line costs.
//
//   turtle_review_costs run W1|W2 on|off
//       the workload typed at the prompt, with each line's start kept for
//       review or not; run it under callgrind (bench/review_costs.sh) to
//       count the instructions side by side
//   turtle_review_costs seek COMMANDS
//       a line of about COMMANDS commands (a plain row of moves and turns,
//       then macro calls), then the screen after its first, middle and
//       last command and the count of its places: the slowest of those in
//       milliseconds, and the memory the review took beyond the run's own
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mainloop/main_loop.h"
#include "mainloop/review_mode.h"
#include "platform/headless_backend.h"
#include "state/globals.h"

namespace {

// The peak resident memory of the process so far, in KiB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return 0;
}

void RunLines(const std::vector<std::string>& lines, bool review) {
    static HeadlessBackend backend;
    backend = HeadlessBackend{};
    ProgramOptions options;
    options.reviewLines = review;
    options.examplesFolder.clear();
    if (!StartProgram(backend, options)) std::exit(1);
    for (const std::string& line : lines) backend.TypeLine(line);
    for (size_t i = 0; i < lines.size(); ++i) RunCycle();
}

int Run(const std::string& workload, bool review) {
    if (workload == "W1") {
        RunLines({"repeat 1000000 forward 1 right 1"}, review);
    } else if (workload == "W2") {
        RunLines({"macro sq = repeat 4 forward 100 right 90", "repeat 150000 sq right 10"}, review);
    } else {
        return 64;
    }
    EndProgram();
    return 0;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Seek(const char* shape, const std::vector<std::string>& lines) {
    const auto ran = std::chrono::steady_clock::now();
    RunLines(lines, true);
    const double run = Milliseconds(std::chrono::steady_clock::now() - ran);
    const long before = PeakKiB();
    const auto started = std::chrono::steady_clock::now();
    const uint64_t length = ReviewLength().value_or(0);
    double slowest = Milliseconds(std::chrono::steady_clock::now() - started);
    for (uint64_t at : {uint64_t{0}, length / 2, length - 1}) {
        const auto start = std::chrono::steady_clock::now();
        const bool shown = ScreenAfterCommands(at).has_value();
        const double took = Milliseconds(std::chrono::steady_clock::now() - start);
        if (!shown) std::printf("  (no screen at %llu)\n", static_cast<unsigned long long>(at));
        slowest = std::max(slowest, took);
    }
    std::printf("%-6s %11llu places: slowest move %8.1f ms (the line itself ran in %8.1f ms), memory beyond the run %6.1f MB\n",
                shape, static_cast<unsigned long long>(length), slowest, run, static_cast<double>(PeakKiB() - before) / 1024);
    EndProgram();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], std::strcmp(argv[3], "on") == 0);
    if (argc == 3 && std::strcmp(argv[1], "seek") == 0) {
        const long commands = std::atol(argv[2]);
        // Each pass: two commands; with the macro, eleven (the call, the
        // repeat, four moves, four turns, the turn after it).
        Seek("plain", {"repeat " + std::to_string(commands / 2) + " forward 1 right 1"});
        Seek("macro", {"macro sq = repeat 4 forward 100 right 90", "repeat " + std::to_string(commands / 11) + " sq right 10"});
        return 0;
    }
    std::fprintf(stderr, "usage: turtle_review_costs run W1|W2 on|off | seek COMMANDS\n");
    return 64;
}
