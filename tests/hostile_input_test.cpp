// Input that a careless or hostile user or file can give: none of it may
// crash, hang beyond the break key's reach, or leave a screen that the next
// lines cannot repair.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scripts/script_loader.h"
#include "test_support.h"

namespace {

class HostileInputTest : public ScratchTest {
protected:
    // After any input, `clear` and a short drawing give exactly the picture
    // they give on a fresh start, moved to wherever the turtle stands.
    void ExpectTheScreenCanBeRepaired() {
        EXPECT_EQ(G().depth, 0);
        EXPECT_TRUE(G().pendingMacroNames.empty());
        const TurtleState turtle = G().turtle;
        std::vector<std::string> lines = {"clear", "nomacro", "up", "down", "forward 0"};
        backend = HeadlessBackend{};
        for (const std::string& line : lines) backend.TypeLine(line);
        // Continue the same run: the globals are kept, only keys are added.
        ContinueRun();
        EXPECT_TRUE(G().turtle.DrawingEnabled);
        EXPECT_EQ(G().turtle.Heading, turtle.Heading);
        EXPECT_EQ(G().macros.MacroCount, 0);
        EXPECT_EQ(LitPixelsInMessageRows(), 0);
    }

    // Runs the queued keys through cycles of the main loop without starting
    // over, as the program would after the lines already typed.
    void ContinueRun() {
        G().backend = &backend;
        G().run.QuitRequested = false;
        while (RunCycle()) {
        }
    }
};

TEST_F(HostileInputTest, ScriptsOfEveryByte) {
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<char>(i));
    std::string nulLines = std::string("forward 10\0\0\0", 13) + "\r\n" + std::string(300, '\0') + "\n" + "right 90";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"every byte once", everyByte},
        {"every byte, many times", [&] {
             std::string bytes;
             for (int i = 0; i < 64; ++i) bytes += everyByte;
             return bytes;
         }()},
        {"nul bytes", nulLines},
        {"random bytes", [] {
             std::mt19937 random(7);
             std::string bytes;
             for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFresh();
        DrawMarker();
        const std::string path = WriteScript("script.trt", c.bytes);
        G().run.CommandNumber = 1;
        LoadScript(path);
        G().run.ErrorRaised = false;
        ExpectTheScreenCanBeRepaired();
    }
}

TEST_F(HostileInputTest, TenMegabytesOnOneLine) {
    const std::string path = WriteScript("long.trt", "forward 10" + std::string(10'000'000, ' ') + "\nforward 5\n");
    G().run.CommandNumber = 1;
    LoadScript(path);
    EXPECT_EQ(G().turtle.X, 335);
    EXPECT_EQ(G().run.CommandNumber, 3);
    EXPECT_EQ(LitPixelsInMessageRows(), 0);
}

TEST_F(HostileInputTest, AMillionShortLines) {
    std::string bytes;
    for (int i = 0; i < 1'000'000; ++i) bytes += (i % 2 ? "right 1\n" : "up\n");
    const std::string path = WriteScript("many.trt", bytes);
    G().run.CommandNumber = 1;
    LoadScript(path);
    EXPECT_EQ(G().run.CommandNumber, 1'000'001);
    EXPECT_EQ(G().turtle.Heading, 500'000 % 360);
    EXPECT_FALSE(G().run.ErrorRaised);
}

TEST_F(HostileInputTest, AnEndlessFileIsStoppedByTheBreakKey) {
    // A terabyte of zeros (a sparse file) has no line end: only the break
    // key ends it in any time a user would wait.
    const std::string path = WriteScript("zeros", "");
    ASSERT_EQ(truncate(path.c_str(), off_t{1} << 40), 0);
    backend.PressKey(kBreakKey);
    // No line was read: the report repeats the typed line.
    RunLine("load " + path);
    EXPECT_TRUE(TextDrawnAt(layout::kMessageX, layout::kReportLineY, "load " + path));
    EXPECT_TRUE(TextDrawnAt(0, layout::kReportCaretY, "^Stopped by the break key"));
    RunLine("forward 10");
    EXPECT_EQ(G().turtle.X, 330);
}

TEST_F(HostileInputTest, FullLinesOfOneRepeatedCommand) {
    const char* commands[] = {"up ",       "down:",     "left 1 ",   "right 7=",  "forward 3 ", "repeat 2 ",
                              "repeat 9 ", "macro m = ", "macro ",   "x ",        ":",          "=",
                              " ",         "forward ",  "up",        "repeat 99999 up ", "\xDB", "9"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        StartFresh();
        backend.commandLimit = 200'000;  // exponential repeats end as by the break key
        DrawMarker();
        std::string line;
        while (line.size() < 255) line += command;
        line.resize(255);
        G().pace.commandLimit = backend.commandLimit;
        G().pace.commandsRun = 0;
        RunLine(line);
        ExpectTheScreenCanBeRepaired();
    }
}

TEST_F(HostileInputTest, RandomTypedLinesOfEveryKind) {
    std::mt19937 random(42);
    backend.commandLimit = 100'000;
    const std::string words[] = {"forward ", "left ", "right ", "up", "down", "repeat ", "macro ", " ", ":", "=", "1", "99",
                                 "0", "m", "n", "help", "list", "load", "\xFF"};
    for (int round = 0; round < 300; ++round) {
        std::string line;
        const bool raw = round % 3 == 0;
        while (line.size() < 255) {
            if (raw)
                line.push_back(static_cast<char>(32 + random() % 224));
            else
                line += words[random() % std::size(words)];
        }
        line.resize(255);
        G().pace.commandLimit = backend.commandLimit;
        G().pace.commandsRun = 0;
        RunLine(line);
        ASSERT_EQ(G().depth, 0);
        ASSERT_LE(G().macros.MacroCount, kMacroCapacity);
        ASSERT_GE(G().turtle.Heading, 0);
        ASSERT_LT(G().turtle.Heading, 360);
    }
    ExpectTheScreenCanBeRepaired();
}

}  // namespace
