// The marker that waits until the screen is seen against the reference that
// draws it at once: for the same keys, every screen shown at a key wait, the
// final screen and every picture saved are the same; and for the same lines
// run one after another with no prompt between them, as the batch renderer
// runs a script's, the screen at the end of every line is the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "program_run.h"
#include "recording_backend.h"
#include "test_support.h"
#include "turtle/marker.h"

namespace {

namespace fs = std::filesystem;

struct Keys {
    std::vector<std::string> lines;  // each typed with Enter
    std::vector<int> whileFirstRuns;  // pseudo-keys a poll finds while the first line runs
    uint64_t commandLimit = 0;
};

struct Case {
    const char* name;
    Keys keys;
};

const Case kCases[] = {
    {"moves in and out of the box", {{"forward 5 right 3 forward 2", "forward 10 left 180 forward 20 right 90 forward 14"}, {}, 0}},
    {"moves off the area and back", {{"forward 400", "left 180 forward 400", "repeat 40 forward 30 right 97"}, {}, 0}},
    {"turns without moves", {{"left 10 left 10 right 5", "right 400 left 1"}, {}, 0}},
    {"pen up and down", {{"up forward 20 down forward 5 up right 30 forward 7"}, {}, 0}},
    {"clear between drawings", {{"repeat 4 forward 60 right 90", "clear", "forward 10", "clear"}, {}, 0}},
    {"overlays", {{"forward 30 right 45", "help", "x", "list", "y", "macro m = forward 3", "list", "z", "m m"}, {}, 0}},
    {"an error in the middle of a line", {{"forward 20 right 30 frob forward 10", "forward 5"}, {}, 0}},
    {"the trial run of a definition", {{"macro sq = repeat 4 forward 40 right 90", "sq right 10 sq", "macro bad = left 5 oops"}, {}, 0}},
    {"a marker near the edges", {{"up forward 304 down right 90 forward 144 left 90 forward 1 right 1 forward 1"}, {}, 0}},
    {"the break key at once", {{"repeat 100000 forward 1 right 1", "forward 10"}, {kBreakKey}, 0}},
    {"the command limit in a long line", {{"repeat 2000000000 forward 3 right 7", "right 5"}, {}, 5000}},
    {"a picture while a line runs", {{"repeat 1000 forward 2 right 11", "forward 1"}, {kPictureKey}, 0}},
    {"a script", {{"load shape.trt", "right 10"}, {}, 0}},
    {"exit", {{"forward 10 right 20", "exit"}, {}, 0}},
    {"quarter turns", {{"right 90", "forward 20 right 90 forward 5 left 90"}, {}, 0}},
};

const Case& CaseNamed(std::string_view name) {
    for (const Case& c : kCases) {
        if (c.name == name) return c;
    }
    throw std::invalid_argument("no marker case is named " + std::string(name));
}

struct Observed {
    std::vector<Framebuffer> shown;
    Framebuffer final;
    std::vector<std::string> pictures;  // the bytes of every picture saved
};

class MarkerEquivalenceTest : public TurtleTest {
protected:
    void SetUp() override {
        TurtleTest::SetUp();
        ASSERT_TRUE(scratch.Made());
        home = fs::current_path();
        fs::current_path(scratch.Path());
        scratch.Write("shape.trt", "repeat 3 forward 50 right 120\nleft 30 forward 20\nright 90 bogus 1\n");
    }
    void TearDown() override { fs::current_path(home); }

    // Each run numbers its pictures from 1, and says so on the screen.
    void RemovePictures() {
        for (const auto& entry : fs::directory_iterator(scratch.Path()))
            if (entry.path().extension() == ".png") fs::remove(entry.path());
    }

    Observed RunKeys(const Keys& keys, bool eager) {
        RemovePictures();
        RecordingBackend recorder;
        recorder.commandLimit = keys.commandLimit;
        for (size_t i = 0; i < keys.lines.size(); ++i) {
            recorder.TypeLine(keys.lines[i]);
            if (i == 0)
                for (int key : keys.whileFirstRuns) recorder.PressKey(key);
        }
        RunProgram(recorder, Options(eager));
        Observed run;
        for (const RecordingBackend::Shown& wait : recorder.shown) run.shown.push_back(wait.screen);
        run.final = G().screen;
        for (int number = 1; fs::exists(scratch.Path() / NumberedName(number)); ++number)
            run.pictures.push_back(Contents(scratch.Path() / NumberedName(number)));
        return run;
    }

    // The lines run in turn: a marker left due by one line is still due when
    // the next begins, since no prompt redraws it in between.
    std::vector<Framebuffer> RunLinesInTurn(const Keys& keys, bool eager) {
        RemovePictures();
        RecordingBackend recorder;
        recorder.commandLimit = keys.commandLimit;
        for (int key : keys.whileFirstRuns) recorder.PressKey(key);
        std::vector<Framebuffer> screens;
        if (!StartProgram(recorder, Options(eager))) return screens;
        for (const std::string& line : keys.lines) {
            RunLine(line);
            screens.push_back(G().screen);
        }
        EndProgram();
        screens.push_back(G().screen);
        return screens;
    }

    static ProgramOptions Options(bool eagerMarker) {
        ProgramOptions options;
        options.eagerMarker = eagerMarker;
        return options;
    }

    static std::string NumberedName(int number) {
        char name[32];
        std::snprintf(name, sizeof name, "turtle-%04d.png", number);
        return name;
    }

    ScratchDirectory scratch;
    fs::path home;
};

TEST_F(MarkerEquivalenceTest, EveryObservedScreenIsTheEagerOne) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Observed eager = RunKeys(c.keys, true);
        const Observed deferred = RunKeys(c.keys, false);
        ASSERT_EQ(deferred.shown.size(), eager.shown.size());
        for (size_t wait = 0; wait < eager.shown.size(); ++wait) {
            SCOPED_TRACE(wait);
            EXPECT_EQ(deferred.shown[wait].pixels, eager.shown[wait].pixels);
        }
        EXPECT_EQ(deferred.final.pixels, eager.final.pixels);
        EXPECT_EQ(deferred.pictures, eager.pictures);
    }
}

TEST_F(MarkerEquivalenceTest, EveryLineEndsWithTheEagerScreen) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Framebuffer> eager = RunLinesInTurn(c.keys, true);
        const std::vector<Framebuffer> deferred = RunLinesInTurn(c.keys, false);
        ASSERT_EQ(deferred.size(), eager.size());
        for (size_t line = 0; line < eager.size(); ++line) {
            SCOPED_TRACE(line);
            EXPECT_EQ(deferred[line].pixels, eager[line].pixels);
        }
    }
}

// The cases reach what they are meant to: the picture case saves one, and
// the marker is really deferred (a long loop leaves no marker due at the end).
TEST_F(MarkerEquivalenceTest, TheCasesReachTheirPoints) {
    const Observed withPicture = RunKeys(CaseNamed("a picture while a line runs").keys, false);
    EXPECT_EQ(withPicture.pictures.size(), 1u);
    RunKeys(CaseNamed("the break key at once").keys, false);
    EXPECT_EQ(G().turtle.X, 330);  // stopped at once, and the next line ran
    EXPECT_FALSE(G().dueMarker.due);
    StartFresh();
    DrawMarkerWhenSeen();
    EXPECT_TRUE(G().dueMarker.due);
    EXPECT_EQ(LitPixels(), 0);  // due, not drawn
    ShowDueMarker();
    EXPECT_FALSE(G().dueMarker.due);
    EXPECT_GT(LitPixels(), 0);
}

}  // namespace
