// key_screens: the native side of the browser tests. It runs the program on
// the headless back end with the keys of a scenario and writes the screen,
// as the program shows it while it waits for a key, at each checkpoint:
//
//   key_screens SCENARIO OUTDIR
//
// A scenario has one step a line:
//
//   type TEXT      the key codes of TEXT (UTF-8, as the page converts it)
//   line TEXT      the same, then Enter
//   key N          the key code N
//   limit N        the lines typed from here on stop after N commands, as
//                  the break key stopped them in the browser (0: no limit)
//   point X Y      a click on the screen's pixel (X, Y), as a key in turn
//   snap NAME      OUTDIR/NAME.idx: the screen's 640 x 480 palette indices,
//                  row by row, the next time the program waits for a key
//                  (at the prompt, or paused before a command)
//
// A checkpoint stands where the browser test waits for the page to become
// idle, so keys after it are never typed ahead of it.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <utility>

#include "mainloop/main_loop.h"
#include "web/page_help.h"
#include "platform/charset.h"
#include "platform/headless_backend.h"
#include "platform/key_codes.h"

namespace {

struct Step {
    enum Kind { Key, Limit, Snap } kind;
    int code = 0;
    uint64_t limit = 0;
    std::string name;
    std::pair<int, int> point{};  // the pixel of a kPointKey

    static Step OfKey(int code) { return {Key, code, 0, {}}; }
    static Step OfPoint(int x, int y) { return {Key, kPointKey, 0, {}, {x, y}}; }
    static Step OfLimit(uint64_t limit) { return {Limit, 0, limit, {}}; }
    static Step OfSnap(std::string name) { return {Snap, 0, 0, std::move(name)}; }
};

class ScenarioBackend : public HeadlessBackend {
public:
    ScenarioBackend(std::deque<Step> scenario, std::string outFolder)
        : steps(std::move(scenario)), folder(std::move(outFolder)) {}

    int WaitKey(const Framebuffer& screen) override {
        TakeMarks(&screen);
        if (steps.empty()) return kNoMoreKeys;
        const int code = steps.front().code;
        if (code == kPointKey) points.push_back(steps.front().point);
        steps.pop_front();
        return code;
    }

    // A checkpoint ahead means the test waited there: no key is waiting.
    bool KeyWaiting() override { return !steps.empty() && steps.front().kind == Step::Key; }

    RunSignal Poll(const Framebuffer&, bool) override { return RunSignal::None; }

    // A paused run waits here as at the prompt, so checkpoints are taken
    // here too; then F8 goes on, F10 runs one command and Ctrl+C stops the
    // run, as the page's keys and buttons do while a line runs.
    RunSignal WaitWhilePaused(const Framebuffer& screen) override {
        for (;;) {
            TakeMarks(&screen);
            if (steps.empty()) return RunSignal::Quit;
            const int code = TakeKey();
            if (code == kControlC) return RunSignal::Break;
            if (code != kExtendedKey) continue;
            const int scanCode = TakeKey();
            if (scanCode == kScanF8) return RunSignal::Pause;
            if (scanCode == kScanF10) return RunSignal::Step;
        }
    }

    uint64_t CommandLimit() const override { return limit; }

    bool failed = false;

private:
    // The next key of the scenario, or kNoMoreKeys when a checkpoint or the
    // end comes first.
    int TakeKey() {
        if (steps.empty() || steps.front().kind != Step::Key) return kNoMoreKeys;
        const int code = steps.front().code;
        steps.pop_front();
        return code;
    }

    // Takes the steps up to the next key; checkpoints write the screen.
    void TakeMarks(const Framebuffer* screen) {
        while (!steps.empty() && steps.front().kind != Step::Key) {
            const Step step = steps.front();
            steps.pop_front();
            if (step.kind == Step::Limit) {
                limit = step.limit;
            } else if (screen != nullptr) {
                Write(*screen, step.name);
            }
        }
    }

    void Write(const Framebuffer& screen, const std::string& name) {
        const std::string path = folder + "/" + name + ".idx";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(screen.pixels.data()), static_cast<std::streamsize>(screen.pixels.size()));
        if (!out) {
            std::fprintf(stderr, "key_screens: cannot write %s\n", path.c_str());
            failed = true;
        }
    }

    std::deque<Step> steps;
    std::string folder;
    uint64_t limit = 0;
};

void AddText(std::deque<Step>& steps, const std::string& text) {
    for (int code : TextToKeyCodes(text)) steps.push_back(Step::OfKey(code));
}

bool ReadScenario(const char* path, std::deque<Step>& steps) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "type") {
            AddText(steps, rest);
        } else if (verb == "line") {
            AddText(steps, rest);
            steps.push_back(Step::OfKey(kEnter));
        } else if (verb == "key") {
            steps.push_back(Step::OfKey(std::stoi(rest)));
        } else if (verb == "limit") {
            steps.push_back(Step::OfLimit(std::stoull(rest)));
        } else if (verb == "point") {
            int x = 0, y = 0;
            if (std::sscanf(rest.c_str(), "%d %d", &x, &y) != 2) {
                std::fprintf(stderr, "key_screens: a point is X Y, not '%s'\n", rest.c_str());
                return false;
            }
            steps.push_back(Step::OfPoint(x, y));
        } else if (verb == "snap") {
            steps.push_back(Step::OfSnap(rest));
        } else if (!verb.empty()) {
            std::fprintf(stderr, "key_screens: unknown step '%s'\n", line.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_screens SCENARIO OUTDIR\n");
        return 64;
    }
    std::deque<Step> steps;
    if (!ReadScenario(argv[1], steps)) {
        std::fprintf(stderr, "key_screens: cannot read the scenario %s\n", argv[1]);
        return 1;
    }
    ScenarioBackend backend(std::move(steps), argv[2]);
    UsePageHelpRows();  // the help screen as the page shows it
    ProgramOptions options;
    options.reviewLines = true;  // as the page keeps them, for a click's answer
    RunProgram(backend, options);
    return backend.failed ? 1 : 0;
}
