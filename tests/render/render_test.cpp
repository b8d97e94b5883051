// turtle-render run as a program: the pictures it writes, its exit codes and
// what it prints.
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_support.h"
#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, so CR LF ends and control bytes reach the program
// unchanged. The stream is a temporary that closes at the end of the statement, so the file is
// complete before the next line runs. Its folder must already exist.
void WriteFile(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

// Sorted because directory_iterator promises no order, and the callers compare the result with
// literal lists. Folders and links are listed by name like files.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A picture that cannot be read fails the test without ending it: the caller still gets a
// Framebuffer back and goes on to its own checks.
Framebuffer ReadPicture(const fs::path& path) {
    Framebuffer picture;
    std::string error;
    EXPECT_TRUE(ReadPng(path.string(), picture, error)) << path << ": " << error;
    return picture;
}

// Three bytes a pixel, row after row without padding. A width and height of 0 mean that the
// picture could not be read.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Any size of picture, as RGB; ReadPng takes only 640 x 480.
RgbPicture ReadRgb(const fs::path& path) {
    RgbPicture picture;
    png_image image{};
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // The format has to be chosen between the two read calls: PNG_IMAGE_SIZE works out the buffer
    // from it, and the second call converts to it.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for tightly packed rows, which the index arithmetic in
    // ScaleEnlargesEveryPixel relies on.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return picture;
    // The size is set last, so that a read that failed halfway still reports 0 x 0, whatever rgb
    // holds by then.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

// Every test gets a fresh working folder; what the program prints goes to
// files beside it, so the folder holds only what the program wrote.
class RenderTest : public ScratchTest {
protected:
    // Also called in the middle of a test, after TearDown, by the tests that loop over a table.
    void SetUp() override {
        ScratchTest::SetUp();
        // A fatal failure in the base class returns only from its own SetUp, so it has to be asked
        // for here before the folder is used.
        if (HasFatalFailure()) return;
        root = Folder();
        work = root / "work";
        fs::create_directory(work);
    }
    // Empties the working folder, so that SetUp can start a case afresh.
    void TearDown() override {
        // With an error code remove_all does not throw when something cannot be removed. Only work
        // goes; whatever a test put directly in root stays.
        std::error_code error;
        fs::remove_all(work, error);
    }

    // The shell changes folder, not the test process, and && keeps the program from running
    // anywhere else when cd fails. Each argument is quoted on its own, so blanks or an empty
    // string arrive as one argument.
    Outcome Render(const std::vector<std::string>& arguments, const fs::path& from) {
        std::string command = "cd " + Quote(from.string()) + " && " + Quote(TURTLE_RENDER_PROGRAM);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        return RunCommand(command, root / "stdout", root / "stderr");
    }
    Outcome Render(const std::vector<std::string>& arguments) { return Render(arguments, work); }

    fs::path root;
    fs::path work;
};

// With the error code a missing examples folder gives an empty list instead of an exception, and
// the caller then skips its test.
std::vector<fs::path> ExampleScripts() {
    std::vector<fs::path> scripts;
    const fs::path folder = fs::path(TURTLE_SOURCE_DIR) / "examples";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".trt") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

// TURTLE_UPDATE_GOLDENS=1 writes tests/golden/render_<name>.png for every
// example; review the new pictures before committing them.
TEST_F(RenderTest, ExamplesMatchTheirGoldens) {
    const std::vector<fs::path> scripts = ExampleScripts();
    if (scripts.empty()) GTEST_SKIP() << "no examples/*.trt yet";
    for (const fs::path& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        const fs::path picture = work / script.filename().replace_extension(".png");
        // The script is named relative to its own folder, but the picture by its full path, so
        // nothing is written among the examples. For wheel.trt the picture is work/wheel.png and
        // the golden is render_wheel.
        const Outcome outcome = Render({script.filename().string(), "-o", picture.string()}, script.parent_path());
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        EXPECT_TRUE(MatchesGolden(ReadPicture(picture), "render_" + script.stem().string()));
    }
}

// The renderer types "load SCRIPT" at the prompt of the same program.
TEST_F(RenderTest, PictureIsTheScreenAfterTheScriptWasLoaded) {
    WriteFile(work / "pic.trt", "repeat 12 forward 80 right 150\nup forward 30 down\nright 45 forward 20\n");
    ASSERT_EQ(Render({"pic.trt"}).code, 0);
    const fs::path previous = fs::current_path();
    // The typed line names the script without a folder, so this process has to stand in work while
    // it loads it. The old folder is restored before anything is checked, as a failed check must
    // not leave later tests elsewhere.
    fs::current_path(work);
    RunProgramWithLines({"load pic.trt"});
    fs::current_path(previous);
    EXPECT_TRUE(ReadPicture(work / "pic.png").pixels == G().screen.pixels);
    // Two empty screens would be equal too, so the drawing must also have lit more than 500 pixels
    // inside the frame.
    EXPECT_GT(LitPixels(layout::kAreaLeft + 2, layout::kAreaTop + 2, layout::kAreaRight - 2, layout::kAreaBottom - 3),
              500);
}

// One run of the program and all it must leave behind. An empty err demands silence, and
// pictureWritten is about pic.png in the working folder, whatever -o names.
struct ExitCase {
    const char* name;
    const char* script;  // written as pic.trt; nullptr for none
    std::vector<std::string> arguments;
    int code;
    const char* err;     // the whole of standard error
    bool pictureWritten;
    const char* caretRow = nullptr;  // what the picture's report says, when checked
};

// Must stay above kExits, which keeps pointers into this string: globals in one source file are
// initialized in the order they are defined.
const std::string kSixLines = "forward 5\nforward 5\nforward 5\nforward 5\nforward 5\nforward 5\n";

const ExitCase kExits[] = {
    {"a clean script", "forward 50\nright 90 forward 50\n", {"pic.trt"}, 0, "", true},
    {"a byte-order mark first", "\xEF\xBB\xBF" "forward 50\r\nright 90 forward 50\r\n", {"pic.trt"}, 0, "", true},
    {"an unknown command in line 2", "forward 10\nfrob 5\nforward 20\n", {"pic.trt"}, 2,
     "pic.trt:2: Unknown command \"frob\"\n", true},
    {"CR LF lines", "forward 10\r\nright 5\r\nright 5 jump\r\nforward 5\r\n", {"pic.trt"}, 2,
     "pic.trt:3: Unknown command \"jump\"\n", true},
    {"the command limit in line 1", "repeat 2000000000 forward 1 right 1\n", {"pic.trt", "--max-commands", "20000"}, 2,
     "pic.trt:1: stopped after 20000 commands (see --max-commands)\n", true, "^Stopped after 20000 commands"},
    // Only commands count, not the lines read.
    {"one command within a limit of one", "forward 1\n", {"pic.trt", "--max-commands", "1"}, 0, "", true},
    {"six lines within a limit of six", kSixLines.c_str(), {"pic.trt", "--max-commands", "6"}, 0, "", true},
    {"a last line without its line end", "forward 1\nforward 1", {"pic.trt", "--max-commands", "2"}, 0, "", true},
    {"six lines with a limit of five", kSixLines.c_str(), {"pic.trt", "--max-commands", "5"}, 2,
     "pic.trt:6: stopped after 5 commands (see --max-commands)\n", true, "^Stopped after 5 commands"},
    {"a limit of one", "forward 1\nforward 1\n", {"pic.trt", "--max-commands", "1"}, 2,
     "pic.trt:2: stopped after 1 command (see --max-commands)\n", true, "^Stopped after 1 command"},
    {"the command limit in line 3", "forward 1\nright 1\nrepeat 2000000000 right 1\n",
     {"--max-commands=5000", "pic.trt"}, 2, "pic.trt:3: stopped after 5000 commands (see --max-commands)\n", true},
    {"a limit shorter than the line", "repeat 100 forward 1\n", {"pic.trt", "--max-commands", "10"}, 2,
     "pic.trt:1: stopped after 10 commands (see --max-commands)\n", true},
    {"a limit the script stays under", "repeat 100 forward 1\n", {"pic.trt", "--max-commands", "100000"}, 0, "", true},
    {"a missing script", nullptr, {"pic.trt"}, 1, "turtle-render: cannot open 'pic.trt': No such file or directory\n",
     false},
    {"a folder as the script", nullptr, {"."}, 1, "turtle-render: cannot read '.': Is a directory\n", false},
    {"a script that opens but cannot be read", nullptr, {"/proc/self/mem", "-o", "pic.png"}, 1,
     "turtle-render: cannot read '/proc/self/mem': Input/output error\n", false},
    {"an unwritable picture", "forward 5\n", {"pic.trt", "-o", "no-folder/pic.png"}, 1,
     "turtle-render: cannot write 'no-folder/pic.png': No such file or directory\n", false},
};

TEST_F(RenderTest, ExitCodesAndReports) {
    for (const ExitCase& c : kExits) {
        SCOPED_TRACE(c.name);
        // Without a fresh folder the pic.png of an earlier case would still be there, and the
        // cases that must write no picture would fail.
        TearDown();
        SetUp();
        if (c.script) WriteFile(work / "pic.trt", c.script);
        const Outcome outcome = Render(c.arguments);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(fs::exists(work / "pic.png"), c.pictureWritten);
        if (c.caretRow) {
            // TextDrawnAt looks at the global screen, so the picture from the file is put there
            // first.
            G().screen = ReadPicture(work / "pic.png");
            bool shown = false;
            // The caret's column depends on where in the line the run stopped, so the row is
            // searched in steps of 8 pixels, from 0 up to 632, until the text is found.
            for (int x = 0; x < kScreenWidth && !shown; x += 8) shown = TextDrawnAt(x, layout::kReportCaretY, c.caretRow);
            EXPECT_TRUE(shown) << "the picture does not say " << c.caretRow;
        }
        std::vector<std::string> files = FilesIn(work);
        std::erase(files, "pic.trt");
        std::erase(files, "pic.png");
        // The message is built only when the check fails, that is when the list has an entry, so
        // front() is never called on an empty list.
        EXPECT_TRUE(files.empty()) << files.front();  // no temporary picture is left behind
    }
}

// The problem is only a part of the message; the test checks the common start and end of the line
// itself.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* problem;
};

// Values are tried both as a separate argument and after an equals sign. "-b.trt" ends like a
// script, but its dash makes it an option even after a script name. "./pic.trt" is spelled
// differently from "pic.trt" yet is the same file, so comparing the two names as text would not be
// enough.
const UsageCase kUsageErrors[] = {
    {"an unknown option", {"--frobnicate", "pic.trt"}, "unknown option '--frobnicate'"},
    {"an unknown option after the scripts", {"--out-dir", "out", "pic.trt", "-b.trt"}, "unknown option '-b.trt'"},
    {"no script", {}, "no script given"},
    {"two scripts", {"pic.trt", "other.trt"}, "only one script"},
    {"scale 0", {"pic.trt", "--scale", "0"}, "--scale needs"},
    {"scale 17", {"pic.trt", "--scale=17"}, "--scale needs"},
    {"scale not a number", {"pic.trt", "--scale", "2x"}, "--scale needs"},
    {"scale missing", {"pic.trt", "--scale"}, "--scale needs"},
    {"negative command limit", {"pic.trt", "--max-commands", "-5"}, "--max-commands needs"},
    {"-o without a name", {"pic.trt", "-o"}, "-o needs"},
    {"the picture in place of the script", {"pic.trt", "-o", "./pic.trt"}, "would replace the script"},
};

TEST_F(RenderTest, WrongArgumentsAreToldInOneLineAndExit64) {
    // Written once for all cases: a refused run must change nothing, so the folder needs no reset
    // between them, and the last two checks of the loop hold each case to that.
    WriteFile(work / "pic.trt", "forward 5\n");
    for (const UsageCase& c : kUsageErrors) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Render(c.arguments);
        // 64 is EX_USAGE of sysexits.h, which keeps a wrong command line apart from the codes 1
        // and 2 of kExits.
        EXPECT_EQ(outcome.code, 64);
        EXPECT_NE(outcome.err.find(c.problem), std::string::npos) << outcome.err;
        // One line, the problem first: the usage is for --help.
        EXPECT_TRUE(outcome.err.starts_with("turtle-render: ")) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with(" (see turtle-render --help)\n")) << outcome.err;
        // The message ends with a line end, so a count of one means that there is no other line
        // before it.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(FilesIn(work), std::vector<std::string>{"pic.trt"});
        EXPECT_EQ(Contents(work / "pic.trt"), "forward 5\n");
    }
}

