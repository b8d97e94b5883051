// What both fuzz targets share: a sandbox that keeps the program away from
// the machine's files, and a back end that types the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless_backend.h"

// Commands one input may run, all its lines together; a line that would go
// past it is stopped as by the break key, so no input runs for long. The
// deepest nesting, which every command of a line adds to, is reported at
// 2001 commands, and the budget is checked every 256: 2100 still reaches it.
inline constexpr uint64_t kCommandBudget = 2100;

// Once per process: standard input reads from /dev/null (an empty "load"
// name reads it), and an empty directory is made for scripts.
void EnterSandbox();

// The sandbox directory, ending in '/'.
const std::string& SandboxDirectory();

// Bytes as a person types them: '\n' is Enter and a pause, so that keys after
// it are not yet waiting when an overlay closes; 3 is the break key; every
// other byte is its own key code, with 0 starting an extended key.
class TypingBackend : public HeadlessBackend {
public:
    void TypeBytes(const uint8_t* data, size_t size);
    bool KeyWaiting() override;
    // What is left of the budget when a line starts (1 when it is spent,
    // since 0 would mean no limit).
    uint64_t CommandLimit() const override;

private:
    // pauseBefore[n]: a pause comes when n keys are left in the queue.
    std::vector<bool> pauseBefore;
    mutable uint64_t commandsUsed = 0;
};

// The whole program on these keys, with the command budget, in the sandbox
// directory as its current folder; there it can open files by a plain name
// only. The directory is emptied afterwards.
void RunSandboxed(TypingBackend& backend);
