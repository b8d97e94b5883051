// What going back through a line costs.
//
//   turtle_review_costs run W1|W2 on|off
//       the workload typed at the prompt, with each line's start kept for
//       review or not; run it under callgrind (bench/review_costs.sh) to
//       count the instructions side by side
//   turtle_review_costs seek COMMANDS
//       a line of about COMMANDS commands (a plain row of moves and turns,
//       then macro calls, then long lines all over the screen): the first move after it (which counts its
//       places too), then moves to its start, a third, the middle and the
//       last command, the slowest in milliseconds; the same while the run is
//       paused near its end (F8); and the peak memory of the process with
//       review kept beyond the same line run without it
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

// Starts the peak over from the memory in use now (Linux: 5 in clear_refs).
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5\n";
}

void RunLines(HeadlessBackend& backend, const std::vector<std::string>& lines, bool review) {
    ProgramOptions options;
    options.reviewLines = review;
    options.examplesFolder.clear();
    if (!StartProgram(backend, options)) std::exit(1);
    for (const std::string& line : lines) backend.TypeLine(line);
    for (size_t i = 0; i < lines.size(); ++i) RunCycle();
}

void RunLines(const std::vector<std::string>& lines, bool review) {
    static HeadlessBackend backend;
    backend = HeadlessBackend{};
    RunLines(backend, lines, review);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The slowest of the moves a learner makes: the places given, each timed.
double SlowestMove(const std::vector<uint64_t>& places) {
    double slowest = 0;
    for (uint64_t at : places) {
        const auto start = std::chrono::steady_clock::now();
        const bool shown = ScreenAfterCommands(at).has_value();
        slowest = std::max(slowest, Milliseconds(std::chrono::steady_clock::now() - start));
        if (!shown) std::printf("  (no screen at %llu)\n", static_cast<unsigned long long>(at));
    }
    return slowest;
}

// Pauses the run (F8) once it has run `pauseAt` commands, and there times
// the moves back, then lets it go on.
class PausingBackend : public HeadlessBackend {
public:
    explicit PausingBackend(uint64_t pauseAt) : pauseAt_(pauseAt) {}
    RunSignal Poll(const Framebuffer&, bool) override {
        if (asked || G().pace.commandsRun < pauseAt_) return RunSignal::None;
        asked = true;
        return RunSignal::Pause;
    }
    RunSignal WaitWhilePaused(const Framebuffer&) override {
        const uint64_t length = ReviewLength().value_or(0);
        places = length;
        if (length > 0) slowest = SlowestMove({length - 1, 0, length / 2, length - 2});
        return RunSignal::Pause;
    }
    bool asked = false;
    uint64_t places = 0;
    double slowest = 0;

private:
    uint64_t pauseAt_;
};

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

void Seek(const char* shape, const std::vector<std::string>& lines, uint64_t commands) {
    // The same line without review first: the memory the review adds is the
    // peak beyond this run's.
    ResetPeak();
    RunLines(lines, false);
    EndProgram();
    const long withoutReview = PeakKiB();
    ResetPeak();
    const auto ran = std::chrono::steady_clock::now();
    RunLines(lines, true);
    const double run = Milliseconds(std::chrono::steady_clock::now() - ran);
    const auto started = std::chrono::steady_clock::now();
    const uint64_t length = ReviewLength().value_or(0);
    ScreenAfterCommands(length - 1);  // the first key at the prompt: one back
    const double first = Milliseconds(std::chrono::steady_clock::now() - started);
    const double slowest = SlowestMove({0, length / 3, length / 2, length - 1, length - 2});
    const long withReview = PeakKiB();
    EndProgram();
    // Paused by F8 a little before the end, then moves back there.
    static PausingBackend paused(0);
    paused = PausingBackend(commands - commands / 100);
    RunLines(paused, lines, true);
    EndProgram();
    std::printf("%-6s %11llu places: first move %7.1f ms, slowest move %7.1f ms, paused at place %llu slowest move %7.1f ms "
                "(the line itself ran in %8.1f ms), peak memory beyond the run without review %6.1f MB\n",
                shape, static_cast<unsigned long long>(length), first, slowest,
                static_cast<unsigned long long>(paused.places), paused.slowest, run,
                static_cast<double>(withReview - withoutReview) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "run") == 0) return Run(argv[2], std::strcmp(argv[3], "on") == 0);
    if (argc == 3 && std::strcmp(argv[1], "seek") == 0) {
        const long commands = std::atol(argv[2]);
        // Each pass: two commands; with the macro, eleven (the call, the
        // repeat, four moves, four turns, the turn after it).
        Seek("plain", {"repeat " + std::to_string(commands / 2) + " forward 1 right 1"}, static_cast<uint64_t>(commands));
        Seek("macro", {"macro sq = repeat 4 forward 100 right 90", "repeat " + std::to_string(commands / 11) + " sq right 10"},
             static_cast<uint64_t>(commands));
        // Long lines over the whole drawing area, a few degrees apart: the
        // screen changes everywhere between two copies for a long while.
        Seek("spread", {"repeat " + std::to_string(commands / 2) + " forward 390 right 177"}, static_cast<uint64_t>(commands));
        return 0;
    }
    std::fprintf(stderr, "usage: turtle_review_costs run W1|W2 on|off | seek COMMANDS\n");
    return 64;
}