TEST_F(RenderTest, HelpPrintsUsage) {
    const Outcome outcome = Render({"--help"});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(outcome.out.starts_with("Usage: turtle-render SCRIPT [-o OUT.png|OUT.svg] [--scale N] [--max-commands N]\n"));
    EXPECT_NE(outcome.out.find("turtle-render --out-dir DIR"), std::string::npos);
    EXPECT_EQ(outcome.err, "");
}

// Every option --help lists has an item of its own in the manual page.
TEST_F(RenderTest, TheManualPageHasAnItemForEveryOption) {
    const Outcome help = Render({"--help"});
    std::set<std::string> listed;
    std::istringstream helpLines(help.out);
    // An option is a line indented by exactly two blanks and a dash; its name runs to the next
    // blank. In "  -o OUT" that blank is at 4, so two characters from position 2 give "-o". A line
    // without a further blank is taken to its end.
    for (std::string line; std::getline(helpLines, line);)
        if (line.starts_with("  -")) listed.insert(line.substr(2, line.find(' ', 2) - 2));
    // An empty list would pass the last loop without checking anything, so a change in the layout
    // of the help has to fail here.
    EXPECT_GT(listed.size(), 15u);
    std::set<std::string> items;
    std::istringstream page(Contents(fs::path(TURTLE_SOURCE_DIR) / "packaging" / "turtle-render.1"));
    bool head = false;
    for (std::string line; std::getline(page, line);) {
        if (head) {
            // Manual pages write a dash as \-, so without its backslashes "\-\-scale" reads
            // "--scale". One item may name several options, and the expression collects each of
            // them.
            std::erase(line, '\\');
            const std::regex option("-{1,2}[a-z][a-z-]*");
            for (auto match = std::sregex_iterator(line.begin(), line.end(), option); match != std::sregex_iterator();
                 ++match)
                items.insert(match->str());
        }
        // Set after the line was handled, because .TP announces that the following line is the
        // item's heading. Options mentioned in running text therefore do not count as items.
        head = line == ".TP";
    }
    for (const std::string& option : listed) EXPECT_TRUE(items.count(option) == 1) << option;
}

