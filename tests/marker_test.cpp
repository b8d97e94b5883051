/*
 * Checks the arrowhead that shows the turtle: its shape, when it is hidden, and that drawing it
 * never damages the picture beneath. The tests set the turtle directly or run typed lines, then
 * compare whole screens, so a single stray pixel fails them. DrawMarker and EraseMarker work as a
 * pair around a saved background kept in the global state. StartFresh has to come between cases,
 * or the marker and turtle of one would carry over into the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "turtle/motion.h"

class MarkerTest : public TurtleTest {};

// The screen holds exactly these yellow strokes and nothing else.
void ExpectOnlyStrokes(Point tip, Point wingA, Point wingB) {
    // The strokes are drawn on a blank screen swapped in for the real one. The draw colour travels
    // with the swap, so setting yellow here does not change the tested screen's colour.
    Framebuffer expected;
    std::swap(G().screen, expected);
    SetDrawColor(kYellow);
    DrawLine(tip.x, tip.y, wingA.x, wingA.y);
    DrawLine(tip.x, tip.y, wingB.x, wingB.y);
    std::swap(G().screen, expected);
    EXPECT_EQ(G().screen.pixels, expected.pixels);
}

TEST_F(MarkerTest, StrokesOpenBackwardsFromTheTip) {
    struct Case {
        int heading;
        Point tip, wingA, wingB;
    };
    // The turtle stands at 320,240 and y grows downwards. At heading 0 the tip is 10 ahead at x
    // 330, and the wings end 12 behind the tip and 3 to either side, at 318,237 and 318,243.
    const Case cases[] = {
        {0, {330, 240}, {318, 237}, {318, 243}},
        {90, {320, 250}, {323, 238}, {317, 238}},
        {180, {310, 240}, {322, 243}, {322, 237}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        StartFresh();
        G().turtle.Heading = c.heading;
        DrawMarker();
        EXPECT_TRUE(G().turtle.MarkerShown);
        ExpectOnlyStrokes(c.tip, c.wingA, c.wingB);
        EXPECT_EQ(G().screen.drawColor, kWhite);
    }
}

TEST_F(MarkerTest, BoxTestUsesTheUnroundedPosition) {
    struct Case {
        double x, y;
        bool shown;
    };
    // The limits themselves are outside. Rounding first would turn 15.2 into 15 and 624.9 into
    // 625, and wrongly hide both.
    const Case cases[] = {{15, 240, false},    {15.2, 240, true},  {15.5, 240, true}, {625, 240, false},
                          {624.9, 240, true},  {320, 15, false},   {320, 15.01, true}, {320, 385, false},
                          {320, 384.7, true},  {720, 240, false},  {-320, -240, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        StartFresh();
        G().turtle.X = c.x;
        G().turtle.Y = c.y;
        DrawMarker();
        EXPECT_EQ(G().turtle.MarkerShown, c.shown);
        EXPECT_EQ(LitPixels() > 0, c.shown);
    }
}

TEST_F(MarkerTest, EraseRestoresTheBoxEvenAtTheScreenEdge) {
    // Near the edges the box reaches column 0 or column 640.
    for (double x : {15.2, 15.5, 624.7, 320.0}) {
        SCOPED_TRACE(x);
        StartFresh();
        // A varied background makes a lost or shifted pixel visible, which a black screen would
        // hide.
        for (size_t i = 0; i < G().screen.pixels.size(); ++i) G().screen.pixels[i] = static_cast<uint8_t>(i % 13);
        const std::vector<uint8_t> before = G().screen.pixels;
        G().turtle.X = x;
        G().turtle.Y = 384.6;  // the box's bottom row is 400
        DrawMarker();
        EXPECT_NE(G().screen.pixels, before);
        EraseMarker();
        EXPECT_FALSE(G().turtle.MarkerShown);
        EXPECT_EQ(G().screen.pixels, before);
    }
}

TEST_F(MarkerTest, HiddenOutsideAndBackWhenTheTurtleReturns) {
    DrawMarker();
    RunLine("forward 400");
    EXPECT_FALSE(G().turtle.MarkerShown);
    EXPECT_EQ(LitPixels(), 0);  // the move ended outside: no line, no marker
    // The turtle went from 320 to 720, so turning round and moving 400 brings it back to 320.
    RunLine("left 180 forward 400");
    EXPECT_TRUE(G().turtle.MarkerShown);
    EXPECT_EQ(G().turtle.X, 320);
}

TEST_F(MarkerTest, TwoTurnsOnALineLeaveOneArrowhead) {
    DrawMarker();
    RunLine("left 10 left 10");
    const std::vector<uint8_t> afterTurns = G().screen.pixels;
    StartFresh();
    // Two left turns of 10 from 0 give 340. Strokes left over from the stop at 350 would make the
    // screens differ.
    G().turtle.Heading = 340;
    DrawMarker();
    EXPECT_EQ(afterTurns, G().screen.pixels);
}

TEST_F(MarkerTest, PictureUnderTheMarkerIsRestoredExactly) {
    const char* lines[] = {"repeat 4 forward 60 right 90", "right 45 forward 30 left 100 forward 45",
                           "repeat 12 forward 8 right 150", "forward 0 left 0", "up forward 20 down forward 5"};
    // The same moves straight on the turtle, with no marker at all.
    Framebuffer plain;
    {
        // Draws the reference on a blank screen; the second swap leaves it in plain.
        std::swap(G().screen, plain);
        G().turtle.DrawingEnabled = true;
        G().markerBuffer.clear();  // DrawMarker would assert: it must not be called
        TurtleState& turtle = G().turtle;
        auto square = [&] {
            for (int i = 0; i < 4; ++i) {
                MoveForward(60);
                TurnRight(90);
            }
        };
        square();
        TurnRight(45);
        MoveForward(30);
        TurnLeft(100);
        MoveForward(45);
        for (int i = 0; i < 12; ++i) {
            MoveForward(8);
            TurnRight(150);
        }
        MoveForward(0);
        TurnLeft(0);
        turtle.PenDown = false;
        MoveForward(20);
        turtle.PenDown = true;
        MoveForward(5);
        std::swap(G().screen, plain);
    }
    StartFresh();
    DrawMarker();
    for (const char* line : lines) RunLine(line);
    EXPECT_TRUE(G().turtle.MarkerShown);
    // The reference has no marker, so this one must go before comparing.
    EraseMarker();
    EXPECT_EQ(G().screen.pixels, plain.pixels);
}

TEST_F(MarkerTest, TrialRunsAndPenUpNeverTouchTheMarker) {
    DrawMarker();
    const std::vector<uint8_t> before = G().screen.pixels;
    // Defining a macro tries out its body, whose turns and move would shift the marker if they
    // were drawn.
    RunLine("macro wiggle = left 45 forward 30 right 90");
    EXPECT_EQ(G().screen.pixels, before);
    EXPECT_TRUE(G().turtle.MarkerShown);
}
