// The help screen's about rows as the web page words them: a visitor of the
// page has no README, examples folder or bug tracker beside it, but has the
// page's own buttons, its timeline and its clicks on the screen. The browser tests' native side shows the same rows.
#pragma once

#include "screens/help.h"

struct PageHelpRow {
    int y;
    const char* text;
};

inline constexpr PageHelpRow kPageHelpRows[] = {
    {320, "Open script... runs a file of yours, Examples one of ours; Share makes a link"},
    {330, "Ctrl+Left/Right/Home/End or timeline: back through the run; click: which command"},
};

inline void UsePageHelpRows() {
    for (const PageHelpRow& row : kPageHelpRows) ReplaceHelpRow(row.y, row.text);
}
