#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "state/report.h"
#include "scripts/script_loader.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

int ColoredPixels(uint8_t color) {
    int count = 0;
    for (uint8_t pixel : G().screen.pixels) count += pixel == color;
    return count;
}

int OpenFileDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Puts a file descriptor in place of standard input for the life of the
// object; the real standard input comes back afterwards.
class StdinReplaced {
public:
    explicit StdinReplaced(int fd) : saved_(dup(STDIN_FILENO)) {
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    ~StdinReplaced() {
        if (saved_ >= 0) {
            dup2(saved_, STDIN_FILENO);
            close(saved_);
        } else {
            close(STDIN_FILENO);
        }
    }
    StdinReplaced(const StdinReplaced&) = delete;
    StdinReplaced& operator=(const StdinReplaced&) = delete;

private:
    int saved_;
};

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(count, 0);
        done += static_cast<size_t>(count);
    }
}

bool TextDrawnInRow(int y, const std::string& text) {
    for (int x = 0; x < kScreenWidth; ++x)
        if (TextDrawnAt(x, y, text)) return true;
    return false;
}

// Only the notice stands in the blanked message area (from column 1 on),
// at the caret row.
void ExpectOnlyNotice(const std::string& notice) {
    const std::string shown = "^" + notice;
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportCaretY, shown));
    const int noticeRight = 8 * static_cast<int>(shown.size());
    EXPECT_EQ(LitPixels(layout::kMessageX, layout::kMessageTop, kLastColumn, layout::kStatusY - 1),
              LitPixels(layout::kMessageX, layout::kReportCaretY, noticeRight, layout::kReportCaretY + 7));
}

}  // namespace

// Every test gets its own directory of scripts and works inside it, so that
// names are given as a user types them.
class ScriptLoaderTest : public InScratchFolderTest {
protected:
    // A script run as the typed line number `typedNumber` would run it.
    void LoadAsTypedLine(const std::string& name, int typedNumber = 1) {
        G().run.CommandNumber = typedNumber;
        LoadScript(name);
    }
};

TEST_F(ScriptLoaderTest, LineEndsCtrlZAndLongLines) {
    struct Case {
        const char* what;
        std::string bytes;
        int linesCounted;
        double x;
        bool reported;  // an empty or broken line was run
    };
    const std::string blanks245(245, ' ');
    const std::string blanks238(238, ' ');
    const std::string blanks35(35, ' ');
    const Case cases[] = {
        {"CR LF", "forward 10\r\nforward 20\r\n", 2, 350, false},
        {"LF", "forward 10\nforward 20\n", 2, 350, false},
        {"CR", "forward 10\rforward 20\r", 2, 350, false},
        {"LF CR is two line ends", "forward 10\n\rforward 20\n", 3, 330, true},
        {"no line end after the last line", "forward 10\nforward 20", 2, 350, false},
        {"two line ends at the end", "forward 10\nforward 20\n\n", 3, 350, true},
        {"two CR LF at the end", "forward 10\r\n\r\n", 2, 330, true},
        {"Ctrl-Z in the middle of a line", "forward 10\nforward 20\x1a" "forward 40\nforward 80\n", 2, 350, false},
        {"Ctrl-Z at the start of a line", "forward 10\n\x1a" "forward 40\n", 1, 330, false},
        {"Ctrl-Z first", "\x1a" "forward 10\n", 1, 320, true},
        {"empty file", "", 1, 320, true},
        {"a 300-character line loses its tail", "forward 10" + blanks245 + "forward 40" + blanks35 + "\nforward 20\n", 2,
         350, false},
        {"255 characters are kept whole", "right 0" + blanks238 + "forward 15\nforward 20\n", 2, 355, false},
        {"the 256th character is dropped", "right 0" + blanks238 + "forward 150\nforward 20\n", 2, 355, false},
        {"NUL bytes are ordinary characters", "forward\0"s " 10 forward\0"s " 20\n", 1, 350, false},
        {"a NUL after a number is an unknown word", "forward 10\0"s "forward 20\n", 1, 330, true},
        // Windows Notepad's byte-order mark is skipped at the start only.
        {"a byte-order mark first", "\xEF\xBB\xBF" "forward 10\r\nforward 20\r\n", 2, 350, false},
        {"a byte-order mark alone", "\xEF\xBB\xBF", 1, 320, true},
        {"a byte-order mark in line 2 is a character", "forward 10\n\xEF\xBB\xBF" "forward 20\n", 2, 330, true},
        {"half a byte-order mark is two characters", "\xEF\xBB" "forward 10\n", 1, 320, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFresh();
        WriteScript("case.trt", c.bytes);
        LoadAsTypedLine("case.trt", 5);
        EXPECT_EQ(G().run.CommandNumber, 5 + c.linesCounted);
        EXPECT_NEAR(G().turtle.X, c.x, 1e-9);
        EXPECT_EQ(G().turtle.Y, 240);
        EXPECT_EQ(G().run.ErrorRaised, c.reported);
    }
}

TEST_F(ScriptLoaderTest, AnEmptyLineIsReportedAsAnEmptyUnknownWord) {
    WriteScript("empty.trt", "");
    LoadAsTypedLine("empty.trt", 3);
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 3"));
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \"\""));
}

