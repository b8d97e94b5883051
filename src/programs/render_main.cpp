// turtle-render: runs a script without a window, exactly as if "load SCRIPT"
// were the first line typed at the prompt, and saves the screen as a PNG.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "state/globals.h"
#include "mainloop/main_loop.h"
#include "mainloop/screenshot.h"
#include "platform/charset.h"
#include "platform/headless_backend.h"
#include "programs/command_line.h"

namespace {

constexpr int kExitReported = 2;
constexpr int kExitCannotRead = 1;
constexpr uint64_t kDefaultCommandLimit = 100000000;
constexpr uint64_t kHighestScale = 16;
// The load line is the first typed command, and each line of the script then
// counts one more, so line N of the script runs as command N.
constexpr int32_t kLoadCommandNumber = 1;

constexpr char kUsage[] =
    "Usage: turtle-render SCRIPT [-o OUT.png] [--scale N] [--max-commands N]\n"
    "\n"
    "Runs SCRIPT as if \"load SCRIPT\" were typed at the prompt, then saves the\n"
    "screen as a PNG picture. A plain name that is not in the current folder is\n"
    "looked for in the installed examples, as load does.\n"
    "\n"
    "  -o OUT.png          where to save the picture (default: SCRIPT with .png\n"
    "                      in place of its extension); an existing file keeps\n"
    "                      its permissions, one you may not write is refused\n"
    "  --scale N           enlarge each pixel N times, 1 to 16 (default 1)\n"
    "  --max-commands N    stop the script after about N commands, as the break\n"
    "                      key would (default 100000000; 0 for no limit); the\n"
    "                      stop is reported as SCRIPT:LINE: stopped after N\n"
    "                      commands (see --max-commands)\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 the script ran without a report; 2 a report was drawn, and\n"
    "it is printed as SCRIPT:LINE: MESSAGE (control characters as escapes such\n"
    "as \\x1b); 1 the script could not be read or the picture not written; 64\n"
    "wrong arguments, or a picture that would replace the script.\n";

struct Options {
    std::string script;
    std::string output;
    uint64_t scale = 1;
    uint64_t commandLimit = kDefaultCommandLimit;
    bool help = false;
};

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseArguments(const CommandLine& commandLine, int argc, char** argv, Options& options) {
    const CommandOption table[] = {
        {"help", 'h', nullptr, Flag(options.help)},
        {nullptr, 'o', "-o needs the name of the picture", Text(options.output)},
        {"scale", 0, "--scale needs a whole number from 1 to 16", WholeNumber(options.scale, 1, kHighestScale)},
        {"max-commands", 0, "--max-commands needs a whole number", WholeNumber(options.commandLimit, 0, UINT64_MAX)},
    };
    std::vector<std::string> operands;
    if (const int code = commandLine.Parse(argc, argv, table, operands); code != 0) return code;
    if (operands.size() > 1) return commandLine.UsageError("only one script can be rendered at a time");
    if (!operands.empty()) options.script = operands.front();
    if (options.help) return 0;
    if (options.script.empty()) return commandLine.UsageError("no script given");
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
    std::fprintf(stderr, "turtle-render: cannot %s '%s': %s\n", opened ? "read" : "open", TerminalText(script).c_str(),
                 reason.c_str());
    return kExitCannotRead;
}

std::string PictureInPlaceOfScript(const std::string& script) {
    return "the picture would replace the script '" + TerminalText(script) + "'; name another with -o";
}

// The file the load opened, wherever it was found (an installed example
// too), is the output, or a link to it, or another name of it.
bool OutputIsTheScriptRun(const std::string& output) {
    const OpenedScript& script = G().lastScript;
    struct stat status {};
    return script.known && stat(output.c_str(), &status) == 0 && static_cast<uint64_t>(status.st_dev) == script.device &&
           static_cast<uint64_t>(status.st_ino) == script.inode;
}

int Render(const CommandLine& commandLine, const Options& options) {
    HeadlessBackend backend;
    backend.commandLimit = options.commandLimit;
    backend.TypeLine(std::string(kLoadPrefix) + options.script);
    RunProgram(backend);
    const ReportRecord& report = G().lastReport;
    if (report.made && IsReadingNotice(report)) return ReportCannotRead(options.script);
    if (OutputIsTheScriptRun(options.output)) return commandLine.UsageError(PictureInPlaceOfScript(options.script));
    std::string error;
    if (!SavePicture(G().screen, options.output, static_cast<int>(options.scale), error)) {
        std::fprintf(stderr, "turtle-render: cannot write '%s': %s\n", TerminalText(options.output).c_str(),
                     error.c_str());
        return kExitCannotRead;
    }
    if (!report.made) return 0;
    // A batch run has no break key, so a stop can only be the command limit.
    const std::string message =
        report.kind == ErrorKind::BreakKey
            ? "stopped after " + std::to_string(options.commandLimit) + " commands (see --max-commands)"
            : report.message;
    // The message may quote the script's text, which is shown, never sent
    // to the terminal as it is.
    std::fprintf(stderr, "%s:%d: %s\n", TerminalText(options.script).c_str(),
                 report.commandNumber - kLoadCommandNumber + 1, TerminalText(message).c_str());
    return kExitReported;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine("turtle-render", kUsage);
    Options options;
    if (const int code = ParseArguments(commandLine, argc, argv, options); code != 0) return code;
    if (options.help) {
        commandLine.PrintUsage();
        return 0;
    }
    if (!commandLine.CheckLoadableName(options.script)) return kExitCannotRead;
    if (options.output.empty()) options.output = DefaultOutput(options.script);
    if (SameFile(options.script, options.output)) return commandLine.UsageError(PictureInPlaceOfScript(options.script));
    return Render(commandLine, options);
}
