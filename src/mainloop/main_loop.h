// The program's run: start-up, one cycle per typed line, shutdown. The
// window program, turtle-render, the tests, the benchmarks and the fuzzers
// all run lines through these same functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "scripts/script_loader.h"

struct ProgramOptions {
    // When not empty, run as the first line, exactly as if typed at the
    // prompt (the window program's SCRIPT gives "load SCRIPT").
    std::string firstLine;
    // Where the typed lines are kept across runs; when empty, only for the run.
    std::string historyFile;
    // Where load looks for a plain name that the current folder lacks.
    std::string examplesFolder = InstalledExamplesFolder();
    // Every marker drawn at once: the reference the tests compare against.
    bool eagerMarker = false;
    // The drawing speed at start, 0 (at once) to 10.
    int speed = 0;
    // Keep the lines drawn, for an SVG picture of them (SegmentRecord).
    bool recordSegments = false;
    bool keepLines = true;  // false: the lines are only counted
    // Keep which command last drew each pixel (PixelOwnerRecord).
    bool recordPixelOwners = false;
    // Keep each line's start, so that the learner can go back through it
    // (review_mode.h): the window does.
    bool reviewLines = false;
};

// The whole program: start-up, one cycle per typed line until exit or the
// end of the keys, shutdown. Returns the exit code.
int RunProgram(Backend& backend, const ProgramOptions& options = {});

// The start-up state on this back end before the window opens: fresh
// Globals, with run control's hooks set to draw the turtle's due marker
// before the screen is seen and to save a picture on F12.
void ResetProgramState(Backend& backend);

// Start-up: the state above with the options' settings, the history read
// from its file, the window opened, the frame and the marker drawn. False,
// with the reason printed, when no window opens.
bool StartProgram(Backend& backend, const ProgramOptions& options = {});

// One cycle: counts the line, redraws the frame, the marker and the status
// row, reads a line at the prompt and runs it. False when the program ends
// (the line was exit, or the keys ran out or the window closed).
bool RunCycle();

// Runs one line as typed at the prompt: a line command, or commands for the
// interpreter. The line is counted by the cycle, not here. Returns the
// commands it ran, as the pacing counts them.
uint64_t RunTypedLine(std::string_view line);

// A script given by name is run as the typed line "load NAME".
inline constexpr std::string_view kLoadPrefix = "load ";

// Whether NAME passes through the line editor and the load command unchanged
// (no leading blank, no control characters, the line within 255 characters),
// so that typing "load NAME" loads exactly that file.
bool CanBeLoadedByName(std::string_view name);

// Told after each line read at the prompt (or given) has run, with the line
// as typed; the web page keeps the lines for its share links. One at a time.
using LineObserver = void (*)(std::string_view line);
void SetLineObserver(LineObserver observer);

// Shutdown: gives back the marker's buffer and closes the window.
void EndProgram();

void DrawFrame();
void ShowStatus();
std::string FormatReal(double value);
