// The program on a web page: the core on the canvas back end, started in
// the folder that holds the example scripts. Typing exit ends the program;
// a key then starts it afresh, as reopening the window would.
#include <emscripten.h>
#include <unistd.h>

#include <string>

#include "mainloop/main_loop.h"
#include "platform/svg_image.h"
#include "state/globals.h"
#include "state/segment_record.h"
#include "web/page_mirror.h"
#include "web/page_review.h"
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

// The lines on the screen now as an SVG, for the page's "Save SVG" button;
// empty when the drawing has more different lines than are kept. The page
// calls it while the program waits (for a key, a frame or the browser's
// turn): it only reads the kept lines and never waits itself, so the paused
// run goes on untouched.
extern "C" EMSCRIPTEN_KEEPALIVE const char* turtle_svg() {
    static std::string text;
    const SegmentRecord& record = G().segments;
    text = record.overflowed ? std::string() : SvgDrawing(record.segments, SvgLook::Paper);
    return text.c_str();
}

int main() {
    if (chdir(kScriptFolder) != 0) return 1;
    static WebBackend backend;
    backend.onBreak = [] { turtle_page_break(static_cast<double>(G().pace.commandsRun)); };
    InstallPageMirror(backend.sessionLines);
    InstallPageReview(backend);
    ProgramOptions options;
    options.historyFile = kHistoryFile;
    options.recordSegments = true;  // for Save SVG
    options.reviewLines = true;     // for the timeline, and a click's answer
    for (;;) {
        options.speed = turtle_page_chosen_speed();
        const int code = RunProgram(backend, options);
        turtle_page_ended(code);
        if (code != 0) return code;
        if (backend.WaitKey(G().screen) == kNoMoreKeys) return 0;
    }
}
