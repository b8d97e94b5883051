// turtle-render's pictures for paper and for teachers, run as a program: the
// SVG of the lines (read back as XML and drawn by rsvg-convert), the screen
// compared with a reference, and a whole folder of scripts in one command.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture_compare.h"
#include "platform/png_image.h"
#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class RenderClassTest : public ScratchTest {
public:
    Outcome Run(const std::string& program, const std::vector<std::string>& arguments) {
        std::string command = "cd " + Quote(Folder().string()) + " && " + program;
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        return RunCommand(command, Folder() / ".stdout", Folder() / ".stderr");
    }
    Outcome Render(const std::vector<std::string>& arguments) { return Run(Quote(TURTLE_RENDER_PROGRAM), arguments); }
    fs::path At(const std::string& name) const { return Folder() / name; }
};

// The points of each polyline, read by Python's XML parser, so that the
// SVG must be well-formed XML to give any.
std::vector<std::string> PolylinesOf(RenderClassTest& test, const std::string& svg) {
    const Outcome outcome = test.Run(
        "/usr/bin/python3 -c " +
            Quote("import sys, xml.etree.ElementTree as E\n"
                  "for p in E.parse(sys.argv[1]).iter('{http://www.w3.org/2000/svg}polyline'):\n"
                  "    print(p.get('points'))\n"),
        {svg});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    std::vector<std::string> lines;
    std::istringstream stream(outcome.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Any picture as a grid of "lit" pixels: clearly grey or darker (an SVG
// drawn on white), clearly grey or lighter (an SVG drawn on black, whose
// smoothing may leave a faint fringe), not black (the screen: lines, frame
// and marker), or white (the lines and the frame alone).
enum class Ink { DarkOnWhite, LightOnBlack, AnyColour, WhiteOnly };
struct Lit {
    int width = 0, height = 0;
    std::vector<bool> pixels;
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<size_t>(y * width + x)];
    }
    bool Near(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(x + dx, y + dy)) return true;
        return false;
    }
};

Lit ReadLit(const fs::path& path, Ink ink) {
    Lit lit;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return lit;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    image.flags = 0;
    if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return lit;
    lit.width = static_cast<int>(image.width);
    lit.height = static_cast<int>(image.height);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const int light = rgb[i] + rgb[i + 1] + rgb[i + 2];
        // A thin slanted line drawn smooth is spread over two pixels, each
        // only a little grey.
        lit.pixels.push_back(ink == Ink::DarkOnWhite    ? light < 3 * 224
                             : ink == Ink::LightOnBlack ? light > 3 * 32
                             : ink == Ink::AnyColour    ? light > 0
                                                        : light == 3 * 255);
    }
    return lit;
}

// Every lit pixel of one picture within a pixel of a lit one of the other,
// in the drawing area; the frame is left out unless asked for.
int PixelsFarFrom(const Lit& from, const Lit& to, bool frameToo) {
    const int inset = frameToo ? 0 : 2;
    int far = 0;
    for (int y = inset; y <= 400 - inset; ++y)
        for (int x = inset; x <= 639 - inset; ++x) far += from.At(x, y) && !to.Near(x, y);
    return far;
}

// The two renderers an SVG is drawn with: librsvg, and ImageMagick's own
// (msvg:), which reads the view box its own way.
const std::vector<std::string> kSvgRenderers = {"rsvg-convert", "msvg"};

bool HasImageMagicksRenderer(RenderClassTest& test) {
    return test.Run("convert -list format | grep -q 'MSVG'", {}).code == 0;
}

// Draws an SVG at scale 1 into a PNG with one of them.
int DrawSvg(RenderClassTest& test, const std::string& renderer, const std::string& svg, const std::string& png) {
    if (renderer == "msvg") return test.Run("convert", {"msvg:" + svg, png}).code;
    return test.Run("rsvg-convert", {svg, "-o", png}).code;
}

struct SvgCase {
    const char* name;
    const char* script;
    std::vector<std::string> polylines;  // empty: not checked
    size_t mostBytes;
};

const SvgCase kSvgCases[] = {
    {"a square", "repeat 4 forward 100 right 90\n", {"320,240 420,240 420,340 320,340 320,240"}, 1000},
    {"a square drawn twice", "repeat 8 forward 100 right 90\n", {"320,240 420,240 420,340 320,340 320,240"}, 1000},
    {"a line with one end outside", "forward 100\nright 90 forward 300\nforward 10\n", {"320,240 420,240"}, 1000},
    {"pen up and down in one line", "forward 50 up forward 50 down forward 50 right 90 forward 20\n",
     {"320,240 370,240", "420,240 470,240 470,260"}, 1000},
    {"W1", "repeat 1000000 forward 1 right 1\n", {}, 100000},
    {"only horizontal and vertical lines", "repeat 2 forward 200 right 90 forward 100 right 90\nright 90 up forward 30 down forward 50\n",
     {"320,240 520,240 520,340 320,340 320,240", "320,270 320,320"}, 1000},
};

TEST_F(RenderClassTest, SvgHoldsTheLinesTheScreenShows) {
    for (const SvgCase& c : kSvgCases) {
        SCOPED_TRACE(c.name);
        WriteScript("pic.trt", c.script);
        ASSERT_EQ(Render({"pic.trt"}).code, 0);
        const Outcome svg = Render({"pic.trt", "-o", "pic.svg"});
        ASSERT_EQ(svg.code, 0) << svg.err;
        EXPECT_EQ(svg.err, "");
        EXPECT_LT(fs::file_size(At("pic.svg")), c.mostBytes);
        const std::vector<std::string> polylines = PolylinesOf(*this, At("pic.svg").string());
        if (!c.polylines.empty()) {
            EXPECT_EQ(polylines, c.polylines);
        }
        EXPECT_FALSE(polylines.empty());
        // Drawn at scale 1 by either renderer it covers the picture's lines
        // within a pixel.
        for (const std::string& renderer : kSvgRenderers) {
            SCOPED_TRACE(renderer);
            if (renderer == "msvg" && !HasImageMagicksRenderer(*this)) continue;
            ASSERT_EQ(DrawSvg(*this, renderer, "pic.svg", "svg.png"), 0);
            const Lit drawn = ReadLit(At("pic.png"), Ink::AnyColour);
            const Lit lines = ReadLit(At("pic.png"), Ink::WhiteOnly);
            const Lit vector = ReadLit(At("svg.png"), Ink::DarkOnWhite);
            ASSERT_EQ(vector.width, 640);
            ASSERT_EQ(vector.height, 401);
            EXPECT_EQ(PixelsFarFrom(vector, drawn, false), 0);
            EXPECT_EQ(PixelsFarFrom(lines, vector, false), 0);
        }
    }
}

