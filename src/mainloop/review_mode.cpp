#include "mainloop/review_mode.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mainloop/main_loop.h"
#include "platform/graphics.h"
#include "state/layout.h"
#include "state/report.h"
#include "state/short_text.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"
#include "screens/pause_screen.h"
#include "state/globals.h"
#include "state/review.h"
#include "state/run_control.h"
#include "turtle/marker.h"

namespace {

// A back end that shows nothing and reads no key: the first pause the
// replay reaches is kept and ends it.
class ReplayBackend : public HeadlessBackend {
public:
    explicit ReplayBackend(uint64_t limit) : limit_(limit) {}
    uint64_t CommandLimit() const override { return limit_; }
    void SetLimit(uint64_t limit) { limit_ = limit; }
    RunSignal WaitWhilePaused(const Framebuffer& screen) override {
        reached = ReviewedScreen{screen, G().turtle, G().lastPause};
        return RunSignal::Quit;
    }
    std::optional<ReviewedScreen> reached;

private:
    uint64_t limit_;
};

struct Replay {
    std::optional<ReviewedScreen> reached;  // nothing: the line ended first
    uint64_t passed = 0;                    // pauses passed before it stopped
};

// The latest copy of the run taken before the place, if any.
const Checkpoint* NearestCheckpoint(const ReviewRecord& review, uint64_t place) {
    const auto& kept = review.checkpoints;
    const auto after = std::upper_bound(kept.begin(), kept.end(), place, [](uint64_t wanted, const auto& checkpoint) {
        return wanted < checkpoint->placesBefore;
    });
    return after == kept.begin() ? nullptr : std::prev(after)->get();
}

// Runs the last line again, on a fresh record (the run's own is put aside,
// untouched), passing `pauses` pauses: from the state it began in, or from
// the nearest copy of the run taken before the place wanted.
Replay ReplayLastLine(uint64_t pauses) {
    std::unique_ptr<Globals> saved = SetGlobalsAside();
    const ReviewRecord& kept = saved->review;
    const Checkpoint* from = NearestCheckpoint(kept, pauses);
    const Globals& start = from ? *from->state : *kept.start;
    ReplayBackend backend(kept.stopLimit);
    Globals& g = G();
    g.backend = &backend;
    g.hooks = {ShowDueMarker, nullptr, ShowStatus, ShowPauseScreen, ClosePauseScreen};
    if (from) {
        CopyLineStartButPixels(start, g);
        RestoreScreenBlocks(from->screen, g);
    } else {
        CopyLineStart(start, g);
    }
    g.lastReport = start.lastReport;
    g.review.replaying = true;
    g.review.replayScript = &kept.script;
    g.review.resume = from;
    const uint64_t skipped = from ? from->placesBefore : 0;
    if (from) g.position.trialCommands = from->trialCommands;
    PauseBeforeNextCommand();
    g.pace.stepsAhead = static_cast<int>(std::min<uint64_t>(pauses - skipped, std::numeric_limits<int>::max()));
    RunTypedLine(kept.line);
    Replay replay;
    replay.reached = std::move(backend.reached);
    replay.passed = replay.reached ? pauses : pauses - std::min(pauses, g.review.stepsLeft);
    RestoreGlobals(std::move(saved));
    return replay;
}

}  // namespace

std::optional<uint64_t> ReviewLength() {
    ReviewRecord& review = G().review;
    if (!review.enabled || !review.offered || !review.start) return std::nullopt;
    // Paused: the places passed so far, the last being where the run stands.
    if (G().pace.paused) return review.scriptTooLarge ? std::nullopt : std::optional<uint64_t>(PlacesPassed());
    if (!review.length) review.length = ReplayLastLine(std::numeric_limits<int>::max()).passed;
    return review.length;
}

std::optional<ReviewedScreen> ScreenAfterCommands(uint64_t commands) {
    const std::optional<uint64_t> length = ReviewLength();
    // With a length of 3, counts 0 to 2 give a paused screen and 3 gives nothing. Each call
    // replays from the line's beginning, however small the step.
    if (!length || commands >= *length) return std::nullopt;
    return ReplayLastLine(commands).reached;
}

namespace {

// The place a review key moves to from `at`, in a line of `length` places.
uint64_t MovedTo(int scanCode, uint64_t at, uint64_t length) {
    switch (scanCode) {
    case kReviewBackKey: return at > 0 ? at - 1 : 0;
    case kReviewForwardKey: return std::min(at + 1, length);
    case kReviewStartKey: return 0;
    case kReviewEndKey: return length;
    default: return at;
    }
}

int ReviewKeyOf(RunSignal signal) {
    switch (signal) {
    case RunSignal::ReviewBack: return kReviewBackKey;
    case RunSignal::ReviewForward: return kReviewForwardKey;
    case RunSignal::ReviewStart: return kReviewStartKey;
    case RunSignal::ReviewEnd: return kReviewEndKey;
    default: return 0;
    }
}

}  // namespace

