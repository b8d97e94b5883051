#pragma once

#include <span>

struct HelpRow {
    int y;
    const char* text;
};

std::span<const HelpRow> HelpPage();
void ShowHelp();
