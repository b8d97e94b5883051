// Pacing: how fast a run draws. The speed and its table of steps a second,
// and the animation's clock that an animated move or turn keeps time by.
#pragma once

#include "state/globals.h"

// The drawing speed, 0 to 10 (kept within them); the back end shows it.
inline constexpr int kFastestSpeed = 10;
void SetSpeed(int speed);
// One faster (by 1) or slower (by -1); nothing past either end.
void ChangeSpeed(int by);
// PageUp and PageDown change the speed by one at any moment: at the prompt
// and over help and the list as here, while a line runs as run signals.
// True for them.
bool SpeedKey(int scanCode);

// Steps a second at a speed, 1 to 10 (the table in docs/window.md).
double PixelsPerSecond(int speed);
double DegreesPerSecond(int speed);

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
