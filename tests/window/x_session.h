// What the real-window tests need around the program: a private Xvfb
// server, child processes with a deadline, xdotool, and the window's pixels.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "window_image.h"

using Milliseconds = std::chrono::milliseconds;

// The environment of this process with DISPLAY set to display, or with
// every display variable removed when display is empty.
std::vector<std::string> EnvironmentFor(const std::string& display);

// A started program. Its output is collected when asked for; it is killed
// if it still runs when this goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The program runs in directory, or in this process's own when it is empty.
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               std::string& error, const std::string& directory = "");
    // True when the program ended within the timeout; exitCode is then its
    // exit status, or 128 + the signal that ended it.
    bool Wait(Milliseconds timeout, int& exitCode);
    bool Running();
    const std::string& Output() const { return output; }
    pid_t Pid() const { return pid; }

private:
    void ReadOutput(int timeoutMs);

    pid_t pid = -1;
    int outputPipe = -1;
    std::string output;
};

// An Xvfb server on a display number nobody else uses.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    bool Start(int width, int height, std::string& error);
    const std::string& Display() const { return display; }

private:
    ChildProcess server;
    std::string display;
};

// Runs a tool such as xdotool to its end on the server; false, with the
// reason, when it fails or takes more than ten seconds.
bool RunTool(const XServer& server, const std::vector<std::string>& arguments, std::string& output,
             std::string& error);
bool RunTool(const XServer& server, const std::vector<std::string>& arguments, std::string& error);

// Waits for a visible window with exactly this title; its id for xdotool.
bool FindWindow(const XServer& server, const std::string& title, Milliseconds timeout, std::string& window,
                std::string& error);

// Gives the window the keyboard, as clicking on it would.
bool FocusWindow(const XServer& server, const std::string& window, std::string& error);

// Asks the window to close as a window manager does when its close button
// is pressed (WM_DELETE_WINDOW), rather than destroying it.
bool CloseWindow(const XServer& server, const std::string& window, std::string& error);

// Puts each named keysym (such as "eacute") on a spare key of the keyboard
// map unless a key has it already, so `xdotool key eacute` types it as a
// keyboard with that key would. xdotool could bind a spare key itself, but
// only for a moment, and a window that reads its events later misses it.
bool AddKeysToKeyboard(const XServer& server, const std::vector<std::string>& keysyms, std::string& error);

bool WindowSize(const XServer& server, const std::string& window, int& width, int& height, std::string& error);

// The window's title as a desktop shows it (_NET_WM_NAME, UTF-8).
bool WindowTitle(const XServer& server, const std::string& window, std::string& title, std::string& error);

// The window's content, read from the X server (XGetImage). Only the part
// of the window that lies on the screen can be read.
bool CaptureWindow(const XServer& server, const std::string& window, RgbImage& image, std::string& error);

// The screen the window shows, as palette indices, and the factor it is scaled by.
bool CaptureScreen(const XServer& server, const std::string& window, Framebuffer& screen, int& scale,
                   std::string& error);