TEST_F(RenderTest, ReportIsDrawnInThePicture) {
    // The second line fails only after its forward 20, so the report has to place the caret in the
    // middle of the line.
    WriteFile(work / "pic.trt", "forward 10\nforward 20 frob 5\n");
    ASSERT_EQ(Render({"pic.trt"}).code, 2);
    G().screen = ReadPicture(work / "pic.png");
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 2"));
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportLineY, "forward 20 frob 5"));
    // The caret starts after the width of "forward 20 ", which puts it under the f of frob.
    EXPECT_TRUE(TextDrawnAt(TextWidth("forward 20 "), layout::kReportCaretY, "^Unknown command \"frob\""));
}

struct NameCase {
    const char* script;
    std::vector<std::string> extra;
    const char* picture;
};

// Only the last extension is replaced, so two.dots.trt becomes two.dots.png, and a name without
// one gets .png added. The dot in sub.dir belongs to the folder and is left alone. Without -o the
// picture goes beside the script, not into the current folder.
const NameCase kNames[] = {
    {"pic.trt", {}, "pic.png"},
    {"noext", {}, "noext.png"},
    {"sub.dir/pic.trt", {}, "sub.dir/pic.png"},
    {"two.dots.trt", {}, "two.dots.png"},
    {"pic.trt", {"-o", "chosen.png"}, "chosen.png"},
    {"sub.dir/pic.trt", {"-o", "sub.dir/pic.png"}, "sub.dir/pic.png"},
};

