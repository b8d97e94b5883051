// Where a paused run stands, drawn over the message area while it waits for
// F8, F10 or the break key, and the message area as it was once it goes on.
// Run control calls both through its hooks (RunHooks), which the start-up
// sets.
#pragma once

#include <cstddef>
#include <string_view>

// The line being run, with the caret under the command that comes next,
// where a report shows its failing line; a command of a macro shows the
// macro's line as the macro list has it. A command past the row's
// kPauseColumns characters is shown with the part of the line around it.
// The hint follows the caret, or leads up to it when it would run past the
// screen's edge. What the message area showed is kept until the pause ends.
inline constexpr size_t kPauseColumns = 80;
inline constexpr std::string_view kPauseHint = "F8 goes on, F10 runs this command";
void ShowPauseScreen(std::string_view next);

// The message area back as it was before ShowPauseScreen (the status row
// below it is the main loop's, which the pause brings up to date).
void ClosePauseScreen();

// Told after the pause is drawn: where in the line being run the next
// command begins (characters before it), and whether it lies in that line
// at all rather than in a macro's body. A front end may mark it in its own
// view of the script (the web page's editor). One at a time.
using PauseObserver = void (*)(size_t before, bool inCurrentLine);
void SetPauseObserver(PauseObserver observer);
