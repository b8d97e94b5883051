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
    // The lines since the drawing area was last wiped, and the state before
    // the first of them; cut short when they grew too large.
    std::vector<LoggedLine> log;
    std::shared_ptr<Globals> logStart;
    size_t logBytes = 0;
    bool logCut = false;
};

// The record's parts a line runs from (screen, turtle, macros, line count,
// marker), copied from one record into another.
void CopyLineStart(const Globals& from, Globals& to);

// Called as a line begins and as it ends (the main loop).
void BeginLineReview(std::string_view line);
void EndLineReview();

// Bytes of the script being read, kept while the line is kept for review.
void KeepScriptBytes(const uint8_t* bytes, size_t count);