TEST_F(RenderTest, PictureNameFollowsTheScriptOrTheOption) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(std::string(c.script) + " -> " + c.picture);
        TearDown();
        SetUp();
        fs::create_directory(work / "sub.dir");
        WriteFile(work / c.script, "forward 5\n");
        WriteFile(work / c.picture, "an older picture");
        std::vector<std::string> arguments = {c.script};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        ASSERT_EQ(Render(arguments).code, 0);
        // The older file is replaced by a whole picture.
        EXPECT_EQ(ReadPicture(work / c.picture).At(320, 240), kWhite);
    }
}

TEST_F(RenderTest, ScaleEnlargesEveryPixel) {
    WriteFile(work / "pic.trt", "repeat 5 forward 90 right 144\n");
    ASSERT_EQ(Render({"pic.trt"}).code, 0);
    // The unscaled picture is the reference: the larger ones are compared with it, not with a
    // golden.
    const Framebuffer plain = ReadPicture(work / "pic.png");
    for (const int scale : {2, 3}) {
        SCOPED_TRACE(scale);
        const fs::path name = work / ("big" + std::to_string(scale) + ".png");
        ASSERT_EQ(Render({"pic.trt", "--scale", std::to_string(scale), "-o", name.string()}).code, 0);
        const RgbPicture big = ReadRgb(name);
        // These end the test on a wrong or unread picture, before the loops index rgb by its size.
        ASSERT_EQ(big.width, kScreenWidth * scale);
        ASSERT_EQ(big.height, kScreenHeight * scale);
        int differing = 0;
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x) {
                // Integer division maps each block of pixels back to one: at scale 3 the columns 0
                // to 2 come from column 0 and 3 to 5 from column 1. The plain picture holds
                // palette indexes, so they are turned into colours first.
                const Rgb expected = kPalette[plain.At(x / scale, y / scale)];
                const uint8_t* actual = &big.rgb[static_cast<size_t>((y * big.width + x) * 3)];
                // Counted instead of checked one by one: at scale 3 there are 1920 x 1440 pixels,
                // and a wrong picture would print a failure for each.
                differing += actual[0] != expected.r || actual[1] != expected.g || actual[2] != expected.b;
            }
        EXPECT_EQ(differing, 0);
    }
}

