#include "state/review.h"

#include <algorithm>

#include "state/globals.h"

namespace {

// Lines that run no commands (help and the list wait for a key besides),
// and exit, which ends the program; "load" before a line command is that
// command, as the main loop reads it.
bool RunsCommands(std::string_view line) {
    if (line == "exit" || line == "EXIT") return false;
    if (line.starts_with("load")) line.remove_prefix(4);
    return line != "list" && line != "nomacro" && line != "clear" && line != "help";
}

bool IsClear(std::string_view line) { return line == "clear" || line == "loadclear"; }
bool DrawsNothing(std::string_view line) {
    return line == "help" || line == "list" || line == "loadhelp" || line == "loadlist";
}

void CutLog(ReviewRecord& review) {
    review.log.clear();
    review.logStart.reset();
    review.logBytes = 0;
}

// The line joins the lines kept for pointing: after a wipe, the first
// starts them afresh, with the state it begins in.
void LogLine(Globals& g, std::string_view line) {
    ReviewRecord& review = g.review;
    if (IsClear(line)) {
        CutLog(review);
        review.logCut = false;
        return;
    }
    if (!review.logStart) {
        review.logStart = std::make_shared<Globals>();
        CopyLineStart(g, *review.logStart);
    }
    review.log.push_back({std::string(line), {}, 0, g.run.CommandNumber, !DrawsNothing(line)});
}

}  // namespace

void CopyLineStart(const Globals& from, Globals& to) {
    // Assigned field by field, so that memory kept from before is used again.
    to.screen.pixels.assign(from.screen.pixels.begin(), from.screen.pixels.end());
    to.screen.drawColor = from.screen.drawColor;
    to.screen.fillColor = from.screen.fillColor;
    to.turtle = from.turtle;
    to.run = from.run;
    to.macros = from.macros;
    to.errorContext = from.errorContext;
    to.markerBuffer.assign(from.markerBuffer.begin(), from.markerBuffer.end());
    to.dueMarker = from.dueMarker;
    to.eagerMarker = from.eagerMarker;
    to.examplesFolder = from.examplesFolder;
}

void BeginLineReview(std::string_view line) {
    Globals& g = G();
    ReviewRecord& review = g.review;
    if (!review.enabled || review.replaying) return;
    review.offered = false;
    review.stopLimit = 0;
    review.length.reset();
    review.script.clear();
    review.scriptTooLarge = false;
    review.keepingScript = false;
    LogLine(g, line);
    if (!RunsCommands(line)) return;
    review.line.assign(line);
    if (!review.start) review.start = std::make_shared<Globals>();
    CopyLineStart(g, *review.start);
    review.keepingScript = true;
    review.offered = true;
}

void EndLineReview() {
    Globals& g = G();
    ReviewRecord& review = g.review;
    if (review.replaying) {
        review.stepsLeft = static_cast<uint64_t>(std::max(g.pace.stepsAhead, 0));
        return;
    }
    if (!review.enabled) return;
    review.keepingScript = false;
    review.stopLimit = g.run.BreakRequested ? g.pace.stopLimit : 0;
    if (review.scriptTooLarge || g.run.QuitRequested || g.run.RerunRequested) review.offered = false;
    if (review.log.empty()) return;
    LoggedLine& logged = review.log.back();
    logged.stopLimit = review.stopLimit;
    logged.script = review.script;
    review.logBytes += logged.line.size() + logged.script.size();
    // A script too large to keep, or too many kept: what was drawn so far
    // cannot be made again; the next line starts the kept lines afresh.
    if (review.scriptTooLarge || review.logBytes > kPointLogLimit) {
        CutLog(review);
        review.logCut = true;
    }
}

void KeepScriptBytes(const uint8_t* bytes, size_t count) {
    ReviewRecord& review = G().review;
    if (!review.keepingScript || review.scriptTooLarge) return;
    if (review.script.size() + count > kReviewScriptLimit) {
        review.scriptTooLarge = true;
        review.script.clear();
        review.script.shrink_to_fit();
        return;
    }
    review.script.append(reinterpret_cast<const char*>(bytes), count);
}
