// Arbitrary bytes typed at the prompt: lines of commands, macro definitions,
// repeats, overlays, loads, backspaces and extended keys, in any mix.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "mainloop/main_loop.h"
#include "state/globals.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

// Lines are kept for review as the window keeps them, with a copy of the
// run every few commands, so that the review keys typed at the prompt
// (Ctrl+Left is 0, 0x73) go back through a line from its copies as they
// would through a long one.
constexpr uint64_t kCheckpointEvery = 5;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TypingBackend backend;
    backend.TypeBytes(data, size);
    backend.SetCommandBudget(CommandBudgetFor(size));
    RunSandboxed([&backend] {
        ProgramOptions options;
        options.reviewLines = true;
        if (!StartProgram(backend, options)) return;
        G().review.firstInterval = kCheckpointEvery;
        while (RunCycle()) {
        }
        EndProgram();
    });
    ReleaseGlobals();
    return 0;
}
