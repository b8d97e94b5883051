#pragma once

#include <array>
#include <string>

inline constexpr int kMacroCapacity = 119;
// Between a macro's name and its body where a macro is shown as a line.
inline constexpr char kMacroListSeparator[] = "   =   ";

struct MacroEntry {
    std::string Name;
    std::string Body;
};

struct MacroTable {
    std::array<MacroEntry, kMacroCapacity> Entries;
    int MacroCount = 0;
};
