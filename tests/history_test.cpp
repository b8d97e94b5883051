// The line history: reading and writing its file, walking it with Up and
// Down at the prompt, and keeping it across runs of the program. Every
// history file here lives in the test's own scratch folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "mainloop/line_editor.h"
#include "state/history.h"
#include "test_support.h"
#include "platform/key_codes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::vector<std::string> LinesOf(const LineHistory& history) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < history.Size(); ++i) lines.push_back(history.Line(i));
    return lines;
}

std::vector<std::string> NumberedLines(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back("forward " + std::to_string(i));
    return lines;
}

std::string FileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    return bytes;
}

class HistoryTest : public ScratchTest {
protected:
    std::string HistoryPath() const { return (Folder() / "state" / "turtle" / "history").string(); }
};

// What a history file holds decides what is read back; a file that is not a
// history at all gives an empty one.
TEST_F(HistoryTest, ReadingKeepsGoodLinesAndIgnoresFilesThatAreNoHistory) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    };
    const std::string longest(255, 'a');
    const Case cases[] = {
        {"plain lines", "forward 10\nleft 90\n", {"forward 10", "left 90"}},
        {"no newline at the end", "forward 10\nleft 90", {"forward 10", "left 90"}},
        {"empty lines skipped", "\n\nup\n\n", {"up"}},
        {"255 characters kept, 256 skipped", longest + "\n" + longest + "b\nup\n", {longest, "up"}},
        {"control characters skipped", "a\tb\nleft 1\r\nx\x1b[A\nright 2\n", {"right 2"}},
        {"PC characters kept", "\x82\xDB\xFF\n", {"\x82\xDB\xFF"}},
        {"a repeat of the line before skipped", "up\nup\ndown\nup\nup\n", {"up", "down", "up"}},
        {"a repeat across skipped lines skipped", "up\n\nup\nx\x01\nup\n", {"up"}},
        {"binary: a NUL anywhere", "forward 10\nle\0ft\n"s, {}},
        {"the last 1000 of 1500", FileOf(NumberedLines(1, 1500)), NumberedLines(501, 1500)},
        {"oversized, though of good lines: the last 1000",
         FileOf(NumberedLines(1, 150000)), NumberedLines(149001, 150000)},
        {"oversized, with a line never typed", FileOf(NumberedLines(1, 150000)) + "a\tb\n", {}},
        {"oversized, with a line too long", std::string(300, 'x') + "\n" + FileOf(NumberedLines(1, 150000)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Write("history", c.bytes);
        LineHistory history(path);
        history.Load();
        EXPECT_EQ(LinesOf(history), c.expected);
    }
}

// A file that is no history is never replaced: the lines typed are kept for
// the run only, and the reason is told.
TEST_F(HistoryTest, AFileThatIsNoHistoryIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string binary;
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i * 7919 % 256);
    const Case cases[] = {
        {"binary: a NUL anywhere", "forward 10\nle\0ft\n"s},
        {"a 5 KB binary file", binary},
        {"oversized, with a line never typed", FileOf(NumberedLines(1, 150000)) + "\x1b[31m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Write("history", c.bytes);
        LineHistory history(path);
        EXPECT_FALSE(history.Load());
        EXPECT_NE(history.Problem(), "");
        history.Add("exit");
        EXPECT_FALSE(history.Save());
        EXPECT_EQ(LinesOf(history), std::vector<std::string>{"exit"});
        EXPECT_EQ(ReadWhole(path), c.bytes);
    }
}

// A file longer than any the program writes, of typed lines only, is read
// for its last 1000 lines and then kept at that length.
TEST_F(HistoryTest, AnOverlongHistoryOfTypedLinesKeepsItsLast1000) {
    const std::string path = scratch.Write("history", FileOf(NumberedLines(1, 120000)));
    LineHistory history(path);
    ASSERT_TRUE(history.Load());
    history.Add("exit");
    std::vector<std::string> expected = NumberedLines(119002, 120000);
    expected.push_back("exit");
    EXPECT_EQ(ReadWhole(path), FileOf(expected));
}

// Two windows, one history: each save adds its window's new lines to the
// file as it is then, so no window's lines are lost.
TEST_F(HistoryTest, TwoWindowsKeepEachOthersLines) {
    LineHistory first(HistoryPath());
    LineHistory second(HistoryPath());
    first.Load();
    second.Load();
    first.Add("forward 10");
    second.Add("right 90");
    first.Add("left 45");
    second.Add("right 90");  // the window's own repeat: not kept again
    EXPECT_EQ(ReadWhole(HistoryPath()), "forward 10\nright 90\nleft 45\n");
    // Each window walks its own lines with Up and Down.
    EXPECT_EQ(LinesOf(first), (std::vector<std::string>{"forward 10", "left 45"}));
    EXPECT_EQ(LinesOf(second), (std::vector<std::string>{"right 90"}));
}

// Held saves: the lines added meanwhile reach the file together at the
// next save, added to what another window saved, and only the last 1,000.
TEST_F(HistoryTest, HeldSavesKeepTheirLinesForTheNextSave) {
    LineHistory held(HistoryPath());
    LineHistory other(HistoryPath());
    held.Load();
    other.Load();
    held.Add("forward 1");
    held.HoldSaves(true);
    for (const std::string& line : NumberedLines(2, 1000)) held.Add(line);
    EXPECT_EQ(ReadWhole(HistoryPath()), "forward 1\n");
    other.Add("right 90");
    EXPECT_TRUE(held.Save());
    std::vector<std::string> expected = NumberedLines(2, 1000);
    expected.insert(expected.begin(), "right 90");  // "forward 1" is the 1,001st line back
    EXPECT_EQ(ReadWhole(HistoryPath()), FileOf(expected));
    EXPECT_EQ(held.Size(), 1000u);
    held.HoldSaves(false);
    held.Add("exit");
    expected.erase(expected.begin());
    expected.push_back("exit");
    EXPECT_EQ(ReadWhole(HistoryPath()), FileOf(expected));
}

// Windows that save at the very same time wait for each other: each of
// several processes adds its lines, and the file holds every one of them.
TEST_F(HistoryTest, WindowsSavingAtOnceLoseNoLine) {
    constexpr int kWindows = 3;
    constexpr int kLinesEach = 40;
    std::vector<pid_t> children;
    for (int window = 0; window < kWindows; ++window) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LineHistory history(HistoryPath());
            history.Load();
            for (int line = 0; line < kLinesEach; ++line)
                history.Add("forward " + std::to_string(window * 1000 + line));
            // As the program does when it ends: a line whose save waited
            // too long for the others is saved now.
            _exit(history.Save() ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    LineHistory merged(HistoryPath());
    ASSERT_TRUE(merged.Load());
    std::vector<std::string> lines = LinesOf(merged);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (int window = 0; window < kWindows; ++window)
        for (int line = 0; line < kLinesEach; ++line) expected.push_back("forward " + std::to_string(window * 1000 + line));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// What a save killed on the way left beside the history is cleared away at
// the next start, unless its process is still there.
TEST_F(HistoryTest, ATemporaryFileOfAnEndedSaveIsRemovedAtStart) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const fs::path folder = fs::path(HistoryPath()).parent_path();
    fs::create_directories(folder);
    scratch.Write("state/turtle/history", "forward 10\n");
    const std::string endedName = "history.new-" + std::to_string(ended);
    const std::string liveName = "history.new-" + std::to_string(getpid());
    for (const std::string& name : {endedName, endedName + "-3", liveName, "history.new-1x"s, "history.newer"s})
        scratch.Write("state/turtle/" + name, "half a hist");
    LineHistory history(HistoryPath());
    ASSERT_TRUE(history.Load());
    EXPECT_EQ(LinesOf(history), std::vector<std::string>{"forward 10"});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::vector<std::string> expected = {"history", "history.new-1x", liveName, "history.newer"};
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The window program says once on standard error that it keeps no history,
// and the file stays as it was after every typed line.
TEST_F(HistoryTest, TheProgramSaysOnceThatItKeepsNoHistory) {
    fs::create_directories(fs::path(HistoryPath()).parent_path());
    const std::string binary = "\x7f" "ELF\0\1\2forward 99\n"s;
    scratch.Write("state/turtle/history", binary);
    ProgramOptions options;
    options.historyFile = HistoryPath();
    backend = HeadlessBackend{};
    backend.TypeLine("forward 10");
    backend.TypeLine("right 90");
    testing::internal::CaptureStderr();
    RunProgram(backend, options);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "turtle: the history file '" + HistoryPath() +
                  "' is left as it is, since it holds a NUL byte, so it is no text; the lines typed now are kept "
                  "only until the program ends\n");
    EXPECT_EQ(ReadWhole(HistoryPath()), binary);
    EXPECT_EQ(LinesOf(G().history), (std::vector<std::string>{"forward 10", "right 90"}));
}

TEST_F(HistoryTest, WhatIsNoRegularFileGivesAnEmptyHistoryAtOnce) {
    LineHistory missing((Folder() / "none").string());
    missing.Load();
    EXPECT_EQ(missing.Size(), 0u);

    fs::create_directories(Folder() / "folder");
    LineHistory folder((Folder() / "folder").string());
    folder.Load();
    EXPECT_EQ(folder.Size(), 0u);

    // A FIFO without a writer would block a plain open; the start goes on.
    const std::string fifo = (Folder() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LineHistory pipe(fifo);
    pipe.Load();
    EXPECT_EQ(pipe.Size(), 0u);
}

TEST_F(HistoryTest, AddingSkipsEmptyLinesAndRepeatsOfTheLineBefore) {
    LineHistory history;
    for (const char* line : {"up", "", "up", "down", "up", "up", "down"}) history.Add(line);
    EXPECT_EQ(LinesOf(history), (std::vector<std::string>{"up", "down", "up", "down"}));
}

TEST_F(HistoryTest, TheFileKeepsTheLast1000LinesAndIsWrittenWhole) {
    fs::create_directories(fs::path(HistoryPath()).parent_path());
    scratch.Write("state/turtle/history", FileOf(NumberedLines(1, 1000)));
    LineHistory history(HistoryPath());
    history.Load();
    for (const std::string& line : NumberedLines(1001, 1003)) history.Add(line);
    // No temporary file is left beside the history.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(HistoryPath()).parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"history"});
    EXPECT_EQ(ReadWhole(HistoryPath()), FileOf(NumberedLines(4, 1003)));
    struct stat status {};
    ASSERT_EQ(stat(HistoryPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "a history is private";

    LineHistory again(HistoryPath());
    again.Load();
    EXPECT_EQ(LinesOf(again), LinesOf(history));
}

// A history that cannot be written is kept for the run all the same.
TEST_F(HistoryTest, AnUnwritableFolderChangesNothingButTheFile) {
    const std::string blocker = scratch.Write("file", "not a folder");
    LineHistory history(blocker + "/turtle/history");
    history.Add("forward 10");
    history.Add("left 90");
    EXPECT_FALSE(history.Save());
    EXPECT_EQ(LinesOf(history), (std::vector<std::string>{"forward 10", "left 90"}));
    EXPECT_EQ(ReadWhole(blocker), "not a folder");
}

TEST(HistoryFileTest, XdgStateHomeFirstThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/state", "/home/ann", "/state/turtle/history"},
        {nullptr, "/home/ann", "/home/ann/.local/state/turtle/history"},
        {"", "/home/ann", "/home/ann/.local/state/turtle/history"},
        {"relative/state", "/home/ann", "/home/ann/.local/state/turtle/history"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(HistoryFileFor(c.xdg, c.home), c.expected);
    }
}

// Up and Down at the prompt, with "forward 10" and "left 90" typed before.
TEST_F(HistoryTest, UpAndDownWalkTheLinesNewestFirst) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::string expected;
    };
    const Case cases[] = {
        {"up: the newest", {kExtendedKey, kScanUp, kEnter}, "left 90"},
        {"up twice", {kExtendedKey, kScanUp, kExtendedKey, kScanUp, kEnter}, "forward 10"},
        {"up past the oldest stays there",
         {kExtendedKey, kScanUp, kExtendedKey, kScanUp, kExtendedKey, kScanUp, kEnter},
         "forward 10"},
        {"down past the newest: empty", {kExtendedKey, kScanUp, kExtendedKey, kScanDown, kEnter}, ""},
        {"up, up, down", {kExtendedKey, kScanUp, kExtendedKey, kScanUp, kExtendedKey, kScanDown, kEnter}, "left 90"},
        {"down without a choice keeps the text", {'u', 'p', kExtendedKey, kScanDown, kEnter}, "up"},
        {"the chosen line is edited", {kExtendedKey, kScanUp, kBackspace, '5', kEnter}, "left 95"},
        {"up replaces what was typed", {'x', 'y', kExtendedKey, kScanUp, kEnter}, "left 90"},
        {"other extended keys add nothing",
         {kExtendedKey, kScanLeft, kExtendedKey, kScanRight, kExtendedKey, kScanHome, kExtendedKey, kScanUp, kEnter},
         "left 90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFresh();
        G().history.Add("forward 10");
        G().history.Add("left 90");
        for (int key : c.keys) backend.PressKey(key);
        EXPECT_EQ(ReadCommandLine(), c.expected);
    }
}

TEST_F(HistoryTest, AnEmptyHistoryLeavesTheTypedText) {
    for (int key : {int{'a'}, kExtendedKey, kScanUp, kExtendedKey, kScanDown, kEnter}) backend.PressKey(key);
    EXPECT_EQ(ReadCommandLine(), "a");
}

// The chosen line is drawn exactly as the same line typed key by key.
TEST_F(HistoryTest, TheChosenLineLooksTypedInTheInputRow) {
    for (const char* line : {"repeat 36 forward 10 right 10", "x", "macro a = up"}) {
        SCOPED_TRACE(line);
        StartFresh();
        backend.Type(line);
        ReadCommandLine();  // the keys run out with the line in the row
        const Framebuffer typed = G().screen;

        StartFresh();
        G().history.Add(line);
        backend.Type("abc");
        backend.PressKey(kExtendedKey);
        backend.PressKey(kScanUp);
        ReadCommandLine();
        EXPECT_TRUE(G().screen.pixels == typed.pixels);
        EXPECT_TRUE(TextDrawnAt(layout::kInputX, layout::kInputY, std::string(line) + "_"));
    }
}

// Up and Enter at the prompt run the last line again: the screen is the one
// the line typed twice gives.
TEST_F(HistoryTest, UpAndEnterRunTheLineAgain) {
    backend = HeadlessBackend{};
    backend.TypeLine("forward 50 right 45");
    backend.PressKey(kExtendedKey);
    backend.PressKey(kScanUp);
    backend.PressKey(kEnter);
    RunProgram(backend);
    const Framebuffer recalled = G().screen;
    EXPECT_EQ(G().turtle.Heading, 90);

    RunProgramWithLines({"forward 50 right 45", "forward 50 right 45"});
    EXPECT_TRUE(G().screen.pixels == recalled.pixels);
}

// Without a history file a run keeps its lines to itself; with one, the
// next run starts with them.
TEST_F(HistoryTest, TheHistoryFileCarriesLinesToTheNextRun) {
    RunProgramWithLines({"forward 30"});
    EXPECT_TRUE(G().history.File().empty());

    ProgramOptions options;
    options.historyFile = HistoryPath();
    backend = HeadlessBackend{};
    backend.TypeLine("right 90 forward 40");
    backend.TypeLine("exit");
    RunProgram(backend, options);
    // The folders are made, private to the user.
    EXPECT_EQ(ReadWhole(HistoryPath()), "right 90 forward 40\nexit\n");
    struct stat status {};
    ASSERT_EQ(stat(fs::path(HistoryPath()).parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    backend = HeadlessBackend{};
    for (int key : {kExtendedKey, kScanUp, kExtendedKey, kScanUp, kEnter}) backend.PressKey(key);
    RunProgram(backend, options);
    const Framebuffer recalled = G().screen;
    RunProgramWithLines({"right 90 forward 40"});
    EXPECT_TRUE(G().screen.pixels == recalled.pixels);
}

// A corrupt history file changes nothing: the start screen and what the
// keys then do are those of a run without history.
TEST_F(HistoryTest, ACorruptHistoryFileChangesNothing) {
    const std::vector<int> keys = {kExtendedKey, kScanUp, kEnter, 'u', 'p', kEnter,
                                   kExtendedKey, kScanUp, kExtendedKey, kScanUp, kEnter};
    auto run = [&](const std::string& file) {
        ProgramOptions options;
        options.historyFile = file;
        backend = HeadlessBackend{};
        for (int key : keys) backend.PressKey(key);
        RunProgram(backend, options);
        return G().screen;
    };
    const Framebuffer clean = run("");
    fs::create_directories(fs::path(HistoryPath()).parent_path());
    for (const std::string& bytes : {"\x7f" "ELF\0\1\2forward 99\n"s, std::string(LineHistory::kMaxFileBytes + 10, '\n')}) {
        scratch.Write("state/turtle/history", bytes);
        EXPECT_TRUE(run(HistoryPath()).pixels == clean.pixels);
    }
}

}  // namespace
