/*
 * Turns the arguments of turtle-render into options and refuses those that do not go together. The
 * values are judged in two passes: while the command line is read, handlers check one value at a
 * time and store it in the options; once all is read, the combinations are checked, since an
 * option may stand before the one it depends on. A wrong argument ends the reading with one line
 * on standard error and exit status 64, so the options may then be half filled. The settings for
 * rendering are taken from the options afterwards, and rely on the ranges checked here.
 */
#include "programs/render_options.h"

#include <functional>
#include <string_view>
#include <utility>

namespace {

// The message of --scale and the usage text spell this limit out as 16, so the three change
// together.
constexpr uint64_t kHighestScale = 16;
// Repeated as 10 in the message of --speed and in the usage text. The lowest speed accepted is 0,
// not 1.
constexpr int kFastestRenderSpeed = 10;

// The option's handler, noting that it was given.
std::function<bool(std::string_view)> Noted(bool& given, std::function<bool(std::string_view)> take) {
    // The flag is held by reference and must outlive the handler; copies of the handler still set
    // the same flag. It is needed where a default is itself a value that may be typed: "--speed 6"
    // leaves the speed as it was, yet must be refused without --animate.
    return [&given, take = std::move(take)](std::string_view value) {
        // Set even when the value is then refused, which does no harm: a refusal ends the parsing
        // with a usage error.
        given = true;
        return take(value);
    };
}

// Options that belong to one mode only, and values that are words.
int CheckCombinations(const CommandLine& commandLine, const RenderOptions& options) {
    // An empty name can stand for "not given" here and below because the Text handler refuses an
    // empty value.
    const bool batch = !options.outDir.empty();
    bool png = false, svg = false;
    // Here png and svg only receive the answer and are dropped; what counts is whether the word is
    // known. "png,svg" passes with --out-dir and is refused without it, where one picture is
    // saved. From here on the first problem found is the one told, so the order of the checks
    // chooses the message.
    if (!options.format.empty() && !ReadFormats(options.format, batch, png, svg))
        return commandLine.UsageError(batch ? "--format needs png, svg or png,svg" : "--format needs png or svg");
    // No --area passes too, and means the same as "screen".
    if (!options.area.empty() && options.area != "drawing" && options.area != "screen")
        return commandLine.UsageError("--area needs drawing or screen");
    if (!options.diff.empty() && options.expect.empty()) return commandLine.UsageError("--diff needs --expect");
    if (batch && !options.output.empty())
        return commandLine.UsageError("-o names one picture; with --out-dir, the pictures go to the folder");
    if (batch && !options.diff.empty())
        return commandLine.UsageError("--diff names one picture; with --out-dir, the differences go to DIR/diff/");
    if (!options.expect.empty() && !options.expectDir.empty())
        return commandLine.UsageError("--expect gives one reference for every script, --expect-dir one each: not both");
    if (batch && options.which.asked)
        return commandLine.UsageError("--which points at one script's pixel; it does not go with --out-dir");
    if (batch && !options.animation.output.empty())
        return commandLine.UsageError("--animate draws one script's animation; it does not go with --out-dir");
    // A count of 0 jobs means that -j was not given, since the table accepts 1 to 1024. The
    // timeout has a flag of its own, so that typing its default is noticed as well.
    if (!batch && (!options.expectDir.empty() || options.jobs != 0 || !options.report.empty() || options.timeoutGiven))
        return commandLine.UsageError("--expect-dir, -j, --report and --timeout go with --out-dir");
    if (options.animation.output.empty() && (options.speedGiven || options.maxFramesGiven))
        return commandLine.UsageError("--speed and --max-frames go with --animate");
    return 0;
}

}  // namespace

