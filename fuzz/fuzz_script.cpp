// Arbitrary bytes as a script file, loaded at the prompt; the lines typed
// after it use whatever the script left behind (macros, position, pen).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "state/globals.h"

namespace {

constexpr char kScriptName[] = "script.trt";
constexpr char kTypedLines[] = "load script.trt\nforward 10 right 45 forward 10\nlist\n \n";

void WriteScript(const uint8_t* data, size_t size) {
    const std::string path = SandboxDirectory() + kScriptName;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror("writing the script");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteScript(data, size);
    TypingBackend backend;
    const std::string typed = kTypedLines;
    backend.TypeBytes(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    backend.SetCommandBudget(CommandBudgetFor(size));
    RunSandboxed(backend);
    ReleaseGlobals();
    return 0;
}
