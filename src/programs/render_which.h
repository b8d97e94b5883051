// turtle-render --which X,Y: which command of the script last drew a pixel
// of the drawing area, told from the record the run kept (PixelOwnerRecord).
#pragma once

#include <string>
#include <string_view>

struct WhichPoint {
    bool asked = false;
    int x = 0;
    int y = 0;
};

// Reads "X,Y": whole numbers, X from 0 to 639 and Y from 0 to 400 (the
// drawing area's rows, its frame included). False for anything else.
bool ReadWhichPoint(std::string_view text, WhichPoint& point);

// After the run, one line:
//   SCRIPT:LINE:COLUMN: forward 50
//   SCRIPT:LINE:COLUMN: forward 9 (in macro petal, called from SCRIPT:LINE)
//   SCRIPT: no command drew the pixel at X,Y
// where a macro's LINE:COLUMN is where the command stands in the line that
// defined the macro; lineOfFirst is the number the script's first line ran as.
std::string WhichAnswer(const std::string& script, const WhichPoint& point, int lineOfFirst);
