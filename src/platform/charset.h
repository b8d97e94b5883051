// Typed text in Unicode to the PC character set (code page 437), which the
// font draws and the line editor takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The PC character for a Unicode code point, or -1 when it has none. Only
// printable characters count: 32..126 and 128..255.
int UnicodeToCp437(char32_t codePoint);

// The key codes for a piece of typed UTF-8 text; characters with no PC
// code, and malformed bytes, are dropped.
std::vector<int> TextToKeyCodes(std::string_view utf8);

// A script's text as it may be printed to a terminal: control characters
// (C0, DEL, and C1 written in UTF-8) and bytes that are no UTF-8 become
// visible escapes such as \x1b, as ls and git show them, so that a script
// cannot retitle or recolour the terminal it is checked in. Valid UTF-8 and
// a backslash pass as they are.
std::string TerminalText(std::string_view bytes);