std::vector<fs::path> Examples() {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(fs::path(TURTLE_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".trt") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

// The screen's look: the lines and the double frame, white on black, as the
// drawing area of the picture shows them.
TEST_F(RenderClassTest, ExamplesAsSvgForPaperAndForTheScreen) {
    for (const fs::path& example : Examples()) {
        SCOPED_TRACE(example.filename().string());
        ASSERT_EQ(Render({example.string(), "-o", "pic.png"}).code, 0);
        ASSERT_EQ(Render({example.string(), "-o", "paper.svg"}).code, 0);
        ASSERT_EQ(Render({example.string(), "--svg-screen", "--format", "svg", "-o", "screen.out"}).code, 0);
        EXPECT_LT(fs::file_size(At("paper.svg")), 50000u);
        fs::copy_file(At("screen.out"), At("screen.svg"), fs::copy_options::overwrite_existing);
        for (const std::string& renderer : kSvgRenderers) {
            SCOPED_TRACE(renderer);
            if (renderer == "msvg" && !HasImageMagicksRenderer(*this)) continue;
            ASSERT_EQ(DrawSvg(*this, renderer, "paper.svg", "paper.png"), 0);
            ASSERT_EQ(DrawSvg(*this, renderer, "screen.svg", "screen.png"), 0);
            const Lit drawn = ReadLit(At("pic.png"), Ink::AnyColour);
            const Lit lines = ReadLit(At("pic.png"), Ink::WhiteOnly);
            const Lit paper = ReadLit(At("paper.png"), Ink::DarkOnWhite);
            const Lit screen = ReadLit(At("screen.png"), Ink::LightOnBlack);
            EXPECT_EQ(PixelsFarFrom(paper, drawn, false), 0);
            EXPECT_EQ(PixelsFarFrom(lines, paper, false), 0);
            EXPECT_EQ(PixelsFarFrom(screen, drawn, true), 0);
            EXPECT_EQ(PixelsFarFrom(lines, screen, true), 0);
        }
    }
}

// Pixels that differ between two pictures written by the program, counted
// here on their own.
int Differing(const fs::path& first, const fs::path& second) {
    Framebuffer a, b;
    std::string error;
    EXPECT_TRUE(ReadPng(first.string(), a, error)) << error;
    EXPECT_TRUE(ReadPng(second.string(), b, error)) << error;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

// The turtle ends where it started in every one of these, so only the lines
// differ.
constexpr char kLineAndBack[] = "right 90 forward 100 up left 180 forward 100 right 90 down\n";
constexpr char kOnlyBack[] = "right 90 up forward 100 left 180 forward 100 right 90 down\n";
constexpr char kTwoLines[] = "right 90 forward 100 up left 180 forward 100 right 90 down left 90 forward 50 "
                             "up left 180 forward 50 left 90 down\n";

struct CompareCase {
    const char* name;
    const char* reference;  // the script that makes REF; nullptr: REF is given in file
    const char* file;       // REF's bytes when not made by a script
    std::vector<std::string> extra;
    int code;
    const char* message;  // part of standard error
    bool missing, extra_;  // whether the difference picture shows each colour; all differing pixels are one
};

const CompareCase kCompares[] = {
    {"equal", kLineAndBack, nullptr, {}, 0, "", false, false},
    {"one line missing", kTwoLines, nullptr, {}, 3, "pic.trt: ", true, false},
    {"one line extra", kOnlyBack, nullptr, {}, 3, "pic.trt: ", false, true},
    {"not a PNG", nullptr, "forward 10\n", {}, 1, "cannot compare with 'ref.png': not a PNG picture", false, false},
    {"the wrong size", nullptr, nullptr, {}, 1, "a 1280 x 960 picture, not 640 x 480", false, false},
    {"damaged after its signature", nullptr, "\x89PNG\r\n\x1a\n and then no picture", {}, 1,
     "cannot compare with 'ref.png': a damaged PNG picture", false, false},
    {"a missing reference", nullptr, "", {}, 1, "cannot compare with 'ref.png': No such file or directory", false,
     false},
};

TEST_F(RenderClassTest, ScreenComparedWithAReference) {
    WriteScript("pic.trt", kLineAndBack);
    for (const CompareCase& c : kCompares) {
        SCOPED_TRACE(c.name);
        fs::remove(At("ref.png"));
        fs::remove(At("diff.png"));
        if (c.reference) {
            WriteScript("ref.trt", c.reference);
            ASSERT_EQ(Render({"ref.trt", "-o", "ref.png"}).code, 0);
        } else if (c.file && *c.file) {
            WriteScript("ref.png", c.file);
        } else if (c.file == nullptr) {
            ASSERT_EQ(Render({"pic.trt", "--scale", "2", "-o", "ref.png"}).code, 0);
        }
        const Outcome outcome = Render({"pic.trt", "--expect", "ref.png", "--diff", "diff.png"});
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        if (c.code == 0) {
            EXPECT_EQ(outcome.err, "");
        }
        if (c.code == 1) {
            EXPECT_FALSE(fs::exists(At("diff.png")));
            // The reason once, in the program's words: nothing from the
            // library that read the file.
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
            EXPECT_EQ(outcome.err.rfind("turtle-render: cannot compare with 'ref.png': ", 0), 0u) << outcome.err;
            continue;
        }
        // A line of 101 pixels, less those under the marker's arrowhead.
        const int pixels = Differing(At("pic.png"), At("ref.png"));
        EXPECT_EQ(pixels > 0, c.missing || c.extra_);
        EXPECT_GT(pixels, c.missing || c.extra_ ? 40 : -1);
        if (pixels > 0) {
            EXPECT_NE(outcome.err.find("pic.trt: " + std::to_string(pixels) + " pixels differ, between ("),
                      std::string::npos)
                << outcome.err;
        }
        const Framebuffer diff = [&] {
            Framebuffer picture;
            std::string error;
            EXPECT_TRUE(ReadPng(At("diff.png").string(), picture, error)) << error;
            return picture;
        }();
        EXPECT_EQ(std::count(diff.pixels.begin(), diff.pixels.end(), kDiffMissing), c.missing ? pixels : 0);
        EXPECT_EQ(std::count(diff.pixels.begin(), diff.pixels.end(), kDiffExtra), c.extra_ ? pixels : 0);
        EXPECT_GT(std::count(diff.pixels.begin(), diff.pixels.end(), kDiffBoth), 1000);  // the frame, the texts
    }
}

// The drawing area alone: the status row's numbers no longer count, and a
// reference of the drawing area alone is taken only with --area drawing.
TEST_F(RenderClassTest, DrawingAreaAloneIsCompared) {
    WriteScript("pic.trt", "forward 50\n");
    WriteScript("moved.trt", "forward 50 up forward 0.4\n");
    ASSERT_EQ(Render({"pic.trt", "-o", "screen.png"}).code, 0);
    ASSERT_EQ(Render({"pic.trt", "--area", "drawing", "-o", "area.png"}).code, 0);
    struct Row {
        std::vector<std::string> arguments;
        int code;
    };
    const Row rows[] = {
        {{"pic.trt", "--expect", "screen.png", "--area", "drawing"}, 0},
        {{"pic.trt", "--expect", "area.png", "--area", "drawing"}, 0},
        {{"pic.trt", "--expect", "area.png"}, 1},
        {{"pic.trt", "--expect", "screen.png", "--area", "screen"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[2] + (row.arguments.size() > 3 ? " " + row.arguments[4] : ""));
        const Outcome outcome = Render(row.arguments);
        EXPECT_EQ(outcome.code, row.code) << outcome.err;
    }
    EXPECT_EQ(ReadLit(At("area.png"), Ink::AnyColour).height, 401);
}

// Where the turtle ends need not match when only the drawing is compared:
// the marker is left out on both sides, and only a line that differs counts.
TEST_F(RenderClassTest, TheDrawingAreaIsComparedWithoutTheMarker) {
    const std::string wheel = Contents(fs::path(TURTLE_SOURCE_DIR) / "examples" / "wheel.trt");
    WriteScript("wheel.trt", wheel);
    WriteScript("moved.trt", wheel + "up forward 60 down\n");
    WriteScript("longer.trt", wheel + "forward 60\n");
    ASSERT_EQ(Render({"wheel.trt", "-o", "ref.png"}).code, 0);
    struct Row {
        const char* script;
        const char* area;
        int code;
    };
    const Row rows[] = {
        {"moved.trt", "drawing", 0},
        {"moved.trt", "screen", 3},
        {"longer.trt", "drawing", 3},
        {"wheel.trt", "drawing", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.script) + " --area " + row.area);
        const Outcome outcome =
            Render({row.script, "-o", "out.png", "--expect", "ref.png", "--diff", "diff.png", "--area", row.area});
        EXPECT_EQ(outcome.code, row.code) << outcome.err;
    }
    // The difference of the longer line shows the line, not the two markers.
    ASSERT_EQ(Render({"longer.trt", "-o", "out.png", "--expect", "ref.png", "--diff", "diff.png", "--area", "drawing"}).code, 3);
    Framebuffer diff;
    int diffRows = 0;
    std::string error;
    ASSERT_TRUE(ReadReferencePng(At("diff.png").string(), diff, diffRows, error)) << error;
    EXPECT_EQ(std::count(diff.pixels.begin(), diff.pixels.end(), kDiffNotCompared) > 0, true);
    EXPECT_EQ(std::count(diff.pixels.begin(), diff.pixels.end(), kDiffMissing), 0);
    EXPECT_GT(std::count(diff.pixels.begin(), diff.pixels.end(), kDiffExtra), 40);
}

// One row of the CSV, split at its commas (the cases hold no quoted comma).
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
        } else if (c != '"') {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// The rows without the processor time, which differs from run to run.
std::vector<std::string> RowsWithoutTime(const std::string& csv) {
    std::vector<std::string> rows;
    std::istringstream stream(csv);
    for (std::string line; std::getline(stream, line);) {
        std::vector<std::string> fields = Fields(line);
        if (fields.size() > 4) fields[4] = "";
        std::string row;
        for (const std::string& field : fields) row += field + "|";
        rows.push_back(row);
    }
    return rows;
}

struct BatchRow {
    const char* script;
    const char* bytes;  // nullptr: a folder in its place
    const char* result;
    const char* report;
    const char* segments;
};

const BatchRow kClass[] = {
    {"clean.trt", "repeat 4 forward 100 right 90\n", "ok", "", "4"},
    {"error.trt", "forward 10\nfrob 5\n", "error", "class/error.trt:2: Unknown command frob", "1"},
    {"folder.trt", nullptr, "unreadable", "cannot read 'class/folder.trt': Is a directory", "0"},
    {"limit.trt", "repeat 2000000000 forward 1 right 1\n", "limit",
     "class/limit.trt:1: stopped after 10000 commands (see --max-commands)", "5000"},
    {"nul.trt", "forward 10\nright 90 \0 forward 5\n", "error", "class/nul.trt:2: Unknown command \\x00", "1"},
    {"long.trt", "", "error", "class/long.trt:2: Unknown command forwa", "26"},  // the line is cut at 255
};

TEST_F(RenderClassTest, AWholeClassInOneCommand) {
    fs::create_directory(At("class"));
    std::vector<std::string> arguments = {"--out-dir", "out", "--max-commands", "10000"};
    for (const BatchRow& row : kClass) {
        const std::string path = "class/" + std::string(row.script);
        const std::string name = row.script;
        if (!row.bytes) {
            fs::create_directory(At(path));
        } else if (name == "nul.trt") {
            WriteScript(path, std::string(row.bytes, 31));
        } else if (name == "long.trt") {
            std::string line = "forward 1\n";
            while (line.size() < 1000000) line += "forward 1 ";
            WriteScript(path, line + "\n");
        } else {
            WriteScript(path, row.bytes);
        }
        arguments.push_back(path);
    }
    std::vector<std::string> one = arguments, two = arguments;
    one.insert(one.begin(), {"-j", "1"});
    two.insert(two.begin(), {"-j", "2", "--report", "report.csv"});
    const Outcome first = Render(one);
    const Outcome second = Render(two);
    EXPECT_EQ(first.code, 1);  // the worst: a script that cannot be read
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(first.err, "");  // no progress line when standard error is no terminal
    EXPECT_EQ(second.out, "");
    const std::vector<std::string> rows = RowsWithoutTime(first.out);
    EXPECT_EQ(rows, RowsWithoutTime(Contents(At("report.csv"))));
    ASSERT_EQ(rows.size(), std::size(kClass) + 1);
    EXPECT_EQ(rows[0], "script|result|report|segments||");  // cpu_seconds blanked
    std::vector<std::string> lines;
    std::istringstream stream(first.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    for (size_t i = 0; i < std::size(kClass); ++i) {
        const BatchRow& row = kClass[i];
        SCOPED_TRACE(row.script);
        const std::vector<std::string> fields = Fields(lines[i + 1]);
        ASSERT_EQ(fields.size(), 5u);
        EXPECT_EQ(fields[0], "class/" + std::string(row.script));
        EXPECT_EQ(fields[1], row.result);
        EXPECT_TRUE(fields[2].starts_with(row.report)) << fields[2];
        EXPECT_EQ(fields[3], row.segments);
        EXPECT_EQ(fs::exists(At("out/" + fs::path(row.script).stem().string() + ".png")),
                  std::string(row.result) != "unreadable");
    }
}

// With references: the pixels that differ are counted, the differing
// scripts get a difference picture, and the exit status is the worst.
TEST_F(RenderClassTest, AClassComparedWithItsReferences) {
    fs::create_directory(At("refs"));
    fs::create_directory(At("class"));
    WriteScript("refs/a.trt", kLineAndBack);
    WriteScript("refs/b.trt", kTwoLines);
    ASSERT_EQ(Render({"--out-dir", "refs", "refs/a.trt", "refs/b.trt"}).code, 0);
    WriteScript("class/a.trt", kLineAndBack);
    WriteScript("class/b.trt", kLineAndBack);
    WriteScript("class/c.trt", "svg 1\n");
    const Outcome outcome =
        Render({"--out-dir", "out", "--expect-dir", "refs", "--format", "png,svg", "class/a.trt", "class/b.trt"});
    EXPECT_EQ(outcome.code, 3) << outcome.out << outcome.err;
    const std::vector<std::string> rows = RowsWithoutTime(outcome.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "script|result|report|segments||differing_pixels|");
    EXPECT_EQ(rows[1], "class/a.trt|ok||1||0|");
    const std::string pixels = std::to_string(Differing(At("out/b.png"), At("refs/b.png")));
    EXPECT_TRUE(rows[2].starts_with("class/b.trt|differs|class/b.trt: " + pixels + " pixels differ, between ("))
        << rows[2];
    EXPECT_TRUE(rows[2].ends_with("|1||" + pixels + "|")) << rows[2];
    EXPECT_TRUE(fs::exists(At("out/a.svg")));
    EXPECT_FALSE(fs::exists(At("out/diff/a.png")));
    EXPECT_TRUE(fs::exists(At("out/diff/b.png")));

    const Outcome worse = Render({"--out-dir", "out", "--expect-dir", "refs", "class/a.trt", "class/b.trt", "class/c.trt"});
    EXPECT_EQ(worse.code, 1);  // c has no reference
    EXPECT_NE(worse.out.find("class/c.trt,unreadable,"), std::string::npos) << worse.out;
}

const std::vector<std::string> kBatchUsage[] = {
    {"--out-dir", "out", "--diff", "d.png", "x.trt"},
    {"--out-dir", "out", "--expect", "r.png", "--expect-dir", "refs", "x.trt"},
    {"--out-dir", "out", "-o", "x.png", "x.trt"},
    {"-j", "2", "x.trt"},
    {"--format", "png,svg", "x.trt"},
    {"--diff", "d.png", "x.trt"},
    {"--area", "middle", "x.trt"},
    {"--out-dir", "out", "--report", "x.trt", "x.trt"},
};

TEST_F(RenderClassTest, WrongCombinationsAreUsageErrors) {
    for (const std::vector<std::string>& arguments : kBatchUsage) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const Outcome outcome = Render(arguments);
        EXPECT_EQ(outcome.code, 64);
        EXPECT_TRUE(outcome.err.ends_with(" (see turtle-render --help)\n")) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
}

// No picture of a class takes the place of a script, however the two are
// named and wherever the script was found (here a copy of the program beside
// its own examples folder finds a script there by its plain name): that
// script's row is unreadable, it is left as it was, and the rest go on.
TEST_F(RenderClassTest, ABatchNeverWritesOverAScript) {
    const fs::path prefix = At("prefix");
    const fs::path examples = prefix / "share" / "turtle" / "examples";
    fs::create_directories(prefix / "bin");
    fs::create_directories(examples);
    fs::copy_file(TURTLE_RENDER_PROGRAM, prefix / "bin" / "turtle-render");
    fs::create_directories(At("class"));
    fs::create_directories(At("out"));
    const std::string script = "forward 50\n";
    WriteScript("prefix/share/turtle/examples/ex.png", script);
    WriteScript("class/linked.trt", script);
    fs::create_hard_link(At("class/linked.trt"), At("out/linked.png"));
    WriteScript("class/symbolic.trt", script);
    fs::create_symlink("../class/symbolic.trt", At("out/symbolic.svg"));
    WriteScript("class/clean.trt", script);
    struct Case {
        std::vector<std::string> arguments;
        std::string refused;  // the row: SCRIPT,unreadable,'PICTURE' would replace ...
    };
    const Case cases[] = {
        {{"--out-dir", "prefix/share/turtle/examples", "ex.png"},
         "ex.png,unreadable,'prefix/share/turtle/examples/ex.png' would replace the script 'ex.png'"},
        {{"--out-dir", "out", "class/linked.trt"},
         "class/linked.trt,unreadable,'out/linked.png' would replace the script 'class/linked.trt'"},
        {{"--out-dir", "out", "--format", "svg", "class/symbolic.trt"},
         "class/symbolic.trt,unreadable,'out/symbolic.svg' would replace the script 'class/symbolic.trt'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("class/clean.trt");
        const Outcome outcome = Run(Quote((prefix / "bin" / "turtle-render").string()), arguments);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_NE(outcome.out.find("\n" + c.refused + ","), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("\nclass/clean.trt,ok,,1,"), std::string::npos) << outcome.out;
    }
    for (const char* name : {"prefix/share/turtle/examples/ex.png", "class/linked.trt", "class/symbolic.trt"})
        EXPECT_EQ(Contents(At(name)), script) << name;
    EXPECT_TRUE(fs::is_symlink(At("out/symbolic.svg")));
}

// A class's picture the user may not write is refused and left as it was,
// as one script's is; root may write any file, so there the class is
// rendered as nobody. The folder's name reaches the terminal with its
// control bytes as escapes.
TEST_F(RenderClassTest, ABatchLeavesAReadOnlyPictureAndEscapesNames) {
    fs::create_directories(At("out"));
    WriteScript("a.trt", "forward 5\n");
    WriteScript("b.trt", "forward 5\n");
    WriteScript("out/a.png", "an older picture");
    fs::permissions(At("out/a.png"), fs::perms(0444));
    std::string as;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv to run as nobody";
        fs::permissions(Folder(), fs::perms(0777));
        fs::permissions(At("out"), fs::perms(0777));
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const Outcome outcome = Run(as + Quote(TURTLE_RENDER_PROGRAM), {"--out-dir", "out", "-j", "1", "a.trt", "b.trt"});
    EXPECT_EQ(outcome.code, 1);
    const std::vector<std::string> rows = RowsWithoutTime(outcome.out);
    ASSERT_EQ(rows.size(), 3u) << outcome.out;
    EXPECT_EQ(rows[1], "a.trt|unreadable|cannot write 'out/a.png': Permission denied|1||");
    EXPECT_EQ(rows[2], "b.trt|ok||1||");
    EXPECT_EQ(Contents(At("out/a.png")), "an older picture");
    EXPECT_EQ(fs::status(At("out/a.png")).permissions(), fs::perms(0444));

    WriteScript("in\x1b]0;owned\x07", "not a folder");
    const Outcome escaped = Render({"--out-dir", "in\x1b]0;owned\x07", "a.trt"});
    EXPECT_EQ(escaped.code, 1);
    EXPECT_EQ(escaped.err, "turtle-render: cannot make the folder 'in\\x1b]0;owned\\x07': Not a directory\n");
}

}  // namespace

namespace {

// A script that never ends its reading (a pipe nobody writes) is stopped
// after --timeout, and the scripts after it are rendered as usual.
TEST_F(RenderClassTest, AHangingScriptStopsOnlyItself) {
    fs::create_directory(At("class"));
    ASSERT_EQ(mkfifo(At("class/hang.trt").c_str(), 0600), 0);
    WriteScript("class/next.trt", "forward 10\n");
    const Outcome outcome =
        Render({"--out-dir", "out", "--timeout", "1", "-j", "1", "class/hang.trt", "class/next.trt"});
    EXPECT_EQ(outcome.code, 2);
    const std::vector<std::string> rows = RowsWithoutTime(outcome.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "class/hang.trt|limit|class/hang.trt: stopped after 1 seconds (see --timeout)|0||");
    EXPECT_EQ(rows[2], "class/next.trt|ok||1||");
}

}  // namespace

namespace {

// Every file below the folder with its bytes, the test's own output left out.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (name == ".stdout" || name == ".stderr") continue;
        files[name] = entry.is_regular_file() ? Contents(entry.path()) : std::string("<folder>");
    }
    return files;
}

// No file one run writes is the script, a reference or another file it
// writes, however they are named (the default picture's name included):
// one script is refused with a usage error and nothing is touched.
TEST_F(RenderClassTest, OneScriptsOutputsNeverReplaceItsOtherFiles) {
    WriteScript("wheel.trt", "repeat 8 forward 50 right 45\n");
    ASSERT_EQ(Render({"wheel.trt"}).code, 0);  // wheel.png, the reference
    fs::create_directory(At("sub"));
    fs::create_hard_link(At("wheel.png"), At("other-name.png"));
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"wheel.trt", "--expect", "wheel.png"}, "the picture would replace the reference 'wheel.png'; name another with -o"},
        {{"wheel.trt", "-o", "x.png", "--diff", "wheel.png", "--expect", "wheel.png"},
         "the difference picture would replace the reference 'wheel.png'; name another with --diff"},
        {{"wheel.trt", "-o", "other-name.png", "--expect", "wheel.png"},
         "the picture would replace the reference 'wheel.png'"},
        {{"wheel.trt", "-o", "sub/../wheel.png", "--expect", "wheel.png"}, "the picture would replace the reference"},
        {{"wheel.trt", "-o", "x.gif", "--animate", "x.gif"}, "the animation would replace the picture 'x.gif'"},
        {{"wheel.trt", "-o", "d.png", "--diff", "d.png", "--expect", "wheel.png"},
         "the difference picture would replace the picture 'd.png'"},
        {{"wheel.trt", "--animate", "wheel.trt"}, "the animation would replace the script 'wheel.trt'"},
    };
    const std::map<std::string, std::string> before = FilesBelow(Folder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
        const Outcome outcome = Render(c.arguments);
        EXPECT_EQ(outcome.code, 64);
        EXPECT_TRUE(outcome.err.starts_with(std::string("turtle-render: ") + c.message)) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(FilesBelow(Folder()) == before);
    }
}

