// A watched script run again after a save (turtle --watch): each run starts
// from the start-up state, a save during a run stops it without a report,
// and the rest of the window (the speed, the typed lines, a line half typed
// at the prompt) stays as the learner left it. The saves come as the
// headless back end's pseudo-key.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "test_support.h"

namespace {

// A back end whose script is rewritten as each save is taken, as an editor
// would have written it.
class SavingBackend : public HeadlessBackend {
public:
    SavingBackend(std::string file, std::vector<std::string> versions)
        : file_(std::move(file)), versions_(std::move(versions)) {}
    int WaitKey(const Framebuffer& screen) override {
        TakeVersion();
        return HeadlessBackend::WaitKey(screen);
    }
    RunSignal Poll(const Framebuffer& screen, bool present) override {
        TakeVersion();
        return HeadlessBackend::Poll(screen, present);
    }

private:
    void TakeVersion() {
        if (keys.empty() || keys.front() != kScriptSavedKey || next_ >= versions_.size()) return;
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << versions_[next_++];
    }
    std::string file_;
    std::vector<std::string> versions_;
    size_t next_ = 0;
};

// The screen, line count and report of a fresh program that runs only the
// script and stops at the prompt.
struct RunSeen {
    Framebuffer screen;
    int32_t commandNumber = 0;
    ReportRecord report;
};
RunSeen Take() { return {G().screen, G().run.CommandNumber, G().lastReport}; }

void ExpectSameRun(const RunSeen& actual, const RunSeen& expected) {
    EXPECT_TRUE(actual.screen.pixels == expected.screen.pixels) << "the screen differs from a fresh run's";
    EXPECT_EQ(actual.commandNumber, expected.commandNumber);
    EXPECT_EQ(actual.report.made, expected.report.made);
    EXPECT_EQ(actual.report.message, expected.report.message);
}

class WatchedScriptTest : public InScratchFolderTest {
protected:
    RunSeen FreshRun(const std::string& script) {
        WriteScript("watched.trt", script);
        backend = HeadlessBackend{};
        RunProgram(backend, Options());
        return Take();
    }
    static ProgramOptions Options() {
        ProgramOptions options;
        options.firstLine = "load watched.trt";
        return options;
    }
};

constexpr char kMacroScript[] = "macro square = repeat 4 forward 60 right 90\nsquare\nright 45 square\n";
// Long enough to be polled: the save is found at its first command.
constexpr char kLongScript[] = "repeat 360 forward 2 right 1\nforward 100\n";

}  // namespace

// Whatever the learner did before the save, the run after it is the run of
// a program just started with the script.
TEST_F(WatchedScriptTest, EachRunStartsFromTheStartUpState) {
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::string> typedBefore;  // lines typed at the prompt before the save
    };
    const Case cases[] = {
        // A second run of a script that defines a macro would find it
        // defined already.
        {"the script's own macros are gone", kMacroScript, {}},
        {"the turtle is at the centre, the screen clean", "forward 50\n", {"right 90 forward 100 up"}},
        {"macros typed at the prompt are gone", "corner\nforward 10\n", {"macro corner = forward 40 right 90"}},
        {"a report of the last run is gone", "forward 10\n", {"jump"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunSeen fresh = FreshRun(c.script);
        backend = HeadlessBackend{};
        for (const std::string& line : c.typedBefore) backend.TypeLine(line);
        backend.PressKey(kScriptSavedKey);
        EXPECT_EQ(RunProgram(backend, Options()), 0);
        ExpectSameRun(Take(), fresh);
    }
}

// A save while the script runs stops it, with no report of the stop, and
// the script runs again, as it now is, to its end.
TEST_F(WatchedScriptTest, ASaveDuringARunStopsItAndRunsTheNewScript) {
    const std::string edited = std::string(kMacroScript) + "forward 30\n";
    const RunSeen fresh = FreshRun(edited);
    WriteScript("watched.trt", kLongScript);
    SavingBackend saving(Folder() / "watched.trt", {edited});
    saving.PressKey(kScriptSavedKey);  // found by the first command's poll
    RunProgram(saving, Options());
    ExpectSameRun(Take(), fresh);
}

// Saves at the prompt: each runs the script as it was saved, the last one
// showing on the screen.
TEST_F(WatchedScriptTest, EachSaveAtThePromptShowsTheScriptAsSaved) {
    const std::vector<std::string> versions = {"forward 80\n", kMacroScript, "right 90 jump\n"};
    const RunSeen fresh = FreshRun(versions.back());
    WriteScript("watched.trt", "left 30 forward 50\n");
    SavingBackend saving(Folder() / "watched.trt", versions);
    for (size_t i = 0; i < versions.size(); ++i) saving.PressKey(kScriptSavedKey);
    RunProgram(saving, Options());
    ExpectSameRun(Take(), fresh);
    EXPECT_EQ(G().lastReport.message, "Unknown command \"jump\"");
}

// The rest of the window stays: the speed, the lines typed (Up brings them
// back), and a line half typed at the prompt, which is put back after the
// run and can be finished.
TEST_F(WatchedScriptTest, TheWindowKeepsTheSpeedTheTypedLinesAndAHalfTypedLine) {
    WriteScript("watched.trt", "forward 50\n");
    ProgramOptions options = Options();
    options.speed = 4;
    backend = HeadlessBackend{};
    backend.TypeLine("right 90 forward 10");
    backend.PressKey(kExtendedKey);
    backend.PressKey(kScanPageUp);  // speed 5
    backend.Type("left 9");
    backend.PressKey(kScriptSavedKey);
    backend.Type("0");
    backend.PressKey(kEnter);
    RunProgram(backend, options);
    EXPECT_EQ(G().pace.speed, 5);
    EXPECT_EQ(backend.shownSpeed, 5);
    ASSERT_EQ(G().history.Size(), 2u);
    EXPECT_EQ(G().history.Line(0), "right 90 forward 10");
    EXPECT_EQ(G().history.Line(1), "left 90");
    const RunSeen rerun = Take();

    backend = HeadlessBackend{};
    backend.TypeLine("left 90");
    RunProgram(backend, Options());
    ExpectSameRun(rerun, Take());
}
