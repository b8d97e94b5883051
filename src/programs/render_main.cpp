// turtle-render: runs a script without a window, exactly as if "load SCRIPT"
// were the first line typed at the prompt, and saves the screen as a PNG or
// its lines as an SVG, compares it with a reference, or does all of that for
// a whole folder of scripts at once.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "programs/command_line.h"
#include "programs/render_batch.h"
#include "programs/render_job.h"

namespace {

constexpr uint64_t kDefaultCommandLimit = 100000000;
constexpr uint64_t kHighestScale = 16;

constexpr char kUsage[] =
    "Usage: turtle-render SCRIPT [-o OUT.png|OUT.svg] [--scale N] [--max-commands N]\n"
    "                    [--expect REF.png [--diff DIFF.png]] [--area drawing]\n"
    "       turtle-render --out-dir DIR [--expect-dir REFS] [-j N] [--report FILE] SCRIPT...\n"
    "\n"
    "Runs SCRIPT as if \"load SCRIPT\" were typed at the prompt, then saves the\n"
    "screen as a PNG picture, or the lines drawn as an SVG. A plain name that is\n"
    "not in the current folder is looked for in the installed examples, as load\n"
    "does.\n"
    "\n"
    "  -o OUT.png          where to save the picture (default: SCRIPT with .png\n"
    "                      in place of its extension); a name ending in .svg\n"
    "                      gives an SVG; an existing file keeps its\n"
    "                      permissions, one you may not write is refused\n"
    "  --format png|svg    the kind of picture whatever its name (with --out-dir,\n"
    "                      one or both: png,svg)\n"
    "  --svg-screen        an SVG with the screen's look (white lines on black,\n"
    "                      the frame) rather than black lines for paper\n"
    "  --scale N           enlarge each pixel N times, 1 to 16 (default 1)\n"
    "  --max-commands N    stop the script after about N commands, as the break\n"
    "                      key would (default 100000000; 0 for no limit); the\n"
    "                      stop is reported as SCRIPT:LINE: stopped after N\n"
    "                      commands (see --max-commands)\n"
    "  --expect REF.png    compare the screen with REF.png, pixel for pixel; a\n"
    "                      difference is printed as SCRIPT: N pixels differ,\n"
    "                      between (X0,Y0) and (X1,Y1)\n"
    "  --diff DIFF.png     with --expect, save a picture of the difference: what\n"
    "                      both have in grey, what only REF has in red, what only\n"
    "                      the script drew in cyan\n"
    "  --area drawing      save and compare only the drawing area (rows 0 to 400);\n"
    "                      REF may then be of the screen or of the drawing area\n"
    "  --out-dir DIR       render every SCRIPT to DIR/NAME.png (NAME: the script's\n"
    "                      name without its extension), each in a process of its\n"
    "                      own, and print one CSV row per script\n"
    "  --expect-dir REFS   with --out-dir, compare each script with REFS/NAME.png\n"
    "                      and save the difference as DIR/NAME-diff.png\n"
    "  -j N                with --out-dir, render N scripts at once (default: the\n"
    "                      number of processors)\n"
    "  --report FILE       with --out-dir, write the CSV to FILE\n"
    "  --timeout S         with --out-dir, stop a script still running after S\n"
    "                      seconds (default 60)\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 the script ran without a report (and equals REF); 3 it ran\n"
    "but its screen differs from REF; 2 a report was drawn, and it is printed\n"
    "as SCRIPT:LINE: MESSAGE (control characters as escapes such as \\x1b); 1\n"
    "the script, REF or a picture could not be read or written; 64 wrong\n"
    "arguments, or a picture that would replace the script. With --out-dir, the\n"
    "worst of the scripts'; there a picture that would replace its script is\n"
    "not written, and the script's result is unreadable.\n";

struct Options {
    std::vector<std::string> scripts;
    std::string output;
    std::string format;
    bool svgScreen = false;
    uint64_t scale = 1;
    uint64_t commandLimit = kDefaultCommandLimit;
    std::string expect;
    std::string diff;
    std::string area;
    std::string outDir;
    std::string expectDir;
    int jobs = 0;
    int timeout = 60;
    std::string report;
    bool help = false;
};

// Which kinds of picture --format asks for; false for anything but png,
// svg or (with --out-dir) both.
bool ReadFormats(const std::string& format, bool batch, bool& png, bool& svg) {
    png = format == "png" || (batch && (format == "png,svg" || format == "svg,png"));
    svg = format == "svg" || (batch && (format == "png,svg" || format == "svg,png"));
    return png || svg;
}

// Options that belong to one mode only, and values that are words.
int CheckCombinations(const CommandLine& commandLine, const Options& options) {
    const bool batch = !options.outDir.empty();
    bool png = false, svg = false;
    if (!options.format.empty() && !ReadFormats(options.format, batch, png, svg))
        return commandLine.UsageError(batch ? "--format needs png, svg or png,svg" : "--format needs png or svg");
    if (!options.area.empty() && options.area != "drawing" && options.area != "screen")
        return commandLine.UsageError("--area needs drawing or screen");
    if (!options.diff.empty() && options.expect.empty()) return commandLine.UsageError("--diff needs --expect");
    if (batch && (!options.output.empty() || !options.expect.empty()))
        return commandLine.UsageError(std::string(options.output.empty() ? "--expect" : "-o") +
                                      " names one picture; with --out-dir, name the folders (--expect-dir)");
    if (!batch && (!options.expectDir.empty() || options.jobs != 0 || !options.report.empty()))
        return commandLine.UsageError("--expect-dir, -j and --report go with --out-dir");
    return 0;
}

std::string WithExtension(const std::string& script, const char* extension) {
    return std::filesystem::path(script).replace_extension(extension).string();
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

RenderRequest Settings(const Options& options) {
    RenderRequest request;
    request.scale = static_cast<int>(options.scale);
    request.commandLimit = options.commandLimit;
    request.svgLook = options.svgScreen ? SvgLook::Screen : SvgLook::Paper;
    request.drawingAreaOnly = options.area == "drawing";
    return request;
}

// The usage error for a picture (-o's or --diff's) that is the script.
std::string PictureInPlaceOfScript(const std::string& script, bool difference) {
    return std::string(difference ? "the difference picture" : "the picture") + " would replace the script '" +
           TerminalText(script) + "'; name another with " + (difference ? "--diff" : "-o");
}

// One script: what the single render prints, and its exit status.
int RenderOne(const CommandLine& commandLine, const Options& options) {
    RenderRequest request = Settings(options);
    request.script = options.scripts.front();
    if (!commandLine.CheckLoadableName(request.script)) return ExitCodeOf(RenderResult::Unreadable);
    const bool svg = options.format.empty() ? EndsWith(options.output, ".svg") || (options.output.empty() && options.svgScreen)
                                            : options.format == "svg";
    const std::string output = options.output.empty() ? WithExtension(request.script, svg ? ".svg" : ".png") : options.output;
    (svg ? request.svg : request.png) = output;
    request.reference = options.expect;
    request.diff = options.diff;
    // By name first, before anything runs; then, once the load has found
    // it (in the installed examples too), by the file it opened.
    for (const std::string* file : {&output, &options.diff})
        if (!file->empty() && SameFile(request.script, *file))
            return commandLine.UsageError(PictureInPlaceOfScript(request.script, file == &options.diff));
    const RenderOutcome outcome = RenderScript(request);
    if (outcome.replacesScript)
        return commandLine.UsageError(PictureInPlaceOfScript(request.script, !IsTheScriptRun(output)));
    // The report may quote the script's text, which is shown, never sent to
    // the terminal as it is.
    for (const std::string* line : {&outcome.report, &outcome.difference})
        if (!line->empty()) std::fprintf(stderr, "%s\n", TerminalText(*line).c_str());
    if (!outcome.failure.empty()) std::fprintf(stderr, "turtle-render: %s\n", TerminalText(outcome.failure).c_str());
    return ExitCodeOf(outcome.result);
}

int RenderClass(const CommandLine& commandLine, const Options& options) {
    BatchRequest request;
    request.scripts = options.scripts;
    request.outDir = options.outDir;
    request.expectDir = options.expectDir;
    if (!options.format.empty()) ReadFormats(options.format, true, request.png, request.svg);
    request.settings = Settings(options);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    request.jobs = options.jobs != 0 ? options.jobs : static_cast<int>(processors > 0 ? processors : 1);
    request.timeoutSeconds = options.timeout;
    request.reportFile = options.report;
    if (const std::string problem = BatchProblem(request); !problem.empty())
        return commandLine.UsageError(TerminalText(problem));
    return RunBatch(request);
}

// Returns 0 when the arguments are good, else the exit code after the
// message has been printed.
int ParseArguments(const CommandLine& commandLine, int argc, char** argv, Options& options) {
    const CommandOption table[] = {
        {"help", 'h', nullptr, Flag(options.help)},
        {nullptr, 'o', "-o needs the name of the picture", Text(options.output)},
        {"scale", 0, "--scale needs a whole number from 1 to 16", WholeNumber(options.scale, 1, kHighestScale)},
        {"max-commands", 0, "--max-commands needs a whole number", WholeNumber(options.commandLimit, 0, UINT64_MAX)},
        {"format", 0, "--format needs png or svg", Text(options.format)},
        {"svg-screen", 0, nullptr, Flag(options.svgScreen)},
        {"expect", 0, "--expect needs the name of the reference picture", Text(options.expect)},
        {"diff", 0, "--diff needs the name of the difference picture", Text(options.diff)},
        {"area", 0, "--area needs drawing or screen", Text(options.area)},
        {"out-dir", 0, "--out-dir needs the name of a folder", Text(options.outDir)},
        {"expect-dir", 0, "--expect-dir needs the name of a folder", Text(options.expectDir)},
        {"jobs", 'j', "-j needs a whole number from 1 to 1024", WholeNumber(options.jobs, 1, 1024)},
        {"report", 0, "--report needs the name of a file", Text(options.report)},
        {"timeout", 0, "--timeout needs a whole number of seconds from 1 to 86400",
         WholeNumber(options.timeout, 1, 86400)},
    };
    if (const int code = commandLine.Parse(argc, argv, table, options.scripts); code != 0) return code;
    if (options.help) return 0;
    if (options.scripts.empty()) return commandLine.UsageError("no script given");
    if (options.outDir.empty() && options.scripts.size() > 1)
        return commandLine.UsageError("only one script can be rendered at a time (or give --out-dir)");
    return CheckCombinations(commandLine, options);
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
    return options.outDir.empty() ? RenderOne(commandLine, options) : RenderClass(commandLine, options);
}
