// Everyday use on the headless back end: a script given to the program runs
// as its first typed line, F12 while a line runs, the picture's
// confirmation kept off a report on screen, and load finding the installed
// examples.
#include <unistd.h>

#include <functional>

#include "platform/key_codes.h"
#include "platform/png_image.h"
#include "scripts/script_loader.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Remembers what the program put in the window's title.
class TitleBackend : public HeadlessBackend {
public:
    void ShowTitleMessage(std::string_view text) override { titles.emplace_back(text); }
    std::vector<std::string> titles;
};

bool SameDrawingArea(const Framebuffer& a, const Framebuffer& b) {
    for (int y = 0; y <= layout::kAreaBottom; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

bool SameMessageArea(const Framebuffer& a, const Framebuffer& b) {
    for (int y = layout::kMessageTop; y < layout::kStatusY; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

using EverydayTest = InScratchFolderTest;

// The program given a script runs "load SCRIPT" as line 1: the screen, the
// line count and the report are those of the same line typed, and the
// prompt then takes lines as usual.
TEST_F(EverydayTest, AFirstLineRunsExactlyAsTypedAtThePrompt) {
    WriteScript("good.trt", "forward 60\nright 90\nforward 40\n");
    WriteScript("failing.trt", "forward 60\nright 90 jump\nforward 40\n");
    struct Case {
        const char* script;
        const char* report;  // the last report's text, or "" for none
    };
    const Case cases[] = {
        {"good.trt", ""},
        {"failing.trt", "Unknown command \"jump\""},
        {"missing.trt", "File not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        backend = HeadlessBackend{};
        backend.TypeLine(std::string("load ") + c.script);
        backend.TypeLine("left 45 forward 20");
        RunProgram(backend);
        const Framebuffer typed = G().screen;
        const int32_t typedCount = G().run.CommandNumber;

        ProgramOptions options;
        options.firstLine = std::string("load ") + c.script;
        backend = HeadlessBackend{};
        backend.TypeLine("left 45 forward 20");
        RunProgram(backend, options);
        EXPECT_TRUE(G().screen.pixels == typed.pixels);
        EXPECT_EQ(G().run.CommandNumber, typedCount);
        EXPECT_EQ(G().lastReport.made ? G().lastReport.message : "", c.report);
    }
    // The error in the script's second line is command 2, as when typed:
    // line N of a script runs as command N after the load line.
    ProgramOptions options;
    options.firstLine = "load failing.trt";
    backend = HeadlessBackend{};
    RunProgram(backend, options);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Error happened at user command number 2"));
}

// F12 while a line runs saves the screen of that moment, and the line runs
// on to its end as it would without it.
TEST_F(EverydayTest, F12WhileALineRunsSavesThePictureAndTheRunGoesOn) {
    const std::string line = "forward 100 right 90 repeat 200 forward 1 left 1";
    RunProgramWithLines({line});
    const Framebuffer undisturbed = G().screen;

    backend = HeadlessBackend{};
    backend.TypeLine(line);
    backend.PressKey(kPictureKey);  // found by the run's first poll
    RunProgram(backend);
    EXPECT_FALSE(G().lastReport.kind == ErrorKind::BreakKey);
    EXPECT_TRUE(SameDrawingArea(G().screen, undisturbed)) << "the run did not go on to its end";
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportCaretY, "^Saved turtle-0001.png"));

    Framebuffer picture;
    std::string error;
    ASSERT_TRUE(ReadPng("turtle-0001.png", picture, error)) << error;
    // Taken as the line began: the typed line in the input row, and the
    // drawing area still as the program started.
    RunProgramWithLines({});
    EXPECT_TRUE(SameDrawingArea(picture, G().screen)) << "the picture was not taken as the line began";
    G().screen = picture;
    EXPECT_TRUE(TextDrawnAt(layout::kInputX, layout::kInputY, line + "_"));
}

// While a report is on screen the confirmation goes to the window's title,
// so the report stays readable; otherwise it is a notice. A failure to save
// is always a notice.
TEST_F(EverydayTest, ThePictureConfirmationNeverWipesAReport) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // typed before F12
        bool whileRunning;               // F12 while one more line runs
        bool toTitle;
    };
    const Case cases[] = {
        {"an error report, F12 at the prompt", {"frob"}, false, true},
        {"an error report, F12 while a line runs", {"frob"}, true, true},
        {"a macro report", {"macro a = up", "macro a = down"}, false, true},
        {"no report", {"forward 10"}, false, false},
        {"a notice only", {"load missing.trt"}, false, false},
        {"a report wiped by clear", {"frob", "clear"}, false, false},
        {"a report replaced by a notice", {"frob", "load missing.trt"}, true, false},
    };
    // Long enough that the run polls the back end again, whatever the
    // lines before it polled.
    const std::string running = "repeat 1000000 right 1";
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path own = Folder() / std::to_string(++folder);
        fs::create_directory(own);
        fs::current_path(own);
        std::vector<std::string> lines = c.lines;
        if (c.whileRunning) lines.push_back(running);
        RunProgramWithLines(lines);
        const Framebuffer withoutPicture = G().screen;

        TitleBackend keys;
        for (const std::string& line : c.lines) keys.TypeLine(line);
        if (c.whileRunning) {
            keys.TypeLine(running);
            keys.PressKey(kPictureKey);
        } else {
            keys.PressKey(kExtendedKey);
            keys.PressKey(kScanF12);
        }
        RunProgram(keys);
        ASSERT_TRUE(fs::exists("turtle-0001.png"));
        if (c.toTitle) {
            EXPECT_EQ(keys.titles, std::vector<std::string>{"Saved turtle-0001.png"});
            EXPECT_TRUE(SameMessageArea(G().screen, withoutPicture)) << "the report was touched";
        } else {
            EXPECT_TRUE(keys.titles.empty());
            EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportCaretY, "^Saved turtle-0001.png"));
        }
    }
}

