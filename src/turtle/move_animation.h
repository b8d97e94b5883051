// At a speed above 0 a move or a turn is shown under way before it is made:
// the line grows with the marker at its tip, the marker turns. Each frame is
// taken away again, so that the command then draws exactly what it draws at
// speed 0.
#pragma once

#include <cstdint>

// Before MoveForward(distance): the move, frame by frame.
void AnimateMove(int32_t distance);
// Before a turn: degrees clockwise (right), or counter-clockwise when negative.
void AnimateTurn(int64_t degrees);

// A longer move or turn is shown in the time of this many pixels or degrees.
inline constexpr int kLongestAnimatedMove = 1000;
inline constexpr int kLongestAnimatedTurn = 360;
