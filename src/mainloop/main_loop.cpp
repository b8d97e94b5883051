#include "mainloop/main_loop.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "language/interpreter.h"
#include "language/line_commands.h"
#include "state/short_text.h"
#include "state/globals.h"
#include "state/layout.h"
#include "state/pacing.h"
#include "mainloop/line_editor.h"
#include "mainloop/f12_pictures.h"
#include "mainloop/review_mode.h"
#include "platform/graphics.h"
#include "screens/help.h"
#include "screens/macro_list.h"
#include "screens/pause_screen.h"
#include "scripts/script_loader.h"
#include "turtle/marker.h"

namespace {

// The menu's separators are the full block, code 219 of the PC character set.
constexpr char kMenu[] = "exit \xDB help \xDB list \xDB load \xDB nomacro \xDB clear";

void ClearCommand() {
    if (G().turtle.DrawingEnabled) EraseMarker();
    ClearScreen();
    ForgetSegments(G().segments);  // an SVG shows only what is on the screen
    ForgetPixelOwners(G().owners);
    G().lastReport = {};  // the message area is blank again
}

// Runs the line and tells whether the program ends after it: the end test
// reads the line as handled, so "loadexit" ends the program when there is no
// file named exit, and a script whose last line is exit ends it too.
bool DispatchLine(std::string_view line) {
    const LineCommand command = ReadLineCommand(line);
    switch (command.kind) {
    case LineCommandKind::List: ShowMacroList(); break;
    case LineCommandKind::NoMacro: G().macros.MacroCount = 0; break;
    case LineCommandKind::Clear: ClearCommand(); break;
    case LineCommandKind::Help: ShowHelp(); break;
    case LineCommandKind::Load: {
        const LoadOutcome loaded = LoadScript(std::string(command.rest));
        return IsExitLine(loaded.lastLine ? *loaded.lastLine : command.rest);
    }
    case LineCommandKind::Exit: return true;
    case LineCommandKind::Commands:
        // A replay for the review may carry on from a copy of the run.
        if (const Checkpoint* resume = G().review.resume; resume && !resume->inScript)
            ResumeCommands(line, *resume);
        else
            ExecuteCommands(line);
        break;
    }
    return false;
}

// RunTypedLine, telling whether the line ends the program.
bool HandleTypedLine(std::string_view line) {
    RunState& run = G().run;
    const std::string typed = ShortText(line);
    run.CurrentLine = typed;  // what a report shows until a script reads a line of its own
    // The back end is asked while the last line's count still stands, so a
    // budget for a whole run can be kept.
    G().pace.commandLimit = G().backend->CommandLimit();
    G().pace.limitBetweenLines = G().backend->LimitBetweenLines();
    const Checkpoint* resume = G().review.resume;
    G().pace.commandsRun = resume ? resume->commandsRun - 1 : 0;  // it counts the command it stands before again
    G().pace.countdown = 1;
    RestartAnimationClock();
    BeginLineReview(typed);
    const bool ends = DispatchLine(typed);
    EndLineReview();
    G().pace.pauseBeforeNext = false;  // stepping ends with the line
    G().pace.stepsAhead = 0;
    ShowDueMarker();  // the line is over: its screen may be looked at
    run.ErrorRaised = false;
    run.BreakRequested = false;
    return ends;
}

}  // namespace

std::string FormatReal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%5.3f", value);
    return text;
}

void DrawFrame() {
    using namespace layout;
    DrawRectangle(kAreaLeft, kAreaTop, kAreaRight, kAreaBottom);
    DrawRectangle(kAreaLeft + 1, kAreaTop + 1, kAreaRight - 1, kAreaBottom - 1);
    DrawText(kPromptX, kInputY, ">>");
    DrawText(kMenuX, kMenuY, kMenu);
}

void ShowStatus() {
    const TurtleState& turtle = G().turtle;
    SetSolidFill(kBlack);
    FillBar(layout::kStatusX, layout::kStatusY, layout::kRowRight, layout::kStatusBottom);
    std::string status = "X-> ";
    AppendShort(status, FormatReal(turtle.X));
    AppendShort(status, "   Y-> ");
    AppendShort(status, FormatReal(turtle.Y));
    AppendShort(status, "  Angle-> ");
    AppendShort(status, FormatReal(turtle.Heading));
    DrawText(layout::kStatusX, layout::kStatusY, status);
}