// Printed with fputs, not as a format, so a percent sign would need no doubling. The ranges and
// defaults in it are plain text: a changed limit or default does not show here until the text is
// edited too. Adjacent literals are joined as they stand, so a line without its \n runs into the
// next.
const char kRenderUsage[] =
    "Usage: turtle-render SCRIPT [-o OUT.png|OUT.svg] [--scale N] [--max-commands N]\n"
    "                    [--expect REF.png [--diff DIFF.png]] [--area drawing]\n"
    "                    [--animate OUT.gif [--speed N] [--max-frames N]] [--which X,Y]\n"
    "       turtle-render --out-dir DIR [--expect REF.png | --expect-dir REFS] [-j N]\n"
    "                     [--report FILE] SCRIPT...\n"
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
    "  --max-commands N    stop the script after N commands (each forward, left,\n"
    "                      right, up, down, repeat, macro and macro call counts;\n"
    "                      the lines read do not), as the break key would\n"
    "                      (default 100000000; 0 for no limit); the stop is\n"
    "                      reported as SCRIPT:LINE: stopped after N commands\n"
    "                      (see --max-commands), and the picture says so\n"
    "  --animate OUT.gif   also save the drawing as an animated GIF, frame by\n"
    "                      frame as the window shows it (the picture is then\n"
    "                      saved only when -o is given); its last frame is the\n"
    "                      picture, held for 3 seconds\n"
    "  --speed N           the drawing speed of the animation, 0 (all at once)\n"
    "                      or 1 (slowest) to 10 (default 6)\n"
    "  --max-frames N      at most N frames (default 1500): a longer animation\n"
    "                      leaves out evenly spaced frames, never the last\n"
    "  --which X,Y         print which command last drew the pixel at X,Y of the\n"
    "                      screen (X from 0 to 639 across, Y from 0 to 400 down:\n"
    "                      the drawing area), as SCRIPT:LINE:COLUMN: forward 50;\n"
    "                      a command of a macro as SCRIPT:LINE:COLUMN: forward 9\n"
    "                      (in macro NAME, called from SCRIPT:LINE), LINE:COLUMN\n"
    "                      being where it stands in the macro's definition;\n"
    "                      else SCRIPT: no command drew the pixel at X,Y (the\n"
    "                      turtle's marker is no drawing). The picture is then\n"
    "                      saved only when -o is given\n"
    "  --expect REF.png    compare the screen with REF.png, pixel for pixel; a\n"
    "                      difference is printed as SCRIPT: N pixels differ,\n"
    "                      between (X0,Y0) and (X1,Y1); with --out-dir, every\n"
    "                      script is compared with REF.png\n"
    "  --diff DIFF.png     with --expect, save a picture of the difference: what\n"
    "                      both have in grey, what only REF has in red, what only\n"
    "                      the script drew in cyan, a pixel lit in both in\n"
    "                      other colours in magenta, the markers not compared\n"
    "                      (--area drawing) in dark grey\n"
    "  --area drawing      save and compare only the drawing area (rows 0 to 400),\n"
    "                      without the turtle's marker on either side; REF may\n"
    "                      then be of the screen or of the drawing area\n"
    "  --out-dir DIR       render every SCRIPT to DIR/NAME.png (NAME: the script's\n"
    "                      name without its extension; scripts from several\n"
    "                      folders keep those folders under DIR), by worker\n"
    "                      processes that each render many, and print one CSV\n"
    "                      row per script; with a reference, a script that\n"
    "                      differs also gets DIR/diff/NAME.png\n"
    "  --expect-dir REFS   with --out-dir, compare each script with REFS/NAME.png\n"
    "                      (in the same folder under REFS as its picture under\n"
    "                      DIR); the difference picture is written only when\n"
    "                      they differ\n"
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
    "arguments, or a file to write that is the script, a reference or another\n"
    "file to write. With --out-dir, the worst of the scripts'; there a script\n"
    "whose picture would replace such a file writes nothing, and its result is\n"
    "unreadable.\n";

// Compares the whole word, so "PNG" or "png,png" is refused, as is an empty format, which callers
// therefore test for first. Both results are overwritten whatever they held: "svg,png" sets both
// with batch true, and leaves both false, returning false, with batch false.
bool ReadFormats(const std::string& format, bool batch, bool& png, bool& svg) {
    png = format == "png" || (batch && (format == "png,svg" || format == "svg,png"));
    svg = format == "svg" || (batch && (format == "png,svg" || format == "svg,png"));
    return png || svg;
}

