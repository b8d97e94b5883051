#pragma once

#include <cmath>
#include <cstdint>

#include "platform/framebuffer.h"

void TurnLeft(int32_t degrees);
void TurnRight(int32_t degrees);
void MoveForward(int32_t distance);

// Degrees to radians, as the turtle has always converted them.
inline constexpr double kDegreesPerRadian = 57.29577951;

// The drawing area's bottom row; a point is inside only strictly between
// 0 and 640 across and 0 and 400 down.
inline constexpr int kDrawingAreaBottom = 400;

inline bool StrictlyInsideArea(double x, double y) {
    return x > 0 && x < kScreenWidth && y > 0 && y < kDrawingAreaBottom;
}

// A real becomes a pixel coordinate rounded to the nearest integer, halves
// away from zero.
inline int RoundToPixel(double value) { return static_cast<int>(std::lround(value)); }