uint64_t RunTypedLine(std::string_view line) {
    HandleTypedLine(line);
    return G().pace.commandsRun;
}

namespace {

LineObserver lineObserver = nullptr;

// A line given rather than read is shown in the input row as the editor
// would have shown it once typed.
std::string TypedAlready(const std::string& line) {
    EchoInput(line);
    return line;
}

// The cycle, with the line read at the prompt or, when given, taken as typed.
// halfTyped: the text the prompt starts with, and, when a save of the
// watched script cuts the prompt short, the text it had.
bool Cycle(const std::string* given, std::string& halfTyped) {
    RunState& run = G().run;
    CountLine(run);
    DrawFrame();
    if (G().turtle.DrawingEnabled) EraseMarker();
    if (G().turtle.DrawingEnabled) DrawMarker();
    ShowStatus();
    const std::string line = given ? TypedAlready(*given) : ReadCommandLine(std::exchange(halfTyped, {}));
    if (run.QuitRequested) {
        run.CurrentLine = line;
        return false;
    }
    if (run.RerunRequested) {
        halfTyped = line;
        return true;
    }
    const bool ends = HandleTypedLine(line);
    if (lineObserver) lineObserver(line);
    return !run.QuitRequested && !ends;
}

}  // namespace

bool RunCycle() {
    std::string none;
    return Cycle(nullptr, none);
}

namespace {

// After a save of the watched script (RerunRequested): the start-up state
// again, but for the window and what it shows of the learner (the speed,
// the typed lines, a line half typed at the prompt), then a cycle that runs
// the options' first line, as at start-up. Returns as RunCycle does.
bool RunWatchedScriptAgain(const ProgramOptions& options, std::string& halfTyped) {
    Backend& backend = *G().backend;
    LineHistory history = std::move(G().history);
    const int speed = G().pace.speed;
    ResetProgramState(backend);
    G().history = std::move(history);
    G().examplesFolder = options.examplesFolder;
    G().eagerMarker = options.eagerMarker;
    G().segments.recording = options.recordSegments;
    G().segments.keepLines = options.keepLines;
    G().owners.recording = options.recordPixelOwners;
    G().review.enabled = options.reviewLines;
    SetSpeed(speed);
    DrawFrame();
    DrawMarker();
    return Cycle(options.firstLine.empty() ? nullptr : &options.firstLine, halfTyped);
}

}  // namespace

void SetLineObserver(LineObserver observer) { lineObserver = observer; }

void ResetProgramState(Backend& backend) {
    ResetGlobals();
    G().backend = &backend;
    G().hooks = {ShowDueMarker, SaveScreenPicture, ShowStatus, ShowPauseScreen, ClosePauseScreen, ReviewWhilePaused};
}

bool StartProgram(Backend& backend, const ProgramOptions& options) {
    ResetProgramState(backend);
    G().examplesFolder = options.examplesFolder;
    G().eagerMarker = options.eagerMarker;
    G().review.enabled = options.reviewLines;
    G().history = LineHistory(options.historyFile);
    if (!G().history.Load())
        backend.Warn("the history file '" + options.historyFile + "' is left as it is, since " +
                     G().history.Problem() + "; the lines typed now are kept only until the program ends");
    const int code = backend.Open();
    if (code != 0) {
        std::printf("Graphics error:%s\n", backend.ErrorText(code).c_str());
        std::fflush(stdout);
        return false;
    }
    DrawFrame();
    DrawMarker();
    return true;
}

void EndProgram() {
    G().history.Save();  // a line whose save failed is tried once more
    ShowDueMarker();
    G().markerBuffer.clear();
    G().markerBuffer.shrink_to_fit();
    G().backend->Close();
}

int RunProgram(Backend& backend, const ProgramOptions& options) {
    // Failing to open the window is a failure, so the exit code says so.
    if (!StartProgram(backend, options)) return 1;
    if (options.speed != 0) SetSpeed(options.speed);
    G().segments.recording = options.recordSegments;
    G().segments.keepLines = options.keepLines;
    G().owners.recording = options.recordPixelOwners;
    std::string halfTyped;
    bool going = options.firstLine.empty() || Cycle(&options.firstLine, halfTyped);
    while (going)
        going = G().run.RerunRequested ? RunWatchedScriptAgain(options, halfTyped) : Cycle(nullptr, halfTyped);
    EndProgram();
    return 0;
}
