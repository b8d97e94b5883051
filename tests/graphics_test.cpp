// The drawing operations as a user sees their results: the pixels of lines,
// rectangles, bars and text, written out as small pictures ('.' black, '#'
// white, any other colour its palette index in hex).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using Picture = std::vector<std::string>;

char PixelChar(uint8_t color) {
    if (color == kBlack) return '.';
    if (color == kWhite) return '#';
    return "0123456789ABCDEF"[color];
}

// The screen's pixels from (left, top), width by height.
Picture PictureAt(int left, int top, int width, int height) {
    Picture rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) row += PixelChar(PixelAt(x, y));
        rows.push_back(row);
    }
    return rows;
}

// The 8 × 8 glyphs of A and B in the program's font.
const Picture kGlyphA = {
    "..###...",
    ".##.##..",
    "##...##.",
    "#######.",
    "##...##.",
    "##...##.",
    "##...##.",
    "........",
};
const Picture kGlyphB = {
    "######..",
    ".##..##.",
    ".##..##.",
    ".#####..",
    ".##..##.",
    ".##..##.",
    "######..",
    "........",
};

}  // namespace

class GraphicsTest : public TurtleTest {};

// A line lights one pixel for each step along its longer axis, both ends
// included, and is the same line drawn from either end.
TEST_F(GraphicsTest, LinesLightThePixelsBetweenTheirEnds) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        Picture expected;  // the screen's top left corner
    };
    const Case cases[] = {
        {"shallow", 1, 1, 6, 3, {"........", ".##.....", "...##...", ".....##.", "........"}},
        {"steep", 1, 1, 3, 6, {".....", ".#...", ".#...", "..#..", "..#..", "...#.", "...#.", "....."}},
        {"rising", 1, 4, 4, 1, {"......", "....#.", "...#..", "..#...", ".#....", "......"}},
        {"a row", 1, 2, 5, 2, {".......", ".......", ".#####.", "......."}},
        {"a column", 2, 1, 2, 3, {"....", "..#.", "..#.", "..#.", "...."}},
        {"a point", 2, 1, 2, 1, {"....", "..#.", "...."}},
        {"into the corner from off the screen", -2, -2, 3, 3, {"#....", ".#...", "..#..", "...#.", "....."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = static_cast<int>(c.expected[0].size()), height = static_cast<int>(c.expected.size());
        ClearScreen();
        DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(PictureAt(0, 0, width, height), c.expected);
        EXPECT_EQ(LitPixels(), LitPixels(0, 0, width - 1, height - 1)) << "nothing else is drawn";
        ClearScreen();
        DrawLine(c.x2, c.y2, c.x1, c.y1);
        EXPECT_EQ(PictureAt(0, 0, width, height), c.expected) << "drawn from the other end";
    }
}

// Long lines, whose walk is not worked out by hand: the same pixels from
// either end, both ends lit, one pixel a step.
TEST_F(GraphicsTest, ALongLineIsTheSameFromEitherEnd) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {{10, 10, 50, 23}, {10, 10, 23, 50}, {100, 5, 3, 77}, {0, 0, 639, 479}, {40, 40, 3, 41}};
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
        EXPECT_EQ(LitPixels(), std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
    }
}

// What reaches past the screen's edges is cut off there; the part on the
// screen is drawn as it would be anyway.
TEST_F(GraphicsTest, DrawingPastTheEdgesShowsThePartOnTheScreen) {
    DrawLine(-50, 100, 700, 100);
    EXPECT_EQ(PictureAt(0, 99, kScreenWidth, 3),
              (Picture{std::string(kScreenWidth, '.'), std::string(kScreenWidth, '#'), std::string(kScreenWidth, '.')}));

    ClearScreen();
    SetSolidFill(kWhite);
    FillBar(636, 477, 700, 520);
    EXPECT_EQ(PictureAt(634, 475, 6, 5), (Picture{"......", "......", "..####", "..####", "..####"}));
    EXPECT_EQ(LitPixels(), 4 * 3);

    // Text over the bottom right corner shows the top left of its first glyph.
    ClearScreen();
    DrawText(636, 476, "AB");
    Picture corner;
    for (int row = 0; row < 4; ++row) corner.push_back(kGlyphA[static_cast<size_t>(row)].substr(0, 4));
    EXPECT_EQ(PictureAt(636, 476, 4, 4), corner);
    EXPECT_EQ(LitPixels(), LitPixels(636, 476, 639, 479));

    // Text from left of the screen shows the right half of its first glyph.
    ClearScreen();
    DrawText(-4, 10, "AB");
    Picture shown;
    for (size_t row = 0; row < 8; ++row) shown.push_back(kGlyphA[row].substr(4) + kGlyphB[row]);
    EXPECT_EQ(PictureAt(0, 10, 12, 8), shown);
    EXPECT_EQ(LitPixels(), LitPixels(0, 10, 11, 17));
}

TEST_F(GraphicsTest, RectanglesAndBarsCoverTheirCornersWhicheverComesFirst) {
    const Picture frame = {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."};
    DrawRectangle(1, 1, 5, 4);
    EXPECT_EQ(PictureAt(0, 0, 7, 6), frame);
    ClearScreen();
    DrawRectangle(5, 4, 1, 1);
    EXPECT_EQ(PictureAt(0, 0, 7, 6), frame);

    // A bar fills its inside and edges in the fill colour, over what was there.
    SetSolidFill(kYellow);
    FillBar(4, 3, 2, 1);
    EXPECT_EQ(PictureAt(0, 0, 7, 6), (Picture{".......", ".#EEE#.", ".#EEE#.", ".#EEE#.", ".#####.", "......."}));
}

// Lines and text take the drawing colour, only its low four bits; a bar
// takes the fill colour.
TEST_F(GraphicsTest, ColoursAreThePalettesSixteen) {
    SetDrawColor(kYellow);
    DrawLine(0, 0, 2, 0);
    SetDrawColor(16 + 4);
    DrawLine(0, 1, 2, 1);
    SetSolidFill(2);
    FillBar(0, 2, 2, 2);
    EXPECT_EQ(PictureAt(0, 0, 3, 3), (Picture{"EEE", "444", "222"}));
}

// Text is 8 × 8 glyphs side by side, drawn in the drawing colour; what lies
// between their strokes stays as it was.
TEST_F(GraphicsTest, TextShowsItsGlyphsSideBySide) {
    DrawText(8, 16, "AB");
    Picture expected;
    for (size_t row = 0; row < 8; ++row) expected.push_back(kGlyphA[row] + kGlyphB[row]);
    EXPECT_EQ(PictureAt(8, 16, 16, 8), expected);
    EXPECT_EQ(LitPixels(), LitPixels(8, 16, 23, 23));
    EXPECT_EQ(TextWidth("AB"), 16) << "the next text drawn at the width stands right after";

    ClearScreen();
    SetSolidFill(kYellow);
    FillBar(0, 0, 7, 7);
    SetDrawColor(kWhite);
    DrawText(0, 0, "A");
    Picture onBar = kGlyphA;
    for (std::string& row : onBar) std::replace(row.begin(), row.end(), '.', 'E');
    EXPECT_EQ(PictureAt(0, 0, 8, 8), onBar);

    ClearScreen();
    DrawText(0, 0, "\xDB");  // the full block fills its cell
    EXPECT_EQ(PictureAt(0, 0, 9, 9),
              (Picture{"########.", "########.", "########.", "########.", "########.", "########.", "########.",
                       "########.", "........."}));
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
