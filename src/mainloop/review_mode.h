// Going back in time through the last line: the screen as it stood after
// any of its commands, made by running the line again, silently, from the
// state it began in, stopped where a stepped run (F10) would pause.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "state/globals.h"
#include "state/pixel_owner.h"
#include "state/turtle_state.h"

// How many places the last line can be seen at: its pauses (before each
// command a stepped run stops at), and its end. Nothing when the last line
// cannot be reviewed (a line command, a script over kReviewScriptLimit, or
// review not kept). Runs the line again once to count them.
std::optional<uint64_t> ReviewLength();

// The screen after `commands` commands of the last line, 0 to
// ReviewLength(): as a stepped run shows it paused there (the lines drawn,
// the marker, the status row, the pause report's caret under the next
// command), and at ReviewLength() nothing, since that is the screen the
// line ended on. Leaves the run's state as it was. The pause tells where
// the next command stands, as the pause's observer would have been told.
struct ReviewedScreen {
    Framebuffer screen;
    TurtleState turtle;
    PauseRecord pause;
};
std::optional<ReviewedScreen> ScreenAfterCommands(uint64_t commands);

// At the prompt: a review key (kReviewBackKey ... kReviewEndKey, the scan
// code after kExtendedKey) was pressed. Shows the line's screens as the
// review keys move through them, until another key, which only leaves:
// the screen is then exactly as before, the half-typed line with it.
void ReviewAtPrompt(int scanCode);

// While a run is paused: a review key came (RunSignal::ReviewBack ...
// ReviewEnd). Shows the screens of the line so far, up to where the run
// stands, as the review keys move through them, and returns the first other
// signal (None when the line cannot be reviewed), the paused screen and
// the run untouched: F8 and F10 go on from where the run really is.
// ReviewLength and ScreenAfterCommands answer for the paused line too.
RunSignal ReviewWhilePaused(RunSignal first);

// Whether the scan code is one of the review keys.
bool IsReviewKey(int scanCode);

// Pointing at a pixel of the drawing area: the command that last drew it,
// found by making the drawing since the area was last wiped again,
// silently, with each pixel's command noted.
struct PointAnswer {
    bool known = false;  // false: the lines before the kept ones drew what is there
    std::optional<CommandPlace> place;  // nothing: no command drew it
    // Where the command is written: the typed line, the script's line
    // (its file and line number), or the line that defined its macro; and
    // the column of the command there, from 0.
    std::string writtenIn;
    size_t column = 0;
    std::string scriptName;  // empty unless written in a script
    int32_t scriptLine = 0;
};
PointAnswer WhoDrew(int x, int y);

// At the prompt: the answer shown in the message area until the next key,
// which then goes on as usual; the screen is as it was before. A point
// outside the drawing area does nothing.
void ShowWhoDrew(int x, int y);

// Told after ShowWhoDrew drew an answer, with its rows as drawn, top to
// bottom; a front end may read it out and mark the command in its own view
// of the script (the web page's editor). One at a time.
using PointObserver = void (*)(const PointAnswer& answer, std::span<const std::string> rows);
void SetPointObserver(PointObserver observer);
