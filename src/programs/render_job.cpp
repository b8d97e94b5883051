/*
 * Runs one script through the main loop on a recording back end, then writes the pictures asked
 * for, compares the screen with a reference and sums it all up in a RenderOutcome. The run leaves
 * its screen, segments, last report and the identity of the opened script in G(), and the later
 * steps read them there, so they have a meaning only after the run and before another one. A
 * script that cannot be read, or an output that is the script itself, ends the job before a
 * picture is written. The functions at the end turn a result into an exit status and a word.
 */
#include "programs/render_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "mainloop/main_loop.h"
#include "platform/picture_file.h"
#include "platform/atomic_file.h"
#include "platform/frame_collector.h"
#include "platform/png_image.h"
#include "state/globals.h"
#include "state/short_text.h"

namespace {

// Why the script could not be opened or read, in the system's words.
std::string WhyUnreadable(const std::string& script) {
    const int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open '" + script + "': " + std::strerror(errno);
    char byte = 0;
    // Opening is not proof enough: a folder opens read-only without complaint, and only the read
    // fails.
    const ssize_t count = read(fd, &byte, 1);
    // Kept before close, which may change errno.
    const int code = errno;
    close(fd);
    return "cannot read '" + script + "': " + (count < 0 ? std::strerror(code) : "the read failed");
}

// The notices are known by their exact words. If those were reworded where they are made, an
// unreadable script would count as one with an error and give exit status 2 instead of 1.
bool IsReadingNotice(const ReportRecord& report) {
    return report.kind == ErrorKind::Notice && (report.message == "File not found!" || report.message == "Cannot read file!");
}

// The report as SCRIPT:LINE: MESSAGE; the command limit's in the words the
// picture shows ("Stopped after N commands"), with where to change it.
std::string ReportLine(const RenderRequest& request, const ReportRecord& report) {
    std::string message = report.message;
    if (report.kind == ErrorKind::CommandLimit) {
        message[0] = 's';
        message += " (see --max-commands)";
    }
    return request.script + ":" + std::to_string(report.commandNumber - kLoadCommandNumber + 1) + ": " + message;
}

// The recorder keeps only the frames a run at a speed above 0 shows.
void RunScript(const RenderRequest& request, AnimationRecorder& backend) {
    // The back end's limit stops the run at the command that reaches it:
    // for N commands to run, it is the one after them.
    const uint64_t limit = request.commandLimit;
    // A limit of 100 is passed on as 101. UINT64_MAX stays as it is because adding one would wrap
    // to 0, and 0 is passed on unchanged.
    backend.commandLimit = limit == 0 || limit == UINT64_MAX ? limit : limit + 1;
    backend.limitReported = true;
    backend.TypeLine(std::string(kLoadPrefix) + request.script);
    ProgramOptions options;
    options.recordSegments = !request.svg.empty() || request.countSegments;
    // The lines themselves are kept only for an SVG.
    if (options.recordSegments && request.svg.empty()) options.keepLines = false;
    if (!request.animation.output.empty()) options.speed = request.animation.speed;
    options.recordPixelOwners = request.recordPixelOwners;
    RunProgram(backend, options);
}

int Rows(const RenderRequest& request) { return request.drawingAreaOnly ? kDrawingAreaRows : kScreenHeight; }

// Where the turtle ends need not match when only the drawing is compared.
Marker MarkerIn(const RenderRequest& request) {
    return request.drawingAreaOnly ? Marker::LeftOut : Marker::Compared;
}

// Stops at the first failure, with the reason in outcome.failure; files written before it stay.
// The order is animation, PNG, SVG.
bool WritePictures(const RenderRequest& request, AnimationRecorder& recorder, RenderOutcome& outcome) {
    std::string error;
    if (!request.animation.output.empty() &&
        !SaveAnimation(recorder, G().screen, request.animation, request.scale, error)) {
        outcome.failure = "cannot write '" + request.animation.output + "': " + error;
        return false;
    }
    if (!request.png.empty() && !SavePicture(G().screen, request.png, request.scale, error, Rows(request))) {
        outcome.failure = "cannot write '" + request.png + "': " + error;
        return false;
    }
    const SegmentRecord& record = G().segments;
    // A record that overflowed is refused before the SVG is begun, though the PNG and the
    // animation may be written by then.
    if (!request.svg.empty() && record.overflowed) {
        outcome.failure = "cannot write '" + request.svg + "': more than " + std::to_string(kMostRecordedSegments) +
                          " different lines";
        return false;
    }
    if (!request.svg.empty() && !SaveText(SvgDrawing(record.segments, request.svgLook), request.svg, error)) {
        outcome.failure = "cannot write '" + request.svg + "': " + error;
        return false;
    }
    return true;
}

std::string PixelsDiffer(const std::string& script, const PictureDifference& d) {
    return script + ": " + std::to_string(d.pixels) + (d.pixels == 1 ? " pixel differs" : " pixels differ") +
           ", between (" + std::to_string(d.left) + "," + std::to_string(d.top) + ") and (" + std::to_string(d.right) +
           "," + std::to_string(d.bottom) + ")";
}

// False means that the comparison could not be carried out and outcome.failure says why. Pictures
// that differ still return true, and the caller looks at outcome.pixels.
bool Compare(const RenderRequest& request, RenderOutcome& outcome) {
    Framebuffer reference;
    int rows = 0;
    std::string error;
    if (!ReadReferencePng(request.reference, reference, rows, error)) {
        outcome.failure = "cannot compare with '" + request.reference + "': " + error;
        return false;
    }
    // A picture of the whole screen serves for the drawing area too.
    const int compared = Rows(request);
    // A reference with more rows than needed passes, and only the compared rows count; one with
    // fewer cannot stand for the whole screen.
    if (rows < compared) {
        outcome.failure = "cannot compare with '" + request.reference +
                          "': a picture of the drawing area alone (640 x 401); compare it with --area drawing";
        return false;
    }
    // Set only once the reference is read and tall enough, so that a batch's summary leaves the
    // count empty, not 0, when nothing was compared.
    outcome.compared = true;
    const Marker marker = MarkerIn(request);
    outcome.pixels = ComparePictures(G().screen, reference, compared, marker);
    if (outcome.pixels.pixels > 0) outcome.difference = PixelsDiffer(request.script, outcome.pixels);
    if (request.diffOnlyWhenDiffering) {
        if (outcome.pixels.pixels == 0) return true;
        // The batch's difference pictures have a folder of their own, made
        // for the first one.
        std::error_code made;
        // The error is not looked at here: without the folder, saving the picture below fails and
        // gives the reason.
        std::filesystem::create_directories(std::filesystem::path(request.diff).parent_path(), made);
    }
    // Written at scale 1 whatever the request's scale. Without diffOnlyWhenDiffering it is written
    // for equal pictures too.
    if (!request.diff.empty() &&
        !SavePicture(DifferencePicture(G().screen, reference, compared, marker), request.diff, 1, error, compared)) {
        outcome.failure = "cannot write '" + request.diff + "': " + error;
        return false;
    }
    return true;
}

std::string WouldReplace(const std::string& output, const std::string& script) {
    return "'" + output + "' would replace the script '" + script + "'";
}

}  // namespace

