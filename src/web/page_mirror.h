// What the page shows beside the canvas, told as it happens: each message
// the screen shows, the status after each line, the text of the help and
// list screens, the input row, and the lines run (for share links and the
// kept history).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A line run at the prompt since the program started, as Save animation
// runs it again (the page keeps the same for its share links).
struct SessionLine {
    std::string text;        // as typed, in the PC character set
    uint64_t stopLimit = 0;  // the command limit that stops it where a break did; 0 when it finished
    uint64_t commands = 0;   // the commands it ran
    bool overlay = false;    // it showed help or the list, which a key closed
};

// Sets the core's observers to tell the page (web/page.js), words the help
// screen's about rows for the page, and keeps the session's lines in lines.
void InstallPageMirror(std::vector<SessionLine>& lines);

// While silent the page is told nothing and no line is kept: a run made
// for Save animation is seen by nothing but the animation.
void SilencePageMirror(bool silent);
