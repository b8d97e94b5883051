#include "sdl/quit_signals.h"

#include <pthread.h>

namespace {

// SDL turns SIGINT into the same quit event as closing the window; the
// program then ends as interrupted, as a terminal's Ctrl+C is told apart.
volatile sig_atomic_t interruptSeen = 0;
struct sigaction sdlInterruptAction {};

void NoteInterrupt(int signal) {
    interruptSeen = 1;
    if (sdlInterruptAction.sa_handler != SIG_DFL && sdlInterruptAction.sa_handler != SIG_IGN)
        sdlInterruptAction.sa_handler(signal);
}

}  // namespace

// Without a handler of SDL's (ignored in the background, or left to end the
// program) there is nothing to tell apart.
void StartWatchingForInterrupt() {
    interruptSeen = 0;
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0) return;
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN || current.sa_handler == NoteInterrupt) return;
    sdlInterruptAction = current;
    struct sigaction watching = current;
    watching.sa_handler = NoteInterrupt;
    sigaction(SIGINT, &watching, nullptr);
}

void StopWatchingForInterrupt() {
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == NoteInterrupt)
        sigaction(SIGINT, &sdlInterruptAction, nullptr);
}

bool InterruptSeen() { return interruptSeen != 0; }

SignalsHeld::SignalsHeld() {
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
