// Typed bytes run twice, once with the marker drawn at once and once with
// the marker that waits until the screen is seen: the screens shown at the
// key waits, and the last one, must be the same. The drawing area changes
// only when a line runs, so the screens compared are those at the two waits
// after each Enter (the line's result, or an overlay and what its closing
// key left); in between only the input row changes, which the marker never
// touches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "state/globals.h"
#include "turtle/marker.h"

namespace {

constexpr uint8_t kBreakByte = 3;

class RecordingTypist : public TypingBackend {
public:
    int WaitKey(const Framebuffer& screen) override {
        if (sinceEnter < 2) shown.push_back(screen.pixels);
        const int key = TypingBackend::WaitKey(screen);
        sinceEnter = key == 13 ? 0 : sinceEnter + 1;
        return key;
    }
    std::vector<std::vector<uint8_t>> shown;
    int sinceEnter = 0;
};

// The break key is typed as a plain key here: where a break lands depends on
// the clock, which differs between the two runs. The unit tests compare the
// two markers at breaks that land at fixed points.
std::vector<std::vector<uint8_t>> Screens(const std::vector<uint8_t>& keys, bool eager) {
    UseEagerMarker(eager);
    RecordingTypist backend;
    backend.TypeBytes(keys.data(), keys.size());
    RunSandboxed(backend);
    backend.shown.push_back(G().screen.pixels);
    ReleaseGlobals();
    return std::move(backend.shown);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> keys(data, data + size);
    for (uint8_t& key : keys)
        if (key == kBreakByte) key = 'c';
    const auto eager = Screens(keys, true);
    const auto deferred = Screens(keys, false);
    if (eager.size() != deferred.size()) {
        std::fprintf(stderr, "the runs waited %zu and %zu times\n", eager.size(), deferred.size());
        std::abort();
    }
    for (size_t wait = 0; wait < eager.size(); ++wait)
        if (eager[wait] != deferred[wait]) {
            std::fprintf(stderr, "the screens differ at wait %zu\n", wait);
            std::abort();
        }
    return 0;
}