// In a class, a script whose picture would replace a reference, a script or
// another script's picture gets an unreadable row naming the clash and
// writes nothing; the others are rendered. A summary that would replace a
// file of the run is a usage error.
TEST_F(RenderClassTest, AClassNeverWritesOverItsReferencesOrItsOwnPictures) {
    for (const char* name : {"class/a.trt", "class/b.trt", "class/x.trt", "class/x.logo"}) {
        fs::create_directories(At(name).parent_path());
        WriteScript(name, "forward 40\n");
    }
    ASSERT_EQ(Render({"--out-dir", "refs", "class/a.trt", "class/b.trt"}).code, 0);
    ASSERT_EQ(Render({"class/a.trt", "-o", "class/one.png"}).code, 0);
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::vector<std::string> rows;  // the start of each row after the header; empty for a usage error
    };
    const Case cases[] = {
        {{"--out-dir", "refs", "--expect-dir", "refs", "class/a.trt", "class/b.trt"},
         1,
         {"class/a.trt,unreadable,'refs/a.png' would replace the reference 'refs/a.png',0,",
          "class/b.trt,unreadable,'refs/b.png' would replace the reference 'refs/b.png',0,"}},
        {{"--out-dir", "class", "--expect", "class/one.png", "class/one.trt", "class/b.trt"},
         1,
         {"class/one.trt,unreadable,'class/one.png' would replace the reference 'class/one.png',0,",
          "class/b.trt,ok,,1,"}},
        {{"--out-dir", "out", "class/x.trt", "class/x.logo"},
         1,
         {"class/x.trt,ok,,1,", "class/x.logo,unreadable,'out/x.png' would replace the picture of 'class/x.trt',0,"}},
        {{"--out-dir", "class", "class/x.logo", "class/x.png"},
         1,
         {"class/x.logo,unreadable,'class/x.png' would replace the script 'class/x.png',0,",
          "class/x.png,unreadable,'class/x.png' would replace the script 'class/x.png',0,"}},
        {{"--out-dir", "out", "--report", "refs/a.png", "--expect-dir", "refs", "class/a.trt"}, 64, {}},
        {{"--out-dir", "out", "--report", "out/a.png", "class/a.trt"}, 64, {}},
    };
    WriteScript("class/one.trt", "forward 40\n");
    WriteScript("class/x.png", "forward 40\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2] + " " + c.arguments[3]);
        fs::remove_all(At("out"));
        const std::map<std::string, std::string> before = FilesBelow(At("class"));
        const std::map<std::string, std::string> references = FilesBelow(At("refs"));
        const Outcome outcome = Render(c.arguments);
        EXPECT_EQ(outcome.code, c.code) << outcome.out << outcome.err;
        EXPECT_TRUE(FilesBelow(At("refs")) == references);
        if (c.rows.empty()) {
            EXPECT_NE(outcome.err.find("the summary would replace"), std::string::npos) << outcome.err;
            EXPECT_FALSE(fs::exists(At("out")));
            continue;
        }
        std::vector<std::string> lines;
        std::istringstream stream(outcome.out);
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.rows.size() + 1) << outcome.out;
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_TRUE(lines[i + 1].starts_with(c.rows[i])) << lines[i + 1];
        for (const auto& [name, bytes] : before) {
            if (name.ends_with(".trt") || name == "x.logo" || name == "x.png" || name == "one.png") {
                EXPECT_EQ(Contents(At("class/" + name)), bytes) << name;
            }
        }
    }
}