RunSignal ReviewWhilePaused(RunSignal signal) {
    const std::optional<uint64_t> length = ReviewLength();
    if (!length) return RunSignal::None;
    uint64_t at = *length;
    while (IsReviewSignal(signal)) {
        at = MovedTo(ReviewKeyOf(signal), at, *length);
        const std::optional<ReviewedScreen> shown = ScreenAfterCommands(at);
        BeforeScreenSeen();
        signal = G().backend->WaitWhilePaused(shown ? shown->screen : G().screen);
    }
    return signal;
}

bool IsReviewKey(int scanCode) {
    return scanCode == kReviewBackKey || scanCode == kReviewForwardKey || scanCode == kReviewStartKey ||
           scanCode == kReviewEndKey;
}

void ReviewAtPrompt(int scanCode) {
    const std::optional<uint64_t> length = ReviewLength();
    if (!length) return;
    const Framebuffer final = G().screen;
    uint64_t at = *length;
    for (;;) {
        at = MovedTo(scanCode, at, *length);
        const std::optional<ReviewedScreen> shown = ScreenAfterCommands(at);
        G().screen.pixels = shown ? shown->screen.pixels : final.pixels;
        const int key = ReadKey();
        if (key == kExtendedKey) {
            scanCode = ReadKey();
            if (IsReviewKey(scanCode)) continue;
        }
        if (int x = 0, y = 0; key == kPointKey) G().backend->TakePoint(x, y);  // a click only leaves too
        break;
    }
    G().screen.pixels = final.pixels;
}

namespace {

// The state the kept lines began in, on a record of its own.
void StartReplay(const Globals& start, ReplayBackend& backend) {
    Globals& g = G();
    g.backend = &backend;
    g.hooks = {ShowDueMarker, nullptr, ShowStatus};
    CopyLineStart(start, g);
    g.review.replaying = true;
}

// Line `number` (from 1) of a script as the loader reads it: lines end at
// CR, LF or CR LF, a byte-order mark at the start is skipped, and a line
// keeps at most kShortTextMax characters.
std::string ScriptLine(std::string_view script, int32_t number) {
    if (script.starts_with("\xEF\xBB\xBF")) script.remove_prefix(3);
    for (int32_t at = 1; !script.empty(); ++at) {
        size_t end = script.find_first_of("\r\n");
        const std::string_view line = script.substr(0, end);
        if (at == number) return ShortText(line);
        if (end == std::string_view::npos) break;
        // In "a\r\nb" the break is at 1 and three characters go, leaving "b". A lone CR or LF
        // takes one, so two LFs in a row make an empty line that is counted.
        end += script.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        script.remove_prefix(end);
    }
    return {};
}

// The kept line that was running when the line count stood at `number`.
const LoggedLine* LineNumbered(const std::vector<LoggedLine>& log, int32_t number) {
    // Relies on the log being in rising order of number: with lines kept at 4 and 9, number 7
    // gives the one at 4, and number 3 gives null.
    const LoggedLine* found = nullptr;
    for (const LoggedLine& logged : log)
        if (logged.commandNumber <= number) found = &logged;
    return found;
}

// Fills in where the command counted as line `number` is written: the typed
// line, or a line of the script that line loaded.
void WrittenAt(const std::vector<LoggedLine>& log, int32_t number, PointAnswer& answer) {
    const LoggedLine* logged = LineNumbered(log, number);
    if (!logged) return;
    std::string_view name = logged->line;
    const bool isLoad = name.starts_with("load");
    if (!isLoad) {
        answer.writtenIn = logged->line;
        return;
    }
    name.remove_prefix(4);
    for (int blank = 0; blank < 2 && name.starts_with(' '); ++blank) name.remove_prefix(1);
    answer.scriptName = name.empty() ? "standard input" : std::string(name);
    answer.scriptLine = number - logged->commandNumber + 1;
    answer.writtenIn = ScriptLine(logged->script, answer.scriptLine);
}

}  // namespace

