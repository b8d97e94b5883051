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

}  // namespace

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
    if (!RunsCommands(line)) return;
    review.line.assign(line);
    if (!review.start) review.start = std::make_shared<Globals>();
    Globals& start = *review.start;
    // Assigned field by field, so that the memory of the last line's copy
    // is used again.
    start.screen.pixels.assign(g.screen.pixels.begin(), g.screen.pixels.end());
    start.screen.drawColor = g.screen.drawColor;
    start.screen.fillColor = g.screen.fillColor;
    start.turtle = g.turtle;
    start.run = g.run;
    start.macros = g.macros;
    start.errorContext = g.errorContext;
    start.markerBuffer.assign(g.markerBuffer.begin(), g.markerBuffer.end());
    start.dueMarker = g.dueMarker;
    start.eagerMarker = g.eagerMarker;
    start.examplesFolder = g.examplesFolder;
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
