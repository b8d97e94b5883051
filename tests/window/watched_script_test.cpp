// turtle --watch in the real window: a script saved by an editor, written in
// place or written beside and renamed over it, is drawn again as saved, each
// run from the start-up state; a save during a run stops it; the prompt
// works between runs. The program runs in a scratch folder with its own HOME
// and XDG_STATE_HOME; the window is read until it shows the screen expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../test_support.h"
#include "mainloop/main_loop.h"
#include "platform/headless_backend.h"
#include "state/layout.h"
#include "window_program.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr char kScript[] = "drawing.trt";

void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class WatchedScriptWindowTest : public ScratchWindowTest {
protected:
    // An editor's save in place: the file truncated and written.
    void SaveInPlace(const std::string& text) { WriteFile(Work() / kScript, text); }
    // An editor's safe save: a temporary file beside, renamed over the script.
    void SaveThroughRename(const std::string& text) {
        WriteFile(Work() / ".drawing.trt.tmp", text);
        fs::rename(Work() / ".drawing.trt.tmp", Work() / kScript);
    }

    // The screen of a program just started with the script as it is saved
    // now, with these lines typed after it.
    Framebuffer Expected(const std::vector<std::string>& typed = {}) {
        const fs::path previous = fs::current_path();
        fs::current_path(Work());
        HeadlessBackend backend;
        for (const std::string& line : typed) backend.TypeLine(line);
        ProgramOptions options;
        options.firstLine = std::string("load ") + kScript;
        RunProgram(backend, options);
        fs::current_path(previous);
        return G().screen;
    }
};

constexpr char kMacroScript[] = "macro square = repeat 4 forward 60 right 90\nsquare\n";

}  // namespace

TEST_F(WatchedScriptWindowTest, EachSaveIsDrawnAgainFromTheStart) {
    SaveInPlace("forward 80\n");
    StartTurtle({"--watch", kScript});
    ExpectShown(Expected(), "the script at start-up");

    SaveInPlace(kMacroScript);
    ExpectShown(Expected(), "the script written in place");
    // Run again, the macro it defines is not defined already.
    SaveThroughRename(std::string(kMacroScript) + "right 45 square\n");
    ExpectShown(Expected(), "the script renamed over the old one");

    // The prompt works between runs, and its lines go after the script's.
    TypeLineIn(server, "left 90 forward 50");
    ExpectShown(Expected({"left 90 forward 50"}), "a line typed after the run");
    SaveInPlace("right 90 forward 120\n");
    ExpectShown(Expected(), "the script after a typed line: the turtle back at the centre");
    ExitAndExpectEnd();
}

// A run that would go on for hours is stopped by the save, and the script
// as saved runs instead.
TEST_F(WatchedScriptWindowTest, ASaveDuringARunStopsItAndRunsTheNewScript) {
    SaveInPlace("forward 70\n");
    const Framebuffer drawn = Expected();
    SaveInPlace("forward 70\nrepeat 2000000000 right 0\n");
    StartTurtle({"--watch", kScript});
    // The line is drawn, and the run goes on.
    Framebuffer shown;
    const auto sameDrawing = [&](const Framebuffer& screen) {
        for (int y = 0; y < layout::kAreaBottom; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (screen.At(x, y) != drawn.At(x, y)) return false;
        return true;
    };
    ASSERT_TRUE(WaitForScreen(sameDrawing, shown)) << "the long run's first line was not shown " << error;

    SaveThroughRename(kMacroScript);
    ExpectShown(Expected(), "the script saved during the run");
    ExitAndExpectEnd();
}
