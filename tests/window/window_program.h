// The built program in a real window on a private Xvfb server: started,
// found and focused, and judged by how it ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "x_session.h"

// Keys for the window that has the keyboard, typed with xdotool as a person
// types them; a line ends with Return.
inline void TypeText(const XServer& server, const std::string& text) {
    std::string error;
    ASSERT_TRUE(RunTool(server, {"xdotool", "type", "--delay", "20", text}, error)) << error;
}
inline void PressKeys(const XServer& server, const std::string& keys) {
    std::string error;
    ASSERT_TRUE(RunTool(server, {"xdotool", "key", keys}, error)) << error;
}
inline void TypeLineIn(const XServer& server, const std::string& line) {
    TypeText(server, line);
    PressKeys(server, "Return");
}

class WindowProgramTest : public ::testing::Test {
protected:
    // Generous, since the machine may be busy; a passing test waits far less.
    static constexpr Milliseconds kWindowTimeout{20000};

    void SetUp() override { ASSERT_TRUE(server.Start(1600, 1200, error)) << error; }

    // Starts the program, in directory when one is given, and waits until
    // its window is shown and has the keyboard.
    void StartTurtle(const std::string& directory = "") {
        folder = directory;
        turtle = std::make_unique<ChildProcess>();
        ASSERT_TRUE(turtle->Start({TURTLE_PROGRAM}, EnvironmentFor(server.Display()), error, directory)) << error;
        ASSERT_TRUE(FindWindow(server, "turtle", kWindowTimeout, window, error)) << error;
        ASSERT_TRUE(FocusWindow(server, window, error)) << error;
    }

    // The program ends within endTimeout, with this exit code.
    void ExpectEnds(int expectedCode) {
        int exitCode = -1;
        ASSERT_TRUE(turtle->Wait(endTimeout, exitCode)) << "still running " << endTimeout.count() << " ms later";
        EXPECT_EQ(exitCode, expectedCode);
    }

    XServer server;
    std::unique_ptr<ChildProcess> turtle;
    std::string window;
    std::string folder;  // where the program runs; empty for this process's own
    Milliseconds endTimeout{20000};
    std::string error;
};
