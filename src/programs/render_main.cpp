// turtle-render: runs a script without a window, exactly as if "load SCRIPT"
// were the first line typed at the prompt, and saves the screen as a PNG.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "state/short_text.h"
#include "state/globals.h"
#include "mainloop/main_loop.h"
#include "mainloop/screenshot.h"
#include "platform/headless_backend.h"
#include "programs/render_animation.h"

namespace {

constexpr int kExitReported = 2;
constexpr int kExitCannotRead = 1;
constexpr int kExitUsage = 64;
constexpr uint64_t kDefaultCommandLimit = 100000000;
constexpr uint64_t kHighestScale = 16;
constexpr uint64_t kFastestRenderSpeed = 10;
// The load line is the first typed command, and each line of the script then
// counts one more, so line N of the script runs as command N.
constexpr int32_t kLoadCommandNumber = 1;

constexpr char kUsage[] =
    "Usage: turtle-render SCRIPT [-o OUT.png] [--scale N] [--max-commands N]\n"
    "                            [--animate OUT.gif [--speed N] [--max-frames N]]\n"
    "\n"
    "Runs SCRIPT as if \"load SCRIPT\" were typed at the prompt, then saves the\n"
    "screen as a PNG picture. A plain name that is not in the current folder is\n"
    "looked for in the installed examples, as load does.\n"
    "\n"
    "  -o OUT.png          where to save the picture (default: SCRIPT with .png\n"
    "                      in place of its extension)\n"
    "  --scale N           enlarge each pixel N times, 1 to 16 (default 1)\n"
    "  --max-commands N    stop the script after about N commands, as the break\n"
    "                      key would (default 100000000; 0 for no limit); the\n"
    "                      stop is reported as SCRIPT:LINE: stopped after N\n"
    "                      commands (see --max-commands)\n"
    "  --animate OUT.gif   also save the drawing as an animated GIF, frame by\n"
    "                      frame as the window shows it (the picture is then\n"
    "                      saved only when -o is given); its last frame is the\n"
    "                      picture, held for 3 seconds\n"
    "  --speed N           the drawing speed of the animation, 0 (all at once)\n"
    "                      or 1 (slowest) to 10 (default 6)\n"
    "  --max-frames N      at most N frames (default 1500): a longer animation\n"
    "                      leaves out evenly spaced frames, never the last\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 the script ran without a report; 2 a report was drawn, and\n"
    "it is printed as SCRIPT:LINE: MESSAGE; 1 the script could not be read or\n"
    "the picture not written; 64 wrong arguments.\n";

struct Options {
    std::string script;
    std::string output;
    uint64_t scale = 1;
    uint64_t commandLimit = kDefaultCommandLimit;
    bool help = false;
    AnimationOptions animation;
};

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "turtle-render: %s\n\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

bool ParseWhole(std::string_view text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

enum OptionCode { kOptionScale = 256, kOptionMaxCommands, kOptionAnimate, kOptionSpeed, kOptionMaxFrames };

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"scale", required_argument, nullptr, kOptionScale},
    {"max-commands", required_argument, nullptr, kOptionMaxCommands},
    {"animate", required_argument, nullptr, kOptionAnimate},
    {"speed", required_argument, nullptr, kOptionSpeed},
    {"max-frames", required_argument, nullptr, kOptionMaxFrames},
    {nullptr, 0, nullptr, 0},
};

// What to say when an option lacks its value or has a wrong one.
std::string ValueProblem(int code) {
    switch (code) {
    case 'o': return "-o needs the name of the picture";
    case kOptionScale: return "--scale needs a whole number from 1 to 16";
    case kOptionAnimate: return "--animate needs the name of the animation";
    case kOptionSpeed: return "--speed needs a whole number from 0 to 10";
    case kOptionMaxFrames: return "--max-frames needs a whole number from 2 to 1000000";
    default: return "--max-commands needs a whole number";
    }
}

