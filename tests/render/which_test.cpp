// turtle-render --which: the command named for every pixel of the examples,
// checked against an oracle of its own, and the program's answers and exit
// codes for a macro, an empty pixel, a failing script and malformed points.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "program_run.h"
#include "programs/render_which.h"
#include "state/report.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Where a run cut by the command limit stopped: at the start of a command
// (or between two lines), with the turtle where it was then.
struct Cut {
    bool stopped = false;
    double x = 0, y = 0;
    uint64_t drawn = 0;  // lines drawn so far (the SVG's count)
    int32_t commandNumber = 0;
    std::string line;    // the line on show
    size_t length = 0;   // the text the stopped command begins, as a report's caret has it
    std::vector<MacroEntry> macros;
};

Cut* observedCut = nullptr;

void ObserveStop(const ShownReport&) {
    if (G().lastReport.kind != ErrorKind::BreakKey || observedCut == nullptr) return;
    Cut& cut = *observedCut;
    cut.stopped = true;
    cut.x = G().turtle.X;
    cut.y = G().turtle.Y;
    cut.drawn = G().segments.drawn;
    cut.commandNumber = G().run.CommandNumber;
    cut.line = G().run.CurrentLine;
    cut.length = G().errorContext.length;
    cut.macros.assign(G().macros.Entries.begin(), G().macros.Entries.begin() + G().macros.MacroCount);
}

Cut RunCut(const std::string& script, uint64_t limit) {
    Cut cut;
    observedCut = &cut;
    SetReportObserver(ObserveStop);
    HeadlessBackend backend;
    backend.commandLimit = limit;
    backend.TypeLine("load " + script);
    ProgramOptions options;
    options.recordSegments = true;
    options.keepLines = false;
    RunProgram(backend, options);
    SetReportObserver(nullptr);
    observedCut = nullptr;
    return cut;
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

int NumberAfterKeyword(std::string_view text) {
    text.remove_prefix(std::string_view("forward").size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int number = 0;
    for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1))
        number = number * 10 + (text.front() - '0');
    return number;
}

std::string ForwardText(int distance) { return "forward " + std::to_string(distance); }

// The answer the oracle expects for the forward that began where `before`
// stopped and moved the turtle `distance`: found by its caret in the line
// or in a macro's body, the one place whose text there is that forward.
std::string ExpectedAnswer(const std::string& script, const std::vector<std::string>& fileLines, const Cut& before,
                           int distance) {
    std::vector<std::string> answers;
    const std::string lineNumber = script + ":" + std::to_string(before.commandNumber);
    const auto isThatForward = [&](std::string_view tail) {
        return tail.starts_with("forward") && NumberAfterKeyword(tail) == distance;
    };
    if (before.length <= before.line.size() &&
        isThatForward(std::string_view(before.line).substr(before.line.size() - before.length)))
        answers.push_back(lineNumber + ":" + std::to_string(before.line.size() - before.length + 1) + ": " +
                          ForwardText(distance));
    for (const MacroEntry& macro : before.macros) {
        if (before.length > macro.Body.size() ||
            !isThatForward(std::string_view(macro.Body).substr(macro.Body.size() - before.length)))
            continue;
        // The line that defines it, in the file itself.
        for (size_t i = 0; i < fileLines.size(); ++i) {
            if (!fileLines[i].starts_with("macro " + macro.Name + " ")) continue;
            const size_t column = fileLines[i].size() - before.length + 1;
            answers.push_back(script + ":" + std::to_string(i + 1) + ":" + std::to_string(column) + ": " +
                              ForwardText(distance) + " (in macro " + macro.Name + ", called from " + lineNumber + ")");
        }
    }
    EXPECT_EQ(answers.size(), 1u) << "the oracle cannot tell which forward of " << lineNumber << " drew";
    return answers.empty() ? std::string() : answers.front();
}

// Per pixel of the drawing area, the answer the oracle expects: the script
// is cut after each command, and a command that drew a line (the SVG's
// count grew) owns that line's pixels until a later line covers them. The
// cuts run a copy whose macro definitions end in blanks, a different number
// each, so that a caret's length tells a macro's body from the line (in
// "repeat 36 forward 5 right 10" and in a macro "repeat 9 forward 5 right 10"
// the tails from forward on are alike); the columns stay those of the script.
std::vector<std::string> OracleAnswers(const std::string& script, const fs::path& copy) {
    std::vector<std::string> fileLines = LinesOf(script);
    int macros = 0;
    for (std::string& line : fileLines)
        if (line.starts_with("macro ")) line += std::string(static_cast<size_t>(100 + macros++), ' ');
    std::ofstream(copy, std::ios::binary) << [&] {
        std::string text;
        for (const std::string& line : fileLines) text += line + "\n";
        return text;
    }();
    std::vector<std::string> answers(static_cast<size_t>(kScreenWidth) * (layout::kAreaBottom + 1));
    Cut before = RunCut(copy.string(), 1);
    for (uint64_t limit = 2; before.stopped; ++limit) {
        const Cut after = RunCut(copy.string(), limit);
        if (!after.stopped) break;  // the last command drew nothing: every script here ends with a move
        if (after.drawn == before.drawn + 1) {
            EXPECT_EQ(fileLines.at(static_cast<size_t>(before.commandNumber) - 1), before.line);
            const int distance = static_cast<int>(std::lround(std::hypot(after.x - before.x, after.y - before.y)));
            const std::string answer = ExpectedAnswer(script, fileLines, before, distance);
            for (const LinePixel pixel :
                 LinePixels(RoundToPixel(before.x), RoundToPixel(before.y), RoundToPixel(after.x), RoundToPixel(after.y)))
                answers[static_cast<size_t>(pixel.y * kScreenWidth + pixel.x)] = answer;
        }
        EXPECT_LE(after.drawn, before.drawn + 1);
        before = after;
    }
    return answers;
}

