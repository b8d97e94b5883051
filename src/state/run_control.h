// Run control: key reading for the core, the pacing of a long run (when the
// window is shown), the break key and the command limit.
#pragma once

#include "platform/backend.h"
#include "platform/key_codes.h"
#include "state/globals.h"

// Waits for a key and returns its code; an extended key gives kExtendedKey,
// then its scan code at the next call. Returns kNoMoreKeys when the program must end
// (the window was closed); QuitRequested is then set.
int ReadKey();
bool KeyPressed();

// Work put off until the screen is seen (the turtle's due marker), done
// through the hooks before the back end may show the screen or wait for a
// key. F12 pressed while a line runs saves a picture through them too.
void BeforeScreenSeen();

// The periodic work, now: the command limit, and the back end's events
// when they are due. Counts no command.
void SlowPoll();

// Counts one command (or one stretch of a script read) against the limit,
// and every few hundred reads the clock in SlowPoll.
inline void CountCommand() {
    PaceState& pace = G().pace;
    ++pace.commandsRun;
    if (--pace.countdown <= 0) SlowPoll();
}

// True when the break key or the window stopped the run.
bool RunStopped();

// Called once per interpreted command. Most calls only count down; every few
// hundred commands the clock is read, and the window is shown and asked for
// events when it is due. Returns true when the run must stop.
// Inline: it is on the path of every command.
inline bool PollWhileRunning() {
    CountCommand();
    return Halted();
}

// The same while a script is read: true only when the break key or the
// window stops the run, not after an ordinary error.
bool PollWhileReading();