// Replays the kept lines in order with pixel owners recorded, reads the owner of this one pixel,
// then finds in the run's log where that command is written. When no owner is found, the answer is
// known only if the log was not cut.
PointAnswer WhoDrew(int x, int y) {
    PointAnswer answer;
    const ReviewRecord& review = G().review;
    if (!review.enabled) return answer;
    answer.known = true;
    if (!review.logStart) {
        answer.known = !review.logCut;
        return answer;
    }
    std::unique_ptr<Globals> saved = SetGlobalsAside();
    const ReviewRecord& kept = saved->review;
    ReplayBackend backend(0);
    StartReplay(*kept.logStart, backend);
    Globals& g = G();
    g.owners.recording = true;
    for (const LoggedLine& logged : kept.log) {
        if (!logged.runs) continue;
        // RunTypedLine does not count the line, so the number it had is set here; WrittenAt later
        // matches commands to lines by these numbers.
        g.run.CommandNumber = logged.commandNumber;
        backend.SetLimit(logged.stopLimit);
        g.review.replayScript = &logged.script;
        RunTypedLine(logged.line);
        if (g.run.QuitRequested) break;
    }
    answer.place = PixelOwner(g.owners, x, y);
    std::string macroLine;
    size_t bodyAt = 0;
    if (answer.place && !answer.place->macro.empty()) {
        for (int i = 0; i < g.macros.MacroCount; ++i) {
            const MacroEntry& entry = g.macros.Entries[static_cast<size_t>(i)];
            if (entry.Name != answer.place->macro) continue;
            macroLine = entry.Name + kMacroListSeparator;
            const size_t found = entry.Body.find(answer.place->text);
            // The column counts from the start of the composed line: 7 characters of name and
            // separator and a match at 4 give 11. Without a match it points at the start of the
            // body.
            bodyAt = macroLine.size() + (found == std::string::npos ? 0 : found);
            macroLine += entry.Body;
            break;
        }
    }
    const bool cut = kept.logCut;
    RestoreGlobals(std::move(saved));
    if (!answer.place) {
        answer.known = !cut;
        return answer;
    }
    const CommandPlace& place = *answer.place;
    if (place.macro.empty()) {
        WrittenAt(G().review.log, place.commandNumber, answer);
        answer.column = place.column > 0 ? place.column - 1 : 0;
    } else if (place.definedAt != 0 && place.column != 0) {
        // A macro's command is shown in the line that defined it when both that line's number and
        // the column were recorded; otherwise the line composed from the macro's name and body is
        // shown.
        WrittenAt(G().review.log, place.definedAt, answer);
        answer.column = place.column - 1;
    } else {
        answer.writtenIn = macroLine;
        answer.column = bodyAt;
    }
    return answer;
}

namespace {

// The frame is drawn twice, a pixel apart, around the drawing area.
bool OnFrame(int x, int y) {
    return x <= layout::kAreaLeft + 1 || x >= layout::kAreaRight - 1 || y <= layout::kAreaTop + 1 ||
           y >= layout::kAreaBottom - 1;
}

PointObserver pointObserver = nullptr;

// Draws the answer and gives its rows, kept in rows.
PointAnswer DrawAnswer(int x, int y, std::vector<std::string>& rows) {
    PointAnswer answer = WhoDrew(x, y);
    SetSolidFill(kBlack);
    FillBar(layout::kMessageX, layout::kMessageTop, layout::kRowRight, layout::kStatusY - 1);
    SetDrawColor(kWhite);
    SetDefaultText();
    if (!answer.place) {
        std::string text = answer.known ? "Nothing drew this point" : "Drawn before the lines kept; not known";
        if (answer.known && G().screen.At(x, y) != kBlack)
            text += OnFrame(x, y) ? " (it is the frame)" : " (the turtle's marker covers it)";
        DrawText(layout::kMessageX, layout::kReportHeaderY, text);
        rows = {text};
        return answer;
    }
    const CommandPlace& place = *answer.place;
    std::string header = "Drawn by user command number ";
    AppendShort(header, FormatCount(place.commandNumber));
    if (!answer.scriptName.empty()) {
        AppendShort(header, " - ");
        AppendShort(header, answer.scriptName);
        AppendShort(header, " line ");
        AppendShort(header, std::to_string(answer.scriptLine));
    }
    DrawText(layout::kMessageX, layout::kReportHeaderY, header);
    // A command past the row's end is shown with the part of the line
    // around it, as a pause shows it.
    std::string_view line = answer.writtenIn;
    size_t before = std::min(answer.column, line.size());
    if (before >= kPauseColumns) {
        line.remove_prefix(before - kPauseColumns / 2);
        before = kPauseColumns / 2;
    }
    DrawText(layout::kMessageX, layout::kReportLineY, line);
    std::string caret = "^" + place.text;
    if (!place.macro.empty()) caret += " in macro " + place.macro;
    DrawText(TextWidth(line.substr(0, before)), layout::kReportCaretY, caret);
    rows = {header, std::string(line), RowAtColumn(before, caret)};
    return answer;
}

}  // namespace

void SetPointObserver(PointObserver observer) { pointObserver = observer; }

void ShowWhoDrew(int x, int y) {
    const Framebuffer before = G().screen;
    for (;;) {
        if (x < 0 || x >= kScreenWidth || y < 0 || y > layout::kAreaBottom) break;
        std::vector<std::string> rows;
        const PointAnswer answer = DrawAnswer(x, y, rows);
        if (pointObserver) pointObserver(answer, rows);
        const int key = ReadKey();
        if (key != kPointKey || !G().backend->TakePoint(x, y)) break;
        G().screen.pixels = before.pixels;
    }
    G().screen.pixels = before.pixels;
    G().screen.drawColor = before.drawColor;
    G().screen.fillColor = before.fillColor;
}
