// turtle's command line, run without a display: --help and --version answer
// without a window, wrong arguments give the usage on standard error and
// exit 64, good ones go on to open the window (which fails here, so the
// program says "Graphics error"). Each run has its own HOME and
// XDG_STATE_HOME in a scratch folder, and no line is typed, so no history
// is written.
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsageStart[] = "Usage: turtle [OPTIONS] [SCRIPT]\n";

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.Made());
        fs::create_directories(scratch.Path() / "work");
        fs::create_directories(scratch.Path() / "home");
    }

    // Runs turtle in the scratch work folder, without any display.
    Outcome Run(const std::vector<std::string>& arguments) {
        const fs::path root = scratch.Path();
        std::string command = "cd " + Quote((root / "work").string()) +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME=" +
                              Quote((root / "home").string()) + " XDG_STATE_HOME=" +
                              Quote((root / "state").string()) + " " + Quote(TURTLE_PROGRAM);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        return RunCommand(command + " < /dev/null", root / "out", root / "err");
    }

    // Nothing was written but the outputs: no history, no picture.
    void ExpectNothingWritten() {
        EXPECT_FALSE(fs::exists(scratch.Path() / "state"));
        EXPECT_TRUE(fs::is_empty(scratch.Path() / "home"));
        EXPECT_TRUE(fs::is_empty(scratch.Path() / "work"));
    }

    ScratchDirectory scratch;
};

TEST_F(CommandLineTest, HelpPrintsTheUsageWithoutOpeningAWindow) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Outcome outcome = Run({option});
        EXPECT_EQ(outcome.code, 0);
        EXPECT_TRUE(outcome.out.starts_with(kUsageStart)) << outcome.out;
        for (const char* told : {"--scale N", "--fullscreen", "--watch", "--version", "Up and Down", "F12",
                                 "$XDG_STATE_HOME/turtle/history", "64 wrong arguments"})
            EXPECT_NE(outcome.out.find(told), std::string::npos) << told;
        EXPECT_EQ(outcome.err, "");
    }
    // Help wins over everything else given with it, as turtle-render's does.
    const Outcome withScript = Run({"--scale", "3", "wheel.trt", "--help"});
    EXPECT_EQ(withScript.code, 0);
    EXPECT_TRUE(withScript.out.starts_with(kUsageStart));
    ExpectNothingWritten();
}

TEST_F(CommandLineTest, VersionPrintsTheProjectVersion) {
    const Outcome outcome = Run({"--version"});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, std::string("turtle ") + TURTLE_VERSION + "\n");
    EXPECT_EQ(outcome.err, "");
    ExpectNothingWritten();
}

TEST_F(CommandLineTest, WrongArgumentsAreToldInOneLineAndExit64) {
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;  // the first line on standard error
    };
    const Case cases[] = {
        {{"--bogus"}, "turtle: unknown option '--bogus'"},
        {{"-x"}, "turtle: unknown option '-x'"},
        {{"--scale"}, "turtle: --scale needs a whole number from 1 to 8"},
        {{"--scale", "0"}, "turtle: --scale needs a whole number from 1 to 8"},
        {{"--scale", "9"}, "turtle: --scale needs a whole number from 1 to 8"},
        {{"--scale=2x"}, "turtle: --scale needs a whole number from 1 to 8"},
        {{"--scale", "-1"}, "turtle: --scale needs a whole number from 1 to 8"},
        {{"--scale="}, "turtle: --scale needs a whole number from 1 to 8"},
        {{"--fullscreen=yes"}, "turtle: unknown option '--fullscreen=yes'"},
        {{"one.trt", "two.trt"}, "turtle: only one script can be run at a time"},
        {{"--fullscreen", "one.trt", "--scale", "2", "two.trt"}, "turtle: only one script can be run at a time"},
        {{""}, "turtle: the script's name is empty"},
        {{"--watch"}, "turtle: --watch needs a script to watch"},
        {{"--watch", "--scale", "2"}, "turtle: --watch needs a script to watch"},
        {{"--watch=yes", "one.trt"}, "turtle: unknown option '--watch=yes'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += "[" + argument + "] ";
        SCOPED_TRACE(shown);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, 64);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, std::string(c.problem) + " (see turtle --help)\n");
        EXPECT_EQ(outcome.err.find("Graphics error"), std::string::npos) << "a window was tried";
    }
    ExpectNothingWritten();
}

// A name that the prompt could not take as typed is refused before any window.
TEST_F(CommandLineTest, AScriptNameThatCannotBeTypedIsRefused) {
    for (const std::string& name : {std::string(" lead.trt"), std::string("tab\there.trt"), std::string(260, 'a')}) {
        SCOPED_TRACE(name);
        const Outcome outcome = Run({name});
        EXPECT_EQ(outcome.code, 64);
        EXPECT_NE(outcome.err.find("cannot be loaded"), std::string::npos) << outcome.err;
    }
    ExpectNothingWritten();
}

// Good arguments go on to the window, which cannot open without a display.
TEST_F(CommandLineTest, GoodArgumentsGoOnToOpenTheWindow) {
    const std::vector<std::vector<std::string>> good = {
        {},
        {"wheel.trt"},
        {"--scale", "1", "--fullscreen", "missing.trt"},
        {"--scale=8"},
        {"--", "-dash.trt"},
        {"--watch", "missing.trt"},
    };
    for (const auto& arguments : good) {
        std::string shown;
        for (const std::string& argument : arguments) shown += "[" + argument + "] ";
        SCOPED_TRACE(shown);
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_TRUE(outcome.out.starts_with("Graphics error:")) << outcome.out;
        // Standard error holds only what the window system's libraries say.
        EXPECT_EQ(outcome.err.find("turtle:"), std::string::npos) << outcome.err;
    }
    ExpectNothingWritten();
}

}  // namespace
