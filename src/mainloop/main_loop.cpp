#include "mainloop/main_loop.h"

#include <cstdio>
#include <string>

#include "language/interpreter.h"
#include "language/short_text.h"
#include "mainloop/globals.h"
#include "mainloop/line_editor.h"
#include "mainloop/screenshot.h"
#include "platform/graphics.h"
#include "screens/help.h"
#include "screens/macro_list.h"
#include "scripts/script_loader.h"
#include "turtle/marker.h"

namespace {

// The menu's separators are the full block, code 219 of the PC character set.
constexpr char kMenu[] = "exit \xDB help \xDB list \xDB load \xDB nomacro \xDB clear";

bool IsExitLine(const std::string& line) { return line == "exit" || line == "EXIT"; }

void ClearCommand() {
    if (G().turtle.DrawingEnabled) EraseMarker();
    ClearScreen();
}

void DispatchLine() {
    RunState& run = G().run;
    const bool isLoad = run.CurrentLine.starts_with("load");
    if (isLoad) run.CurrentLine.erase(0, 4);
    if (run.CurrentLine == "list")
        ShowMacroList();
    else if (run.CurrentLine == "nomacro")
        G().macros.MacroCount = 0;
    else if (run.CurrentLine == "clear")
        ClearCommand();
    else if (run.CurrentLine == "help")
        ShowHelp();
    else if (isLoad)
        LoadScript(run.CurrentLine);  // it takes its own copy of the name first
    else if (!IsExitLine(run.CurrentLine))
        ExecuteCommands(run.CurrentLine);
}

void RunCycle() {
    RunState& run = G().run;
    ++run.CommandNumber;
    DrawFrame();
    if (G().turtle.DrawingEnabled) EraseMarker();
    if (G().turtle.DrawingEnabled) DrawMarker();
    ShowStatus();
    run.CurrentLine = ReadCommandLine();
    if (run.QuitRequested) return;
    G().pace.commandsRun = 0;
    G().pace.commandLimit = G().backend->CommandLimit();
    G().pace.countdown = 1;
    DispatchLine();
    run.ErrorRaised = false;
    run.BreakRequested = false;
}

}  // namespace

std::string FormatReal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%5.3f", value);
    return text;
}

void DrawFrame() {
    DrawRectangle(0, 0, 639, 400);
    DrawRectangle(1, 1, 638, 399);
    DrawText(0, 410, ">>");
    DrawText(0, 470, kMenu);
}

void ShowStatus() {
    const TurtleState& turtle = G().turtle;
    SetSolidFill(kBlack);
    FillBar(1, 460, 640, 470);
    std::string status = "X-> ";
    AppendShort(status, FormatReal(turtle.X));
    AppendShort(status, "   Y-> ");
    AppendShort(status, FormatReal(turtle.Y));
    AppendShort(status, "  Angle-> ");
    AppendShort(status, FormatReal(turtle.Heading));
    DrawText(1, 460, status);
}

int RunProgram(Backend& backend) {
    ResetGlobals();
    G().backend = &backend;
    SetExtendedKeyHandler(HandleExtendedKey);
    const int code = backend.Open();
    if (code != 0) {
        // Failing to open the window is a failure, so the exit code says so.
        std::printf("Graphics error:%s\n", backend.ErrorText(code).c_str());
        std::fflush(stdout);
        return 1;
    }
    G().markerBuffer.assign(kMarkerBufferSize, 0);
    DrawFrame();
    DrawMarker();
    do {
        RunCycle();
    } while (!G().run.QuitRequested && !IsExitLine(G().run.CurrentLine));
    G().markerBuffer.clear();
    G().markerBuffer.shrink_to_fit();
    backend.Close();
    return 0;
}