TEST_F(EverydayTest, AFailureToSaveIsANoticeEvenOverAReport) {
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove("../gone");  // creating a file here fails even for root
    TitleBackend keys;
    keys.TypeLine("frob");
    keys.PressKey(kExtendedKey);
    keys.PressKey(kScanF12);
    RunProgram(keys);
    EXPECT_TRUE(keys.titles.empty());
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportCaretY, "^Cannot save picture!"));
}

// load takes a plain name it cannot find here from the examples folder; a
// file here always wins, and a path is never looked for elsewhere.
class ExamplesFolderTest : public EverydayTest {
protected:
    void SetUp() override {
        EverydayTest::SetUp();
        fs::create_directories(Folder() / "examples");
        fs::create_directories(Folder() / "work" / "sub");
        scratch.Write("examples/shape.trt", "forward 80\nright 90\nforward 80\n");
        scratch.Write("examples/other.trt", "left 90 forward 120\n");
        withExamples.examplesFolder = (Folder() / "examples").string();
        fs::current_path(Folder() / "work");
    }

    Framebuffer ScreenOf(const std::vector<std::string>& lines) {
        RunProgramWithLines(lines, withExamples);
        return G().screen;
    }

    ProgramOptions withExamples;
};

TEST_F(ExamplesFolderTest, APlainNameNotFoundHereComesFromTheExamples) {
    scratch.Write("work/other.trt", "right 45 forward 30\n");
    scratch.Write("work/sub/shape.trt", "forward 5\n");
    struct Case {
        const char* typed;
        std::vector<std::string> sameAs;  // lines that draw what the load should
        const char* report;
    };
    const Case cases[] = {
        {"load shape.trt", {"forward 80", "right 90", "forward 80"}, ""},
        {"load  shape.trt", {"forward 80", "right 90", "forward 80"}, ""},
        {"load other.trt", {"right 45 forward 30"}, ""},  // the one here wins
        {"load sub/shape.trt", {"forward 5"}, ""},
        {"load ./shape.trt", {}, "File not found!"},  // a path: only where it points
        {"load nowhere.trt", {}, "File not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RunProgramWithLines({c.typed}, withExamples);
        const Framebuffer loaded = G().screen;
        EXPECT_EQ(G().lastReport.made ? G().lastReport.message : "", c.report);
        EXPECT_TRUE(SameDrawingArea(loaded, ScreenOf(c.sameAs)));
    }
}

TEST_F(ExamplesFolderTest, WithoutAnExamplesFolderOnlyTheCurrentOneIsSearched) {
    ProgramOptions withoutExamples;
    withoutExamples.examplesFolder = "";
    RunProgramWithLines({"load shape.trt"}, withoutExamples);
    EXPECT_EQ(G().lastReport.message, "File not found!");
}

// The installed examples are found beside the running program's bin folder,
// and a program looks there unless told otherwise.
TEST(InstalledExamplesFolderTest, TheFolderIsShareTurtleExamplesBesideBin) {
    char program[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    const fs::path prefix = fs::path(program).parent_path().parent_path();
    EXPECT_EQ(InstalledExamplesFolder(), (prefix / "share" / "turtle" / "examples").string());
    HeadlessBackend backend;
    RunProgram(backend);
    EXPECT_EQ(G().examplesFolder, InstalledExamplesFolder());
}

}  // namespace
