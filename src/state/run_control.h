// Run control: key reading for the core, the pacing of a long run (when the
// window is shown), the break key and the command limit.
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

// The drawing speed, 0 to 10 (kept within them); the back end shows it.
inline constexpr int kFastestSpeed = 10;
void SetSpeed(int speed);
// One faster (by 1) or slower (by -1); nothing past either end.
void ChangeSpeed(int by);
// PageUp and PageDown change the speed by one at any moment: at the prompt
// and over help and the list as here, while a line runs as run signals.
// True for them.
bool SpeedKey(int scanCode);

// The run pauses before its next command (F10 at the prompt: before its first).
void PauseBeforeNextCommand();

// The animation's clock starts again from the back end's now: at the start
// of a line, and when a pause ends.
void RestartAnimationClock();

// One animated command, `steps` whole steps long (pixels moved, degrees
// turned) at the speed's rate. NextFrame sleeps until the next frame is due
// and returns how many whole steps are done by then; -1 once the command's
// time is over, the speed was set to 0 or the run stopped. Frames come
// kFramesPerSecond a second of the animation's time, whatever the commands'
// lengths: a command shorter than the gap between two frames shows in none
// or one (with 0 steps done), and its time is slept before the next frame.
inline constexpr int kFramesPerSecond = 50;
enum class StepKind { Pixels, Degrees };
class CommandAnimation {
public:
    CommandAnimation(double steps, StepKind kind) : steps_(steps), kind_(kind) {}
    int NextFrame();

private:
    double steps_;
    StepKind kind_;
    double done_ = 0;  // at the animation's time
};

// Shows an animation frame: the screen as it is now, the back end's events
// answered.
void PresentAnimationFrame();

// Steps a second at a speed, 1 to 10 (the table in docs/window.md).
double PixelsPerSecond(int speed);
double DegreesPerSecond(int speed);

// The same while a script is read, after each line and every few
// kilobytes of a line too long to keep: true only when the break key or the
// window stops the run, not after an ordinary error. Reading counts no
// command against the limit.
bool PollWhileReading();
