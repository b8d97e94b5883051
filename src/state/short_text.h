// Every text of the language is at most 255 characters, one byte each.
#pragma once

#include <string>
#include <string_view>

inline constexpr size_t kShortTextMax = 255;

inline std::string ShortText(std::string_view text) { return std::string(text.substr(0, kShortTextMax)); }

inline void AppendShort(std::string& text, std::string_view more) {
    if (text.size() < kShortTextMax) text.append(more.substr(0, kShortTextMax - text.size()));
}

inline bool IsSeparator(char c) { return c == ' ' || c == ':' || c == '='; }

inline void StripSeparators(std::string_view& text) {
    while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
}
