#include "web/page_review.h"

#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "mainloop/review_mode.h"
#include "state/globals.h"
#include "web/page_mirror.h"
#include "web/web_backend.h"

namespace {

WebBackend* page = nullptr;

// The page's back end while it waits at the prompt or while a run waits
// paused: the moments the line so far can be gone back through; nothing at
// any other moment (a run, help or the list, an animation being made,
// which puts the program's state aside).
WebBackend* AtRest() {
    if (page == nullptr || G().backend != page) return nullptr;
    if (page->AtPrompt() || (page->PausedWaiting() && G().pace.paused)) return page;
    return nullptr;
}

}  // namespace

// clang-format off
// The screen after a command of the last line is shown: the pause's rows as
// drawn there (PC bytes, a row a line), the line's number and the column of
// the next command in it (-1 in a macro's body), and the turtle then.
EM_JS(void, turtle_page_reviewed, (const char* rows, int length, int commandNumber, int column, double x, double y,
                                   int heading), {
    TurtlePage.reviewed(HEAPU8.slice(rows, rows + length), commandNumber, column, x, y, heading);
});

// A click's answer was drawn: its rows (PC bytes, a row a line); whether a
// command drew the pixel; where that command is written (a script's name
// and line, or none), the text of that line and the column in it.
EM_JS(void, turtle_page_answered, (const char* rows, int length, int drawn, const char* script, int scriptLength,
                                   int scriptLine, const char* line, int lineLength, int column), {
    TurtlePage.answered(HEAPU8.slice(rows, rows + length), !!drawn, HEAPU8.slice(script, script + scriptLength),
                        scriptLine, HEAPU8.slice(line, line + lineLength), column);
});
// clang-format on

namespace {

void OnAnswer(const PointAnswer& answer, std::span<const std::string> rows) {
    const std::string text = Joined(rows);
    turtle_page_answered(text.data(), static_cast<int>(text.size()), answer.place ? 1 : 0, answer.scriptName.data(),
                         static_cast<int>(answer.scriptName.size()), answer.scriptLine, answer.writtenIn.data(),
                         static_cast<int>(answer.writtenIn.size()), static_cast<int>(answer.column));
}

}  // namespace

void InstallPageReview(WebBackend& backend) {
    page = &backend;
    SetPointObserver(OnAnswer);
}

// The places the last line can be seen at (its commands; the last place is
// its end, or while a run is paused, where it stands), or -1 when it cannot
// be gone back through, or when the program is neither at its prompt nor
// paused. Counting runs the line again, silently: a line that ran more
// than countUpTo commands is not counted yet (-2), so that the page asks
// only when the learner goes back through it. A paused line's places are
// known without running it again.
extern "C" EMSCRIPTEN_KEEPALIVE double turtle_review_length(double countUpTo) {
    if (AtRest() == nullptr) return -1;
    const ReviewRecord& review = G().review;
    if (!review.enabled || !review.offered) return -1;
    if (!G().pace.paused && !review.length && static_cast<double>(G().pace.commandsRun) > countUpTo) return -2;
    const std::optional<uint64_t> length = ReviewLength();
    return length ? static_cast<double>(*length) : -1;
}

// Shows the screen after that many commands of the last line on the canvas
// (told to the page with turtle_page_reviewed): 1; at its end or beyond,
// the screen the line ended on (or the paused run's own): 2; 0 when there
// is nothing to show (neither at the prompt nor paused, or no line to go
// back through). The program's own state is never changed: its next wait,
// or the paused run going on, shows its screen again.
extern "C" EMSCRIPTEN_KEEPALIVE int turtle_review_show(double commands) {
    WebBackend* backend = AtRest();
    if (backend == nullptr) return 0;
    const std::optional<uint64_t> length = ReviewLength();
    if (!length) return 0;
    if (!(commands >= 0)) commands = 0;
    if (commands >= static_cast<double>(*length)) {
        backend->ShowScreen(G().screen);
        return 2;
    }
    const std::optional<ReviewedScreen> shown = ScreenAfterCommands(static_cast<uint64_t>(commands));
    if (!shown) return 0;
    backend->ShowScreen(shown->screen);
    const PauseRecord& pause = shown->pause;
    const std::string rows = Joined(pause.rows);
    turtle_page_reviewed(rows.data(), static_cast<int>(rows.size()), pause.commandNumber,
                         pause.inCurrentLine ? static_cast<int>(pause.before) : -1, shown->turtle.X, shown->turtle.Y,
                         shown->turtle.Heading);
    return 1;
}
