// Arbitrary bytes typed at the prompt: lines of commands, macro definitions,
// repeats, overlays, loads, backspaces and extended keys, in any mix.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "state/globals.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TypingBackend backend;
    backend.TypeBytes(data, size);
    backend.SetCommandBudget(CommandBudgetFor(size));
    RunSandboxed(backend);
    ReleaseGlobals();
    return 0;
}