bool ParseAnimationOption(int code, std::string_view value, AnimationOptions& animation) {
    uint64_t number = 0;
    switch (code) {
    case kOptionAnimate:
        animation.output = value;
        return !value.empty();
    case kOptionSpeed:
        if (!ParseWhole(value, number) || number > kFastestRenderSpeed) return false;
        animation.speed = static_cast<int>(number);
        return true;
    default:
        if (!ParseWhole(value, number) || number < 2 || number > kMostFrames) return false;
        animation.maxFrames = number;
        return true;
    }
}

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseArguments(int argc, char** argv, Options& options) {
    opterr = 0;  // the problems are told here, with the usage
    optind = 1;
    for (;;) {
        const int code = getopt_long(argc, argv, ":ho:", kLongOptions, nullptr);
        if (code == -1) break;
        switch (code) {
        case 'h':
            options.help = true;
            break;
        case 'o':
            options.output = optarg;
            if (options.output.empty()) return UsageError(ValueProblem(code));
            break;
        case kOptionScale:
            if (!ParseWhole(optarg, options.scale) || options.scale < 1 || options.scale > kHighestScale)
                return UsageError(ValueProblem(code));
            break;
        case kOptionMaxCommands:
            if (!ParseWhole(optarg, options.commandLimit)) return UsageError(ValueProblem(code));
            break;
        case kOptionAnimate:
        case kOptionSpeed:
        case kOptionMaxFrames:
            if (!ParseAnimationOption(code, optarg, options.animation)) return UsageError(ValueProblem(code));
            break;
        case ':':
            return UsageError(ValueProblem(optopt));
        default:
            return UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (argc - optind > 1) return UsageError("only one script can be rendered at a time");
    if (optind < argc) options.script = argv[optind];
    if (options.help) return 0;
    if (options.script.empty()) return UsageError("no script given");
    return 0;
}

std::string DefaultOutput(const std::string& script) {
    return std::filesystem::path(script).replace_extension(".png").string();
}

bool SameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    return first == second || std::filesystem::equivalent(first, second, error);
}

// Why the script could not be opened or read, in the system's words.
std::string WhyUnreadable(const std::string& script, bool& opened) {
    const int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
    opened = fd >= 0;
    if (!opened) return std::strerror(errno);
    char byte = 0;
    const ssize_t count = read(fd, &byte, 1);
    const int code = errno;
    close(fd);
    return count < 0 ? std::strerror(code) : "the read failed";
}

bool IsReadingNotice(const ReportRecord& report) {
    return report.kind == ErrorKind::Notice && (report.message == "File not found!" || report.message == "Cannot read file!");
}

int ReportCannotRead(const std::string& script) {
    bool opened = false;
    const std::string reason = WhyUnreadable(script, opened);
    std::fprintf(stderr, "turtle-render: cannot %s '%s': %s\n", opened ? "read" : "open", script.c_str(), reason.c_str());
    return kExitCannotRead;
}

int CannotWrite(const std::string& path, const std::string& error) {
    std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", path.c_str(), error.c_str());
    return kExitCannotRead;
}

int Render(const Options& options) {
    AnimationRecorder backend;  // which collects no more than the frames it shows
    backend.commandLimit = options.commandLimit;
    backend.TypeLine(std::string(kLoadPrefix) + options.script);
    const bool animate = !options.animation.output.empty();
    ProgramOptions run;
    run.speed = animate ? options.animation.speed : 0;
    RunProgram(backend, run);
    const ReportRecord& report = G().lastReport;
    if (report.made && IsReadingNotice(report)) return ReportCannotRead(options.script);
    std::string error;
    if (animate && !SaveAnimation(backend, G().screen, options.animation, static_cast<int>(options.scale), error))
        return CannotWrite(options.animation.output, error);
    if (!options.output.empty() && !SavePicture(G().screen, options.output, static_cast<int>(options.scale), error))
        return CannotWrite(options.output, error);
    if (!report.made) return 0;
    // A batch run has no break key, so a stop can only be the command limit.
    const std::string message =
        report.kind == ErrorKind::BreakKey
            ? "stopped after " + std::to_string(options.commandLimit) + " commands (see --max-commands)"
            : report.message;
    std::fprintf(stderr, "%s:%d: %s\n", options.script.c_str(), report.commandNumber - kLoadCommandNumber + 1,
                 message.c_str());
    return kExitReported;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = ParseArguments(argc, argv, options); code != 0) return code;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!CanBeLoadedByName(options.script)) {
        std::fprintf(stderr, "turtle-render: '%s' cannot be loaded: a script's name must not start with a blank, "
                     "hold control characters or be longer than %zu characters\n",
                     options.script.c_str(), kShortTextMax - kLoadPrefix.size());
        return kExitCannotRead;
    }
    if (options.output.empty() && options.animation.output.empty()) options.output = DefaultOutput(options.script);
    if (!options.output.empty() && SameFile(options.script, options.output))
        return UsageError("the picture would replace the script '" + options.script + "'; name another with -o");
    if (!options.animation.output.empty() && SameFile(options.script, options.animation.output))
        return UsageError("the animation would replace the script '" + options.script + "'; name another");
    return Render(options);
}
