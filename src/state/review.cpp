#include "state/review.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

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
    CopyLineStartButPixels(from, to);
}

void CopyLineStartButPixels(const Globals& from, Globals& to) {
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

namespace {

// Where a text the interpreter runs lies: in a macro's body (by its
// memory), else in the line being run.
PlacedText Place(const Globals& g, std::string_view text) {
    const std::less_equal<const char*> notAfter;
    const auto size = static_cast<uint32_t>(text.size());
    for (int i = 0; i < g.macros.MacroCount; ++i) {
        const std::string& body = g.macros.Entries[static_cast<size_t>(i)].Body;
        if (notAfter(body.data(), text.data()) && notAfter(text.data() + text.size(), body.data() + body.size()))
            return {i, size};
    }
    return {-1, size};
}

constexpr size_t kScreenBlockBytes = kScreenBlockRows * kScreenWidth;
static_assert(kScreenHeight % kScreenBlockRows == 0, "the blocks cover the screen");

// A copy let go keeps its memory for the next, but not its screen's blocks.
void LetGo(ReviewRecord& review, std::unique_ptr<Checkpoint> checkpoint) {
    checkpoint->screen.blocks.clear();
    review.spare.push_back(std::move(checkpoint));
}

// The copies of the last line go to the spare ones, whose memory is used again.
void LetCheckpointsGo(ReviewRecord& review) {
    for (std::unique_ptr<Checkpoint>& checkpoint : review.checkpoints) LetGo(review, std::move(checkpoint));
    review.checkpoints.clear();
}

// Every other copy goes, the later of each pair staying, and the next ones
// come twice as far apart.
void ThinCheckpoints(ReviewRecord& review) {
    std::vector<std::unique_ptr<Checkpoint>> kept;
    for (size_t i = 0; i < review.checkpoints.size(); ++i) {
        if (i % 2 == 1)
            kept.push_back(std::move(review.checkpoints[i]));
        else
            LetGo(review, std::move(review.checkpoints[i]));
    }
    review.checkpoints = std::move(kept);
    review.checkpointInterval *= 2;
}

// The screen in blocks, each block shared with the previous copy's when
// its pixels are the same.
void KeepScreen(const Framebuffer& screen, const ScreenBlocks* previous, ScreenBlocks& to) {
    const size_t count = screen.pixels.size() / kScreenBlockBytes;
    to.blocks.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* pixels = screen.pixels.data() + i * kScreenBlockBytes;
        if (previous && previous->blocks.size() == count &&
            std::equal(pixels, pixels + kScreenBlockBytes, previous->blocks[i]->data())) {
            to.blocks[i] = previous->blocks[i];
            continue;
        }
        to.blocks[i] = std::make_shared<const std::vector<uint8_t>>(pixels, pixels + kScreenBlockBytes);
    }
}

std::unique_ptr<Checkpoint> SpareCheckpoint(ReviewRecord& review) {
    if (review.spare.empty()) return std::make_unique<Checkpoint>();
    std::unique_ptr<Checkpoint> checkpoint = std::move(review.spare.back());
    review.spare.pop_back();
    return checkpoint;
}

}  // namespace

uint64_t PlacesPassed() {
    const Globals& g = G();
    const uint64_t counted = g.pace.commandsRun - g.position.trialCommands;
    return counted > 0 ? counted - 1 : 0;
}

void KeepCheckpointIfDue(std::string_view next) {
    Globals& g = G();
    ReviewRecord& review = g.review;
    // A copy inside a macro's trial run could not carry on: the definition
    // under way is not in the table yet.
    if (g.pace.commandsRun < review.nextCheckpoint || !g.turtle.DrawingEnabled || review.scriptTooLarge) return;
    if (review.checkpoints.size() >= kCheckpointLimit) ThinCheckpoints(review);
    std::unique_ptr<Checkpoint> checkpoint = SpareCheckpoint(review);
    if (!checkpoint->state) checkpoint->state = std::make_shared<Globals>(Framebuffer::NoPixels{});
    CopyLineStartButPixels(g, *checkpoint->state);
    KeepScreen(g.screen, review.checkpoints.empty() ? nullptr : &review.checkpoints.back()->screen, checkpoint->screen);
    checkpoint->state->lastReport = g.lastReport;
    checkpoint->commandsRun = g.pace.commandsRun;
    checkpoint->placesBefore = PlacesPassed();
    checkpoint->trialCommands = g.position.trialCommands;
    checkpoint->next = Place(g, next);
    checkpoint->depth = g.depth;
    checkpoint->frames.clear();
    for (const PositionFrame& frame : g.position.frames)
        checkpoint->frames.push_back({Place(g, frame.text), frame.pass, frame.count, frame.depth, frame.repeat});
    checkpoint->inScript = g.position.inScript;
    checkpoint->scriptOffset = g.position.scriptOffset;
    checkpoint->afterReturn = g.position.afterReturn;
    review.checkpoints.push_back(std::move(checkpoint));
    review.nextCheckpoint = g.pace.commandsRun + review.checkpointInterval;
}

void RestoreScreenBlocks(const ScreenBlocks& from, Globals& to) {
    to.screen.pixels.resize(from.blocks.size() * kScreenBlockBytes);
    for (size_t i = 0; i < from.blocks.size(); ++i)
        std::copy(from.blocks[i]->begin(), from.blocks[i]->end(), to.screen.pixels.begin() + static_cast<std::ptrdiff_t>(i * kScreenBlockBytes));
}

void BeginLineReview(std::string_view line) {
    Globals& g = G();
    ReviewRecord& review = g.review;
    if (!review.enabled || review.replaying) return;
    g.position.tracking = false;
    g.position.frames.clear();
    g.position.trialCommands = 0;
    g.position.inScript = false;
    LetCheckpointsGo(review);
    review.checkpointInterval = review.firstInterval;
    review.nextCheckpoint = review.firstInterval;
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
    g.position.tracking = true;
}

void EndLineReview() {
    Globals& g = G();
    ReviewRecord& review = g.review;
    if (review.replaying) {
        review.stepsLeft = static_cast<uint64_t>(std::max(g.pace.stepsAhead, 0));
        return;
    }
    if (!review.enabled) return;
    g.position.tracking = false;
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
