// Going back through the last line: the screen after any of its commands
// must be, pixel for pixel, the screen a run stepped with F10 from the
// start of the same line shows paused there.
#include <algorithm>
#include <cstdint>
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
// prompt after the last; copies of the run are taken every `interval`
// commands (the window's own distance when 0).
void RunForReview(HeadlessBackend& backend, const ReviewCase& c, uint64_t interval = 0) {
    ProgramOptions options;
    options.reviewLines = true;
    options.speed = c.speed;
    backend.commandLimit = c.commandLimit;
    ASSERT_TRUE(StartProgram(backend, options));
    if (interval != 0) G().review.firstInterval = interval;
    if (c.speed != 0) SetSpeed(c.speed);
    for (const std::string& line : c.before) backend.TypeLine(line);
    backend.TypeLine(c.line);
    for (size_t i = 0; i <= c.before.size(); ++i) ASSERT_TRUE(RunCycle());
}

bool SameScreen(const Framebuffer& a, const Framebuffer& b) { return a.pixels == b.pixels; }

// The review of the case against its stepped run, at every place, with
// copies of the run taken at every command, every third and none (the
// line is shorter than the window's distance between two).
void ExpectReviewMatchesStepping(const ReviewCase& c, uint64_t interval) {
    SCOPED_TRACE(std::string(c.name) + ", a copy every " + std::to_string(interval) + " commands");
    const SteppedRun stepped = StepThrough(c);
    ASSERT_FALSE(stepped.paused.empty());

    HeadlessBackend backend;
    RunForReview(backend, c, interval);
    if (interval == 1) {
        EXPECT_FALSE(G().review.checkpoints.empty());
    }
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

const std::vector<ReviewCase>& ReviewCases() {
    static const std::vector<ReviewCase> cases = {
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
    return cases;
}

TEST(ReviewTest, EveryPlaceOfALineIsTheScreenSteppingShowsThere) {
    for (const ReviewCase& c : ReviewCases())
        for (uint64_t interval : {uint64_t{1}, uint64_t{3}, kCheckpointInterval}) ExpectReviewMatchesStepping(c, interval);
}

class ReviewScriptTest : public ScratchTest {};

TEST_F(ReviewScriptTest, AScriptIsReviewedAsItWasReadEvenWhenTheFileChangesAfterwards) {
    const std::string text = "forward 20 right 90\r\n"
                             "macro tri = repeat 3 forward 30 right 120\n"
                             "tri up forward 10 down tri\n"
                             "left 45 bogus forward 5\n"
                             "forward 100\n";
    const std::string script = WriteScript("drawing.trt", text);
    const ReviewCase c{"script", {"right 10"}, "load " + script};
    const SteppedRun stepped = StepThrough(c);
    // Copies of the run taken at every command, every other, and none.
    for (uint64_t interval : {uint64_t{1}, uint64_t{2}, kCheckpointInterval}) {
        SCOPED_TRACE("a copy every " + std::to_string(interval) + " commands");
        WriteScript("drawing.trt", text);
        HeadlessBackend window;
        RunForReview(window, c, interval);
        WriteScript("drawing.trt", "repeat 100 forward 99 right 91\n");
        const std::optional<uint64_t> length = ReviewLength();
        ASSERT_TRUE(length.has_value());
        ASSERT_EQ(*length, stepped.paused.size());
        for (uint64_t k = 0; k < *length; ++k)
            EXPECT_TRUE(SameScreen(ScreenAfterCommands(k)->screen, stepped.paused[k])) << "after " << k << " commands";
        EndProgram();
    }
}

TEST_F(ReviewScriptTest, ABreakBetweenTwoLinesOfAScriptIsReviewedUpToTheLastCommandThatRan) {
    const std::string script = WriteScript("lines.trt",
                                           "forward 20 right 90\n"
                                           "forward 30\r\n"
                                           "left 45 forward 10\n");
    // F10 presses: the last runs the last command of a line, and the break
    // key, pressed then, is found by the poll as the next line is read.
    class PollingRecorder : public PauseRecorder {
    public:
        RunSignal Poll(const Framebuffer&, bool) override {
            if (keys.empty() || keys.front() != kBreakKey) return RunSignal::None;
            keys.pop_front();
            return RunSignal::Break;
        }
    };
    for (int steps : {2, 3}) {
        for (uint64_t interval : {uint64_t{1}, kCheckpointInterval}) {
            SCOPED_TRACE(std::to_string(steps) + " commands, a copy every " + std::to_string(interval));
            PollingRecorder window;
            ProgramOptions options;
            options.reviewLines = true;
            ASSERT_TRUE(StartProgram(window, options));
            G().review.firstInterval = interval;
            TypeKeys(window, "load " + script);
            window.PressKey(kExtendedKey);
            window.PressKey(kScanF10);
            for (int i = 0; i < steps; ++i) window.PressKey(kStepKey);
            window.PressKey(kBreakKey);
            ASSERT_TRUE(RunCycle());
            ASSERT_EQ(window.paused.size(), static_cast<size_t>(steps));
            EXPECT_EQ(G().turtle.Heading, 90);
            EXPECT_EQ(ReviewLength(), static_cast<uint64_t>(steps));
            for (uint64_t k = 0; k < static_cast<uint64_t>(steps); ++k) {
                const std::optional<ReviewedScreen> shown = ScreenAfterCommands(k);
                ASSERT_TRUE(shown.has_value()) << "after " << k;
                EXPECT_TRUE(SameScreen(shown->screen, window.paused[k])) << "after " << k << " commands";
            }
            EndProgram();
        }
    }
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

TEST(ReviewTest, ALongLineKeepsABoundedNumberOfCopiesSpreadEvenlyAndEachPlaceIsTheSame) {
    const ReviewCase lines[] = {
        {"moves and turns", {}, "repeat 30000 forward 3 right 7"},
        {"macro calls", {"macro sq = repeat 4 forward 30 right 91"}, "repeat 3000 sq up forward 2 down right 11"},
    };
    for (const ReviewCase& c : lines) {
        SCOPED_TRACE(c.name);
        // Without copies: each place made from the line's start.
        HeadlessBackend plain;
        RunForReview(plain, c, uint64_t{1} << 40);
        ASSERT_TRUE(G().review.checkpoints.empty());
        const uint64_t length = ReviewLength().value_or(0);
        ASSERT_GT(length, 20000u);
        const std::vector<uint64_t> places = {0, 1, 4095, length / 3, length / 2, length - 2, length - 1};
        std::vector<Framebuffer> expected;
        for (uint64_t at : places) expected.push_back(ScreenAfterCommands(at)->screen);
        EndProgram();

        HeadlessBackend window;
        RunForReview(window, c, 7);
        const auto& copies = G().review.checkpoints;
        ASSERT_LE(copies.size(), kCheckpointLimit);
        ASSERT_GE(copies.size(), kCheckpointLimit / 2);
        // Evenly: no gap between two copies more than twice another.
        uint64_t narrowest = UINT64_MAX, widest = 0;
        for (size_t i = 1; i < copies.size(); ++i) {
            const uint64_t gap = copies[i]->commandsRun - copies[i - 1]->commandsRun;
            narrowest = std::min(narrowest, gap);
            widest = std::max(widest, gap);
        }
        EXPECT_LE(widest, 2 * narrowest + 1);
        EXPECT_EQ(ReviewLength(), length);
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_TRUE(SameScreen(ScreenAfterCommands(places[i])->screen, expected[i])) << "after " << places[i];
        EndProgram();
    }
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

// A run kept for review, stepped with F10 from the start of its line:
// `steps` presses, then the review keys while paused there, then F10 to the
// end (or F8, which runs on without pausing).
struct PausedRun {
    std::vector<Framebuffer> paused;  // every screen shown while paused, in turn
    Framebuffer end;
    TurtleState turtle;
    int32_t commandNumber = 0;
    size_t lines = 0;  // in the history
};

PausedRun RunPausedWithReview(const ReviewCase& c, uint64_t interval, int steps, const std::vector<int>& reviewKeys,
                              bool thenF8 = false) {
    PauseRecorder backend;
    ProgramOptions options;
    options.reviewLines = true;
    backend.commandLimit = c.commandLimit;
    PausedRun run;
    if (!StartProgram(backend, options)) return run;
    if (c.speed != 0) SetSpeed(c.speed);
    G().review.firstInterval = interval;
    for (const std::string& line : c.before) backend.TypeLine(line);
    TypeKeys(backend, c.line);
    backend.PressKey(kExtendedKey);
    backend.PressKey(kScanF10);
    for (int i = 0; i < steps; ++i) backend.PressKey(kStepKey);
    for (int key : reviewKeys) backend.PressKey(key);
    if (thenF8) backend.PressKey(kPauseKey);
    for (int i = 0; i < 400; ++i) backend.PressKey(kStepKey);
    backend.PressKey(kEnter);
    while (RunCycle()) {
    }
    const RecordingBackend::Shown* end = backend.WhenKeysRanOut();
    run = {backend.paused, end ? end->screen : Framebuffer{}, G().turtle, G().run.CommandNumber, G().history.Size()};
    EndProgram();
    return run;
}

// Where the review keys pressed while paused at place `at` show, in turn.
std::vector<uint64_t> PlacesShown(uint64_t at, const std::vector<int>& keys) {
    const uint64_t end = at;
    std::vector<uint64_t> shown;
    for (int key : keys) {
        switch (key) {
        case kPausedBackKey: at = at > 0 ? at - 1 : 0; break;
        case kPausedForwardKey: at = std::min(at + 1, end); break;
        case kPausedStartKey: at = 0; break;
        default: at = end; break;
        }
        shown.push_back(at);
    }
    return shown;
}

void ExpectSameRun(const PausedRun& reviewed, const PausedRun& plain) {
    EXPECT_TRUE(SameScreen(reviewed.end, plain.end)) << "the screen the line ended on";
    EXPECT_EQ(reviewed.turtle.X, plain.turtle.X);
    EXPECT_EQ(reviewed.turtle.Y, plain.turtle.Y);
    EXPECT_EQ(reviewed.turtle.Heading, plain.turtle.Heading);
    EXPECT_EQ(reviewed.turtle.PenDown, plain.turtle.PenDown);
    EXPECT_EQ(reviewed.commandNumber, plain.commandNumber);
    EXPECT_EQ(reviewed.lines, plain.lines);
}

// Paused at each place of the line in turn, back to its start one place at
// a time, forward again, to the start and to where the run stands; then the
// run goes on with F10 and ends as the run nobody reviewed.
void ExpectPausedReviewMatchesStepping(const ReviewCase& c, uint64_t interval) {
    SCOPED_TRACE(std::string(c.name) + ", a copy every " + std::to_string(interval) + " commands");
    const SteppedRun stepped = StepThrough(c);
    const PausedRun plain = RunPausedWithReview(c, interval, 0, {});
    ASSERT_EQ(plain.paused.size(), stepped.paused.size());
    for (size_t at = 0; at < stepped.paused.size(); ++at) {
        SCOPED_TRACE("paused at place " + std::to_string(at));
        std::vector<int> keys(at, kPausedBackKey);
        keys.insert(keys.end(), at, kPausedForwardKey);
        keys.insert(keys.end(), {kPausedStartKey, kPausedEndKey, kPausedBackKey, kPausedForwardKey, kPausedForwardKey});
        const PausedRun reviewed = RunPausedWithReview(c, interval, static_cast<int>(at), keys);
        ASSERT_EQ(reviewed.paused.size(), plain.paused.size() + keys.size());
        // Up to the pause, as the plain run; then each review key's screen.
        for (size_t i = 0; i <= at; ++i) EXPECT_TRUE(SameScreen(reviewed.paused[i], plain.paused[i])) << "pause " << i;
        const std::vector<uint64_t> places = PlacesShown(at, keys);
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_TRUE(SameScreen(reviewed.paused[at + 1 + i], stepped.paused[places[i]]))
                << "review key " << i << ", showing place " << places[i];
        // Then the run goes on from where it stood, as if nobody had looked.
        for (size_t i = at + 1; i < plain.paused.size(); ++i)
            EXPECT_TRUE(SameScreen(reviewed.paused[i + keys.size()], plain.paused[i])) << "pause " << i;
        ExpectSameRun(reviewed, plain);
    }
    // F8 after a review runs the rest of the line without pausing, as F8
    // without one does.
    const size_t middle = stepped.paused.size() / 2;
    const std::vector<int> keys = {kPausedStartKey, kPausedForwardKey};
    const PausedRun reviewed = RunPausedWithReview(c, interval, static_cast<int>(middle), keys, true);
    const PausedRun unreviewed = RunPausedWithReview(c, interval, static_cast<int>(middle), {}, true);
    EXPECT_EQ(reviewed.paused.size(), unreviewed.paused.size() + keys.size());
    ExpectSameRun(reviewed, unreviewed);
}

TEST(ReviewTest, ReviewKeysWhilePausedShowTheSteppedScreensAndTheRunGoesOnAsIfNobodyLooked) {
    for (const ReviewCase& c : ReviewCases())
        for (uint64_t interval : {uint64_t{1}, uint64_t{3}, kCheckpointInterval}) ExpectPausedReviewMatchesStepping(c, interval);
}

TEST_F(ReviewScriptTest, AScriptPausedIsReviewedUpToWhereItStands) {
    const std::string script = WriteScript("paused.trt",
                                           "macro arm = forward 15 right 40\r\n"
                                           "repeat 2 arm up forward 5 down\n"
                                           "\n"
                                           "arm left 100 oops forward 9\n");
    for (uint64_t interval : {uint64_t{1}, uint64_t{2}, kCheckpointInterval})
        ExpectPausedReviewMatchesStepping({"a script", {"right 10"}, "load " + script}, interval);
}

}  // namespace

namespace {

// The lines typed in a window that keeps them, with each pixel's command
// recorded as the run goes too (the record turtle-render --which reads),
// for the answers made afterwards to be checked against.
class PointTest : public ScratchTest {
protected:
    void RunLines(const std::vector<std::string>& lines) {
        ProgramOptions options;
        options.reviewLines = true;
        options.recordPixelOwners = true;
        ASSERT_TRUE(StartProgram(window, options));
        G().owners.recording = true;
        for (const std::string& line : lines) window.TypeLine(line);
        for (size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(RunCycle());
    }
    void TearDown() override { EndProgram(); }
    RecordingBackend window;
};

void ExpectSamePlace(const std::optional<CommandPlace>& found, const std::optional<CommandPlace>& recorded) {
    ASSERT_EQ(found.has_value(), recorded.has_value());
    if (!found) return;
    EXPECT_EQ(found->commandNumber, recorded->commandNumber);
    EXPECT_EQ(found->column, recorded->column);
    EXPECT_EQ(found->text, recorded->text);
    EXPECT_EQ(found->macro, recorded->macro);
    EXPECT_EQ(found->definedAt, recorded->definedAt);
}

TEST_F(PointTest, ThePixelsCommandIsTheOneARecordingRunNotes) {
    const std::string script = WriteScript("petal.trt",
                                           "macro arc = repeat 6 forward 12 right 15\n"
                                           "arc right 90 arc\n"
                                           "up forward 30 down left 33 forward 70\n");
    RunLines({"forward 80 right 120 forward 80", "nomacro", "load " + script, "repeat 3 arc left 100",
              "right 45 forward 90 xyz forward 5"});
    const PixelOwnerRecord recorded = G().owners;
    int drawn = 0;
    for (int y = 0; y <= layout::kAreaBottom; y += 5)
        for (int x = 0; x < kScreenWidth; x += 5) {
            const std::optional<CommandPlace> owner = PixelOwner(recorded, x, y);
            drawn += owner.has_value();
            const PointAnswer answer = WhoDrew(x, y);
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(answer.known);
            ExpectSamePlace(answer.place, owner);
        }
    EXPECT_GT(drawn, 20);
}

TEST_F(PointTest, TheAnswerTellsTheLineAndTheColumnWhereTheCommandIsWritten) {
    // After the clear the turtle stands at (350, 240) facing right: it goes
    // down to (350, 300), then right to (370, 300).
    RunLines({"forward 30", "clear", "right 90 forward 60 left 90 forward 20"});
    struct Case {
        Point at;
        bool drawn;
        size_t column;
    };
    const Case cases[] = {
        {{350, 270}, true, 9},
        {{360, 300}, true, 28},
        {{335, 240}, false, 0},  // drawn before the clear
        {{100, 100}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        const PointAnswer answer = WhoDrew(c.at.x, c.at.y);
        EXPECT_TRUE(answer.known);
        ASSERT_EQ(answer.place.has_value(), c.drawn);
        if (!c.drawn) continue;
        EXPECT_EQ(answer.place->commandNumber, 3);
        EXPECT_EQ(answer.writtenIn, "right 90 forward 60 left 90 forward 20");
        EXPECT_EQ(answer.column, c.column);
    }
}

TEST_F(PointTest, AScriptsLineAndAMacrosDefinitionAreNamed) {
    const std::string script = WriteScript("two.trt", "\xEF\xBB\xBF" "forward 10\r\nright 90 forward 40\n");
    RunLines({"macro sq = repeat 4 forward 30 right 90", "left 90 sq", "load " + script});
    // sq drew a square up from (320, 240); the script then went on from
    // there: forward 10 to the right, then down 40.
    const PointAnswer inMacro = WhoDrew(320, 225);
    ASSERT_TRUE(inMacro.place.has_value());
    EXPECT_EQ(inMacro.place->macro, "sq");
    EXPECT_EQ(inMacro.place->commandNumber, 2);
    EXPECT_EQ(inMacro.writtenIn, "macro sq = repeat 4 forward 30 right 90");
    EXPECT_EQ(inMacro.column, 20u);
    const PointAnswer inScript = WhoDrew(340, 230);
    ASSERT_TRUE(inScript.place.has_value());
    EXPECT_EQ(inScript.scriptName, script);
    EXPECT_EQ(inScript.scriptLine, 2);
    EXPECT_EQ(inScript.writtenIn, "right 90 forward 40");
    EXPECT_EQ(inScript.column, 9u);
}

TEST_F(PointTest, AClickShowsTheAnswerUntilTheNextKeyAndThePromptIsThenAsItWas) {
    RunLines({"right 90 forward 50"});
    window.Type("up");
    window.PressPoint(320, 450);  // below the drawing area: nothing
    window.PressPoint(320, 270);
    window.PressPoint(100, 100);
    window.PressPoint(layout::kAreaLeft, 100);
    window.PressKey('x');  // only leaves
    window.PressKey(kEnter);
    const size_t waits = window.shown.size();
    ASSERT_TRUE(RunCycle());
    ASSERT_EQ(window.shown.size(), waits + 8);
    const auto shownAt = [&](size_t wait) {
        G().screen = window.shown[waits + wait].screen;
        return true;
    };
    const Framebuffer live = G().screen;
    const Framebuffer prompt = window.shown[waits + 2].screen;
    ASSERT_TRUE(shownAt(4));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Drawn by user command number 1"));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "right 90 forward 50"));
    EXPECT_TRUE(TextDrawnAt(8 * 9, layout::kReportCaretY, "^forward 50"));
    ASSERT_TRUE(shownAt(5));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Nothing drew this point"));
    EXPECT_EQ(LitPixels(0, layout::kReportLineY, kLastColumn, layout::kStatusY - 1), 0);
    ASSERT_TRUE(shownAt(6));
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportHeaderY, "Nothing drew this point (it is the frame)"));
    G().screen = live;
    EXPECT_TRUE(window.shown[waits + 3].screen.pixels == prompt.pixels);
    EXPECT_TRUE(window.shown[waits + 7].screen.pixels == prompt.pixels);
    EXPECT_FALSE(G().turtle.PenDown);  // "up" ran: the x only left
}

}  // namespace