// The README's workflow: one reference drawn once from the teacher's own
// script, every pupil's script compared with it; only the pupils that
// differ get a difference picture, in a folder of their own.
TEST_F(RenderClassTest, OneReferenceForTheWholeClass) {
    const std::string wheel = Contents(fs::path(TURTLE_SOURCE_DIR) / "examples" / "wheel.trt");
    fs::create_directories(At("refs"));
    fs::create_directories(At("pupils"));
    WriteScript("wheel.trt", wheel);
    WriteScript("pupils/anna.trt", wheel + "up forward 60 down\n");  // the turtle elsewhere
    WriteScript("pupils/ben.trt", wheel + "forward 60\n");
    ASSERT_EQ(Render({"wheel.trt", "-o", "refs/wheel.png"}).code, 0);
    const Outcome outcome = Render({"--out-dir", "marked", "--expect", "refs/wheel.png", "--area", "drawing",
                                    "pupils/anna.trt", "pupils/ben.trt"});
    EXPECT_EQ(outcome.code, 3) << outcome.out << outcome.err;
    const std::vector<std::string> rows = RowsWithoutTime(outcome.out);
    ASSERT_EQ(rows.size(), 3u) << outcome.out;
    EXPECT_EQ(rows[0], "script|result|report|segments||differing_pixels|");
    EXPECT_EQ(rows[1], "pupils/anna.trt|ok||150||0|");
    EXPECT_TRUE(rows[2].starts_with("pupils/ben.trt|differs|pupils/ben.trt: ")) << rows[2];
    EXPECT_TRUE(fs::exists(At("marked/anna.png")));
    EXPECT_TRUE(fs::exists(At("marked/ben.png")));
    EXPECT_FALSE(fs::exists(At("marked/diff/anna.png")));
    EXPECT_TRUE(fs::exists(At("marked/diff/ben.png")));
}

