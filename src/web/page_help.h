// The help screen's about rows as the web page words them: a visitor of the
// page has no README, examples folder or bug tracker beside it, but has the
// page's own buttons. The browser tests' native side shows the same rows.
#pragma once

#include "screens/help.h"

struct PageHelpRow {
    int y;
    const char* text;
};

inline constexpr PageHelpRow kPageHelpRows[] = {
    {320, "Open script... runs a file of yours; the Examples menu runs one of ours"},
    {330, "Share makes a link that draws this picture again, wherever it is opened"},
};

inline void UsePageHelpRows() {
    for (const PageHelpRow& row : kPageHelpRows) ReplaceHelpRow(row.y, row.text);
}
