#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "turtle/motion.h"
#include "turtle/whole_degree_trig.h"

class MotionTest : public TurtleTest {
protected:
    // Runs a line with the marker out of the way, so only lines are drawn.
    void RunWithoutMarker(const char* line) {
        G().turtle.DrawingEnabled = true;
        G().markerBuffer.assign(kMarkerBufferSize, 0);
        RunLine(line);
        EraseMarker();
    }
};

struct MoveCase {
    const char* line;
    double x, y;
    bool draws;
    Point from, to;
};

// Every pixel of the screen is checked: exactly the segment is lit.
void ExpectOnlySegmentLit(Point from, Point to) {
    Framebuffer expected;
    Framebuffer& screen = G().screen;
    std::swap(screen, expected);
    DrawLine(from.x, from.y, to.x, to.y);
    std::swap(screen, expected);
    EXPECT_EQ(screen.pixels, expected.pixels);
}

TEST_F(MotionTest, MovesDrawExactlyTheirSegment) {
    const MoveCase cases[] = {
        {"forward 100", 420, 240, true, {320, 240}, {420, 240}},
        {"right 90 forward 100", 320, 340, true, {320, 240}, {320, 340}},
        {"left 90 forward 100", 320, 140, true, {320, 240}, {320, 140}},
        {"right 45 forward 10", 320 + 10 * std::cos(M_PI / 4), 240 + 10 * std::sin(M_PI / 4), true, {320, 240}, {327, 247}},
        {"forward 0", 320, 240, true, {320, 240}, {320, 240}},
        {"right 90 forward 200", 320, 440, false, {}, {}},
        {"right 90 forward 160", 320, 400, false, {}, {}},     // ends on the border
        {"left 90 forward 240", 320, 0, false, {}, {}},
        {"forward 320", 640, 240, false, {}, {}},
        {"left 180 forward 320", 0, 240, false, {}, {}},
        {"left 180 forward 319", 1, 240, true, {320, 240}, {1, 240}},
        {"up forward 50", 370, 240, false, {}, {}},
        {"up down forward 50", 370, 240, true, {320, 240}, {370, 240}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.line);
        StartFresh();
        RunWithoutMarker(c.line);
        EXPECT_NEAR(G().turtle.X, c.x, 1e-6);
        EXPECT_NEAR(G().turtle.Y, c.y, 1e-6);
        if (c.draws)
            ExpectOnlySegmentLit(c.from, c.to);
        else
            EXPECT_EQ(LitPixels(), 0);
    }
}

TEST_F(MotionTest, AMoveThatStartsOutsideDrawsNothingEvenIfItEndsInside) {
    RunWithoutMarker("right 90 forward 200");
    RunWithoutMarker("left 180 forward 100");
    EXPECT_EQ(G().turtle.Y, 340);
    EXPECT_EQ(LitPixels(), 0);
    RunWithoutMarker("forward 10");
    ExpectOnlySegmentLit({320, 340}, {320, 330});
}

TEST_F(MotionTest, PositionsKeepFullPrecision) {
    RunWithoutMarker("repeat 36 forward 10 right 10");
    EXPECT_NEAR(G().turtle.X, 320, 1e-6);
    EXPECT_NEAR(G().turtle.Y, 240, 1e-6);
    EXPECT_EQ(G().turtle.Heading, 0);
}

TEST_F(MotionTest, EndPointsRoundHalfAwayFromZero) {
    G().turtle.X = 100.5;
    G().turtle.Y = 100.5;
    MoveForward(10);
    EXPECT_EQ(PixelAt(101, 101), kWhite);
    EXPECT_EQ(PixelAt(111, 101), kWhite);
    EXPECT_EQ(PixelAt(100, 100), kBlack);
}

TEST_F(MotionTest, TurnsAreExactModulo360) {
    struct Case {
        int start;
        const char* line;
        int heading;
    };
    const Case cases[] = {
        {0, "left 90", 270},          {0, "right 90", 90},         {45, "left 360", 45},
        {45, "right 720", 45},        {0, "right 40000", 40},      {0, "left 40000", 320},
        {0, "right 32768", 8},        {0, "left 32768", 352},      {359, "right 2147483647", 126},
        {0, "left 2147483647", 233},  {10, "left 10", 0},          {350, "right 10", 0},
        {0, "right 2147483648", 0},   // too large: reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartFresh();
        G().turtle.Heading = c.start;
        RunLine(c.line);
        EXPECT_EQ(G().turtle.Heading, c.heading);
    }
}

// The table written at build time holds exactly what this machine's C
// library gives for every angle the turtle uses, so a move goes where it
// always went; the argument passes through a volatile, so the compiler
// cannot fold the call into a value of its own.
TEST(WholeDegreeTrig, TableIsTheCLibrarysCosAndSin) {
    for (int degrees = kLowestTableDegree; degrees <= kHighestTableDegree; ++degrees) {
        SCOPED_TRACE(degrees);
        volatile double angle = degrees / kDegreesPerRadian;
        EXPECT_EQ(WholeDegreeCos(degrees), std::cos(angle));
        EXPECT_EQ(WholeDegreeSin(degrees), std::sin(angle));
    }
}