// Submissions with the same name in a folder per pupil: the pictures lie in
// the same folders under the output folder, references are looked up at the
// same place under theirs, and the difference pictures' folder never takes
// a pupil folder's name.
TEST_F(RenderClassTest, APupilsFolderIsMirrored) {
    for (const char* name : {"course/pupil1/wheel.trt", "course/pupil2/wheel.trt", "course/pupil2/extra/wheel.trt",
                             "course/diff/wheel.trt", "refs/pupil1/wheel.trt", "refs/pupil2/wheel.trt",
                             "refs/pupil2/extra/wheel.trt", "refs/diff/wheel.trt"}) {
        fs::create_directories(At(name).parent_path());
        WriteScript(name, std::string(name).starts_with("course/pupil1") ? "forward 60\n" : "forward 40\n");
    }
    ASSERT_EQ(Render({"--out-dir", "refs", "refs/pupil1/wheel.trt", "refs/pupil2/wheel.trt",
                      "refs/pupil2/extra/wheel.trt", "refs/diff/wheel.trt"})
                  .code,
              0);
    EXPECT_TRUE(fs::exists(At("refs/pupil2/extra/wheel.png")));
    const Outcome outcome = Render({"--out-dir", "out", "--expect-dir", "refs", "course/pupil1/wheel.trt",
                                    "course/pupil2/wheel.trt", "course/pupil2/extra/wheel.trt", "course/diff/wheel.trt"});
    EXPECT_EQ(outcome.code, 3) << outcome.out << outcome.err;
    const std::vector<std::string> rows = RowsWithoutTime(outcome.out);
    ASSERT_EQ(rows.size(), 5u) << outcome.out;
    EXPECT_TRUE(rows[1].starts_with("course/pupil1/wheel.trt|differs|")) << rows[1];
    EXPECT_EQ(rows[2], "course/pupil2/wheel.trt|ok||1||0|");
    EXPECT_EQ(rows[3], "course/pupil2/extra/wheel.trt|ok||1||0|");
    EXPECT_EQ(rows[4], "course/diff/wheel.trt|ok||1||0|");
    const std::vector<std::string> pictures = {"out/pupil1/wheel.png", "out/pupil2/wheel.png",
                                               "out/pupil2/extra/wheel.png", "out/diff/wheel.png",
                                               "out/diff-2/pupil1/wheel.png"};
    for (const std::string& picture : pictures) EXPECT_TRUE(fs::exists(At(picture))) << picture;
    EXPECT_EQ(FilesBelow(At("out")).size(), pictures.size() + 6);  // and six folders
}

}  // namespace

