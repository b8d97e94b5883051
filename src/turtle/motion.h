/*
 * Turns the turtle or moves it, drawing a line where allowed.
 */
#pragma once

#include <cstdint>

#include "state/layout.h"

void TurnLeft(int32_t degrees);
void TurnRight(int32_t degrees);
void MoveForward(int32_t distance);
