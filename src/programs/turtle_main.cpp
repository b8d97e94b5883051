// The program as people run it: the core in an SDL window, with an optional
// script run as the first typed line and the typed lines kept across runs.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mainloop/main_loop.h"
#include "programs/command_line.h"
#include "sdl/sdl_backend.h"
#include "state/pacing.h"
#include "state/history.h"

namespace {

// The upper bound that --scale is checked against. The usage text and kScaleProblem spell the 8
// out in words, so a change here has to be made in both of them too.
constexpr int kHighestScale = 8;
// The status a shell gives for a process ended by a signal: 128 plus the signal's number, so 128 +
// 2 = 130 for SIGINT, as the usage text promises.
constexpr int kExitInterrupted = 128 + SIGINT;

constexpr char kUsage[] =
    "Usage: turtle [OPTIONS] [SCRIPT]\n"
    "\n"
    "An interactive turtle-graphics interpreter. With SCRIPT, runs it as if\n"
    "\"load SCRIPT\" were the first line typed at the prompt, then waits there.\n"
    "\n"
    "  --scale N       enlarge each pixel N times, 1 to 8 (default: 2 when the\n"
    "                  desktop has room, else 1); a scale the desktop has no\n"
    "                  room for gives the largest it has room for\n"
    "  --fullscreen    start in full screen\n"
    "  --watch         run SCRIPT again each time it is saved (beside an editor),\n"
    "                  each time from the start: no macros, the turtle at the\n"
    "                  centre, a clean screen; a save during a run stops it\n"
    "  --speed N       the drawing speed: 0 draws each line at once (the\n"
    "                  default), 1 (slowest) to 10 show the turtle moving\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Keys: Enter runs the line, Backspace takes back a character, Up and Down\n"
    "bring back the lines typed before, Ctrl+C or Pause/Break stops a running\n"
    "line, F12 saves the screen as turtle-NNNN.png, Alt+Enter toggles full\n"
    "screen. PageUp and PageDown change the speed, also while a line runs.\n"
    "F8 pauses a running line before its next command and goes on again;\n"
    "F10 runs one command and pauses again, and at the prompt runs the typed\n"
    "line paused before its first command. At the prompt, Ctrl+Left and\n"
    "Ctrl+Right go back and forth through the last line's commands, showing\n"
    "the screen after each, Ctrl+Home and Ctrl+End to its start and its end;\n"
    "any other key goes back to the prompt as it was. While a line is paused\n"
    "they go back and forth through the commands run so far, Ctrl+End to\n"
    "where the run stands; F8 and F10 go on from there as before. A click on\n"
    "a line tells which command drew it. Type \"help\" at the prompt for the\n"
    "commands.\n"
    "\n"
    "The typed lines are kept in $XDG_STATE_HOME/turtle/history (by default\n"
    "~/.local/state/turtle/history).\n"
    "\n"
    "Exit status: 0 after \"exit\" or when the window is closed; 1 when no\n"
    "window can be opened; 64 wrong arguments; 130 ended by Ctrl+C in the\n"
    "terminal (SIGINT).\n";

// What the command line asked for. The defaults stand for options that are not given, so an empty
// script means that none was named.
struct Options {
    std::string script;
    WindowOptions window;
    bool help = false;
    bool version = false;
    bool watch = false;
    int speed = 0;
};

constexpr char kScaleProblem[] = "--scale needs a whole number from 1 to 8";

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseArguments(const CommandLine& commandLine, int argc, char** argv, Options& options) {
    // Built on each call rather than kept as a constant, because its entries are tied to the
    // fields of the options passed in.
    const CommandOption table[] = {
        {"help", 'h', nullptr, Flag(options.help)},
        {"version", 0, nullptr, Flag(options.version)},
        {"scale", 0, kScaleProblem, WholeNumber(options.window.scale, 1, kHighestScale)},
        {"fullscreen", 0, nullptr, Flag(options.window.fullscreen)},
        {"watch", 0, nullptr, Flag(options.watch)},
        {"speed", 0, "--speed needs a whole number from 0 to 10", WholeNumber(options.speed, 0, kFastestSpeed)},
    };
    std::vector<std::string> operands;
    if (const int code = commandLine.Parse(argc, argv, table, operands); code != 0) return code;
    if (operands.size() > 1) return commandLine.UsageError("only one script can be run at a time");
    if (!operands.empty()) {
        options.script = operands.front();
        // An argument given as "" counts as an operand but leaves the name empty, which main would
        // take for no script at all; it is refused here instead of opening a bare prompt.
        if (options.script.empty()) return commandLine.UsageError("the script's name is empty");
    }
    // --help and --version excuse the missing script, since they only print: "--watch --version"
    // passes, "--watch" alone does not.
    if (options.watch && options.script.empty() && !options.help && !options.version)
        return commandLine.UsageError("--watch needs a script to watch");
    return 0;
}

// Ctrl+C in the terminal: the program, its history saved and its window
// closed, ends by the signal itself, so that a shell sees it interrupted (and
// stops a loop that runs it) and $? is 130.
int EndAsInterrupted() {
    // The default action must be back before the raise: with a handler still installed, raise
    // would call it and return, and the process would not end by the signal.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    // Reached only when the raise did not end the process, for example with SIGINT blocked; the
    // status is then the same 130.
    return kExitInterrupted;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine("turtle", kUsage);
    Options options;
    // Any value held ends the program, 0 included: the condition tests whether the optional holds
    // something, not the number in it.
    if (const std::optional<int> done = ReadArguments(commandLine, argc, argv, options, ParseArguments)) return *done;
    if (options.version) {
        // The version is joined to the text as adjacent string literals, so TURTLE_VERSION must be
        // a macro that expands to a quoted string.
        std::puts("turtle " TURTLE_VERSION);
        return 0;
    }
    // Checked before the backend is made, so a name that cannot be loaded ends with the usage
    // status and opens no window.
    if (!options.script.empty() && !commandLine.CheckLoadableName(options.script)) return kExitUsage;
    ProgramOptions program;
    if (!options.script.empty()) program.firstLine = std::string(kLoadPrefix) + options.script;
    program.historyFile = DefaultHistoryFile();
    program.speed = options.speed;
    program.reviewLines = true;
    SdlBackend backend(options.window);
    // Has to come before RunProgram, which holds control until the session ends.
    if (options.watch) backend.WatchScript(options.script);
    const int code = RunProgram(backend, program);
    // Asked once RunProgram has returned; an interrupt takes precedence over the code it gave,
    // which is then dropped.
    if (SdlBackend::Interrupted()) return EndAsInterrupted();
    return code;
}