namespace {

// After a run, each script's own files (its picture, SVG and difference
// picture) hold this run's or nothing; no other file is touched.
TEST_F(RenderClassTest, LastRunsPicturesDoNotStay) {
    fs::create_directories(At("class"));
    fs::create_directories(At("refs"));
    WriteScript("refs/a.trt", "forward 40\n");
    ASSERT_EQ(Render({"--out-dir", "refs", "refs/a.trt"}).code, 0);
    struct Case {
        const char* name;
        const char* script;  // nullptr: a folder in its place; "": a pipe nobody writes
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"now the same", "forward 40\n", {"out/a.png", "out/a.svg"}},
        {"now unreadable", nullptr, {}},
        {"now never ending", "", {}},
        {"now an error", "forward 60\nfrob\n", {"out/a.png", "out/a.svg", "out/diff/a.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(At("class/a.trt"));
        WriteScript("class/a.trt", "forward 60\n");
        // Only the pipe nobody writes needs the short timeout: a script that
        // ends must never meet it, however busy the machine.
        const bool neverEnding = c.script != nullptr && *c.script == '\0';
        const auto arguments = [](const char* timeout) {
            return std::vector<std::string>{"--out-dir", "out",     "--expect-dir", "refs",       "--format",
                                            "png,svg",   "--timeout", timeout,        "class/a.trt"};
        };
        ASSERT_EQ(Render(arguments("60")).code, 3);
        for (const char* file : {"out/a.png", "out/a.svg", "out/diff/a.png"}) ASSERT_TRUE(fs::exists(At(file))) << file;
        WriteScript("out/other.png", "not a script's");
        fs::remove(At("class/a.trt"));
        if (c.script == nullptr) {
            fs::create_directory(At("class/a.trt"));
        } else if (*c.script == '\0') {
            ASSERT_EQ(mkfifo(At("class/a.trt").c_str(), 0600), 0);
        } else {
            WriteScript("class/a.trt", c.script);
        }
        Render(arguments(neverEnding ? "1" : "60"));
        for (const char* file : {"out/a.png", "out/a.svg", "out/diff/a.png"}) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), file) != c.kept.end();
            EXPECT_EQ(fs::exists(At(file)), kept) << file;
        }
        EXPECT_EQ(Contents(At("out/other.png")), "not a script's");
    }
}

