// Where everything stands on the 640 x 480 screen. Every region is given by
// its inclusive pixel bounds; several reach x 640, one past the last column,
// which the drawing operations clip.
#pragma once

#include <cmath>

#include "platform/framebuffer.h"

namespace layout {

// The drawing area, framed twice: its outer frame runs along x 0..639 and
// y 0..400, the inner one a pixel further in.
inline constexpr int kAreaLeft = 0;
inline constexpr int kAreaTop = 0;
inline constexpr int kAreaRight = 639;
inline constexpr int kAreaBottom = 400;

// The prompt ">>" and the input row right of it, where the line is typed.
inline constexpr int kPromptX = 0;
inline constexpr int kInputX = 17;
inline constexpr int kInputY = 410;
inline constexpr int kInputBottom = 419;
inline constexpr int kRowRight = 640;  // the message, status and input rows end past the last column

// The message area: a report's header, the failing line and the caret row.
inline constexpr int kMessageX = 1;
inline constexpr int kMessageTop = 420;
inline constexpr int kMessageBottom = 460;
inline constexpr int kReportHeaderY = 420;
inline constexpr int kReportLineY = 440;
inline constexpr int kReportCaretY = 448;

// The status row (its blanking bar reaches the menu's top row) and the menu.
inline constexpr int kStatusX = 1;
inline constexpr int kStatusY = 460;
inline constexpr int kStatusBottom = 470;
inline constexpr int kMenuX = 0;
inline constexpr int kMenuY = 470;

// Overlay screens save the area in two halves that each fit a 64 KiB image.
inline constexpr int kOverlaySplitY = 200;

}  // namespace layout

// A point is inside the drawing area only strictly between 0 and 640 across
// and 0 and 400 down.
inline bool StrictlyInsideArea(double x, double y) {
    return x > layout::kAreaLeft && x < kScreenWidth && y > layout::kAreaTop && y < layout::kAreaBottom;
}

// A real becomes a pixel coordinate rounded to the nearest integer, halves
// away from zero. Inline, as lround gives it: the whole part is cut off
// exactly, and the rest decides.
inline int RoundToPixel(double value) {
    constexpr double kIntRange = 2147483647.0;
    if (!(value > -kIntRange && value < kIntRange)) return static_cast<int>(std::lround(value));
    const int whole = static_cast<int>(value);
    const double rest = value - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}
