/*
 * Keeps the help page as a table of text rows and shows it over the drawing area through
 * ShowOverlay, which saves the picture, waits for a key and restores it. Drawing and HelpPage both
 * read a changeable copy of the table, so a row reworded by ReplaceHelpRow appears in both.
 */
#include "screens/help.h"

#include <array>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "screens/overlay.h"

namespace {

// Each y is a pixel row within the drawing area's 0 to 400. It is also the key ReplaceHelpRow
// looks for, so no two rows should share one.
constexpr HelpRow kHelpPage[] = {
    {0, "                STANDART TURTLE LANGUAGE COMMANDS:"},
    {20, "left n                           turn left by n degrees"},
    {30, "right n                          turn right by n degrees"},
    {40, "forwards n                       move forward by n units"},
    {50, "up                               lift the pen up ( stop drawing)"},
    {60, "down                             put the pen down (continue drawing)"},
    {70, "macro m = command: command:_     define macros"},
    {80, "repeat m command                 Repeat the command or macro m times"},
    {100, "To explain the macro and repeat command, we redo the above example:"},
    {120, "macro drawandturn = forward 10: left 90"},
    {130, "macro square = repeat 4 drawandturn"},
    {160, "               FEW OTHER COMMAND:"},
    {170, "load filename                   Run turtle program from file filename"},
    {180, "clear                           Clear screen"},
    {190, "help                            Output this help screen"},
    {200, "list                            Output macros list (like this help)"},
    {210, "nomacro                         Clean macros list. Run this after LOAD"},
    {220, "exit                            Exit to DOS"},
    {240, "               EXAMPLE:"},
    {250, "load wheel.trt                  Try this. Load wheel.trt turtle program"},
    {260, "load dravik.trt                 Try this. Load turtle language program"},
    {300, "               ABOUT THIS PROGRAM:"},
    {310, "PageUp/PageDown: faster/slower   F8: pause, go on   F10: one command at a time"},
    {320, "turtle 1.0 - README.md tells the language; scripts to try are in examples/"},
    {330, "F12 saves a picture; report problems in the bug tracker, with the line typed"},
    {390, "Press any key to return to program."},
};

// The page as shown: the rows above, some of which a front end may word
// for itself.
auto shownPage = std::to_array(kHelpPage);

std::vector<std::string> DrawHelpPage() {
    std::vector<std::string> rows;
    for (const HelpRow& row : shownPage) {
        // No colour is set here: ShowOverlay has blackened the area and chosen white before it
        // calls this.
        DrawText(1, row.y, row.text);
        rows.emplace_back(row.text);
    }
    return rows;
}

}  // namespace

// The span looks into shownPage itself, so a later ReplaceHelpRow shows through a span already
// taken.
std::span<const HelpRow> HelpPage() { return shownPage; }

// Only the pointer is stored. A y of 320 rewords the row that names the README, while 90, which no
// row has, changes nothing.
void ReplaceHelpRow(int y, const char* text) {
    for (HelpRow& row : shownPage)
        if (row.y == y) row.text = text;
}

void ShowHelp() { ShowOverlay(DrawHelpPage); }
