// All state of a run lives here, so that every test can start from a fresh
// one with ResetGlobals(). Only the layers above change it: the turtle its
// TurtleState, the language the MacroTable and the nesting, the main loop
// and the script loader the RunState, run control the pacing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "state/history.h"
#include "state/macro_table.h"
#include "state/pixel_owner.h"
#include "state/report.h"
#include "state/review.h"
#include "state/run_position.h"
#include "state/run_state.h"
#include "state/segment_record.h"
#include "state/short_text.h"
#include "state/turtle_state.h"

// How often a run looks at the clock, and when it shows the window; how
// fast it draws, and whether it is stepped. The times are the back end's
// (Backend::Now), so that a run on the headless back end, whose clock is
// made up, does the same whatever the machine's speed.
struct PaceState {
    using Clock = BackendClock;
    int countdown = 256;
    uint64_t commandsRun = 0;    // since the typed line began
    uint64_t commandLimit = 0;   // 0: no limit; else the run stops as by the break key
    // The command limit that stops the same line where the last break
    // stopped it: the command the break came before, or the one after an
    // animated command it came during, since that command then finishes.
    uint64_t stopLimit = 0;
    // The break came between two lines of a script: the same limit stops
    // the line again only as the next line is read (limitBetweenLines).
    bool stopBetweenLines = false;
    bool limitBetweenLines = false;  // see Backend::LimitBetweenLines
    bool commandUnderWay = false;  // an animated command is showing a frame
    // The poll comes before the command counted last runs (at that
    // command, or paused there), not after it or between two lines.
    bool beforeCommand = false;
    Clock::time_point lastPoll{};
    Clock::time_point lastPresent{};
    Clock::duration presentCost{};
    // 0 draws every line at once; 1 (slowest) to 10 show the turtle moving.
    int speed = 0;
    bool animated = false;  // speed > 0
    // The run pauses before its next command (F8, F10), and is paused now.
    bool pauseBeforeNext = false;
    bool paused = false;
    // F10 presses that came while a stepped command ran: each runs one
    // more command at the pause that comes next.
    int stepsAhead = 0;
    // The back end's time the animation has reached, and when the next
    // frame may be shown.
    BackendClock::time_point animationTime{};
    BackendClock::time_point nextFrame{};
};

// The last report drawn, kept so that the batch renderer can tell what went
// wrong and in which command.
struct ReportRecord {
    bool made = false;
    ErrorKind kind = ErrorKind::Notice;
    std::string message;
    int32_t commandNumber = 0;
};

// The last pause drawn: the line's number, where the next command begins
// in the line the pause shows (characters before it), whether that is the
// line being run rather than a macro's body, and the rows as drawn. A look
// back through a line tells a front end so where the screen it shows
// stands (the web page marks it in its editor and reads it out).
struct PauseRecord {
    int32_t commandNumber = 0;
    size_t before = 0;
    bool inCurrentLine = true;
    std::vector<std::string> rows;
};

// What the last load did: nothing yet; read its file (to the end, or to
// where a report or a stop ended the run); found no file of that name; or
// opened it but could not read on.
enum class LoadResult { None, Read, NotFound, ReadFailed };

// What the last load did, and the file it opened, wherever it was found,
// so that the batch renderer never writes its picture over it.
struct OpenedScript {
    LoadResult result = LoadResult::None;
    bool known = false;  // the device and inode of the file opened
    uint64_t device = 0;
    uint64_t inode = 0;
};

// A marker that the interpreter drew but nobody has looked at yet: where and
// how it is to be drawn when the screen is next shown.
struct DueMarker {
    bool due = false;
    double x = 0;
    double y = 0;
    int heading = 0;
};

// Where the failing text begins, for the caret of a report: the length of
// the text handed to the innermost ExecuteCommands, which is a tail of the
// line on show. Only its length is needed, so only its length is kept.
struct ErrorContext {
    size_t length = 0;
};

// The marker's background buffer holds one saved 31 x 31 box.
inline constexpr size_t kMarkerBufferSize = 1000;

// Run control's calls to the layers above it, which it may not name: set by
// the start-up (ResetProgramState), like the back end.
struct RunHooks {
    void (*showDueMarker)() = nullptr;  // before the screen may be seen
    void (*savePicture)() = nullptr;    // F12 pressed while a line runs
    void (*showStatus)() = nullptr;     // a pause shows where the turtle is now
    // A pause drawn over the message area before the next command (the
    // text from it on), and the area put back as it was when the run goes on.
    void (*showPause)(std::string_view next) = nullptr;
    void (*closePause)() = nullptr;
    // A review key while paused: shows the line's earlier screens as the
    // review keys come, and returns the first other signal, the paused
    // screen untouched.
    RunSignal (*reviewWhilePaused)(RunSignal first) = nullptr;
};

struct Globals {
    Globals() = default;
    explicit Globals(std::vector<uint8_t>&& screenStorage) : screen(std::move(screenStorage)) {}
    explicit Globals(Framebuffer::NoPixels none) : screen(none) {}

    Framebuffer screen;
    TurtleState turtle;
    RunState run;
    MacroTable macros;
    ErrorContext errorContext;
    std::vector<uint8_t> markerBuffer;  // taken at start-up, given back at shutdown
    DueMarker dueMarker;
    // The message area as it was before a pause drew over it, while the
    // pause is shown (kept by the pause screen, as a saved image).
    std::vector<uint8_t> underPause;
    // The reference the tests and a fuzz target compare against: every
    // marker of the interpreter drawn at once instead of when seen.
    bool eagerMarker = false;
    int depth = 0;                      // nesting of ExecuteCommands
    RunPosition position;               // the repeats and macro calls under way, when kept
    // Names of the definitions whose trial run is under way, innermost last.
    std::vector<std::string> pendingMacroNames;
    PaceState pace;
    ReportRecord lastReport;
    PauseRecord lastPause;
    OpenedScript lastScript;
    SegmentRecord segments;  // kept only when a picture of the lines is asked for
    PixelOwnerRecord owners;  // kept only when a run is asked which command drew a pixel
    LineHistory history;  // the lines typed at the prompt, for Up and Down
    ReviewRecord review;  // the last line, kept so that it can be gone back through
    // Where load looks for a plain name that the current folder lacks;
    // empty for nowhere.
    std::string examplesFolder;
    Backend* backend = nullptr;
    RunHooks hooks;
};

namespace globals_detail {
extern Globals live;
}

// Inline, since every command of every line reaches the state through it.
inline Globals& G() { return globals_detail::live; }
// The start-up state, the marker's buffer included, drawn on by the drawing
// operations; no back end, hooks or history file yet.
void ResetGlobals();
// Gives back all memory of the run but the screen's, which the next
// ResetGlobals takes again; until then G() holds no run. A fuzzer calls it
// after each input, so that an input frees all it allocated.
void ReleaseGlobals();
// Puts the run's whole state aside, so that another run can be made in
// between on a fresh one (the page animates its session so); RestoreGlobals
// brings it back, its screen the one drawn on again.
std::unique_ptr<Globals> SetGlobalsAside();
void RestoreGlobals(std::unique_ptr<Globals> saved);

inline bool Halted() { return G().run.ErrorRaised || G().run.QuitRequested || G().run.BreakRequested; }
