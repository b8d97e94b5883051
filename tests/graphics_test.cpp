#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "test_support.h"

class GraphicsTest : public TurtleTest {};

TEST_F(GraphicsTest, LineIsTheSameFromEitherEndAndIncludesBothEnds) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {{10, 10, 50, 23}, {10, 10, 23, 50}, {100, 5, 3, 77}, {0, 0, 639, 479}, {7, 7, 7, 7},
                          {5, 300, 600, 300}, {320, 10, 320, 390}, {40, 40, 3, 41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        ClearScreen();
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        const std::vector<uint8_t> forwards = G().screen.pixels;
        ClearScreen();
        DrawLine(c.x2, c.y2, c.x1, c.y1);
        EXPECT_EQ(forwards, G().screen.pixels);
        EXPECT_EQ(PixelAt(c.x1, c.y1), kWhite);
        EXPECT_EQ(PixelAt(c.x2, c.y2), kWhite);
        // A one-pixel line lights one pixel per step along its longer axis.
        const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        EXPECT_EQ(LitPixels(), steps);
    }
}

TEST_F(GraphicsTest, DrawingIsClippedToTheScreen) {
    DrawLine(-50, 100, 700, 100);
    EXPECT_EQ(LitPixels(), kScreenWidth);
    ClearScreen();
    SetSolidFill(kWhite);
    FillBar(600, 470, 700, 520);
    EXPECT_EQ(LitPixels(), 40 * 10);
    ClearScreen();
    DrawText(636, 476, "AB");  // partly off the right and bottom edges
    EXPECT_GT(LitPixels(), 0);
    EXPECT_EQ(LitPixels(0, 0, 635, 479), 0);
}

TEST_F(GraphicsTest, RectangleAndBarCoverTheirCorners) {
    DrawRectangle(10, 20, 30, 40);
    EXPECT_EQ(LitPixels(), 2 * 21 + 2 * 19);
    EXPECT_EQ(PixelAt(10, 20), kWhite);
    EXPECT_EQ(PixelAt(30, 40), kWhite);
    EXPECT_EQ(PixelAt(20, 30), kBlack);
    SetSolidFill(kYellow);
    FillBar(10, 20, 30, 40);
    EXPECT_EQ(LitPixels(10, 20, 30, 40), 21 * 21);
    EXPECT_EQ(PixelAt(30, 40), kYellow);
}

TEST_F(GraphicsTest, SavedImagesFitTheirBuffers) {
    EXPECT_LE(ImageSize(0, 0, 30, 30), 1000u);
    // The drawing area, saved in two halves by the overlays.
    using namespace layout;
    EXPECT_LE(ImageSize(kAreaLeft, kAreaTop, kAreaRight, kOverlaySplitY), 65535u);
    EXPECT_LE(ImageSize(kAreaLeft, kOverlaySplitY + 1, kAreaRight, kAreaBottom), 65535u);
}

TEST_F(GraphicsTest, RestoreGivesBackEverySavedPixelAndClips) {
    for (size_t i = 0; i < G().screen.pixels.size(); ++i) G().screen.pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
    const std::vector<uint8_t> before = G().screen.pixels;
    struct Box {
        int x1, y1, x2, y2;
    };
    // Widths that pack in groups of sixteen pairs, with and without a last
    // overlapping group, in two groups of eight, and one by one.
    const Box boxes[] = {{305, 225, 335, 255}, {0, 0, 639, 200}, {610, 370, 640, 400}, {-5, -5, 25, 25},
                         {3, 3, 3, 3},         {100, 50, 140, 60}, {50, 50, 83, 52},    {200, 300, 208, 305}};
    for (const Box& box : boxes) {
        SCOPED_TRACE(testing::Message() << box.x1 << "," << box.y1);
        std::vector<uint8_t> buffer(ImageSize(box.x1, box.y1, box.x2, box.y2));
        SaveImage(box.x1, box.y1, box.x2, box.y2, buffer);
        SetSolidFill(kBlack);
        FillBar(box.x1, box.y1, box.x2, box.y2);
        RestoreImage(box.x1, box.y1, buffer);
        EXPECT_EQ(G().screen.pixels, before);
    }
}

TEST_F(GraphicsTest, TextUsesEightPixelCells) {
    EXPECT_EQ(TextWidth("forward"), 56);
    DrawText(0, 0, "\xDB");  // the full block fills its cell
    EXPECT_EQ(LitPixels(0, 0, 7, 7), 64);
    EXPECT_EQ(LitPixels(), 64);
    SetDrawColor(kYellow);
    DrawText(100, 100, "A");
    EXPECT_GT(LitPixels(100, 100, 107, 107), 0);
    EXPECT_EQ(PixelAt(100, 100) == kWhite, false);
}
