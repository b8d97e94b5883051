// Typed text in Unicode to the PC character set (code page 437), which the
// font draws and the line editor takes.
#pragma once

#include <string_view>
#include <vector>

// The PC character for a Unicode code point, or -1 when it has none. Only
// printable characters count: 32..126 and 128..255.
int UnicodeToCp437(char32_t codePoint);

// The key codes for a piece of typed UTF-8 text; characters with no PC
// code, and malformed bytes, are dropped.
std::vector<int> TextToKeyCodes(std::string_view utf8);
