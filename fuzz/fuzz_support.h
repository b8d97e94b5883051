// What both fuzz targets share: a sandbox that keeps the program away from
// the machine's files, and a back end that types the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_backend.h"

// Commands one input may run, all its lines together; a line that would go
// past it is stopped as by the break key, so no input runs for long. Every
// input may reach the second look at the limit (after 256 commands), and a
// longer one gets a command more for each byte: a short input can no longer
// spend as long as the longest, which sets how many inputs a second run.
inline uint64_t CommandBudgetFor(size_t inputSize) { return 256 + inputSize; }

// Once per process: standard input reads from /dev/null (an empty "load"
// name reads it), and an empty directory is made for scripts.
void EnterSandbox();

// A broken invariant or a failed step of the target itself: the reason on
// standard error (with errno's text for the first), then abort, which the
// fuzzer reports with the input.
[[noreturn]] void FuzzFail(const char* what);
[[noreturn]] void FuzzFail(const std::string& why);

// A file of these bytes in the current folder (the sandbox, while a run is
// under way).
void WriteSandboxFile(const char* name, std::string_view bytes);

// The sandbox directory, ending in '/'.
const std::string& SandboxDirectory();

// Bytes as a person types them: '\n' is Enter and a pause, so that keys after
// it are not yet waiting when an overlay closes; 3 is the break key; every
// other byte is its own key code, with 0 starting an extended key. Only the
// first two F12 presses (0, 0x86) of an input are typed.
class TypingBackend : public HeadlessBackend {
public:
    void TypeBytes(const uint8_t* data, size_t size);
    void SetCommandBudget(uint64_t commands) { budget = commands; }
    bool KeyWaiting() override;
    // What is left of the budget when a line starts (1 when it is spent,
    // since 0 would mean no limit).
    uint64_t CommandLimit() const override;
    // Said of every input that is not a history file: printed, it would
    // bury the fuzzer's own report.
    void Warn(const std::string&) override {}

private:
    // pauseBefore[n]: a pause comes when n keys are left in the queue.
    std::vector<bool> pauseBefore;
    uint64_t budget = CommandBudgetFor(0);
    mutable uint64_t commandsUsed = 0;
};

// The whole program on these keys, with the command budget, in the sandbox
// directory as its current folder; there it can open files by a plain name
// only. The directory is emptied afterwards.
void RunSandboxed(TypingBackend& backend);
// The same for a run that drives the program itself.
void RunSandboxed(const std::function<void()>& run);
