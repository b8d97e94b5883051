// Lines run twice, once with the marker drawn at once and once with the
// marker that waits until the screen is seen: the screens must be the same
// wherever they can be seen. The lines run as the batch renderer runs a
// script's, one after another with no prompt between them, so a marker left
// due by one line is still due when the next begins, as in a long drawing.
// The screens compared are the one at the end of every line (where the
// renderer would save its picture), the one at every key wait (an overlay,
// closed by the key queued before each line) and the last one.
//
// A screen is kept as a hash of its pixels: a copy of each would cost more
// than the line that drew it. Only the rows drawn since the last look are
// hashed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screen_hash.h"
#include "mainloop/main_loop.h"
#include "state/globals.h"
#include "turtle/marker.h"

namespace {

class RecordingTypist : public TypingBackend {
public:
    int WaitKey(const Framebuffer& screen) override {
        shown.push_back(hasher.Hash(screen));
        return TypingBackend::WaitKey(screen);
    }
    ScreenHasher hasher;
    std::vector<uint64_t> shown;
};

// The input's lines as the line editor would take them: split at '\n', with
// the bytes it does not type (control codes) left out.
std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] >= 32)
            lines.back().push_back(static_cast<char>(data[i]));
    }
    return lines;
}

std::vector<uint64_t> Screens(const std::vector<std::string>& lines, size_t inputSize, bool eager) {
    ProgramOptions options;
    options.eagerMarker = eager;
    RecordingTypist backend;
    backend.SetCommandBudget(CommandBudgetFor(inputSize));
    RunSandboxed([&] {
        if (!StartProgram(backend, options)) std::abort();
        for (const std::string& line : lines) {
            if (G().run.QuitRequested) break;
            // A key for an overlay to close on; a line that opens none leaves
            // it, and the next line's replaces it.
            backend.TypeBytes(reinterpret_cast<const uint8_t*>(" "), 1);
            CountLine(G().run);
            RunTypedLine(line);
            backend.shown.push_back(backend.hasher.Hash(G().screen));
        }
        EndProgram();
    });
    backend.shown.push_back(backend.hasher.Hash(G().screen));
    ReleaseGlobals();
    return std::move(backend.shown);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = Lines(data, size);
    const auto eager = Screens(lines, size, true);
    const auto deferred = Screens(lines, size, false);
    if (eager.size() != deferred.size()) {
        std::fprintf(stderr, "the runs showed %zu and %zu screens\n", eager.size(), deferred.size());
        std::abort();
    }
    for (size_t seen = 0; seen < eager.size(); ++seen)
        if (eager[seen] != deferred[seen]) {
            std::fprintf(stderr, "the screens differ at screen %zu\n", seen);
            std::abort();
        }
    return 0;
}
