#pragma once

#include <array>
#include <string>

inline constexpr int kMacroCapacity = 119;

struct MacroEntry {
    std::string Name;
    std::string Body;
};

struct MacroTable {
    std::array<MacroEntry, kMacroCapacity> Entries;
    int MacroCount = 0;
};
