/*
 * Runs a private X server and the programs around it as child processes, and reads or changes
 * windows on that server. An XServer owns its Xvfb as a ChildProcess, and the display name it
 * learns at start goes to xdotool through the child's environment and to Xlib through
 * XOpenDisplay. So XServer::Start must succeed before a window function is called, and windows
 * pass between those functions as the id text that xdotool printed. The Xlib readers share one
 * file-level error variable, so two captures must not run at the same time.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr Milliseconds kToolTimeout{10000};
constexpr Milliseconds kServerStartTimeout{10000};
// The longest single wait inside the polling loops. A deadline is checked again after each such
// step.
constexpr Milliseconds kPollStep{20};

// Builds the null-terminated pointer array that posix_spawnp expects. The pointers borrow from
// strings, which must stay alive and unchanged until the spawn call has returned.
std::vector<char*> PointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Folds a wait status into one number the way a shell does: exit(3) gives 3, and death by SIGKILL
// (9) gives 128 + 9 = 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads one line from fd, waiting at most until the deadline.
bool ReadLine(int fd, Clock::time_point deadline, std::string& line) {
    line.clear();
    while (Clock::now() < deadline) {
        // Waiting in short steps lets the loop see the deadline even when nothing arrives. A poll
        // that times out or is interrupted goes round again.
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(kPollStep.count())) <= 0) continue;
        char c = 0;
        // Reading byte by byte leaves whatever follows the newline in the pipe. A read of 0 means
        // the writing end is closed, so a line that ends without a newline counts as a failure.
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

// Returns true whenever the tool ran to its end, even with a nonzero exit code, so that the caller
// decides what the code means. On a timeout the tool is killed by the ChildProcess destructor as
// this returns.
bool RunToolForCode(const XServer& server, const std::vector<std::string>& arguments, std::string& output,
                    int& exitCode, std::string& error) {
    ChildProcess tool;
    if (!tool.Start(arguments, EnvironmentFor(server.Display()), error)) return false;
    if (!tool.Wait(kToolTimeout, exitCode)) {
        error = arguments[0] + " did not finish within " + std::to_string(kToolTimeout.count()) + " ms";
        return false;
    }
    output = tool.Output();
    return true;
}

}  // namespace

std::vector<std::string> EnvironmentFor(const std::string& display) {
    std::vector<std::string> environment;
    // The comparisons below include the "=", so a variable whose name merely begins with DISPLAY
    // is kept.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // SDL would otherwise try a Wayland compositor or another driver.
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("SDL_VIDEODRIVER="))
            continue;
        environment.push_back(entry);
    }
    // Xvfb itself is started with an empty display and so gets no DISPLAY entry. The old entry was
    // dropped above, so the new one is not a duplicate.
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    return environment;
}

// Running() also collects a child that has already ended, so the signal goes to a process that is
// still ours. The waitpid after SIGKILL keeps the killed child from staying behind as a zombie.
ChildProcess::~ChildProcess() {
    if (pid > 0 && Running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outputPipe >= 0) close(outputPipe);
}

bool ChildProcess::Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         std::string& error, const std::string& directory) {
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the new program. The dup2 action below gives it
    // the write end as standard output, and that copy does not carry the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv = PointersTo(arguments);
    std::vector<char*> envp = PointersTo(environment);
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its copy of the write end, so the pipe reports end of file once the
    // child side has closed it.
    close(pipeEnds[1]);
    outputPipe = pipeEnds[0];
    // ReadOutput reads until nothing is left. On a blocking pipe its last read would hang while
    // the child is alive but silent.
    fcntl(outputPipe, F_SETFL, O_NONBLOCK);
    if (result != 0) {
        // posix_spawnp leaves the pid unspecified on failure. Setting it to -1 stops Wait, Running
        // and the destructor from acting on a process that is not ours.
        pid = -1;
        error = "cannot start " + arguments[0] + ": " + std::strerror(result);
        return false;
    }
    return true;
}

// Waits up to timeoutMs for the first bytes, then appends all that is ready. The loop ends at end
// of file or when the empty non-blocking pipe makes read return -1.
void ChildProcess::ReadOutput(int timeoutMs) {
    if (outputPipe < 0) return;
    pollfd ready{outputPipe, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(outputPipe, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(count));
}

// Can be called again after a false result, since the child keeps running and the output gathered
// so far is kept. The child is checked before the deadline, so a zero timeout still notices one
// that has ended.
bool ChildProcess::Wait(Milliseconds timeout, int& exitCode) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitCode = ExitCodeOf(status);
            // The child may have written its last bytes just before it ended, so the pipe is
            // drained once more without waiting.
            ReadOutput(0);
            return true;
        }
        if (Clock::now() >= deadline) return false;
        // Output has to be taken while waiting: a child that fills the pipe blocks in its write
        // and would not reach its exit.
        ReadOutput(static_cast<int>(kPollStep.count()));
        if (outputPipe < 0) std::this_thread::sleep_for(kPollStep);
    }
}

// Collects the child when it has ended and drops its exit status. A caller that needs the exit
// code must get it from Wait, without a Running() that returns false coming first.
bool ChildProcess::Running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) return true;
    pid = -1;
    return false;
}

// SIGTERM lets Xvfb remove its lock file and socket. If it is still running after five seconds,
// the destructor of the server member runs next and kills it.
XServer::~XServer() {
    if (server.Pid() > 0) {
        kill(server.Pid(), SIGTERM);
        int exitCode = 0;
        server.Wait(Milliseconds{5000}, exitCode);
    }
}

// Xvfb picks the display number itself (-displayfd), so parallel tests and
// other servers on the machine never collide.
bool XServer::Start(int width, int height, std::string& error) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Just the read end is marked close-on-exec. Xvfb must inherit the write end under the same
    // number, because that number is passed to it as the -displayfd argument.
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = server.Start({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", screen,
                                       "-nolisten", "tcp", "-noreset"},
                                      EnvironmentFor(""), error);
    // Without this close the pipe would stay open after an early death of Xvfb, and ReadLine would
    // wait out the whole timeout instead of seeing the end of file.
    close(pipeEnds[1]);
    std::string number;
    const bool answered = started && ReadLine(pipeEnds[0], Clock::now() + kServerStartTimeout, number);
    close(pipeEnds[0]);
    if (!started) return false;
    if (!answered || number.empty()) {
        error = "Xvfb did not report its display number";
        return false;
    }
    // A reported "5" becomes ":5". Xvfb writes the number once it is ready for clients, so
    // connections can be made from here on.
    display = ":" + number;
    return true;
}

bool RunTool(const XServer& server, const std::vector<std::string>& arguments, std::string& output,
             std::string& error) {
    int exitCode = 0;
    if (!RunToolForCode(server, arguments, output, exitCode, error)) return false;
    if (exitCode != 0) {
        // The message quotes the first two arguments, so a caller must pass at least a program and
        // one argument.
        error = arguments[0] + " " + arguments[1] + " failed with exit code " + std::to_string(exitCode);
        return false;
    }
    return true;
}

bool RunTool(const XServer& server, const std::vector<std::string>& arguments, std::string& error) {
    std::string output;
    return RunTool(server, arguments, output, error);
}

bool FindWindow(const XServer& server, const std::string& title, Milliseconds timeout, std::string& window,
                std::string& error) {
    const Clock::time_point deadline = Clock::now() + timeout;
    // The deadline is looked at between searches, so one that has begun is allowed to finish. A
    // zero timeout fails without searching.
    while (Clock::now() < deadline) {
        std::string output;
        int exitCode = 0;
        // The name is matched as a regular expression, and the anchors keep a longer title that
        // contains this one from matching. RunToolForCode is used because xdotool exits with a
        // nonzero code when no window matches, which here means trying again. If several match,
        // the first id printed is taken.
        if (!RunToolForCode(server, {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, output,
                            exitCode, error))
            return false;
        std::istringstream lines(output);
        if (exitCode == 0 && std::getline(lines, window) && !window.empty()) return true;
        std::this_thread::sleep_for(kPollStep);
    }
    error = "no window titled \"" + title + "\" appeared within " + std::to_string(timeout.count()) + " ms";
    return false;
}

bool FocusWindow(const XServer& server, const std::string& window, std::string& error) {
    // The --sync option makes xdotool wait until the window has the focus, so keys sent after this
    // reach it.
    return RunTool(server, {"xdotool", "windowfocus", "--sync", window}, error);
}

bool CloseWindow(const XServer& server, const std::string& window, std::string& error) {
    ::Display* connection = XOpenDisplay(server.Display().c_str());
    if (connection == nullptr) {
        error = "cannot connect to " + server.Display();
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    // Format 32 means the data is passed as longs: first the protocol atom, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. Success means that the event was sent, not that the window has closed.
    const Status sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event);
    XSync(connection, False);
    XCloseDisplay(connection);
    if (sent == 0) error = "XSendEvent failed";
    return sent != 0;
}

bool AddKeysToKeyboard(const XServer& server, const std::vector<std::string>& keysyms, std::string& error) {
    ::Display* connection = XOpenDisplay(server.Display().c_str());
    if (connection == nullptr) {
        error = "cannot connect to " + server.Display();
        return false;
    }
    int lowest = 0, highest = 0, perKey = 0;
    XDisplayKeycodes(connection, &lowest, &highest);
    // The map is one flat array with perKey symbols for each keycode, starting at lowest. With
    // lowest 8 and perKey 7, level 1 of key 10 is at (10 - 8) * 7 + 1 = 15.
    KeySym* map = XGetKeyboardMapping(connection, static_cast<KeyCode>(lowest), highest - lowest + 1, &perKey);
    const auto keyHas = [&](int key, KeySym wanted) {
        for (int level = 0; level < perKey; ++level)
            if (map[(key - lowest) * perKey + level] == wanted) return true;
        return false;
    };
    // The search for empty keys runs down from the highest keycode and is not restarted for each
    // name, since the keys above spare are already known to be in use.
    int spare = highest;
    bool ok = true;
    for (const std::string& name : keysyms) {
        const KeySym wanted = XStringToKeysym(name.c_str());
        if (wanted == NoSymbol) {
            error = "no keysym is called " + name;
            ok = false;
            break;
        }
        bool present = false;
        for (int key = lowest; key <= highest && !present; ++key) present = keyHas(key, wanted);
        // A symbol found at any level counts as present, including one that needs Shift.
        if (present) continue;
        for (; spare >= lowest; --spare) {  // a key with nothing on it at all
            bool empty = true;
            for (int level = 0; level < perKey; ++level) empty = empty && map[(spare - lowest) * perKey + level] == NoSymbol;
            if (empty) break;
        }
        if (spare < lowest) {
            error = "no spare key left for " + name;
            ok = false;
            break;
        }
        // The same symbol at every level, so Shift or Caps Lock cannot change it.
        std::vector<KeySym> levels(static_cast<size_t>(perKey), wanted);
        XChangeKeyboardMapping(connection, spare, perKey, levels.data(), 1);
        // The local copy follows the change, so a name listed twice is found as present and does
        // not use up a second key.
        for (int level = 0; level < perKey; ++level) map[(spare - lowest) * perKey + level] = wanted;
        --spare;
    }
    XFree(map);
    // Reached on errors too: keys added before the failing name stay on the keyboard. The sync
    // waits until the server has applied the changes.
    XSync(connection, False);
    XCloseDisplay(connection);
    return ok;
}

bool WindowSize(const XServer& server, const std::string& window, int& width, int& height, std::string& error) {
    std::string output;
    if (!RunTool(server, {"xdotool", "getwindowgeometry", "--shell", window}, output, error)) return false;
    // Stays -1 if xdotool prints no such line, which the check at the end turns into an error.
    width = height = -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    if (width < 0 || height < 0) error = "xdotool gave no geometry: " + output;
    return width >= 0 && height >= 0;
}

namespace {

// The first X error seen while an error trap is set.
int trappedError = 0;
// Xlib's default handler ends the process on an error such as a bad window id. This one records
// the code and returns, and it needs a global because Xlib passes no user data to it.
int TrapError(::Display*, XErrorEvent* event) {
    if (trappedError == 0) trappedError = event->error_code;
    return 0;
}

// A colour channel under its mask, stretched to 0..255.
uint8_t Channel(unsigned long value, unsigned long mask) {
    // An empty mask has no lowest set bit, so the loop below would have no place to stop.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    // The largest value the channel can hold. For mask 0x7C00 the shift is 10 and top is 31, so a
    // channel value of 16 becomes 16 * 255 / 31 = 131.
    const unsigned long top = mask >> shift;
    return static_cast<uint8_t>(((value & mask) >> shift) * 255 / top);
}

}  // namespace

bool CaptureWindow(const XServer& server, const std::string& window, RgbImage& image, std::string& error) {
    ::Display* connection = XOpenDisplay(server.Display().c_str());
    if (connection == nullptr) {
        error = "cannot connect to " + server.Display();
        return false;
    }
    const ::Window id = std::stoul(window);
    // Cleared before each use, because TrapError keeps the first code it sees and an old one would
    // make this capture fail.
    trappedError = 0;
    const auto previous = XSetErrorHandler(TrapError);
    XWindowAttributes attributes{};
    XImage* picture = nullptr;
    if (XGetWindowAttributes(connection, id, &attributes) != 0)
        picture = XGetImage(connection, id, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Errors arrive asynchronously, so the sync brings in any that are pending while the trap is
    // still set. Only then is the previous handler put back.
    XSync(connection, False);
    XSetErrorHandler(previous);
    const bool read = picture != nullptr && trappedError == 0;
    if (read) {
        image.width = picture->width;
        image.height = picture->height;
        image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), Rgb{0, 0, 0});
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const unsigned long value = XGetPixel(picture, x, y);
                image.pixels[static_cast<size_t>(y * image.width + x)] = {Channel(value, picture->red_mask),
                                                                         Channel(value, picture->green_mask),
                                                                         Channel(value, picture->blue_mask)};
            }
    } else {
        error = "cannot read window " + window + " (X error " + std::to_string(trappedError) +
                "; is it shown and wholly on the screen?)";
    }
    if (picture != nullptr) XDestroyImage(picture);
    XCloseDisplay(connection);
    return read;
}

bool WindowTitle(const XServer& server, const std::string& window, std::string& title, std::string& error) {
    ::Display* connection = XOpenDisplay(server.Display().c_str());
    if (connection == nullptr) {
        error = "cannot connect to " + server.Display();
        return false;
    }
    trappedError = 0;
    const auto previous = XSetErrorHandler(TrapError);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1024 units of 32 bits, so 4096 bytes of title. A window without the property
    // still gives Success, but with null data and format 0, which is why the check below looks at
    // more than the status.
    const int status = XGetWindowProperty(connection, std::stoul(window), XInternAtom(connection, "_NET_WM_NAME", False), 0,
                                          1024, False, XInternAtom(connection, "UTF8_STRING", False), &type, &format,
                                          &count, &left, &data);
    XSync(connection, False);
    XSetErrorHandler(previous);
    const bool read = status == Success && trappedError == 0 && data != nullptr && format == 8;
    if (read)
        title.assign(reinterpret_cast<const char*>(data), count);
    else
        error = "window " + window + " has no _NET_WM_NAME";
    if (data != nullptr) XFree(data);
    XCloseDisplay(connection);
    return read;
}

bool CaptureScreen(const XServer& server, const std::string& window, Framebuffer& screen, int& scale,
                   std::string& error) {
    // Each step runs only if the one before it succeeded, so error holds the reason from the step
    // that failed.
    RgbImage image, unscaled;
    return CaptureWindow(server, window, image, error) && UnscaleWindow(image, unscaled, scale, error) &&
           ToPaletteIndices(unscaled, screen, error);
}