std::string WhyNotLoadable(const std::string& script) {
    if (CanBeLoadedByName(script)) return {};
    return "'" + script + "' cannot be loaded: a script's name must not start with a blank, hold control characters " +
           "or be longer than " + std::to_string(kShortTextMax - kLoadPrefix.size()) + " characters";
}

// Compares device and inode, not names, so another spelling of the path, a hard link or a symbolic
// link to the script is recognised. An output that does not exist yet cannot be the script.
bool IsTheScriptRun(const std::string& output) {
    const OpenedScript& script = G().lastScript;
    struct stat status {};
    return script.known && stat(output.c_str(), &status) == 0 && static_cast<uint64_t>(status.st_dev) == script.device &&
           static_cast<uint64_t>(status.st_ino) == script.inode;
}

std::string WhyReplacesScriptRun(const RenderRequest& request) {
    for (const std::string* output : {&request.png, &request.svg, &request.diff, &request.animation.output})
        if (!output->empty() && IsTheScriptRun(*output)) return WouldReplace(*output, request.script);
    return {};
}

RenderOutcome RenderScript(const RenderRequest& request) {
    RenderOutcome outcome;
    AnimationRecorder backend;
    backend.collecting = !request.animation.output.empty();
    RunScript(request, backend);
    const ReportRecord& report = G().lastReport;
    outcome.segments = G().segments.drawn;
    if (report.made && IsReadingNotice(report)) {
        outcome.result = RenderResult::Unreadable;
        outcome.failure = WhyUnreadable(request.script);
        return outcome;
    }
    // Only now is it known which file the load opened.
    if (std::string problem = WhyReplacesScriptRun(request); !problem.empty()) {
        outcome.result = RenderResult::Unreadable;
        outcome.failure = std::move(problem);
        outcome.replacesScript = true;
        return outcome;
    }
    // A report does not end the job: what was drawn up to the error or the limit is still written
    // and compared.
    if (report.made) {
        outcome.report = ReportLine(request, report);
        outcome.result = report.kind == ErrorKind::CommandLimit ? RenderResult::Limit : RenderResult::Error;
    }
    // A failed write skips the comparison. Differs replaces only Ok, so a script that stopped with
    // an error keeps that result even when its pixels differ.
    const bool written = WritePictures(request, backend, outcome);
    if (written && !request.reference.empty() && Compare(request, outcome) && outcome.pixels.pixels > 0 &&
        outcome.result == RenderResult::Ok)
        outcome.result = RenderResult::Differs;
    // Comes last so that a failure outweighs the rest: a run that hit its limit and whose PNG
    // cannot be written ends as Unreadable, exit status 1, not 2.
    if (!outcome.failure.empty()) outcome.result = RenderResult::Unreadable;
    return outcome;
}

// The numbers are no scale of severity, since Unreadable gives 1 and Differs 3. Results must be
// ranked as RenderResult values first, as the batch does, and converted afterwards.
int ExitCodeOf(RenderResult result) {
    switch (result) {
    case RenderResult::Ok: return 0;
    case RenderResult::Differs: return 3;
    case RenderResult::Limit:
    case RenderResult::Error: return 2;
    case RenderResult::Unreadable: return 1;
    }
    return 1;
}

// These words are the result column of the batch's CSV, so changing one changes what readers of
// the summary see.
const char* ResultName(RenderResult result) {
    switch (result) {
    case RenderResult::Ok: return "ok";
    case RenderResult::Differs: return "differs";
    case RenderResult::Limit: return "limit";
    case RenderResult::Error: return "error";
    case RenderResult::Unreadable: return "unreadable";
    }
    return "unreadable";
}
