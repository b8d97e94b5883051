// The built program in a real window on a private Xvfb server: started,
// found and focused, and judged by how it ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "x_session.h"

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
