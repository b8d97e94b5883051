// Run control: key reading for the core, the polls of a long run (when the
// window is shown and its events answered), the break key, the command
// limit, and stepping (the pause before a command). How fast a run draws is
// pacing's (state/pacing.h); what a pause shows is the pause screen's, which
// run control calls through its hooks.
#pragma once

#include <string_view>

#include "platform/backend.h"
#include "platform/key_codes.h"
#include "state/globals.h"

// Waits for a key and returns its code; an extended key gives kExtendedKey,
// then its scan code at the next call. Returns kNoMoreKeys when the program must end
// (the window was closed), with QuitRequested set, or when the watched
// script was saved, with RerunRequested set: either way the prompt gives up.
int ReadKey();
bool KeyPressed();

// Work put off until the screen is seen (the turtle's due marker), done
// through the hooks before the back end may show the screen or wait for a
// key. F12 pressed while a line runs saves a picture through them too.
void BeforeScreenSeen();

// The periodic work, now: the command limit, and the back end's events
// when they are due. Counts no command.
void SlowPoll();
// The same before a command of the interpreter, which pauses there when
// the run is stepped; text is the command and what follows it.
void SlowPollAtCommand(std::string_view text);

// True when the break key or the window stopped the run.
bool RunStopped();

// Called once per interpreted command, with the command's text. Most calls
// only count down; every few hundred commands the clock is read, and the
// window is shown and asked for events when it is due; a stepped run
// looks at every command. Returns true when the run must stop.
// Inline: it is on the path of every command.
inline bool PollWhileRunning(std::string_view text) {
    PaceState& pace = G().pace;
    ++pace.commandsRun;
    if (--pace.countdown <= 0) SlowPollAtCommand(text);
    return Halted();
}

// The same while a script is read, after each line and every few
// kilobytes of a line too long to keep: true only when the break key or the
// window stops the run, not after an ordinary error. Reading counts no
// command against the limit.
bool PollWhileReading();

// The run pauses before its next command (F10 at the prompt: before its first).
void PauseBeforeNextCommand();

// Shows an animation frame: the screen as it is now, the back end's events
// answered.
void PresentAnimationFrame();