// -o writes through whatever stands at the path: a file or a link's target
// is replaced whole, a pipe or a device is written in place.
bool IsPng(const std::string& bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n") && bytes.size() > 100; }

TEST_F(RenderTest, PictureWritesThroughWhatStandsAtThePath) {
    WriteFile(work / "pic.trt", "forward 5\n");

    WriteFile(work / "old.png", "an older picture");
    ASSERT_EQ(Render({"pic.trt", "-o", "old.png"}).code, 0);
    EXPECT_TRUE(IsPng(Contents(work / "old.png")));

    fs::create_directory(root / "elsewhere");
    WriteFile(root / "elsewhere" / "target.png", "an older picture");
    // The link and its target lie in different folders. Renaming a new file onto the link itself
    // would destroy the link and leave the target old, and the listing below shows that no
    // temporary file stays beside the target.
    fs::create_symlink(root / "elsewhere" / "target.png", work / "link.png");
    ASSERT_EQ(Render({"pic.trt", "-o", "link.png"}).code, 0);
    EXPECT_TRUE(fs::is_symlink(work / "link.png"));
    EXPECT_TRUE(IsPng(Contents(root / "elsewhere" / "target.png")));
    EXPECT_EQ(FilesIn(root / "elsewhere"), std::vector<std::string>{"target.png"});

    // A relative target counts from the link's own folder, root, and not from work, where the
    // program runs and where there is no elsewhere. The target does not exist yet, so the program
    // has to create it through the link.
    fs::create_symlink("elsewhere/new.png", root / "relative.png");
    ASSERT_EQ(Render({"pic.trt", "-o", (root / "relative.png").string()}).code, 0);
    EXPECT_TRUE(fs::is_symlink(root / "relative.png"));
    EXPECT_TRUE(IsPng(Contents(root / "elsewhere" / "new.png")));

    const fs::path fifo = root / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    // Opening a pipe blocks until its other end is open too, so the reader needs a thread of its
    // own that is started before the program.
    std::thread reader([&fifo, &piped] { piped = Contents(fifo); });
    const Outcome outcome = Render({"pic.trt", "-o", fifo.string()});
    // Joined before any check: piped is written by the thread until then, and an ASSERT that
    // returned with the thread still joinable would end the whole test program.
    reader.join();
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(IsPng(piped));

    // A null device made here, never the machine's own; only root may make one.
    const fs::path device = root / "null";
    // Making a device needs privileges, so this case comes last: where it is skipped, the file,
    // the links and the pipe have already been checked.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device here";
    ASSERT_EQ(Render({"pic.trt", "-o", device.string()}).code, 0);
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(FilesIn(work), (std::vector<std::string>{"link.png", "old.png", "pic.trt"}));
}

// The picture never takes the place of the script that was run, however it
// was named and wherever it was found: here a copy of the program beside its
// own examples folder finds the script there.
TEST_F(RenderTest, ThePictureNeverReplacesTheScriptItRan) {
    const fs::path prefix = root / "prefix";
    const fs::path examples = prefix / "share" / "turtle" / "examples";
    fs::create_directories(prefix / "bin");
    fs::create_directories(examples);
    // copy_file takes the permissions along, so the copy can be executed.
    fs::copy_file(TURTLE_RENDER_PROGRAM, prefix / "bin" / "turtle-render");
    WriteFile(examples / "ex.trt", "forward 50\n");
    fs::create_symlink(examples / "ex.trt", work / "link.trt");
    // A hard link is the same file under a second name, with nothing in its path that leads back
    // to the script. Only the identity of the file can tell, and the .png ending makes it look
    // like an ordinary picture.
    fs::create_hard_link(examples / "ex.trt", root / "other-name.png");
    const std::vector<std::string> outputs = {(examples / "ex.trt").string(), "../prefix/share/turtle/examples/ex.trt",
                                              "link.trt", (root / "other-name.png").string()};
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        // Put together here because Render runs the built program, not the copy. There is no
        // ex.trt in work, so the plain name has to be found in the examples folder beside the
        // copy's bin.
        const std::string command = "cd " + Quote(work.string()) + " && " +
                                    Quote((prefix / "bin" / "turtle-render").string()) + " ex.trt -o " + Quote(output);
        const Outcome outcome = RunCommand(command, root / "stdout", root / "stderr");
        EXPECT_EQ(outcome.code, 64);
        EXPECT_TRUE(outcome.err.starts_with("turtle-render: the picture would replace the script 'ex.trt'"))
            << outcome.err;
        EXPECT_EQ(Contents(examples / "ex.trt"), "forward 50\n");
    }
    EXPECT_EQ(FilesIn(work), std::vector<std::string>{"link.trt"});
    EXPECT_EQ(FilesIn(examples), std::vector<std::string>{"ex.trt"});
}

