// The built program in a real window on a private Xvfb server: started,
// found and focused, and judged by how it ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../test_support.h"
#include "state/globals.h"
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

// How many pixels two screens differ in.
inline int DifferingPixels(const Framebuffer& a, const Framebuffer& b) {
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

// The program started with arguments in a scratch folder of its own, with
// a scratch HOME and XDG_STATE_HOME in place of the developer's, and read
// back from the X server until it shows what a test waits for.
class ScratchWindowTest : public ::testing::Test {
protected:
    static constexpr Milliseconds kWindowTimeout{20000};
    static constexpr Milliseconds kScreenTimeout{10000};
    static constexpr Milliseconds kEndTimeout{10000};

    void SetUp() override {
        // The headless screens and the text checks draw into the globals.
        ResetGlobals();
        ASSERT_TRUE(scratch.Made());
        std::filesystem::create_directories(Work());
        std::filesystem::create_directories(scratch.Path() / "home");
        ASSERT_TRUE(server.Start(1600, 1200, error)) << error;
    }

    std::filesystem::path Work() const { return scratch.Path() / "work"; }

    // This process's environment for the display, with the scratch HOME and
    // XDG_STATE_HOME.
    std::vector<std::string> Environment() const {
        std::vector<std::string> environment;
        for (const std::string& entry : EnvironmentFor(server.Display()))
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_STATE_HOME=")) environment.push_back(entry);
        environment.push_back("HOME=" + (scratch.Path() / "home").string());
        environment.push_back("XDG_STATE_HOME=" + (scratch.Path() / "state").string());
        return environment;
    }

    // Starts the program in Work() and waits until a window whose title
    // matches is shown and has the keyboard.
    void StartTurtle(const std::vector<std::string>& arguments = {}, const std::string& title = "turtle") {
        std::vector<std::string> command = {TURTLE_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        turtle = std::make_unique<ChildProcess>();
        ASSERT_TRUE(turtle->Start(command, Environment(), error, Work().string())) << error;
        ASSERT_TRUE(FindWindow(server, title, kWindowTimeout, window, error)) << error;
        ASSERT_TRUE(FocusWindow(server, window, error)) << error;
    }

    // Reads the window until it shows a screen that passes the test.
    bool WaitForScreen(const std::function<bool(const Framebuffer&)>& test, Framebuffer& shown) {
        const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
        int scale = 0;
        do {
            if (CaptureScreen(server, window, shown, scale, error) && test(shown)) return true;
            std::this_thread::sleep_for(captureGap);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Reads the window's title until it is the one expected.
    bool WaitForTitle(const std::string& expected, std::string& title) {
        const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
        do {
            if (WindowTitle(server, window, title, error) && title == expected) return true;
            std::this_thread::sleep_for(captureGap);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The window is read until it shows exactly this screen.
    void ExpectShown(const Framebuffer& expected, const char* what) {
        Framebuffer shown;
        if (!WaitForScreen([&](const Framebuffer& s) { return DifferingPixels(s, expected) == 0; }, shown))
            ADD_FAILURE() << what << ": " << DifferingPixels(shown, expected) << " pixels differ " << error;
    }

    void ExitAndExpectEnd() {
        TypeLineIn(server, "exit");
        int exitCode = -1;
        ASSERT_TRUE(turtle->Wait(kEndTimeout, exitCode)) << "still running " << kEndTimeout.count() << " ms later";
        EXPECT_EQ(exitCode, 0);
    }

    ScratchDirectory scratch;
    XServer server;
    std::unique_ptr<ChildProcess> turtle;
    std::string window;
    std::string error;
    Milliseconds captureGap{100};
};