TEST_F(ScriptLoaderTest, ALongLineKeepsItsFirst255Characters) {
    const std::string kept = "forward 10" + std::string(245, ' ');
    WriteScript("long.trt", kept + "xyz\n");
    LoadScript("long.trt");
    EXPECT_EQ(G().run.CurrentLine, kept);
    EXPECT_FALSE(G().run.ErrorRaised);
}

TEST_F(ScriptLoaderTest, AnErrorStopsTheRestButEveryLineIsCounted) {
    WriteScript("broken.trt", "forward 10\nforward 10 bogus 5\nforward 20\nright 90\nforward 30\n");
    RunProgramWithLines({"right 0", "load broken.trt"});
    // Line 2 of the script ran as command number 3; its report stays.
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 3"));
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportLineY, "forward 10 bogus 5"));
    // The caret stands under "bogus", eleven characters in.
    EXPECT_TRUE(TextDrawnAt(88, layout::kReportCaretY, "^Unknown command \"bogus\""));
    EXPECT_NEAR(G().turtle.X, 340, 1e-9);
    EXPECT_EQ(G().turtle.Y, 240);
    EXPECT_EQ(G().turtle.Heading, 0);
    // Typed lines 1 and 2, five script lines, and the cycle that found no
    // more keys.
    EXPECT_EQ(G().run.CommandNumber, 2 + 5 + 1);

    // The next typed line runs normally, with the error flag cleared.
    RunProgramWithLines({"right 0", "load broken.trt", "forward 5 oops"});
    EXPECT_NEAR(G().turtle.X, 345, 1e-9);
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 8"));
}

TEST_F(ScriptLoaderTest, ScriptLinesAreNumberedAfterTheTypedLoadLine) {
    WriteScript("corner.trt", "forward 100\nright 90\nforward 100\n");
    RunProgramWithLines({"right 0", "right 0", "right 0", "right 0", "load corner.trt", "bogus"});
    EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 9"));
    EXPECT_NEAR(G().turtle.X, 420, 1e-6);
    EXPECT_NEAR(G().turtle.Y, 340, 1e-6);
    // Two sides of a square: the top and the right, not the others.
    for (int along = 325; along <= 415; along += 10) {
        EXPECT_EQ(PixelAt(along, 240), kWhite) << along;
        EXPECT_EQ(PixelAt(420, along - 80), kWhite) << along;
        EXPECT_EQ(PixelAt(320, along - 80), kBlack) << along;
    }
    for (int along = 325; along <= 400; along += 10) EXPECT_EQ(PixelAt(along, 340), kBlack) << along;
}