// An existing picture the user may not write is refused, as cp refuses it;
// one that is replaced keeps its permissions. Root may write any file, so
// there the refusal is tried as nobody.
TEST_F(RenderTest, APictureIsReplacedOnlyWhenWritableAndKeepsItsMode) {
    WriteFile(work / "pic.trt", "forward 5\n");
    WriteFile(work / "shared.png", "an older picture");
    // 0640 differs from what a new file gets under the usual umask of 022, which is 0644, so a
    // replacement that forgets the old mode shows.
    fs::permissions(work / "shared.png", fs::perms(0640));
    ASSERT_EQ(Render({"pic.trt", "-o", "shared.png"}).code, 0);
    EXPECT_TRUE(IsPng(Contents(work / "shared.png")));
    EXPECT_EQ(fs::status(work / "shared.png").permissions(), fs::perms(0640));

    WriteFile(work / "ro.png", "an older picture");
    // The folder stays writable, so a new file could still be renamed over this one: a rename asks
    // for rights on the folder, not on the file it replaces. The refusal must come from the
    // picture's own mode.
    fs::permissions(work / "ro.png", fs::perms(0444));
    std::string as;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv to run as nobody";
        // Nobody must be able to pass through root and write in work; otherwise the folders would
        // cause the refusal and the mode of ro.png would go untested.
        fs::permissions(root, fs::perms(0755));
        fs::permissions(work, fs::perms(0777));
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // The prefix stands after the cd, so only the program itself changes user. For an ordinary
    // user it is empty.
    const Outcome outcome = RunCommand("cd " + Quote(work.string()) + " && " + as + Quote(TURTLE_RENDER_PROGRAM) +
                                           " pic.trt -o ro.png",
                                       root / "stdout", root / "stderr");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, "turtle-render: cannot write 'ro.png': Permission denied\n");
    EXPECT_EQ(Contents(work / "ro.png"), "an older picture");
    EXPECT_EQ(fs::status(work / "ro.png").permissions(), fs::perms(0444));
    EXPECT_EQ(FilesIn(work), (std::vector<std::string>{"pic.trt", "ro.png", "shared.png"}));
}

// A script's control bytes reach the terminal as visible escapes, so that
// checking a script cannot retitle or recolour the terminal; the picture
// still shows them as PC characters.
TEST_F(RenderTest, AScriptsControlBytesArePrintedAsEscapes) {
    WriteFile(work / "pic.trt", "forward 10\nforward 5 \x1b]0;owned\x07\x1b[31m\n");
    const Outcome outcome = Render({"pic.trt"});
    EXPECT_EQ(outcome.code, 2);
    // Each control byte becomes \x and two lower-case hex digits, so the escape byte prints as
    // \x1b and the bell as \x07, while the printable characters between them stay as they are.
    EXPECT_EQ(outcome.err, "pic.trt:2: Unknown command \"\\x1b]0;owned\\x07\\x1b[31m\"\n");
    G().screen = ReadPicture(work / "pic.png");
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportLineY, "forward 5 \x1b]0;owned\x07\x1b[31m"));
}

}  // namespace
