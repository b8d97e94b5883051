// The lines kept for an SVG picture, and the SVG made of them: each line on
// the screen once, joined into polylines where one starts at the end of the
// one before; and the picture compared with a reference.
#include <regex>
#include <string>
#include <vector>

#include "platform/picture_compare.h"
#include "platform/svg_image.h"
#include "test_support.h"

namespace {

// The points of every polyline, one text each, as the SVG holds them.
std::vector<std::string> Polylines(const std::string& svg) {
    std::vector<std::string> lines;
    // Matches only a polyline whose sole attribute is points. If SvgDrawing put a stroke or
    // another attribute on the element itself, the line would be skipped here and the tests would
    // see too few polylines.
    const std::regex points("<polyline points=\"([^\"]*)\"/>");
    // A default-made sregex_iterator marks the end. The iterator refers to both svg and points, so
    // both must outlive the loop; the regex is a named variable for that reason.
    for (auto match = std::sregex_iterator(svg.begin(), svg.end(), points); match != std::sregex_iterator(); ++match)
        lines.push_back((*match)[1]);
    return lines;
}

// What is typed from a fresh state, and the two results checked: the polylines in the SVG and the
// count of lines drawn.
struct SvgCase {
    const char* name;
    std::vector<std::string> lines;  // typed one after another
    std::vector<std::string> polylines;
    // Counts lines as they are drawn, repeats included, so it can exceed what the SVG shows: the
    // square drawn twice gives 8 here but one polyline of four sides. Clearing does not set it
    // back, which is why the row with "clear" expects 2.
    uint64_t drawn;
};

// The turtle starts at 320,240 facing right, and y grows downwards, so "right 90" turns it towards
// the bottom: the square goes to 420,240, then 420,340. A line is kept only if it lies wholly
// inside the border; one that ends at y 400 is neither kept nor counted. Going back over a line
// adds nothing, whichever its direction. Ends are rounded to pixels: 10 steps at 45 degrees move
// 7.07 each way, giving 327,247.
const SvgCase kSvgCases[] = {
    {"a square", {"repeat 4 forward 100 right 90"}, {"320,240 420,240 420,340 320,340 320,240"}, 4},
    {"a square drawn twice", {"repeat 8 forward 100 right 90"}, {"320,240 420,240 420,340 320,340 320,240"}, 8},
    {"a line back over itself", {"forward 50 right 180 forward 50"}, {"320,240 370,240"}, 2},
    {"a line with one end outside", {"forward 100 right 90 forward 300 forward 10 left 90 forward 5"},
     {"320,240 420,240"}, 1},
    {"a line ending on the border", {"right 90 forward 160 left 90 forward 10"}, {}, 0},
    {"pen up and down in one line", {"forward 50 up forward 50 down forward 50 right 90 forward 20"},
     {"320,240 370,240", "420,240 470,240 470,260"}, 3},
    {"forward 0 is one dot", {"forward 0"}, {"320,240 320,240"}, 1},
    {"clear forgets what was drawn", {"forward 50", "clear", "right 90 forward 30"}, {"370,240 370,270"}, 2},
    {"a macro's trial run draws nothing", {"macro sq = repeat 4 forward 10 right 90"}, {}, 0},
    {"rounded ends", {"right 45 forward 10"}, {"320,240 327,247"}, 1},
};

TEST_F(TurtleTest, RecordedLinesBecomePolylines) {
    for (const SvgCase& c : kSvgCases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not once per row, so each row needs its own reset;
        // otherwise the turtle's place and the drawn count would carry over.
        StartFresh();
        // Must come after StartFresh, since a fresh state does not record.
        G().segments.recording = true;
        for (const std::string& line : c.lines) RunLine(line);
        const std::string svg = SvgDrawing(G().segments.segments, SvgLook::Paper);
        EXPECT_EQ(Polylines(svg), c.polylines);
        EXPECT_EQ(G().segments.drawn, c.drawn);
    }
}

// Relies on SetUp's fresh state with recording left off. The square would count 4 lines if
// recorded; here the count, the kept lines and the slots must all stay untouched.
TEST_F(TurtleTest, NothingIsRecordedUnlessAsked) {
    RunLine("repeat 4 forward 100 right 90");
    EXPECT_TRUE(G().segments.segments.empty());
    EXPECT_EQ(G().segments.drawn, 0u);
    EXPECT_TRUE(G().segments.slots.empty());
}

// W1 draws the same few hundred lines thousands of times.
TEST_F(TurtleTest, RepeatedLinesAreKeptOnce) {
    G().segments.recording = true;
    // Steps of 1 with turns of 1 degree close a circle after 360 steps, so a million steps go
    // round it about 2,778 times. Its radius is about 57 pixels, which keeps it inside the border,
    // so each step counts as drawn.
    RunLine("repeat 1000000 forward 1 right 1");
    EXPECT_EQ(G().segments.drawn, 1000000u);
    // An upper bound, not an exact count: what matters is that the kept lines do not grow with the
    // number of steps.
    EXPECT_LT(G().segments.segments.size(), 2000u);
    const std::string svg = SvgDrawing(G().segments.segments, SvgLook::Paper);
    EXPECT_LT(svg.size(), 100u * 1000);
    EXPECT_LT(Polylines(svg).size(), 200u);
}

TEST(SvgDrawingTest, TheLooksOfPaperAndScreen) {
    // Each segment is x1, y1, x2, y2; the second starts where the first ends.
    const std::vector<Segment> square = {{10, 10, 20, 10}, {20, 10, 20, 20}};
    const std::string paper = SvgDrawing(square, SvgLook::Paper);
    // A whole-unit view box, the lines moved onto the middles of pixels.
    EXPECT_NE(paper.find("viewBox=\"0 0 640 401\""), std::string::npos);
    EXPECT_NE(paper.find("transform=\"translate(0.5 0.5)\""), std::string::npos);
    EXPECT_NE(paper.find("stroke=\"black\" stroke-width=\"1\" stroke-linejoin=\"round\""), std::string::npos);
    EXPECT_EQ(paper.find("<rect"), std::string::npos);  // nothing but the lines
    const std::string screen = SvgDrawing(square, SvgLook::Screen);
    EXPECT_NE(screen.find("fill=\"black\""), std::string::npos);
    EXPECT_NE(screen.find("stroke=\"white\""), std::string::npos);
    // The frame is two nested rectangles. This one ends at 639,400, the last column and row of the
    // 640 by 401 view box; the next is one pixel further in on each side, from 1,1 to 638,399.
    EXPECT_NE(screen.find("<rect x=\"0\" y=\"0\" width=\"639\" height=\"400\"/>"), std::string::npos);
    EXPECT_NE(screen.find("<rect x=\"1\" y=\"1\" width=\"637\" height=\"398\"/>"), std::string::npos);
    // The look may change colours and the frame, but not the lines themselves.
    EXPECT_EQ(Polylines(paper), Polylines(screen));
    EXPECT_EQ(Polylines(SvgDrawing({}, SvgLook::Paper)), std::vector<std::string>{});
}

struct CompareCase {
    const char* name;
    std::vector<Point> drawnPixels;
    std::vector<Point> referencePixels;
    // How many rows are compared, counted from the top: 401 covers y 0 to 400, so a pixel at y 400
    // counts and one at y 450 does not.
    int rows;
    // In order: the number of differing pixels, then the left, top, right and bottom of the box
    // around them. The box includes its edges, so a single pixel at 9,7 gives 9, 7, 9, 7. With no
    // difference all five are 0, so the box means something only when the count is not 0.
    PictureDifference expected;
};

// Missing and extra pixels share one box: with 600,300 extra and 2,100 missing, it runs from 2,100
// to 600,300.
const CompareCase kCompares[] = {
    {"equal", {{5, 5}, {6, 6}}, {{5, 5}, {6, 6}}, kScreenHeight, {0, 0, 0, 0, 0}},
    {"one missing", {{5, 5}}, {{5, 5}, {9, 7}}, kScreenHeight, {1, 9, 7, 9, 7}},
    {"one extra, one missing", {{5, 5}, {600, 300}}, {{5, 5}, {2, 100}}, kScreenHeight, {2, 2, 100, 600, 300}},
    {"outside the rows compared", {{5, 5}, {5, 450}}, {{5, 5}}, 401, {0, 0, 0, 0, 0}},
    {"the last row compared", {{639, 400}}, {}, 401, {1, 639, 400, 639, 400}},
};

TEST(PictureCompareTest, CountsAndBoxesTheDifferingPixels) {
    for (const CompareCase& c : kCompares) {
        SCOPED_TRACE(c.name);
        Framebuffer drawn, reference;
        // Pixels are stored row by row, so a point's index is y times the screen width plus x.
        for (const Point& p : c.drawnPixels) drawn.pixels[static_cast<size_t>(p.y * kScreenWidth + p.x)] = kWhite;
        for (const Point& p : c.referencePixels) reference.pixels[static_cast<size_t>(p.y * kScreenWidth + p.x)] = kWhite;
        const PictureDifference d = ComparePictures(drawn, reference, c.rows);
        EXPECT_EQ(d.pixels, c.expected.pixels);
        // Compared as one list, so that a failure prints all four edges together.
        EXPECT_EQ(std::vector<int>({d.left, d.top, d.right, d.bottom}),
                  std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
    }
}

TEST(PictureCompareTest, DifferencePictureColoursEachKind) {
    Framebuffer drawn, reference;
    drawn.pixels[10] = kWhite;      // both
    reference.pixels[10] = kWhite;
    reference.pixels[20] = kWhite;  // missing
    drawn.pixels[30] = kWhite;      // extra
    // Lit on both sides but in different colours, so neither missing nor extra. The marker is
    // compared by default, so yellow gets no special treatment here.
    drawn.pixels[40] = kYellow;     // another colour
    reference.pixels[40] = kWhite;
    drawn.pixels[kScreenWidth * 450] = kWhite;  // below the rows compared
    const Framebuffer picture = DifferencePicture(drawn, reference, 401);
    EXPECT_EQ(picture.pixels[10], kDiffBoth);
    EXPECT_EQ(picture.pixels[20], kDiffMissing);
    EXPECT_EQ(picture.pixels[30], kDiffExtra);
    EXPECT_EQ(picture.pixels[40], kDiffRecoloured);
    size_t lit = 0;
    for (const uint8_t pixel : picture.pixels) lit += pixel != kBlack;
    // Checking the total catches stray pixels that the four checks above would miss, among them
    // the one in row 450, which must stay black in the result.
    EXPECT_EQ(lit, 4u);
}

// With the marker left out, a pixel that is yellow (the marker) on either
// side is not compared, whatever the other side has there.
TEST(PictureCompareTest, TheMarkerLeftOutOnBothSides) {
    struct Case {
        const char* name;
        uint8_t drawn, reference;
        bool differs;
        uint8_t shown;
    };
    // Two equal yellow pixels show as kDiffBoth, not kDiffNotCompared: the marker rule shows only
    // where the two sides differ.
    const Case cases[] = {
        {"the drawn marker over nothing", kYellow, kBlack, false, kDiffNotCompared},
        {"the reference's marker over nothing", kBlack, kYellow, false, kDiffNotCompared},
        {"the drawn marker over a line", kYellow, kWhite, false, kDiffNotCompared},
        {"both markers", kYellow, kYellow, false, kDiffBoth},
        {"a line missing beside it", kBlack, kWhite, true, kDiffMissing},
        {"a line extra beside it", kWhite, kBlack, true, kDiffExtra},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer drawn, reference;
        // Row 7, column 9: the same spot on both sides, and the only one set, so the count can
        // only be 0 or 1.
        drawn.pixels[kScreenWidth * 7 + 9] = c.drawn;
        reference.pixels[kScreenWidth * 7 + 9] = c.reference;
        EXPECT_EQ(ComparePictures(drawn, reference, 401, Marker::LeftOut).pixels, c.differs ? 1 : 0);
        EXPECT_EQ(DifferencePicture(drawn, reference, 401, Marker::LeftOut).pixels[kScreenWidth * 7 + 9], c.shown);
        // Compared, the marker counts as any pixel.
        EXPECT_EQ(ComparePictures(drawn, reference, 401).pixels, c.drawn != c.reference ? 1 : 0);
    }
}

}  // namespace