// Holds what is the same for every script of a run. The script, the names of the files and the
// animation keep their defaults and are left to the caller.
RenderRequest RenderSettings(const RenderOptions& options) {
    RenderRequest request;
    // The cast loses nothing, as the table lets through 1 to 16 only.
    request.scale = static_cast<int>(options.scale);
    request.commandLimit = options.commandLimit;
    request.svgLook = options.svgScreen ? SvgLook::Screen : SvgLook::Paper;
    request.drawingAreaOnly = options.area == "drawing";
    return request;
}

// Has the signature ReadArguments expects of its parse function. A return of 0 means go on, or
// print the usage when help is set; anything else is the exit status, its message already printed.
int ParseRenderArguments(const CommandLine& commandLine, int argc, char** argv, RenderOptions& options) {
    // The handlers write into options through references. An entry without a letter is known to
    // getopt by 256 plus its place, so --scale, the third, is 258; entries can be moved freely.
    // getopt_long also accepts unambiguous beginnings, such as --time for --timeout, so a new long
    // name can make a shortened one ambiguous, while an exact --expect still wins over
    // --expect-dir.
    const CommandOption table[] = {
        {"help", 'h', nullptr, Flag(options.help)},
        {nullptr, 'o', "-o needs the name of the picture", Text(options.output)},
        {"scale", 0, "--scale needs a whole number from 1 to 16", WholeNumber(options.scale, 1, kHighestScale)},
        {"max-commands", 0, "--max-commands needs a whole number", WholeNumber(options.commandLimit, 0, UINT64_MAX)},
        {"animate", 0, "--animate needs the name of the animation", Text(options.animation.output)},
        {"speed", 0, "--speed needs a whole number from 0 to 10",
         Noted(options.speedGiven, WholeNumber(options.animation.speed, 0, kFastestRenderSpeed))},
        {"max-frames", 0, "--max-frames needs a whole number from 2 to 1000000",
         Noted(options.maxFramesGiven, WholeNumber(options.animation.maxFrames, 2, kMostFrames))},
        {"format", 0, "--format needs png or svg", Text(options.format)},
        {"svg-screen", 0, nullptr, Flag(options.svgScreen)},
        {"expect", 0, "--expect needs the name of the reference picture", Text(options.expect)},
        {"diff", 0, "--diff needs the name of the difference picture", Text(options.diff)},
        {"area", 0, "--area needs drawing or screen", Text(options.area)},
        {"out-dir", 0, "--out-dir needs the name of a folder", Text(options.outDir)},
        {"expect-dir", 0, "--expect-dir needs the name of a folder", Text(options.expectDir)},
        {"jobs", 'j', "-j needs a whole number from 1 to 1024", WholeNumber(options.jobs, 1, 1024)},
        {"report", 0, "--report needs the name of a file", Text(options.report)},
        {"which", 0, "--which needs a point X,Y of the drawing area: X from 0 to 639, Y from 0 to 400",
         [&options](std::string_view value) { return ReadWhichPoint(value, options.which); }},
        {"timeout", 0, "--timeout needs a whole number of seconds from 1 to 86400",
         Noted(options.timeoutGiven, WholeNumber(options.timeout, 1, 86400))},
    };
    // The operands become the scripts, in the order typed, which is also the order of the rows in
    // a batch's summary.
    if (const int code = commandLine.Parse(argc, argv, table, options.scripts); code != 0) return code;
    // Must come before the checks below, or a bare --help would be told that no script was given.
    // A wrong option beside --help has already been refused above.
    if (options.help) return 0;
    if (options.scripts.empty()) return commandLine.UsageError("no script given");
    if (options.outDir.empty() && options.scripts.size() > 1)
        return commandLine.UsageError("only one script can be rendered at a time (or give --out-dir)");
    return CheckCombinations(commandLine, options);
}

