// SIGINT and SIGTERM around the window: SDL turns both into the quit event
// that closing the window sends, so Ctrl+C in the terminal is noted on the
// side, and both are held back while events are read so that one that
// comes then still wakes the wait that follows.
#pragma once

#include <signal.h>

// Notes SIGINT in front of the handler SDL installed as it started, and
// forgets any SIGINT noted before.
void StartWatchingForInterrupt();
// SDL's handler back in place, for SDL to take away as it quits.
void StopWatchingForInterrupt();
// Whether SIGINT came since the watch started.
bool InterruptSeen();

// Blocks SIGINT and SIGTERM for its lifetime; Previous is the mask to wait with.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    const sigset_t& Previous() const { return previous; }

private:
    sigset_t previous;
};
