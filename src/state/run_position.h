// Where the interpreter stands in the line it runs: the repeats and macro
// calls under way, each with what is left of it, so that a copy taken
// before a command can carry on from there later (going back through a long
// line starts from the copy nearest the place wanted, not from the line's
// start). Kept only while the line is kept for review.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A repeat under way (its body, the pass running and how many in all), or
// a macro call whose body runs (the commands after the call, count 0).
struct PositionFrame {
    std::string_view text;
    int64_t pass = 0;
    int32_t count = 0;
    int32_t depth = 0;  // the nesting the repeat's passes or the call's rest run at
    bool repeat = false;
};

struct RunPosition {
    bool tracking = false;  // the frames are kept (review.enabled, and not a replay)
    std::vector<PositionFrame> frames;  // outermost first
    // Commands run with drawing off (a macro's trial run) since the line
    // began: every other command is a place a stepped run pauses at.
    uint64_t trialCommands = 0;
    // In a script: where reading goes on after the line that runs (bytes
    // from the script's start), and whether that line ended with CR, so
    // that an LF after it is skipped.
    bool inScript = false;
    size_t scriptOffset = 0;
    bool afterReturn = false;
};
