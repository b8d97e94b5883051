#pragma once

#include <cstdint>

#include "state/layout.h"

void TurnLeft(int32_t degrees);
void TurnRight(int32_t degrees);
void MoveForward(int32_t distance);

// Degrees to radians, as the turtle has always converted them.
inline constexpr double kDegreesPerRadian = 57.29577951;

// cos and sin of heading / kDegreesPerRadian, from a table for 0..359.
double HeadingCos(int heading);
double HeadingSin(int heading);
