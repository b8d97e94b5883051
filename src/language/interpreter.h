#pragma once

#include <cstdint>
#include <string_view>

// Nesting bound of ExecuteCommands: every command of a line, every
// repetition level and every macro call adds a level.
inline constexpr int kMaxDepth = 2000;

// Carries out a text of commands (at most 255 characters): the command at
// its front, then, by calling itself, whatever follows.
void ExecuteCommands(std::string_view text);

struct Checkpoint;

// Carries on a line from a copy of its run taken before one of its
// commands (state/review.h): that command, then what the repeats and macro
// calls under way then had left. The line is the one the copy was taken in.
void ResumeCommands(std::string_view line, const Checkpoint& at);

// Skips every non-digit, then reads the digits; a missing number or one
// above 2147483647 reads as 0.
int32_t ReadNumber(std::string_view& rest);
