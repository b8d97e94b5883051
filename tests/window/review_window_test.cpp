// Going back through a line in the real window: Ctrl+Left, Ctrl+Right and
// Ctrl+Home show the screens a run stepped with F10 shows paused at the
// same places, at the prompt after the line and while it is paused, and
// another key puts the prompt (or the paused run) back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../recording_backend.h"
#include "../test_support.h"
#include "mainloop/main_loop.h"
#include "platform/key_codes.h"
#include "window_program.h"
#include "x_session.h"

namespace {

// Every screen a stepped run shows paused, F10 pressed at each pause only.
class PauseRecorder : public RecordingBackend {
public:
    RunSignal Poll(const Framebuffer&, bool) override { return RunSignal::None; }
    RunSignal WaitWhilePaused(const Framebuffer& screen) override {
        paused.push_back(screen);
        return RecordingBackend::WaitWhilePaused(screen);
    }
    std::vector<Framebuffer> paused;
};

void PressText(HeadlessBackend& backend, const std::string& text) {
    for (unsigned char c : text) backend.PressKey(c);
}

// The screens a stepped run of the line pauses at, F10 pressed before it
// starts, after the macro is defined.
std::vector<Framebuffer> SteppedScreens(const std::string& defined, const std::string& line) {
    PauseRecorder stepped;
    stepped.TypeLine(defined);
    PressText(stepped, line);
    stepped.PressKey(kExtendedKey);
    stepped.PressKey(kScanF10);
    for (int i = 0; i < 50; ++i) stepped.PressKey(kStepKey);
    RunProgram(stepped);
    return stepped.paused;
}

// The screen at the prompt after the lines, with `typed` half typed there.
Framebuffer PromptScreen(const std::vector<std::string>& lines, const std::string& typed = "") {
    HeadlessBackend headless;
    for (const std::string& line : lines) headless.TypeLine(line);
    PressText(headless, typed);
    RunProgram(headless);
    return G().screen;
}

class ReviewWindowTest : public ScratchWindowTest {};

TEST_F(ReviewWindowTest, TheReviewKeysShowTheSteppedScreensAndLeaveThePromptAsItWas) {
    const std::string defined = "macro sq = repeat 2 forward 40 right 90";
    const std::string line = "sq right 45 up forward 30 down forward 60";

    const std::vector<Framebuffer> paused = SteppedScreens(defined, line);
    ASSERT_GE(paused.size(), 4u);

    // The prompt after the line, the learner's next line half typed.
    const Framebuffer atPrompt = PromptScreen({defined, line}, "left 3");

    StartTurtle();
    TypeLineIn(server, defined);
    TypeLineIn(server, line);
    TypeText(server, "left 3");
    ExpectShown(atPrompt, "the prompt, half typed");
    PressKeys(server, "ctrl+Left");
    ExpectShown(paused[paused.size() - 1], "one command back");
    PressKeys(server, "ctrl+Left");
    ExpectShown(paused[paused.size() - 2], "two commands back");
    PressKeys(server, "ctrl+Home");
    ExpectShown(paused[0], "the start of the line");
    PressKeys(server, "ctrl+Right");
    ExpectShown(paused[1], "one command on");
    PressKeys(server, "ctrl+End");
    ExpectShown(atPrompt, "the end of the line");
    PressKeys(server, "ctrl+Left");
    ExpectShown(paused[paused.size() - 1], "back again");
    // A letter leaves, and only leaves: the line is still "left 3".
    PressKeys(server, "x");
    ExpectShown(atPrompt, "the prompt again");
    PressKeys(server, "Return");
    ExpectShown(PromptScreen({defined, line, "left 3"}), "the half-typed line run");
    ExitAndExpectEnd();
}

// While a run is paused, the review keys show the screens of the commands
// run so far; F10 and F8 then go on from where the run really stands.
TEST_F(ReviewWindowTest, TheReviewKeysWhilePausedShowEarlierScreensAndTheRunGoesOnFromWhereItStands) {
    const std::string defined = "macro sq = repeat 2 forward 40 right 90";
    const std::string line = "sq right 45 up forward 30 down forward 60";

    const std::vector<Framebuffer> paused = SteppedScreens(defined, line);
    ASSERT_GE(paused.size(), 6u);

    const Framebuffer ended = PromptScreen({defined, line});

    StartTurtle();
    TypeLineIn(server, defined);
    TypeText(server, line);
    PressKeys(server, "F10");
    ExpectShown(paused[0], "paused before the first command");
    for (int i = 1; i <= 3; ++i) PressKeys(server, "F10");
    ExpectShown(paused[3], "paused at the fourth command");
    PressKeys(server, "ctrl+Left");
    ExpectShown(paused[2], "one command back");
    PressKeys(server, "ctrl+Home");
    ExpectShown(paused[0], "the start of the line");
    PressKeys(server, "ctrl+Right");
    ExpectShown(paused[1], "one command on");
    PressKeys(server, "ctrl+End");
    ExpectShown(paused[3], "where the run stands");
    PressKeys(server, "ctrl+Left");
    ExpectShown(paused[2], "back again");
    // F10 runs the command the run really stands at, and pauses after it.
    PressKeys(server, "F10");
    ExpectShown(paused[4], "one command on from where the run stood");
    PressKeys(server, "ctrl+Home");
    ExpectShown(paused[0], "the start of the line again");
    // F8 runs the rest of the line.
    PressKeys(server, "F8");
    ExpectShown(ended, "the line run to its end");
    ExitAndExpectEnd();
}

// A click on a drawn pixel of the window tells which command drew it, in
// the message area, until the next key puts the prompt back.
TEST_F(ReviewWindowTest, AClickOnALineTellsItsCommand) {
    const std::string line = "right 90 forward 50";
    RecordingBackend pointed;
    pointed.TypeLine(line);
    PressText(pointed, "up");
    pointed.PressPoint(320, 270);
    ProgramOptions options;
    options.reviewLines = true;
    RunProgram(pointed, options);
    ASSERT_NE(pointed.WhenKeysRanOut(), nullptr);
    const Framebuffer answer = pointed.WhenKeysRanOut()->screen;
    const Framebuffer atPrompt = PromptScreen({line}, "up");

    StartTurtle();
    TypeLineIn(server, line);
    TypeText(server, "up");
    ExpectShown(atPrompt, "the prompt, half typed");
    Framebuffer shown;
    int scale = 0;
    ASSERT_TRUE(CaptureScreen(server, window, shown, scale, error)) << error;
    const int middle = scale / 2;
    std::string failure;
    ASSERT_TRUE(RunTool(server, {"xdotool", "mousemove", "--window", window, std::to_string(320 * scale + middle),
                                 std::to_string(270 * scale + middle), "click", "1"},
                        failure))
        << failure;
    ExpectShown(answer, "the answer");
    PressKeys(server, "x");
    ExpectShown(atPrompt, "the prompt again");
    PressKeys(server, "BackSpace");
    PressKeys(server, "BackSpace");
    ExitAndExpectEnd();
}

}  // namespace