// An unwritable summary is found before the first script runs, so that no
// class is rendered for a summary that is then lost.
TEST_F(RenderClassTest, AnUnwritableSummaryIsFoundFirst) {
    WriteScript("a.trt", "forward 40\n");
    fs::create_directory(At("a-folder"));
    struct Case {
        const char* report;
        const char* reason;
    };
    const Case cases[] = {
        {"missing/report.csv", "No such file or directory"},
        {"a-folder", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const Outcome outcome = Render({"--out-dir", "out", "--report", c.report, "a.trt"});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, std::string("turtle-render: cannot write '") + c.report + "': " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(At("out")));
    }
}

// A pid no process has: one that has just ended.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A temporary picture a killed run left is cleared at the next run in its
// folder; a running program's is left alone.
TEST_F(RenderClassTest, AKilledRunsTemporaryPictureIsClearedNextTime) {
    WriteScript("a.trt", "forward 40\n");
    const std::string dead = ".turtle-picture.new-" + std::to_string(EndedProcess());
    const std::string alive = ".turtle-picture.new-" + std::to_string(getpid());
    const std::vector<std::string> runs[] = {
        {"a.trt", "-o", "out/a.png"},
        {"--out-dir", "out", "a.trt"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        fs::create_directories(At("out"));
        WriteScript("out/" + dead, "half a picture");
        WriteScript("out/" + alive, "half a picture");
        ASSERT_EQ(Render(arguments).code, 0);
        EXPECT_FALSE(fs::exists(At("out/" + dead)));
        EXPECT_TRUE(fs::exists(At("out/" + alive)));
    }
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
    }
    return children;
}

