// The lines of a drawing as an SVG picture, for printers, plotters and
// cutters, or with the screen's look for slides.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// One drawn line, its ends in screen pixels as they were drawn.
struct Segment {
    int16_t x0, y0, x1, y1;
    bool operator==(const Segment&) const = default;
};

enum class SvgLook {
    Paper,   // black strokes on white, nothing but the lines
    Screen,  // white lines on black inside the drawing area's double frame
};

// The segments in their order, each run of segments where one starts at the
// end of the one before joined into one polyline, in the screen's
// coordinates. The view box is the drawing area in whole units, and the
// lines are moved by half a unit so that a whole coordinate is the middle of
// its pixel, as on the screen.
std::string SvgDrawing(std::span<const Segment> segments, SvgLook look);
