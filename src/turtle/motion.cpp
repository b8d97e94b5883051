#include "turtle/motion.h"

#include <array>
#include <cmath>

#include "state/globals.h"
#include "platform/graphics.h"

namespace {

// cos and sin of every whole-degree heading, computed once with the very
// formula a move has always used, so that the results are the same bits.
struct HeadingTable {
    std::array<double, 360> cosines{};
    std::array<double, 360> sines{};
    HeadingTable() {
        for (int heading = 0; heading < 360; ++heading) {
            const double angle = heading / kDegreesPerRadian;
            cosines[static_cast<size_t>(heading)] = std::cos(angle);
            sines[static_cast<size_t>(heading)] = std::sin(angle);
        }
    }
};

const HeadingTable kHeadings;

// Exact modulo 360, in 64 bits so that no sum of a heading and a 32-bit
// count can overflow.
void TurnBy(int64_t degrees) {
    TurtleState& turtle = G().turtle;
    int64_t heading = (turtle.Heading + degrees) % 360;
    if (heading < 0) heading += 360;
    turtle.Heading = static_cast<int>(heading);
}

}  // namespace

double HeadingCos(int heading) {
    if (static_cast<unsigned>(heading) < 360) return kHeadings.cosines[static_cast<size_t>(heading)];
    return std::cos(heading / kDegreesPerRadian);
}

double HeadingSin(int heading) {
    if (static_cast<unsigned>(heading) < 360) return kHeadings.sines[static_cast<size_t>(heading)];
    return std::sin(heading / kDegreesPerRadian);
}

void TurnLeft(int32_t degrees) { TurnBy(-static_cast<int64_t>(degrees)); }

void TurnRight(int32_t degrees) { TurnBy(degrees); }

void MoveForward(int32_t distance) {
    TurtleState& turtle = G().turtle;
    const double previousX = turtle.X;
    const double previousY = turtle.Y;
    const double d = distance;
    turtle.X = turtle.X + d * HeadingCos(turtle.Heading);
    turtle.Y = turtle.Y + d * HeadingSin(turtle.Heading);
    SetDrawColor(kWhite);
    // No clipping: a move with either end outside the area, or on its
    // border, leaves no line at all.
    if (turtle.DrawingEnabled && turtle.PenDown && StrictlyInsideArea(previousX, previousY) &&
        StrictlyInsideArea(turtle.X, turtle.Y))
        DrawLine(RoundToPixel(previousX), RoundToPixel(previousY), RoundToPixel(turtle.X), RoundToPixel(turtle.Y));
}
