#include "turtle/motion.h"

#include "state/globals.h"
#include "platform/graphics.h"
#include "turtle/whole_degree_trig.h"

namespace {

// Exact modulo 360, in 64 bits so that no sum of a heading and a 32-bit
// count can overflow.
void TurnBy(int64_t degrees) {
    TurtleState& turtle = G().turtle;
    int64_t heading = (turtle.Heading + degrees) % 360;
    if (heading < 0) heading += 360;
    turtle.Heading = static_cast<int>(heading);
}

// The line on the screen, and in the records when an SVG is to be made or
// a pixel's command is to be told.
void DrawTurtleLine(int x0, int y0, int x1, int y1) {
    DrawLine(x0, y0, x1, y1);
    SegmentRecord& record = G().segments;
    if (record.recording) RecordSegment(record, x0, y0, x1, y1);
    PixelOwnerRecord& owners = G().owners;
    if (owners.recording) [[unlikely]]
        RecordPixelOwner(owners, x0, y0, x1, y1);
}

}  // namespace

void TurnLeft(int32_t degrees) { TurnBy(-static_cast<int64_t>(degrees)); }

void TurnRight(int32_t degrees) { TurnBy(degrees); }

void MoveForward(int32_t distance) {
    TurtleState& turtle = G().turtle;
    const double previousX = turtle.X;
    const double previousY = turtle.Y;
    const double d = distance;
    turtle.X = turtle.X + d * WholeDegreeCos(turtle.Heading);
    turtle.Y = turtle.Y + d * WholeDegreeSin(turtle.Heading);
    SetDrawColor(kWhite);
    // No clipping: a move with either end outside the area, or on its
    // border, leaves no line at all.
    if (turtle.DrawingEnabled && turtle.PenDown && StrictlyInsideArea(previousX, previousY) &&
        StrictlyInsideArea(turtle.X, turtle.Y))
        DrawTurtleLine(RoundToPixel(previousX), RoundToPixel(previousY), RoundToPixel(turtle.X),
                       RoundToPixel(turtle.Y));
}
