// What the page shows beside the canvas, told as it happens: each message
// the screen shows, the status after each line, the text of the help and
// list screens, the input row, and the lines run (for share links and the
// kept history).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A line run at the prompt since the program started, as Save animation
// runs it again (the page keeps the same for its share links).
struct SessionLine {
    std::string text;        // as typed, in the PC character set
    uint64_t stopLimit = 0;  // the command limit that stops it where a break did; 0 when it finished
    bool stopBetweenLines = false;  // the break came between two lines of a script (Backend::LimitBetweenLines)
    uint64_t commands = 0;   // the commands it ran
    bool overlay = false;    // it showed help or the list, which a key closed
    // For a line that loaded a script: its text as the load found it (the
    // learner may have changed the file since), shared by the lines that
    // loaded the same text.
    std::shared_ptr<const std::string> script;
};

// The rows of a screen's text as they go to the page: the PC character
// set's bytes, one row a line; the page turns them into Unicode.
std::string Joined(std::span<const std::string> rows);

// Sets the core's observers to tell the page (web/page.js), words the help
// screen's about rows for the page, and keeps the session's lines in lines.
void InstallPageMirror(std::vector<SessionLine>& lines);

// A script in the program's folder read whole (false when there is none,
// or it is larger than any the page writes), and written whole.
bool ReadScript(const std::string& name, std::string& text);
bool WriteScript(const std::string& name, const std::string& text);

// A typed line begins (the back end is asked for its command limit): the
// limit a break sets is taken afresh, and the script the line loads from
// the program's folder, if any, is read as it is now.
void LineStarts(std::string_view line);

// The input row as the line editor last showed it, told to the page if it
// changed since last told. The back end tells it before it waits for a
// key: the keys of a line typed for the page (a link's) each change it, and
// only the row the person sees matters.
void TellInputRow();

// While silent the page is told nothing and no line is kept: a run made
// for Save animation is seen by nothing but the animation.
void SilencePageMirror(bool silent);
