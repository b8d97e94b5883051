#include "turtle/marker.h"

#include <cassert>
#include <cmath>

#include "state/globals.h"
#include "platform/graphics.h"
#include "turtle/motion.h"

namespace {

constexpr int kHalfBox = 15;

// Both corners of the box must lie strictly inside the drawing area, tested
// on the unrounded position.
bool BoxFits(double x, double y) {
    return StrictlyInsideArea(x - kHalfBox, y - kHalfBox) && StrictlyInsideArea(x + kHalfBox, y + kHalfBox);
}

}  // namespace

void DrawMarker() {
    TurtleState& turtle = G().turtle;
    turtle.MarkerShown = false;
    if (!BoxFits(turtle.X, turtle.Y)) return;
    assert(G().markerBuffer.size() >= kMarkerBufferSize && "the marker's buffer was taken at start-up");
    turtle.MarkerShown = true;
    const int x = RoundToPixel(turtle.X), y = RoundToPixel(turtle.Y);
    SaveImage(x - kHalfBox, y - kHalfBox, x + kHalfBox, y + kHalfBox, G().markerBuffer);
    SetDrawColor(kYellow);
    const double angle = turtle.Heading / kDegreesPerRadian;
    const double angleA = (turtle.Heading + 15) / kDegreesPerRadian;
    const double angleB = (turtle.Heading - 15) / kDegreesPerRadian;
    const double tipX = turtle.X + 10 * std::cos(angle), tipY = turtle.Y + 10 * std::sin(angle);
    const double wingAX = tipX - 12 * std::cos(angleA), wingAY = tipY - 12 * std::sin(angleA);
    const double wingBX = tipX - 12 * std::cos(angleB), wingBY = tipY - 12 * std::sin(angleB);
    DrawLine(RoundToPixel(tipX), RoundToPixel(tipY), RoundToPixel(wingAX), RoundToPixel(wingAY));
    DrawLine(RoundToPixel(tipX), RoundToPixel(tipY), RoundToPixel(wingBX), RoundToPixel(wingBY));
    SetDrawColor(kWhite);
}

void EraseMarker() {
    TurtleState& turtle = G().turtle;
    if (!turtle.MarkerShown) return;
    RestoreImage(RoundToPixel(turtle.X) - kHalfBox, RoundToPixel(turtle.Y) - kHalfBox, G().markerBuffer);
    turtle.MarkerShown = false;
}
