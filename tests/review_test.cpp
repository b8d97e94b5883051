// Going back through the last line: the screen after any of its commands
// must be, pixel for pixel, the screen a run stepped with F10 from the
// start of the same line shows paused there.
#include <string>
#include <vector>

#include "mainloop/review_mode.h"
#include "recording_backend.h"
#include "state/review.h"
#include "state/pacing.h"
#include "test_support.h"

namespace {

// Keeps every screen a paused run showed. F10 is pressed at each pause
// only, as a learner steps: a poll between two lines of a script finds none.
class PauseRecorder : public RecordingBackend {
public:
    RunSignal Poll(const Framebuffer&, bool) override { return RunSignal::None; }
    RunSignal WaitWhilePaused(const Framebuffer& screen) override {
        paused.push_back(screen);
        return RecordingBackend::WaitWhilePaused(screen);
    }
    std::vector<Framebuffer> paused;
};

void TypeKeys(HeadlessBackend& backend, const std::string& text) {
    for (unsigned char c : text) backend.PressKey(c);
}

struct ReviewCase {
    const char* name;
    std::vector<std::string> before;  // lines typed first
    std::string line;                 // the line reviewed
    uint64_t commandLimit = 0;        // stops the line as the break key does
    int speed = 0;                    // the reviewed run's speed
};

// The screens of the line stepped with F10 at every pause, and the screen
// at the prompt once it is over.
struct SteppedRun {
    std::vector<Framebuffer> paused;
    Framebuffer end;
};

SteppedRun StepThrough(const ReviewCase& c) {
    PauseRecorder backend;
    backend.commandLimit = c.commandLimit;
    for (const std::string& line : c.before) backend.TypeLine(line);
    TypeKeys(backend, c.line);
    backend.PressKey(kExtendedKey);
    backend.PressKey(kScanF10);
    for (int i = 0; i < 400; ++i) backend.PressKey(kStepKey);
    backend.PressKey(kEnter);  // an empty line at the prompt, to see the end there
    RunProgram(backend);
    const RecordingBackend::Shown* end = backend.WhenKeysRanOut();
    return {backend.paused, end ? end->screen : Framebuffer{}};
}

// The lines run as typed in a window that keeps them for review, up to the
// prompt after the last.
void RunForReview(HeadlessBackend& backend, const ReviewCase& c) {
    ProgramOptions options;
    options.reviewLines = true;
    options.speed = c.speed;
    backend.commandLimit = c.commandLimit;
    ASSERT_TRUE(StartProgram(backend, options));
    if (c.speed != 0) SetSpeed(c.speed);
    for (const std::string& line : c.before) backend.TypeLine(line);
    backend.TypeLine(c.line);
    for (size_t i = 0; i <= c.before.size(); ++i) ASSERT_TRUE(RunCycle());
}

bool SameScreen(const Framebuffer& a, const Framebuffer& b) { return a.pixels == b.pixels; }

// The review of the case against its stepped run, at every place.
void ExpectReviewMatchesStepping(const ReviewCase& c) {
    SCOPED_TRACE(c.name);
    const SteppedRun stepped = StepThrough(c);
    ASSERT_FALSE(stepped.paused.empty());

    HeadlessBackend backend;
    RunForReview(backend, c);
    const std::optional<uint64_t> length = ReviewLength();
    ASSERT_TRUE(length.has_value());
    ASSERT_EQ(*length, stepped.paused.size());
    const Framebuffer live = G().screen;
    const TurtleState turtle = G().turtle;
    const int32_t number = G().run.CommandNumber;
    const int macros = G().macros.MacroCount;
    for (uint64_t k = 0; k < *length; ++k) {
        const std::optional<ReviewedScreen> shown = ScreenAfterCommands(k);
        ASSERT_TRUE(shown.has_value()) << "after " << k;
        EXPECT_TRUE(SameScreen(shown->screen, stepped.paused[k])) << "after " << k << " commands";
    }
    // Backwards too, in any order: each place is made afresh.
    for (uint64_t k = *length; k-- > 0;)
        EXPECT_TRUE(SameScreen(ScreenAfterCommands(k)->screen, stepped.paused[k])) << "back at " << k;
    // The end is the screen the line ended on, which stays as it is.
    EXPECT_FALSE(ScreenAfterCommands(*length).has_value());
    EXPECT_TRUE(SameScreen(G().screen, live));
    EXPECT_EQ(G().turtle.X, turtle.X);
    EXPECT_EQ(G().turtle.Y, turtle.Y);
    EXPECT_EQ(G().turtle.Heading, turtle.Heading);
    EXPECT_EQ(G().run.CommandNumber, number);
    EXPECT_EQ(G().macros.MacroCount, macros);
    EXPECT_FALSE(G().run.QuitRequested);
    EndProgram();
}

TEST(ReviewTest, EveryPlaceOfALineIsTheScreenSteppingShowsThere) {
    const ReviewCase cases[] = {
        {"plain moves and turns", {}, "forward 50 right 90 forward 30 left 45 forward 20"},
        {"a macro called twice", {"macro sq = repeat 4 forward 20 right 90"}, "sq right 45 up forward 30 down sq"},
        {"nested repeats", {}, "repeat 3 forward 10 repeat 2 right 45 forward 5"},
        {"pen up and down", {"right 30"}, "up forward 40 down right 90 forward 40 up left 90 forward 10"},
        {"an unknown command", {}, "forward 30 right 90 jump 5 forward 30"},
        {"an error inside a macro", {"macro bad = forward 10 oops"}, "right 30 bad forward 5"},
        {"a macro defined in the line", {}, "forward 10 macro zig = forward 5 right 5"},
        {"a name already used", {"macro a = up"}, "forward 5 macro a = down"},
        {"stopped as by the break key", {}, "repeat 50 forward 3 right 7", 40},
        {"a line after an earlier report", {"nonsense", "forward 20"}, "right 90 forward 20"},
        {"at a speed above 0", {}, "repeat 4 forward 30 right 90", 0, 4},
    };
    for (const ReviewCase& c : cases) ExpectReviewMatchesStepping(c);
}

class ReviewScriptTest : public ScratchTest {};

TEST_F(ReviewScriptTest, AScriptIsReviewedAsItWasReadEvenWhenTheFileChangesAfterwards) {
    const std::string script = WriteScript("drawing.trt",
                                           "forward 20 right 90\r\n"
                                           "macro tri = repeat 3 forward 30 right 120\n"
                                           "tri up forward 10 down tri\n"
                                           "left 45 bogus forward 5\n"
                                           "forward 100\n");
    const ReviewCase c{"script", {"right 10"}, "load " + script};
    const SteppedRun stepped = StepThrough(c);
    HeadlessBackend window;
    RunForReview(window, c);
    WriteScript("drawing.trt", "repeat 100 forward 99 right 91\n");
    const std::optional<uint64_t> length = ReviewLength();
    ASSERT_TRUE(length.has_value());
    ASSERT_EQ(*length, stepped.paused.size());
    for (uint64_t k = 0; k < *length; ++k)
        EXPECT_TRUE(SameScreen(ScreenAfterCommands(k)->screen, stepped.paused[k])) << "after " << k << " commands";
    EndProgram();
}

TEST_F(ReviewScriptTest, LinesWithoutCommandsAndScriptsTooLargeToKeepAreNotOffered) {
    // One line longer than review keeps: read, and only its start runs.
    std::string large = "forward 10 ";
    large.append(kReviewScriptLimit, ' ');
    large += "\nright 90\n";
    const std::string path = WriteScript("large.trt", large);
    const std::string small = WriteScript("small.trt", "forward 10\n");
    struct Case {
        std::string line;
        bool offered;
    };
    const Case cases[] = {{"clear", false},      {"nomacro", false},  {"loadclear", false},
                          {"load " + path, false}, {"load " + small, true}, {"forward 1", true},
                          {"load nothing-here.trt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HeadlessBackend window;
        RunForReview(window, {"", {"forward 1"}, c.line});
        EXPECT_EQ(ReviewLength().has_value(), c.offered);
        EndProgram();
    }
    // Without review kept (tests, turtle-render), nothing is offered.
    StartFresh();
    RunLine("forward 10");
    EXPECT_FALSE(ReviewLength().has_value());
}

TEST(ReviewTest, ReviewKeysAtThePromptShowThePlacesAndLeaveTheScreenAndTheHalfTypedLineAsTheyWere) {
    const ReviewCase c{"keys", {}, "forward 40 right 90 forward 20"};
    const SteppedRun stepped = StepThrough(c);
    ASSERT_EQ(stepped.paused.size(), 3u);
    RecordingBackend backend;
    RunForReview(backend, c);
    // Half a line typed, then back twice, forward once, to the start, to
    // the end, back, and a letter, which only leaves; then Enter.
    TypeKeys(backend, "left 3");
    for (int scan : {kReviewBackKey, kReviewBackKey, kReviewForwardKey, kReviewStartKey, kReviewEndKey, kReviewBackKey}) {
        backend.PressKey(kExtendedKey);
        backend.PressKey(scan);
    }
    backend.PressKey('x');
    backend.PressKey(kEnter);
    const size_t before = backend.shown.size();
    ASSERT_TRUE(RunCycle());
    // The waits: six letters, the two codes of the first review key at the
    // prompt, two for each review key after it, the letter, and Enter.
    ASSERT_EQ(backend.shown.size(), before + 6 + 2 + 2 * 5 + 1 + 1);
    const Framebuffer atPrompt = backend.shown[before + 6].screen;
    auto shownAt = [&](size_t key) { return backend.shown[before + 8 + 2 * key].screen; };
    // After each review key: at 2 (the end is 3), 1, 2, 0, the end, 2.
    EXPECT_TRUE(SameScreen(shownAt(0), stepped.paused[2]));
    EXPECT_TRUE(SameScreen(shownAt(1), stepped.paused[1]));
    EXPECT_TRUE(SameScreen(shownAt(2), stepped.paused[2]));
    EXPECT_TRUE(SameScreen(shownAt(3), stepped.paused[0]));
    EXPECT_TRUE(SameScreen(shownAt(4), atPrompt));
    EXPECT_TRUE(SameScreen(shownAt(5), stepped.paused[2]));
    // The letter only left review: the screen is back, the line untouched,
    // and Enter ran it.
    EXPECT_TRUE(SameScreen(backend.shown[before + 19].screen, atPrompt));
    EXPECT_EQ(G().turtle.Heading, 87);
    EXPECT_EQ(G().history.Size(), 2u);
    EndProgram();
}

}  // namespace
