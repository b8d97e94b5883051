// Resident memory across many cycles of opening and closing both overlays
// and defining and clearing a macro, typed through the whole program. A
// leak of a few bytes a cycle shows as steady growth; the exit code is 1
// when memory grew by more than a small allowance.
//
//   turtle_memory [cycles]      (10000 when not given)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "mainloop/main_loop.h"
#include "platform/backend.h"

namespace {

// One cycle as a person types it; the space after "help" and "list" is the
// key that closes the overlay.
constexpr std::string_view kCycleKeys = "help\r list\r macro m1 = forward 1\rlist\r nomacro\r";
constexpr int kWarmUpCycles = 100;
constexpr int kSampleEvery = 1000;
constexpr long kAllowedGrowthKiB = 128;

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

// Hands out the keys of one cycle after another. No key is ever waiting
// ahead, as when a person reads each overlay before pressing a key.
class CyclingBackend : public Backend {
public:
    explicit CyclingBackend(int cycleCount) : cycles(cycleCount) {}

    int Open() override { return 0; }
    std::string ErrorText(int) override { return "no window"; }
    void Close() override {}
    bool KeyWaiting() override { return false; }
    RunSignal Poll(const Framebuffer&, bool) override { return RunSignal::None; }

    int WaitKey(const Framebuffer&) override {
        if (position == kCycleKeys.size() && !StartCycle()) return kNoMoreKeys;
        return static_cast<unsigned char>(kCycleKeys[position++]);
    }

    long beforeKiB = 0;
    long afterKiB = 0;

private:
    bool StartCycle() {
        const int completed = started;
        if (completed == kWarmUpCycles) beforeKiB = ResidentKiB();
        if (completed > 0 && completed % kSampleEvery == 0)
            std::printf("  after %6d cycles: %ld KiB\n", completed, ResidentKiB());
        if (completed == cycles) {
            afterKiB = ResidentKiB();
            return false;
        }
        ++started;
        position = 0;
        return true;
    }

    int cycles;
    int started = 0;
    size_t position = kCycleKeys.size();
};

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (cycles <= kWarmUpCycles) {
        std::fprintf(stderr, "usage: turtle_memory [cycles above %d]\n", kWarmUpCycles);
        return 2;
    }
    std::printf("resident memory at start: %ld KiB\n", ResidentKiB());
    CyclingBackend backend(cycles);
    RunProgram(backend);
    const long growth = backend.afterKiB - backend.beforeKiB;
    std::printf("resident memory after %d warm-up cycles: %ld KiB\n", kWarmUpCycles, backend.beforeKiB);
    std::printf("resident memory after %d cycles: %ld KiB (%+ld KiB)\n", cycles, backend.afterKiB, growth);
    if (growth > kAllowedGrowthKiB) {
        std::printf("memory grew by more than %ld KiB\n", kAllowedGrowthKiB);
        return 1;
    }
    return 0;
}
