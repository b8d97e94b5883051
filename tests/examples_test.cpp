// The example scripts in examples/ must draw their picture without a single
// report, one after another in any session.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> ExampleScripts() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TURTLE_SOURCE_DIR) + "/examples"))
        if (entry.path().extension() == ".trt") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

int WhitePixelsInsideTheFrame() {
    int count = 0;
    for (int y = layout::kAreaTop + 2; y <= layout::kAreaBottom - 2; ++y)
        for (int x = layout::kAreaLeft + 2; x <= layout::kAreaRight - 2; ++x) count += PixelAt(x, y) == kWhite;
    return count;
}

bool MessageAreaIsBlank() { return LitPixelsInMessageRows() == 0; }

}  // namespace

class ExamplesTest : public TurtleTest {};

TEST_F(ExamplesTest, TheHelpScreenExamplesExist) {
    const std::vector<std::string> paths = ExampleScripts();
    for (const char* name : {"wheel.trt", "dravik.trt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [name](const std::string& path) {
            return std::filesystem::path(path).filename() == name;
        }));
    }
}

TEST_F(ExamplesTest, EveryExampleDrawsWithoutAReportAndComesHome) {
    const std::vector<std::string> paths = ExampleScripts();
    ASSERT_GE(paths.size(), 2u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        RunProgramWithLines({"load " + path});
        EXPECT_TRUE(MessageAreaIsBlank());
        EXPECT_GT(WhitePixelsInsideTheFrame(), 1000);
        // Each ends where the turtle starts, so that the next one can follow.
        EXPECT_NEAR(G().turtle.X, 320, 0.5);
        EXPECT_NEAR(G().turtle.Y, 240, 0.5);
        EXPECT_EQ(G().turtle.Heading, 0);
        EXPECT_TRUE(G().turtle.PenDown);
    }
}

// All examples in one session: no two define the same macro. The examples
// without macros (wheel.trt and dravik.trt among them) may be loaded again.
TEST_F(ExamplesTest, ExamplesFollowOneAnotherWithoutNameClashes) {
    std::vector<std::string> lines;
    for (const std::string& path : ExampleScripts()) lines.push_back("load " + path);
    const std::string examples = std::string(TURTLE_SOURCE_DIR) + "/examples/";
    lines.push_back("load " + examples + "wheel.trt");
    lines.push_back("load " + examples + "dravik.trt");
    RunProgramWithLines(lines);
    EXPECT_TRUE(MessageAreaIsBlank());
}
