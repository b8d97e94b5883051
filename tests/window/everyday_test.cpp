// Everyday use of the built program in a real window: a script named on the
// command line, the line history with Up and Enter, kept across a restart
// and unharmed by a corrupt file, and the picture's confirmation in the
// title. Every program started here has its own HOME and XDG_STATE_HOME in a
// scratch folder, so a developer's history never leaks in or out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../test_support.h"
#include "mainloop/main_loop.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "platform/png_image.h"
#include "state/layout.h"
#include "window_program.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// The screen the headless program shows once these keys have run out.
Framebuffer HeadlessScreen(const std::vector<int>& keys, const std::string& firstLine = "") {
    HeadlessBackend backend;
    for (int key : keys) backend.PressKey(key);
    ProgramOptions options;
    options.firstLine = firstLine;
    RunProgram(backend, options);
    return G().screen;
}

std::vector<int> KeysOf(const std::vector<std::string>& lines) {
    std::vector<int> keys;
    for (const std::string& line : lines) {
        for (unsigned char c : line) keys.push_back(c);
        keys.push_back(kEnter);
    }
    return keys;
}

class EverydayWindowTest : public ScratchWindowTest {
protected:
    fs::path HistoryFile() const { return scratch.Path() / "state" / "turtle" / "history"; }

    void Type(const std::string& text) { TypeText(server, text); }
    void Key(const std::string& keys) { PressKeys(server, keys); }
    void TypeLine(const std::string& line) { TypeLineIn(server, line); }
};

// `turtle SCRIPT` shows the picture `turtle-render SCRIPT` writes, a report
// included, and then takes lines at the prompt.
TEST_F(EverydayWindowTest, AScriptOnTheCommandLineShowsWhatTurtleRenderDraws) {
    fs::copy_file(fs::path(TURTLE_SOURCE_DIR) / "examples" / "star.trt", Work() / "star.trt");
    std::ofstream(Work() / "failing.trt") << "forward 50\nright 90 forward 50 jump\nforward 50\n";
    for (const char* script : {"star.trt", "failing.trt", "missing.trt"}) {
        SCOPED_TRACE(script);
        const std::string picture = (scratch.Path() / "expected.png").string();
        const std::string command = "cd '" + Work().string() + "' && '" + TURTLE_RENDER_PROGRAM + "' " + script +
                                    " -o '" + picture + "' 2> /dev/null";
        const int status = std::system(command.c_str());
        Framebuffer expected;
        if (std::string(script) == "missing.trt") {
            EXPECT_NE(status, 0);  // turtle-render writes no picture of a missing script
            expected = HeadlessScreen({}, "load missing.trt");
        } else {
            ASSERT_TRUE(ReadPng(picture, expected, error)) << error;
        }
        StartTurtle({script});
        ExpectShown(expected, "the script's picture");
        ExitAndExpectEnd();
    }
}

// A typed line, then Up and Enter: the line runs again.
TEST_F(EverydayWindowTest, UpAndEnterRunTheLineAgain) {
    StartTurtle();
    TypeLine("forward 60 right 30");
    Key("Up");
    ExpectShown(HeadlessScreen({'f', 'o', 'r', 'w', 'a', 'r', 'd', ' ', '6', '0', ' ', 'r', 'i', 'g', 'h', 't', ' ',
                                '3', '0', kEnter, kExtendedKey, kScanUp}),
                "the recalled line in the input row");
    Key("Return");
    ExpectShown(HeadlessScreen(KeysOf({"forward 60 right 30", "forward 60 right 30"})), "the line run twice");
    ExitAndExpectEnd();
}

// The lines typed in one run are there, with Up, in the next.
TEST_F(EverydayWindowTest, TheHistorySurvivesARestart) {
    StartTurtle();
    TypeLine("right 90 forward 80");
    ExitAndExpectEnd();
    EXPECT_EQ(Contents(HistoryFile()), "right 90 forward 80\nexit\n");

    StartTurtle();
    Key("Up");
    Key("Up");
    Key("Return");
    ExpectShown(HeadlessScreen(KeysOf({"right 90 forward 80"})), "the line from the last run");
    ExitAndExpectEnd();
    EXPECT_EQ(Contents(HistoryFile()), "right 90 forward 80\nexit\nright 90 forward 80\nexit\n");
}

// A history file that is no history changes nothing: the program starts
// and behaves as with none, and the file is left as it was.
TEST_F(EverydayWindowTest, ACorruptHistoryFileChangesNothing) {
    fs::create_directories(HistoryFile().parent_path());
    std::string garbage = "\x7f" "ELF";
    garbage += std::string(3, '\0') + "forward 99\n";
    std::ofstream(HistoryFile(), std::ios::binary) << garbage;
    StartTurtle();
    ExpectShown(HeadlessScreen({}), "the start screen");
    Key("Up");
    TypeLine("forward 30");
    ExpectShown(HeadlessScreen({kExtendedKey, kScanUp, 'f', 'o', 'r', 'w', 'a', 'r', 'd', ' ', '3', '0', kEnter}),
                "the typed line only");
    ExitAndExpectEnd();
    // A file that is no history is never replaced.
    EXPECT_EQ(Contents(HistoryFile()), garbage);
}

// F12 over an error report: the picture is saved, the report stays, and
// the confirmation is in the window's title.
TEST_F(EverydayWindowTest, ThePictureConfirmationGoesToTheTitleOverAReport) {
    StartTurtle();
    TypeLine("frob");
    const Framebuffer reported = HeadlessScreen(KeysOf({"frob"}));
    ExpectShown(reported, "the report");
    Key("F12");
    std::string title;
    EXPECT_TRUE(WaitForTitle("turtle - Saved turtle-0001.png", title)) << title;
    EXPECT_TRUE(fs::exists(Work() / "turtle-0001.png"));
    ExpectShown(reported, "the report, untouched");
    ExitAndExpectEnd();
}

}  // namespace
