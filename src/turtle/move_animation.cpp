/*
 * Plays a move or turn as a series of frames before the command itself runs. Both functions only
 * read the turtle's state, ask CommandAnimation for the steps done until it returns a negative
 * number, and pass an in-between position or heading to ShowFrameWithMarker. The marker is taken
 * off after each frame, while line pixels already set stay for the next one.
 */
#include "turtle/move_animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/pacing.h"
#include "state/run_control.h"
#include "turtle/marker.h"
#include "turtle/motion.h"
#include "turtle/whole_degree_trig.h"

namespace {

// Shows one frame with the marker at (x, y), then takes the marker away.
void ShowFrameWithMarker(double x, double y, int heading) {
    // Kept apart from G().markerBuffer, which holds the background of the turtle's own marker.
    static std::vector<uint8_t> saved(kMarkerBufferSize);
    const bool drawn = DrawPassingMarker(x, y, heading, saved);
    PresentAnimationFrame();
    // With no marker drawn, the buffer still holds an earlier frame's box, which must not be
    // pasted here.
    if (drawn) RestoreImage(MarkerBoxLeft(x), MarkerBoxTop(y), saved);
}

}  // namespace

void AnimateMove(int32_t distance) {
    const TurtleState& turtle = G().turtle;
    if (distance <= 0) return;
    const double dx = WholeDegreeCos(turtle.Heading), dy = WholeDegreeSin(turtle.Heading);
    const double startX = turtle.X, startY = turtle.Y;
    // The same end and the same test as MoveForward's.
    const double endX = startX + distance * dx, endY = startY + distance * dy;
    std::vector<LinePixel> line;
    if (turtle.PenDown && StrictlyInsideArea(startX, startY) && StrictlyInsideArea(endX, endY))
        line = LinePixels(RoundToPixel(startX), RoundToPixel(startY), RoundToPixel(endX), RoundToPixel(endY));
    // At least 1, since distance is positive, so the divisions below hold. A move of 3000 takes
    // 1000 steps, and step 500 stands at 1500.
    const int steps = std::min(distance, kLongestAnimatedMove);
    CommandAnimation animation(steps, StepKind::Pixels);
    size_t drawn = 0;
    Framebuffer& screen = ActiveScreen();
    for (int done; (done = animation.NextFrame()) >= 0;) {
        const double fraction = static_cast<double>(done) / steps;
        // The line so far: the first of the pixels the whole line will set.
        if (!line.empty()) {
            // Halfway along a line of 101 pixels this gives 50 + 1 = 51; step 0 already shows the
            // first pixel.
            const auto upTo = static_cast<size_t>(std::lround(fraction * static_cast<double>(line.size() - 1))) + 1;
            for (; drawn < upTo; ++drawn) {
                const LinePixel pixel = line[drawn];
                screen.pixels[static_cast<size_t>(pixel.y * kScreenWidth + pixel.x)] = kWhite;
            }
        }
        const double along = distance * fraction;
        // Comes after the line has grown, so the box saved under the marker includes the new
        // pixels and restoring it keeps them.
        ShowFrameWithMarker(startX + along * dx, startY + along * dy, turtle.Heading);
    }
}

void AnimateTurn(int64_t degrees) {
    const TurtleState& turtle = G().turtle;
    const int64_t amount = degrees < 0 ? -degrees : degrees;
    if (amount == 0) return;
    const auto steps = static_cast<int>(std::min<int64_t>(amount, kLongestAnimatedTurn));
    CommandAnimation animation(steps, StepKind::Degrees);
    for (int done; (done = animation.NextFrame()) >= 0;) {
        const auto turned = static_cast<int64_t>(std::llround(static_cast<double>(amount) * done / steps));
        // The remainder keeps its sign: heading 10 turned left by 180 gives -170, which becomes
        // 190.
        int64_t heading = (turtle.Heading + (degrees < 0 ? -turned : turned)) % 360;
        if (heading < 0) heading += 360;
        ShowFrameWithMarker(turtle.X, turtle.Y, static_cast<int>(heading));
    }
}
