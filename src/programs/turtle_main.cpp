// The program as people run it: the core in an SDL window, with an optional
// script run as the first typed line and the typed lines kept across runs.
#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "mainloop/main_loop.h"
#include "sdl/sdl_backend.h"
#include "state/history.h"
#include "state/short_text.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kHighestScale = 8;

constexpr char kUsage[] =
    "Usage: turtle [OPTIONS] [SCRIPT]\n"
    "\n"
    "An interactive turtle-graphics interpreter. With SCRIPT, runs it as if\n"
    "\"load SCRIPT\" were the first line typed at the prompt, then waits there.\n"
    "\n"
    "  --scale N       enlarge each pixel N times, 1 to 8 (default: 2 when the\n"
    "                  desktop has room, else 1)\n"
    "  --fullscreen    start in full screen\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Keys: Enter runs the line, Backspace takes back a character, Up and Down\n"
    "bring back the lines typed before, Ctrl+C or Pause/Break stops a running\n"
    "line, F12 saves the screen as turtle-NNNN.png, Alt+Enter toggles full\n"
    "screen. Type \"help\" at the prompt for the commands.\n"
    "\n"
    "The typed lines are kept in $XDG_STATE_HOME/turtle/history (by default\n"
    "~/.local/state/turtle/history).\n"
    "\n"
    "Exit status: 0 after \"exit\" or when the window is closed; 1 when no\n"
    "window can be opened; 64 wrong arguments.\n";

struct Options {
    std::string script;
    WindowOptions window;
    bool help = false;
    bool version = false;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "turtle: %s\n\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

bool ParseScale(std::string_view text, int& scale) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, scale);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && scale >= 1 && scale <= kHighestScale;
}

enum OptionCode { kOptionScale = 256, kOptionFullscreen, kOptionVersion };

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptionVersion},
    {"scale", required_argument, nullptr, kOptionScale},
    {"fullscreen", no_argument, nullptr, kOptionFullscreen},
    {nullptr, 0, nullptr, 0},
};

constexpr char kScaleProblem[] = "--scale needs a whole number from 1 to 8";

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseArguments(int argc, char** argv, Options& options) {
    opterr = 0;  // the problems are told here, with the usage
    optind = 1;
    for (;;) {
        const int code = getopt_long(argc, argv, ":h", kLongOptions, nullptr);
        if (code == -1) break;
        switch (code) {
        case 'h':
            options.help = true;
            break;
        case kOptionVersion:
            options.version = true;
            break;
        case kOptionScale:
            if (!ParseScale(optarg, options.window.scale)) return UsageError(kScaleProblem);
            break;
        case kOptionFullscreen:
            options.window.fullscreen = true;
            break;
        case ':':
            return UsageError(optopt == kOptionScale ? kScaleProblem : "an option lacks its value");
        default:
            return UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (argc - optind > 1) return UsageError("only one script can be run at a time");
    if (optind < argc) {
        options.script = argv[optind];
        if (options.script.empty()) return UsageError("the script's name is empty");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = ParseArguments(argc, argv, options); code != 0) return code;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("turtle " TURTLE_VERSION);
        return 0;
    }
    if (!options.script.empty() && !CanBeLoadedByName(options.script)) {
        std::fprintf(stderr,
                     "turtle: '%s' cannot be loaded: a script's name must not start with a blank, hold control "
                     "characters or be longer than %zu characters\n",
                     options.script.c_str(), kShortTextMax - kLoadPrefix.size());
        return kExitUsage;
    }
    ProgramOptions program;
    if (!options.script.empty()) program.firstLine = std::string(kLoadPrefix) + options.script;
    program.historyFile = DefaultHistoryFile();
    SdlBackend backend(options.window);
    return RunProgram(backend, program);
}