TEST_F(ScriptLoaderTest, AtMostTwoBlanksAreTakenFromTheName) {
    WriteScript("ten.trt", "forward 10\n");
    WriteScript(" ten.trt", "forward 20\n");
    const std::string longName = std::string(150, 'n') + ".trt";
    WriteScript(longName, "forward 30\n");
    struct Case {
        std::string line;
        double x;
        bool notFound;
    };
    const Case cases[] = {
        {"load ten.trt", 330, false},
        {"load  ten.trt", 330, false},
        {"loadten.trt", 330, false},
        {"load   ten.trt", 340, false},  // the name " ten.trt"
        {"load    ten.trt", 320, true},  // the name "  ten.trt"
        {"load ten.trt ", 320, true},    // a trailing blank is part of the name
        {"load " + longName, 350, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunProgramWithLines({c.line});
        EXPECT_NEAR(G().turtle.X, c.x, 1e-9);
        EXPECT_EQ(TextDrawnAt(1, layout::kReportCaretY, "^File not found!"), c.notFound);
    }
}

TEST_F(ScriptLoaderTest, AMissingFileLeavesOnlyANotice) {
    RunLine("right 30 forward 10");
    RunLine("bogus");  // a report that the notice must replace
    const TurtleState before = G().turtle;
    LoadAsTypedLine("missing.trt", 7);
    ExpectOnlyNotice("File not found!");
    EXPECT_FALSE(G().run.ErrorRaised);
    EXPECT_EQ(G().run.CommandNumber, 7);
    EXPECT_EQ(G().turtle.X, before.X);
    EXPECT_EQ(G().turtle.Y, before.Y);
    EXPECT_EQ(G().turtle.Heading, before.Heading);
    EXPECT_EQ(G().turtle.PenDown, before.PenDown);
}

// A folder opens on Linux, but it is no script: it is not found as one.
TEST_F(ScriptLoaderTest, ADirectoryIsNotFoundAndTheProgramGoesOn) {
    std::filesystem::create_directory(Folder() / "folder.trt");
    LoadAsTypedLine("folder.trt", 4);
    ExpectOnlyNotice("File not found!");
    EXPECT_EQ(G().run.CommandNumber, 4);
    EXPECT_FALSE(G().run.ErrorRaised);

    RunProgramWithLines({"load folder.trt", "forward 10"});
    EXPECT_NEAR(G().turtle.X, 330, 1e-9);
    ExpectOnlyNotice("File not found!");
}

// Opening a FIFO must not wait for a writer: the break key stops the wait.
TEST_F(ScriptLoaderTest, AFifoWithoutWriterIsStoppedByTheBreakKey) {
    const std::string path = (Folder() / "pipe.trt").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Should the loader get stuck in open(), a writer frees it after a long
    // while, so that the test fails instead of hanging.
    std::atomic<bool> finished = false;
    std::atomic<bool> rescued = false;
    std::thread rescue([&finished, &rescued, &path] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!finished) {
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                rescued = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    backend = HeadlessBackend{};
    backend.TypeLine("load pipe.trt");
    backend.PressKey(kBreakKey);
    backend.TypeLine("forward 10");
    RunProgram(backend);
    finished = true;
    rescue.join();
    EXPECT_FALSE(rescued) << "the loader waited in open() for a writer";
    EXPECT_TRUE(TextDrawnInRow(layout::kReportCaretY, "^Stopped by the break key"));
    EXPECT_NEAR(G().turtle.X, 330, 1e-9);
}

TEST_F(ScriptLoaderTest, ExitAsTheLastLineEndsTheProgram) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ends;
        int failingNumber;  // the exit line is run, and reported, either way
        double scriptX;
    };
    const Case cases[] = {
        {"exit last", "forward 10\nexit\n", true, 2, 330},
        {"EXIT last, no line end", "forward 10\nEXIT", true, 2, 330},
        {"exit first", "exit\nforward 10\n", false, 1, 320},
        {"an empty line after exit", "forward 10\nexit\n\n", false, 2, 330},
        {"exit with a blank", "forward 10\nexit \n", false, 2, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript("exit.trt", c.bytes);
        RunProgramWithLines({"load exit.trt", "forward 100"});
        const std::string header = "Error happened at user command number " + std::to_string(c.failingNumber);
        EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, header));
        EXPECT_NEAR(G().turtle.X, c.ends ? c.scriptX : c.scriptX + 100, 1e-9);
    }
}

