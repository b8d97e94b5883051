// The program on a web page: the core on the canvas back end, started in
// the folder that holds the example scripts. Typing exit ends the program;
// a key then starts it afresh, as reopening the window would.
#include <emscripten.h>
#include <unistd.h>

#include "mainloop/main_loop.h"
#include "state/globals.h"
#include "web/page_mirror.h"
#include "web/web_backend.h"

namespace {

// Where the page's file system holds the examples and the opened scripts.
constexpr char kScriptFolder[] = "/turtle";
// The line history, kept in the page's storage between visits: the page
// puts it here before the program starts and keeps it after each line.
constexpr char kHistoryFile[] = "/state/turtle/history";

}  // namespace

// clang-format off
EM_JS(void, turtle_page_break, (double commandsRun), {
    TurtlePage.stopped(commandsRun);
});

EM_JS(void, turtle_page_ended, (int code), {
    TurtlePage.ended(code);
});

// The speed the page's slider was left at, on this visit or an earlier one.
EM_JS(int, turtle_page_chosen_speed, (), {
    return TurtlePage.chosenSpeed();
});
// clang-format on

int main() {
    if (chdir(kScriptFolder) != 0) return 1;
    static WebBackend backend;
    backend.onBreak = [] { turtle_page_break(static_cast<double>(G().pace.commandsRun)); };
    InstallPageMirror();
    ProgramOptions options;
    options.historyFile = kHistoryFile;
    for (;;) {
        options.speed = turtle_page_chosen_speed();
        const int code = RunProgram(backend, options);
        turtle_page_ended(code);
        if (code != 0) return code;
        if (backend.WaitKey(G().screen) == kNoMoreKeys) return 0;
    }
}
