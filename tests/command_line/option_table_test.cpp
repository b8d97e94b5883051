// The option table both programs read their command lines with: each form
// an option can be written in, values refused with the option's own
// problem, and operands wherever they stand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "programs/command_line.h"

namespace {

constexpr char kUsage[] = "Usage: demo [OPTIONS] FILE...\n";

// A table of every kind of entry: switches, a letter with a value, long
// options with a number or a text.
struct Demo {
    bool help = false;
    bool quiet = false;
    int jobs = 1;
    uint64_t frames = 0;
    std::string report;
    std::vector<std::string> operands;
    std::string err;

    int Parse(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "demo");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const CommandOption table[] = {
            {"help", 'h', nullptr, Flag(help)},
            {"quiet", 'q', nullptr, Flag(quiet)},
            {nullptr, 'j', "-j needs a whole number from 1 to 64", WholeNumber(jobs, 1, 64)},
            {"max-frames", 0, "--max-frames needs a whole number", WholeNumber(frames, 0, UINT64_MAX)},
            {"report", 0, "--report needs the name of a file", Text(report)},
        };
        testing::internal::CaptureStderr();
        const int code = CommandLine("demo", kUsage).Parse(static_cast<int>(arguments.size()), argv.data(), table,
                                                            operands);
        err = testing::internal::GetCapturedStderr();
        return code;
    }
};

TEST(OptionTableTest, EveryFormOfAnOptionIsRead) {
    Demo demo;
    ASSERT_EQ(demo.Parse({"a.trt", "-qj", "7", "--max-frames=12", "b.trt", "--report", "out.txt", "--", "-c.trt"}), 0)
        << demo.err;
    EXPECT_TRUE(demo.quiet);
    EXPECT_FALSE(demo.help);
    EXPECT_EQ(demo.jobs, 7);
    EXPECT_EQ(demo.frames, 12u);
    EXPECT_EQ(demo.report, "out.txt");
    EXPECT_EQ(demo.operands, (std::vector<std::string>{"a.trt", "b.trt", "-c.trt"}));
    EXPECT_EQ(demo.err, "");

    Demo joined;
    ASSERT_EQ(joined.Parse({"-j3", "--help", "--max-frames", "18446744073709551615"}), 0) << joined.err;
    EXPECT_EQ(joined.jobs, 3);
    EXPECT_TRUE(joined.help);
    EXPECT_EQ(joined.frames, UINT64_MAX);
    EXPECT_TRUE(joined.operands.empty());
}

TEST(OptionTableTest, AWrongArgumentIsToldInOneLineAndExits64) {
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    };
    const Case cases[] = {
        {{"-j"}, "-j needs a whole number from 1 to 64"},
        {{"-j", "0"}, "-j needs a whole number from 1 to 64"},
        {{"-j65"}, "-j needs a whole number from 1 to 64"},
        {{"-j", " 4"}, "-j needs a whole number from 1 to 64"},
        {{"--max-frames"}, "--max-frames needs a whole number"},
        {{"--max-frames=-1"}, "--max-frames needs a whole number"},
        {{"--max-frames", "18446744073709551616"}, "--max-frames needs a whole number"},
        {{"--max-frames=3x"}, "--max-frames needs a whole number"},
        {{"--report="}, "--report needs the name of a file"},
        {{"--quiet=yes"}, "unknown option '--quiet=yes'"},
        {{"--bogus", "a.trt"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        // The argument at fault is named, wherever the operands stand.
        {{"--report", "r.csv", "a.trt", "-b.trt"}, "unknown option '-b.trt'"},
        {{"a.trt", "b.trt", "-qz"}, "unknown option '-qz'"},
        {{"a.trt", "--bogus=3", "b.trt"}, "unknown option '--bogus=3'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        Demo demo;
        EXPECT_EQ(demo.Parse(c.arguments), kExitUsage);
        // One line: the problem is not buried under the usage.
        EXPECT_EQ(demo.err, std::string("demo: ") + c.problem + " (see demo --help)\n");
    }
}

// A refused value leaves the option's earlier value as it was.
TEST(OptionTableTest, ARefusedNumberChangesNothing) {
    Demo demo;
    EXPECT_EQ(demo.Parse({"-j", "99"}), kExitUsage);
    EXPECT_EQ(demo.jobs, 1);
}

}  // namespace