// Alive: there and not a zombie waiting for a parent that is gone.
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits for a condition that a signal brings about, with a bound far
// beyond what it needs on a loaded machine.
template <typename Condition>
bool Eventually(Condition condition) {
    for (int tries = 0; tries < 6000; ++tries) {
        if (condition()) return true;
        usleep(10000);
    }
    return false;
}

// The workers end with the batch, however it is ended: a signal to the
// batch alone (kill PID) or its SIGKILL.
TEST_F(RenderClassTest, WorkersEndWithTheBatch) {
    WriteScript("a.trt", "repeat 2000000000 repeat 2000000000 right 1\n");
    WriteScript("b.trt", "repeat 2000000000 repeat 2000000000 right 1\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t batch = fork();
        if (batch == 0) {
            if (chdir(Folder().c_str()) != 0) _exit(127);
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            execl(TURTLE_RENDER_PROGRAM, TURTLE_RENDER_PROGRAM, "--out-dir", "out", "-j", "2", "--max-commands", "0",
                  "a.trt", "b.trt", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::vector<pid_t> workers;
        ASSERT_TRUE(Eventually([&] { return (workers = ChildrenOf(batch)).size() == 2; }));
        kill(batch, signal);
        int status = 0;
        waitpid(batch, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        for (const pid_t worker : workers) EXPECT_TRUE(Eventually([&] { return !Alive(worker); })) << worker;
        for (const pid_t worker : workers) kill(worker, SIGKILL);  // never left behind, even on a failure
    }
}

// The summary is valid UTF-8 whatever a script's report quotes (Python's
// csv reader reads it), with the bytes escaped as on standard error.
TEST_F(RenderClassTest, TheSummaryIsValidUtf8) {
    WriteScript("bytes.trt", "forward 10\nright 5 \xff\xfe\xc3\xa9t\xc3\xa9\x1b[31m\n");
    const Outcome single = Render({"bytes.trt"});
    EXPECT_EQ(single.code, 2);
    const Outcome outcome = Render({"--out-dir", "out", "--report", "report.csv", "bytes.trt"});
    EXPECT_EQ(outcome.code, 2);
    const Outcome read = Run("/usr/bin/python3 -c " +
                                 Quote("import csv, sys\n"
                                       "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                                       "print(rows[1][2])\n"),
                             {"report.csv"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, single.err);
    EXPECT_NE(read.out.find("\\xff\\xfe\xc3\xa9t\xc3\xa9\\x1b[31m"), std::string::npos) << read.out;
}

// What a terminal shows after the text: a carriage return goes back to the
// line's start, ESC [ K erases to its end, other characters overwrite.
std::vector<std::string> TerminalLines(const std::string& text) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string& line = lines.back();
        if (text[i] == '\r') {
            column = 0;
        } else if (text[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (text.compare(i, 3, "\x1b[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            if (column < line.size())
                line[column] = text[i];
            else
                line += text[i];
            ++column;
        }
    }
    return lines;
}

// On a terminal, the progress line never runs into the rows printed under it.
TEST_F(RenderClassTest, TheProgressLineMakesWayForTheRows) {
    std::vector<std::string> arguments = {TURTLE_RENDER_PROGRAM, "--out-dir", "out", "-j", "1"};
    for (const char* name : {"a.trt", "b.trt", "c.trt", "d.trt"}) {
        WriteScript(name, "forward 40\n");
        arguments.push_back(name);
    }
    // Both outputs on one pseudo-terminal, as in a terminal window.
    std::string program = "import os, pty, subprocess, sys\n"
                          "main, side = pty.openpty()\n"
                          "child = subprocess.Popen(sys.argv[1:], stdout=side, stderr=side)\n"
                          "os.close(side)\n"
                          "out = b''\n"
                          "while True:\n"
                          "    try:\n"
                          "        data = os.read(main, 4096)\n"
                          "    except OSError:\n"
                          "        break\n"
                          "    if not data:\n"
                          "        break\n"
                          "    out += data\n"
                          "child.wait()\n"
                          "sys.stdout.buffer.write(out)\n";
    const Outcome outcome = Run("/usr/bin/python3 -c " + Quote(program), arguments);
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    std::vector<std::string> lines = TerminalLines(outcome.out);
    std::erase(lines, "");
    ASSERT_EQ(lines.size(), 6u) << outcome.out;
    EXPECT_EQ(RowsWithoutTime(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" + lines[4] + "\n"),
              (std::vector<std::string>{"script|result|report|segments||", "a.trt|ok||1||", "b.trt|ok||1||",
                                        "c.trt|ok||1||", "d.trt|ok||1||"}));
    EXPECT_EQ(lines[5], "4/4 scripts");
}

}  // namespace