bool NearTheTurtle(int x, int y) { return std::abs(x - RoundToPixel(G().turtle.X)) <= 16 && std::abs(y - RoundToPixel(G().turtle.Y)) <= 16; }

class WhichTest : public ScratchTest {
protected:
    Outcome Render(const std::vector<std::string>& arguments) {
        const fs::path work = Folder() / "work";
        fs::create_directories(work);
        std::string command = "cd " + Quote(work.string()) + " && HOME=" + Quote(Folder().string()) +
                              " XDG_STATE_HOME=" + Quote(Folder().string()) + " " + Quote(TURTLE_RENDER_PROGRAM);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        return RunCommand(command, Folder() / "stdout", Folder() / "stderr");
    }
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories(Folder() / "work");
        std::ofstream(Folder() / "work" / name, std::ios::binary) << text;
    }
};

}  // namespace

// Every pixel of every example: the command the run recorded is the one the
// cut runs say drew it last, and a pixel no command drew is said to be so.
TEST_F(WhichTest, NamesTheLastCommandToDrawEveryPixelOfTheExamples) {
    for (const char* name : {"wheel.trt", "flower.trt", "snowflake.trt", "star.trt", "spiral.trt", "dravik.trt"}) {
        SCOPED_TRACE(name);
        const std::string script = std::string(TURTLE_SOURCE_DIR) + "/examples/" + name;
        const std::vector<std::string> expected = OracleAnswers(script, Folder() / name);
        if (HasFailure()) return;

        ProgramOptions options;
        options.recordPixelOwners = true;
        RunProgramWithLines({"load " + script}, options);
        int drawnPixels = 0, wrong = 0;
        for (int y = 0; y <= layout::kAreaBottom; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const std::string& want = expected[static_cast<size_t>(y * kScreenWidth + x)];
                const std::string answer = WhichAnswer(script, {true, x, y}, 1);
                const bool drawn = !want.empty();
                drawnPixels += drawn;
                if (drawn ? answer != want : !answer.starts_with(script + ": no command drew the pixel at ")) {
                    if (++wrong <= 5) ADD_FAILURE() << x << "," << y << ": " << answer << "\n  oracle: " << want;
                }
                // The oracle's lines are the screen's: each owned pixel is
                // white, and each white pixel inside the frame is owned,
                // but under the turtle's marker.
                if (NearTheTurtle(x, y) || x < 2 || x > 637 || y < 2 || y > 398) continue;
                EXPECT_EQ(PixelAt(x, y) == kWhite, drawn) << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(drawnPixels, 1000);
    }
}

TEST_F(WhichTest, NamesACommandOfAMacroWhereItIsWrittenAndTheLineThatCalledIt) {
    Write("petal.trt", "up forward 5 down\nmacro petal = right 90 forward 50\nforward 10 petal\n");
    struct Case {
        const char* point;
        const char* answer;
    };
    const Case cases[] = {
        {"330,240", "petal.trt:3:1: forward 10\n"},
        // Both lines drew the corner; the macro's came last.
        {"335,240", "petal.trt:2:24: forward 50 (in macro petal, called from petal.trt:3)\n"},
        {"335,270", "petal.trt:2:24: forward 50 (in macro petal, called from petal.trt:3)\n"},
        {"322,240", "petal.trt: no command drew the pixel at 322,240\n"},
        {"0,0", "petal.trt: no command drew the pixel at 0,0 (it is the frame)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        const Outcome outcome = Render({"petal.trt", "--which", c.point});
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.out, c.answer);
        EXPECT_EQ(outcome.err, "");
    }
    // Asked only which command, it writes no picture.
    EXPECT_FALSE(fs::exists(Folder() / "work" / "petal.png"));
}

TEST_F(WhichTest, AFailingScriptStillGetsItsAnswer) {
    Write("broken.trt", "forward 10\nright 90 jump 5\n");
    const Outcome outcome = Render({"broken.trt", "--which", "325,240"});
    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.out, "broken.trt:1:1: forward 10\n");
    EXPECT_EQ(outcome.err, "broken.trt:2: Unknown command \"jump\"\n");
}

TEST_F(WhichTest, AMalformedPointOrOneOutsideTheDrawingAreaIsAUsageError) {
    Write("line.trt", "forward 10\n");
    for (const char* point : {"", "5", "5,", ",5", "a,b", "-1,5", "640,5", "5,401", "5,5,5", "1.5,2", " 1,2", "+1,2",
                              "99999999999,1", "5;5", "0x10,5"}) {
        SCOPED_TRACE(point);
        const Outcome outcome = Render({"line.trt", "--which", point});
        EXPECT_EQ(outcome.code, 64);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("turtle-render: --which needs a point X,Y of the drawing area")) << outcome.err;
    }
    const Outcome batch = Render({"--out-dir", "pictures", "--which", "5,5", "line.trt"});
    EXPECT_EQ(batch.code, 64);
    EXPECT_TRUE(batch.err.starts_with("turtle-render: --which points at one script's pixel")) << batch.err;
}
