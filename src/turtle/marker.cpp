#include "turtle/marker.h"

#include <cassert>

#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"
#include "turtle/whole_degree_trig.h"

namespace {

constexpr int kHalfBox = 15;

// Both corners of the box must lie strictly inside the drawing area, tested
// on the unrounded position.
bool BoxFits(double x, double y) {
    return StrictlyInsideArea(x - kHalfBox, y - kHalfBox) && StrictlyInsideArea(x + kHalfBox, y + kHalfBox);
}

// Saves the box around (x, y) and draws the two yellow strokes of the
// arrowhead; the drawing colour is yellow afterwards.
void SaveBoxAndStroke(double x, double y, int heading, std::vector<uint8_t>& buffer) {
    assert(buffer.size() >= kMarkerBufferSize && "the marker's buffer was taken at start-up");
    const int centerX = RoundToPixel(x), centerY = RoundToPixel(y);
    SaveImage(centerX - kHalfBox, centerY - kHalfBox, centerX + kHalfBox, centerY + kHalfBox, buffer);
    SetDrawColor(kYellow);
    const int wingA = heading + kMarkerHalfOpening, wingB = heading - kMarkerHalfOpening;
    const double tipX = x + 10 * WholeDegreeCos(heading), tipY = y + 10 * WholeDegreeSin(heading);
    const double wingAX = tipX - 12 * WholeDegreeCos(wingA), wingAY = tipY - 12 * WholeDegreeSin(wingA);
    const double wingBX = tipX - 12 * WholeDegreeCos(wingB), wingBY = tipY - 12 * WholeDegreeSin(wingB);
    DrawLine(RoundToPixel(tipX), RoundToPixel(tipY), RoundToPixel(wingAX), RoundToPixel(wingAY));
    DrawLine(RoundToPixel(tipX), RoundToPixel(tipY), RoundToPixel(wingBX), RoundToPixel(wingBY));
}

}  // namespace

void ShowDueMarker() {
    DueMarker& pending = G().dueMarker;
    if (!pending.due) return;
    pending.due = false;
    // Whether the box fits was left open too: a marker that does not fit
    // is not shown.
    if (!BoxFits(pending.x, pending.y)) {
        G().turtle.MarkerShown = false;
        return;
    }
    const uint8_t color = ActiveScreen().drawColor;
    SaveBoxAndStroke(pending.x, pending.y, pending.heading, G().markerBuffer);
    SetDrawColor(color);
}

void DrawMarker() {
    // A marker drawn over one still shown saves that one as background.
    ShowDueMarker();
    TurtleState& turtle = G().turtle;
    turtle.MarkerShown = false;
    if (!BoxFits(turtle.X, turtle.Y)) return;
    turtle.MarkerShown = true;
    SaveBoxAndStroke(turtle.X, turtle.Y, turtle.Heading, G().markerBuffer);
    SetDrawColor(kWhite);
}

void DrawMarkerWhenSeen() {
    if (G().eagerMarker) {
        DrawMarker();
        return;
    }
    if (G().dueMarker.due) ShowDueMarker();  // a marker over a due one saves it as background
    // Shown until ShowDueMarker finds that the box does not fit.
    TurtleState& turtle = G().turtle;
    turtle.MarkerShown = true;
    G().dueMarker = {true, turtle.X, turtle.Y, turtle.Heading};
}

void EraseShownMarker() {
    TurtleState& turtle = G().turtle;
    if (!turtle.MarkerShown) return;
    turtle.MarkerShown = false;
    DueMarker& pending = G().dueMarker;
    // Restoring the box where it was saved undoes the save and the strokes:
    // a due marker there need never be drawn. (EraseMarker has already
    // forgotten one at the very same position.)
    if (pending.due && RoundToPixel(pending.x) == RoundToPixel(turtle.X) &&
        RoundToPixel(pending.y) == RoundToPixel(turtle.Y)) {
        pending.due = false;
        return;
    }
    if (pending.due) {
        turtle.MarkerShown = true;
        ShowDueMarker();
        if (!turtle.MarkerShown) return;
        turtle.MarkerShown = false;
    }
    const int x = RoundToPixel(turtle.X), y = RoundToPixel(turtle.Y);
    RestoreImage(x - kHalfBox, y - kHalfBox, G().markerBuffer);
}

bool DrawPassingMarker(double x, double y, int heading, std::vector<uint8_t>& saved) {
    if (!BoxFits(x, y)) return false;
    const uint8_t color = ActiveScreen().drawColor;
    SaveBoxAndStroke(x, y, heading, saved);
    SetDrawColor(color);
    return true;
}

int MarkerBoxLeft(double x) { return RoundToPixel(x) - kHalfBox; }

int MarkerBoxTop(double y) { return RoundToPixel(y) - kHalfBox; }