// "loadexit" loads a file named exit: without one the program ends after the
// notice, and with one it ends only when the file's last line is exit.
TEST_F(ScriptLoaderTest, LoadexitEndsTheProgramAsItsFileSays) {
    struct Case {
        const char* what;
        const char* bytes;  // nullptr: no file named exit
        double x;
    };
    const Case cases[] = {
        {"no file named exit", nullptr, 320},
        {"a file named exit that draws", "forward 10\n", 430},
        {"a file named exit whose last line is exit", "forward 10\nexit\n", 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("exit");
        if (c.bytes) WriteScript("exit", c.bytes);
        RunProgramWithLines({"loadexit", "forward 100"});
        EXPECT_NEAR(G().turtle.X, c.x, 1e-9);
    }
}

TEST_F(ScriptLoaderTest, ScriptLinesGoStraightToTheInterpreter) {
    WriteScript("other.trt", "forward 10\n");
    struct Case {
        const char* line;
        const char* word;
    };
    const Case cases[] = {
        {"clear", "clear"}, {"list", "list"}, {"help", "help"},
        {"nomacro", "nomacro"}, {"load other.trt", "load"}, {"loadother.trt", "loadother.trt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartFresh();
        RunLine("macro keep = up down");
        RunLine("forward 50");
        WriteScript("inner.trt", std::string(c.line) + "\n");
        LoadScript("inner.trt");
        EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Unknown command \""s + c.word + "\""));
        EXPECT_EQ(PixelAt(340, 240), kWhite);  // not cleared
        EXPECT_EQ(G().macros.MacroCount, 1);
        EXPECT_NEAR(G().turtle.X, 370, 1e-9);  // other.trt did not run
    }
}

TEST_F(ScriptLoaderTest, TheMarkerIsErasedAfterTheLastLine) {
    DrawMarker();
    ASSERT_GT(ColoredPixels(kYellow), 0);
    WriteScript("move.trt", "forward 50\nright 90\n");
    LoadScript("move.trt");
    EXPECT_FALSE(G().turtle.MarkerShown);
    EXPECT_EQ(ColoredPixels(kYellow), 0);
    EXPECT_EQ(PixelAt(345, 240), kWhite);
}

