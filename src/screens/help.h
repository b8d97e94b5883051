#pragma once

#include <span>

struct HelpRow {
    int y;
    const char* text;
};

// The rows as the help screen shows them.
std::span<const HelpRow> HelpPage();
// Words the row at y anew, for a front end whose about rows differ from
// the window's (the web page has no README or examples folder beside it).
// The text must outlive the program.
void ReplaceHelpRow(int y, const char* text);
void ShowHelp();
