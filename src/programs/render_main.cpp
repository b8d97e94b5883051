// turtle-render: runs a script without a window, exactly as if "load SCRIPT"
// were the first line typed at the prompt, and saves the screen as a PNG.
#include <fcntl.h>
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

namespace {

constexpr int kExitReported = 2;
constexpr int kExitCannotRead = 1;
constexpr int kExitUsage = 64;
constexpr uint64_t kDefaultCommandLimit = 100000000;
constexpr uint64_t kHighestScale = 16;
constexpr std::string_view kLoadPrefix = "load ";
// The load line is the first typed command, and each line of the script then
// counts one more, so line N of the script runs as command N.
constexpr int32_t kLoadCommandNumber = 1;

constexpr char kUsage[] =
    "Usage: turtle-render SCRIPT [-o OUT.png] [--scale N] [--max-commands N]\n"
    "\n"
    "Runs SCRIPT as if \"load SCRIPT\" were typed at the prompt, then saves the\n"
    "screen as a PNG picture.\n"
    "\n"
    "  -o OUT.png          where to save the picture (default: SCRIPT with .png\n"
    "                      in place of its extension)\n"
    "  --scale N           enlarge each pixel N times, 1 to 16 (default 1)\n"
    "  --max-commands N    stop the script after about N commands, as the break\n"
    "                      key would (default 100000000; 0 for no limit)\n"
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

// An option's value follows it, or is joined to it by "=".
bool TakeValue(int argc, char** argv, int& index, std::string_view name, std::string& value) {
    const std::string_view argument = argv[index];
    if (argument == name) {
        if (index + 1 >= argc) return false;
        value = argv[++index];
        return true;
    }
    value = argument.substr(name.size() + 1);
    return true;
}

bool IsOption(std::string_view argument, std::string_view name) {
    return argument == name || (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=');
}

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseArguments(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        std::string value;
        if (optionsEnded || argument.empty() || argument == "-" || argument.front() != '-') {
            if (!options.script.empty()) return UsageError("only one script can be rendered at a time");
            options.script = argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (IsOption(argument, "-o")) {
            if (!TakeValue(argc, argv, index, "-o", options.output) || options.output.empty())
                return UsageError("-o needs the name of the picture");
        } else if (IsOption(argument, "--scale")) {
            if (!TakeValue(argc, argv, index, "--scale", value) || !ParseWhole(value, options.scale) ||
                options.scale < 1 || options.scale > kHighestScale)
                return UsageError("--scale needs a whole number from 1 to 16");
        } else if (IsOption(argument, "--max-commands")) {
            if (!TakeValue(argc, argv, index, "--max-commands", value) || !ParseWhole(value, options.commandLimit))
                return UsageError("--max-commands needs a whole number");
        } else {
            return UsageError("unknown option '" + std::string(argument) + "'");
        }
    }
    if (options.help) return 0;
    if (options.script.empty()) return UsageError("no script given");
    return 0;
}

// The script is loaded by typing its name at the prompt, so the name must be
// one that the line editor and the load command pass on unchanged.
bool CanBeTyped(std::string_view name) {
    if (name.front() == ' ' || kLoadPrefix.size() + name.size() > kShortTextMax) return false;
    for (unsigned char c : name)
        if (c < 32) return false;
    return true;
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

int Render(const Options& options) {
    HeadlessBackend backend;
    backend.commandLimit = options.commandLimit;
    backend.TypeLine(std::string(kLoadPrefix) + options.script);
    RunProgram(backend);
    const ReportRecord& report = G().lastReport;
    if (report.made && IsReadingNotice(report)) return ReportCannotRead(options.script);
    std::string error;
    if (!SavePicture(G().screen, options.output, static_cast<int>(options.scale), error)) {
        std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", options.output.c_str(), error.c_str());
        return kExitCannotRead;
    }
    if (!report.made) return 0;
    std::fprintf(stderr, "%s:%d: %s\n", options.script.c_str(), report.commandNumber - kLoadCommandNumber + 1,
                 report.message.c_str());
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
    if (!CanBeTyped(options.script)) {
        std::fprintf(stderr, "turtle-render: '%s' cannot be loaded: a script's name must not start with a blank, "
                     "hold control characters or be longer than %zu characters\n",
                     options.script.c_str(), kShortTextMax - kLoadPrefix.size());
        return kExitCannotRead;
    }
    if (options.output.empty()) options.output = DefaultOutput(options.script);
    if (SameFile(options.script, options.output))
        return UsageError("the picture would replace the script '" + options.script + "'; name another with -o");
    return Render(options);
}