// What a load did comes back as a value (and stays in G().lastScript), with
// the last line it read; the message area tells the user the same.
TEST_F(ScriptLoaderTest, ALoadTellsWhatItDid) {
    WriteScript("two.trt", "forward 10\nright 90\n");
    WriteScript("bad.trt", "bogus\nforward 10\n");
    WriteScript("empty.trt", "");
    std::filesystem::create_directory(Folder() / "folder.trt");
    struct Case {
        const char* name;
        LoadResult result;
        std::optional<std::string> lastLine;
        const char* notice;  // nullptr: none
    };
    const Case cases[] = {
        {"two.trt", LoadResult::Read, "right 90", nullptr},
        {"  two.trt", LoadResult::Read, "right 90", nullptr},
        {"bad.trt", LoadResult::Read, "forward 10", nullptr},  // an error is the report's to tell
        {"empty.trt", LoadResult::Read, "", nullptr},  // read as one empty line
        {"missing.trt", LoadResult::NotFound, std::nullopt, "File not found!"},
        {"folder.trt", LoadResult::NotFound, std::nullopt, "File not found!"},
        // Opens as a regular file, but no byte of it can be read.
        {"/proc/self/mem", LoadResult::ReadFailed, std::nullopt, "Cannot read file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFresh();
        const LoadOutcome outcome = LoadScript(c.name);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(G().lastScript.result, c.result);
        EXPECT_EQ(outcome.lastLine, c.lastLine);
        EXPECT_EQ(G().lastScript.known, c.result != LoadResult::NotFound);
        if (c.notice) {
            ExpectOnlyNotice(c.notice);
        } else {
            EXPECT_FALSE(G().lastReport.made && G().lastReport.kind == ErrorKind::Notice);
        }
    }
}

TEST_F(ScriptLoaderTest, NoFileDescriptorIsLeft) {
    WriteScript("good.trt", "forward 1\nleft 1\n");
    WriteScript("bad.trt", "bogus\nforward 1\n");
    std::filesystem::create_directory(Folder() / "folder");
    const int before = OpenFileDescriptors();
    for (int round = 0; round < 200; ++round) {
        for (const char* name : {"good.trt", "bad.trt", "missing.trt", "folder"}) {
            LoadScript(name);
            G().run.ErrorRaised = false;
        }
    }
    EXPECT_EQ(OpenFileDescriptors(), before);
}

TEST_F(ScriptLoaderTest, AnEmptyNameReadsStandardInput) {
    const std::string script = "forward 10\nright 90\nforward 10\n";
    enum class Source { File, Pipe, SlowPipe };
    struct Case {
        const char* line;
        Source source;
    };
    const Case cases[] = {
        {"load", Source::File}, {"load ", Source::Pipe}, {"load  ", Source::SlowPipe}, {"load", Source::Pipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.line + "\" source " + std::to_string(static_cast<int>(c.source)));
        std::thread writer;
        int input = -1;
        if (c.source == Source::File) {
            input = open(WriteScript("stdin.trt", script).c_str(), O_RDONLY);
        } else {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            input = ends[0];
            if (c.source == Source::Pipe) {
                WriteAll(ends[1], script);
                close(ends[1]);
            } else {
                // The script arrives in two parts with a pause between.
                writer = std::thread([out = ends[1], &script] {
                    WriteAll(out, script.substr(0, 14));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    WriteAll(out, script.substr(14));
                    close(out);
                });
            }
        }
        ASSERT_GE(input, 0);
        {
            StdinReplaced redirect(input);
            RunProgramWithLines({"right 0", c.line, "bogus"});
        }
        if (writer.joinable()) writer.join();
        EXPECT_NEAR(G().turtle.X, 330, 1e-6);
        EXPECT_NEAR(G().turtle.Y, 250, 1e-6);
        EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 6"));
    }
}

// A script from a slow pipe, as "load" (standard input) reads it: its first
// part at once, and once its first line has run and the loader waits again,
// either the rest (then the pipe's end) or the break key. A line that never
// runs is stopped by the break key after a few seconds' waits.
class SlowPipeBackend : public HeadlessBackend {
public:
    SlowPipeBackend(int writeEnd, std::string rest) : writeEnd_(writeEnd), rest_(std::move(rest)) {}
    ~SlowPipeBackend() override { CloseWriteEnd(); }

    RunSignal Poll(const Framebuffer& screen, bool present) override {
        constexpr int kMostPolls = 30;  // each wait of the loader takes 100 ms
        const bool lineRan = G().turtle.X != 320;
        if (++polls_ > kMostPolls) return RunSignal::Break;
        if (!lineRan || writeEnd_ < 0) return HeadlessBackend::Poll(screen, present);
        if (rest_.empty()) return RunSignal::Break;
        WriteAll(writeEnd_, rest_);
        CloseWriteEnd();
        return RunSignal::None;
    }

private:
    void CloseWriteEnd() {
        if (writeEnd_ >= 0) close(writeEnd_);
        writeEnd_ = -1;
    }
    int writeEnd_;
    std::string rest_;
    int polls_ = 0;
};

TEST_F(ScriptLoaderTest, ASlowPipesLineRunsAtItsEndAndABreakShowsItWithItsNumber) {
    struct Case {
        const char* what;
        const char* first;
        const char* rest;  // empty: the break key instead
        double x;
        const char* report;  // the break's report line, or nullptr for none
    };
    const Case cases[] = {
        {"a break while the next line is awaited", "forward 10\n", "", 330, "forward 10"},
        {"a line ended by CR runs before the next byte", "forward 10\r", "", 330, "forward 10"},
        {"an LF after the CR is skipped when it comes", "forward 10\r", "\nforward 20\n", 350, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFresh();
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        WriteAll(ends[1], c.first);
        SlowPipeBackend slow(ends[1], c.rest);
        slow.TypeLine("right 0");
        slow.TypeLine("load");
        {
            StdinReplaced redirect(ends[0]);
            RunProgram(slow);
        }
        EXPECT_NEAR(G().turtle.X, c.x, 1e-9);
        if (c.report) {
            // The script's first line ran as command number 2, the load line's.
            EXPECT_TRUE(TextDrawnAt(1, layout::kReportHeaderY, "Error happened at user command number 2"));
            EXPECT_TRUE(TextDrawnAt(1, layout::kReportLineY, c.report));
            EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Stopped by the break key"));
        } else {
            EXPECT_EQ(LitPixelsInMessageRows(), 0);  // no empty line ran
            // Two typed lines, two script lines, the cycle that found no keys.
            EXPECT_EQ(G().run.CommandNumber, 2 + 2 + 1);
        }
    }
}

TEST_F(ScriptLoaderTest, ThreeBlanksDoNotReadStandardInput) {
    RunProgramWithLines({"load   "});
    ExpectOnlyNotice("File not found!");
}
