// Going back through the last line: the state as it began, kept so that the
// line can run again silently and stop after any of its commands, and the
// script it loaded, kept as read, so that running it again reads the same
// text whatever became of the file. The window keeps them; other runs do
// not, and pay nothing for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Globals;

// A script longer than this is not kept, and its line cannot be reviewed.
inline constexpr size_t kReviewScriptLimit = size_t{1} << 20;

// A line run since the drawing area was last wiped, kept so that the
// drawing can be made again to tell which command drew a pixel.
struct LoggedLine {
    std::string line;
    std::string script;      // what its load read
    uint64_t stopLimit = 0;  // where a break stopped it
    int32_t commandNumber = 0;
    bool runs = true;        // false for help and the list, which draw nothing
};

// The lines kept since the drawing area was last wiped take at most this
// much; beyond it, those before are let go.
inline constexpr size_t kPointLogLimit = size_t{32} << 20;

// Text the interpreter runs, as a copy of the run names it: the last
// `length` characters of the line being run (macro -1) or of a macro's body.
struct PlacedText {
    int32_t macro = -1;
    uint32_t length = 0;
};

// A repeat or a macro call under way (RunPosition's frames), its text placed.
struct PlacedFrame {
    PlacedText text;
    int64_t pass = 0;
    int32_t count = 0;
    int32_t depth = 0;
    bool repeat = false;
};

// A screen kept in blocks of rows, each shared with the copy before it
// when no pixel of it changed in between: most of a drawing stays as it
// was from one copy to the next, and is then neither copied nor kept twice.
inline constexpr size_t kScreenBlockRows = 16;
struct ScreenBlocks {
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> blocks;
};

// A copy of the run taken before one of the line's commands, as the line
// ran: going back to a place runs the line on from the nearest copy before
// it instead of from the line's start.
struct Checkpoint {
    std::shared_ptr<Globals> state;  // the turtle, macros, line count, marker; no pixels
    ScreenBlocks screen;
    uint64_t commandsRun = 0;   // counting the command it stands before
    uint64_t placesBefore = 0;  // the places a stepped run paused at before it
    uint64_t trialCommands = 0;
    PlacedText next;            // that command and what follows it
    int32_t depth = 0;
    std::vector<PlacedFrame> frames;
    bool inScript = false;
    size_t scriptOffset = 0;
    bool afterReturn = false;
};

// Copies are first taken this many commands apart; when kCheckpointLimit
// are kept, every other one goes and the distance doubles, so a line of
// any length keeps at most that many, spread evenly over it.
inline constexpr uint64_t kCheckpointInterval = 16384;
inline constexpr size_t kCheckpointLimit = 64;

struct ReviewRecord {
    bool enabled = false;    // the run keeps its lines for review
    bool replaying = false;  // a line runs again to be looked at: it tells nobody
    // The last line as typed, and the state as it began (the screen, the
    // turtle, the macros, the line count, the marker).
    std::string line;
    std::shared_ptr<Globals> start;
    bool offered = false;  // the last line can be reviewed
    // The command limit that stops it again where it stopped (a break), 0
    // for none.
    uint64_t stopLimit = 0;
    // The places it can be seen at, once a replay counted them.
    std::optional<uint64_t> length;
    // The script the line loaded, as read so far.
    bool keepingScript = false;
    bool scriptTooLarge = false;
    std::string script;
    // While replaying: the text a load reads instead of its file, and,
    // once the line is over, the pauses the replay was asked to pass but
    // did not reach, since the line ended first.
    const std::string* replayScript = nullptr;
    uint64_t stepsLeft = 0;
    // The copies of the run taken in the last line, and those let go, whose
    // memory the next copies use again; the command count the next is due at.
    std::vector<std::unique_ptr<Checkpoint>> checkpoints;
    std::vector<std::unique_ptr<Checkpoint>> spare;
    uint64_t checkpointInterval = kCheckpointInterval;
    uint64_t firstInterval = kCheckpointInterval;  // tests take them closer
    uint64_t nextCheckpoint = 0;
    // While replaying from a copy: the copy the line carries on from.
    const Checkpoint* resume = nullptr;
    // The lines since the drawing area was last wiped, and the state before
    // the first of them; cut short when they grew too large.
    std::vector<LoggedLine> log;
    std::shared_ptr<Globals> logStart;
    size_t logBytes = 0;
    bool logCut = false;
};

// The record's parts a line runs from (screen, turtle, macros, line count,
// marker), copied from one record into another; the second, all but the
// screen's pixels.
void CopyLineStart(const Globals& from, Globals& to);
void CopyLineStartButPixels(const Globals& from, Globals& to);

// A copy's screen, back on the record's screen.
void RestoreScreenBlocks(const ScreenBlocks& from, Globals& to);

// Called as a line begins and as it ends (the main loop).
void BeginLineReview(std::string_view line);
void EndLineReview();

// Before a command of a line kept for review (run control, every few
// hundred commands and at each stepped one): takes a copy of the run when
// one is due. `next` is the command and what follows it.
void KeepCheckpointIfDue(std::string_view next);

// The places of the line running now that a stepped run paused at before
// the command counted last (which is place that many, from 0).
uint64_t PlacesPassed();

// Bytes of the script being read, kept while the line is kept for review.
void KeepScriptBytes(const uint8_t* bytes, size_t count);
