#include "web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "language/line_commands.h"
#include "mainloop/main_loop.h"
#include "platform/frame_collector.h"
#include "platform/charset.h"
#include "platform/key_codes.h"
#include "state/globals.h"
#include "state/pacing.h"
#include "state/short_text.h"
#include "web/web_keys.h"

namespace {

// The page's side (web/page.js) keeps the events in a queue; the program
// takes them one at a time when it polls or waits.
enum EventKind {
    kNoEvent = 0,
    kKeyEvent = 1,
    kStopEvent = 2,
    kLineEvent = 3,
    kLineLimitEvent = 4,  // the command limit of the next line given
    kSpeedEvent = 5,      // the slider; its text is the speed
    kPauseEvent = 6,      // the Pause button: as F8
    kStepEvent = 7,       // the Step button: as F10
    kAnimationEvent = 8,  // "Save animation"
};
// The speed an animation is saved at when the page draws at once.
constexpr int kAnimationSpeed = 6;
constexpr size_t kAnimationFrames = 1500;
constexpr int kAnimationHoldCs = 300;
// While an animation is made the browser has its turn (to show the
// progress, take a Cancel) this often.
constexpr double kAnimationTurnMs = 50;
// Running the session again takes this share of the progress shown; writing
// the GIF the rest.
constexpr double kAnimationRunShare = 0.8;
constexpr int kEventKindMask = 0xFF;
constexpr int kCtrlFlag = 0x100;
constexpr int kAltFlag = 0x200;
constexpr int kEventTextSize = 1024;

constexpr std::array<uint32_t, 16> MakeRgbaPalette() {
    std::array<uint32_t, 16> rgba{};
    for (size_t i = 0; i < rgba.size(); ++i) {
        const Rgb& c = kPalette[i];
        // ImageData is R, G, B, A in memory order; wasm is little-endian.
        rgba[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | uint32_t{c.r};
    }
    return rgba;
}
constexpr std::array<uint32_t, 16> kRgbaPalette = MakeRgbaPalette();

// A run hands the browser its turn at least this often, whatever the
// pacing of the presents.
constexpr double kLongestRunWithoutYieldMs = 100;

// Not a palette index: a screen remembered as all of it is shown in full.
constexpr uint8_t kNeverShown = 0xFF;

// The first column where two rows differ, or kScreenWidth: eight pixels at a
// time, as the page's C library's memcmp goes a byte at a time.
int FirstDifference(const uint8_t* now, const uint8_t* was) {
    int x = 0;
    for (; x + 8 <= kScreenWidth; x += 8) {
        uint64_t a, b;
        std::memcpy(&a, now + x, sizeof a);
        std::memcpy(&b, was + x, sizeof b);
        if (a != b) break;
    }
    while (x < kScreenWidth && now[x] == was[x]) ++x;
    return x;
}

}  // namespace

// clang-format off
EM_JS(int, turtle_page_open, (), {
    return TurtlePage.open() ? 0 : -1;
});

// Shows the part (left, top, width, height) of the screen that changed; the
// page reads the pixels straight from the program's memory.
EM_JS(void, turtle_page_present, (const uint32_t* rgba, int left, int top, int width, int height), {
    TurtlePage.present(HEAPU8.buffer, rgba, left, top, width, height);
});

// The next event's kind and flags; a key's name or a line's text is written
// to text as UTF-8.
EM_JS(int, turtle_page_next_event, (char* text, int size), {
    const event = TurtlePage.nextEvent();
    if (!event) return 0;
    stringToUTF8(event.text || "", text, size);
    return event.kind | (event.ctrl ? 0x100 : 0) | (event.alt ? 0x200 : 0);
});

// Pauses the program until the page has an event for it.
EM_ASYNC_JS(void, turtle_page_wait_event, (), {
    await TurtlePage.waitEvent();
});

// Pauses the program for a moment, so the browser can show the screen and
// handle input.
EM_ASYNC_JS(void, turtle_page_yield, (), {
    await TurtlePage.yieldToBrowser();
});

EM_JS(void, turtle_page_message, (const char* text, int length), {
    TurtlePage.message(UTF8ToString(text, length));
});

EM_JS(void, turtle_page_running, (int running), {
    TurtlePage.setRunning(!!running);
});

EM_JS(void, turtle_page_history_saved, (), {
    TurtlePage.historySaved();
});

EM_JS(void, turtle_page_speed, (int speed), {
    TurtlePage.showSpeed(speed);
});

// The animation's start, with the 16 colours as 48 bytes of red, green and
// blue; its frames, one by one (the rectangle that changed, as palette
// indices, and how long it stays), then its end: the page writes them as a
// GIF with omggif and downloads it.
EM_JS(void, turtle_page_gif_start, (const uint8_t* rgb, int frames, double pixels), {
    TurtlePage.gifStart(HEAPU8.slice(rgb, rgb + 48), frames, pixels);
});

EM_JS(void, turtle_page_gif_frame, (int left, int top, int width, int height, const uint8_t* pixels, int delayCs), {
    TurtlePage.gifFrame(left, top, width, height, HEAPU8.slice(pixels, pixels + width * height), delayCs);
});

// The end of the animation; cancelled, the GIF is dropped.
EM_JS(void, turtle_page_gif_end, (int cancelled), {
    TurtlePage.gifEnd(!!cancelled);
});

// The browser's turn while an animation is made, the share done (0 to 1)
// shown as its progress; nonzero when the learner cancelled it.
EM_ASYNC_JS(int, turtle_page_animation_progress, (double done), {
    return await TurtlePage.animationProgress(done) ? 1 : 0;
});

// Sleeps for a moment, letting the browser run meanwhile.
EM_ASYNC_JS(void, turtle_page_sleep, (double milliseconds), {
    await TurtlePage.sleep(milliseconds);
});
// clang-format on

int WebBackend::Open() {
    rgba.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kRgbaPalette[kBlack]);
    shown.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, kNeverShown);
    keys.clear();
    lineLimits.clear();
    running = false;
    breakPending = false;
    watching.clear();
    sessionLines.clear();
    // The history is saved when the program waits (see BeforeWaiting), not
    // after each line: a link's thousands of lines are saved together.
    G().history.HoldSaves(true);
    return turtle_page_open();
}

std::string WebBackend::ErrorText(int) { return "Graphics hardware not detected (the page has no canvas)"; }

void WebBackend::Close() {
    keys.clear();
    breakPending = false;
}

int WebBackend::WaitKey(const Framebuffer& screen) {
    if (running) turtle_page_running(0);
    running = false;
    breakPending = false;  // a break at the prompt does nothing
    TakeEvents();
    // Keys typed ahead (or a line from the page) are taken without showing
    // every step; the screen is shown whenever the program must wait.
    watching.clear();  // F8 and F10 wait for the next run
    for (;;) {
        if (animationWanted) {
            SaveAnimation();
            continue;
        }
        if (!keys.empty()) break;
        Present(screen);
        BeforeWaiting();
        turtle_page_wait_event();
        TakeEvents();
    }
    const int code = keys.front();
    keys.pop_front();
    return code;
}

bool WebBackend::KeyWaiting() {
    TakeEvents();
    return !keys.empty();
}

// The history file saved, and the page told to keep it in the browser's
// storage, when the program waits and when a line begins to run (so that
// a reload meanwhile finds the line there). A line with more typed ahead
// after it (a link's) leaves the save to the wait after the last.
void WebBackend::SaveHistory() {
    if (!G().history.Unsaved()) return;
    G().history.Save();
    turtle_page_history_saved();
}

void WebBackend::BeforeWaiting() {
    SaveHistory();
    TellInputRow();
}

void WebBackend::SetRunning() {
    if (running) return;
    running = true;
    if (keys.empty()) SaveHistory();
    turtle_page_running(1);
}

RunSignal WebBackend::Poll(const Framebuffer& screen, bool present) {
    SetRunning();
    // The browser gets its turn (to show the frame, deliver keys and clicks)
    // at the poll after a present, a few milliseconds later, rather than in
    // the present itself: the core times each present to decide how often to
    // present, and whatever the browser does in its turn is no cost of
    // presenting. Polls that all present still yield now and then.
    const double now = emscripten_get_now();
    if (present) {
        Present(screen);
        framePending = true;
    }
    if ((framePending && !present) || now - lastYieldMs >= kLongestRunWithoutYieldMs) {
        turtle_page_yield();
        framePending = false;
        lastYieldMs = emscripten_get_now();
    }
    TakeEvents();
    // Only a frame of a command under way is presented in an animated run.
    return TakeRunSignal(present && G().pace.animated);
}

// A break that comes while a move or a turn is shown under way (a speed
// above 0) waits for the command's end: the command's frames come at once,
// and the run stops before the next command, as a link's command limit
// stops it there again (the report's caret under the same command).
RunSignal WebBackend::TakeRunSignal(bool underWay) {
    if (breakPending && underWay) {
        G().pace.countdown = 1;  // the run looks again at the next command
    } else if (breakPending) {
        breakPending = false;
        if (onBreak) onBreak();
        return RunSignal::Break;
    }
    if (watching.empty()) return RunSignal::None;
    const RunSignal signal = watching.front();
    watching.pop_front();
    return signal;
}

// The browser has its turn while the animation waits for its next frame.
void WebBackend::SleepUntil(BackendClock::time_point moment) {
    for (;;) {
        TakeEvents();
        if (breakPending || !watching.empty()) return;
        const auto left = moment - BackendClock::now();
        if (left <= BackendClock::duration::zero()) return;
        turtle_page_sleep(std::chrono::duration<double, std::milli>(left).count());
        lastYieldMs = emscripten_get_now();
    }
}

// A line stepped from the prompt pauses before its first command, before
// any poll: it runs all the same, so F8, F10 and the buttons act on it
// rather than being typed ahead.
RunSignal WebBackend::WaitWhilePaused(const Framebuffer& screen) {
    SetRunning();
    for (;;) {
        TakeEvents();
        const RunSignal signal = TakeRunSignal();
        if (signal != RunSignal::None) return signal;
        Present(screen);
        BeforeWaiting();
        turtle_page_wait_event();
    }
}

void WebBackend::ShowSpeed(int speed) { turtle_page_speed(speed); }

BackendClock::duration WebBackend::PollInterval() const {
    return breakPending ? BackendClock::duration::zero() : Backend::PollInterval();
}

namespace {

// The session run again on the headless back end's made-up clock, frame by
// frame: each line as it ran, a stopped one stopped at the same command,
// help and the list closed by a key as they were. The browser has its turn
// every few milliseconds, where the learner may cancel.
class SessionReplay : public AnimationRecorder {
public:
    explicit SessionReplay(const std::vector<SessionLine>& lines) : lines_(lines) {
        for (const SessionLine& line : lines) total_ += line.commands + 1;
    }

    int WaitKey(const Framebuffer& screen) override {
        TakeTurnWhenDue(0);
        if (cancelled) return kNoMoreKeys;
        if (keys.empty()) TypeNext();
        return AnimationRecorder::WaitKey(screen);
    }

    RunSignal Poll(const Framebuffer& screen, bool present) override {
        const RunSignal signal = AnimationRecorder::Poll(screen, present);
        TakeTurnWhenDue(G().pace.commandsRun);
        return cancelled ? RunSignal::Quit : signal;
    }

    bool cancelled = false;

    // The scripts as they are now, back in the program's folder.
    void RestoreScripts() {
        for (const auto& [name, text] : scriptsNow_) {
            if (text)
                WriteScript(name, *text);
            else
                std::remove(name.c_str());
        }
        scriptsNow_.clear();
    }

private:
    // The script a line loads, put in the folder as the line found it when
    // it ran: the learner may have changed it since.
    void PutScript(const SessionLine& line) {
        if (!line.script) return;
        const std::string name(LoadedName(line.text).value_or(""));
        if (!scriptsNow_.contains(name)) {
            std::string text;
            scriptsNow_[name] = ReadScript(name, text) ? std::optional<std::string>(std::move(text)) : std::nullopt;
        }
        WriteScript(name, *line.script);
    }

    // One line at a time, so that help and the list, which take every key
    // waiting as they close, take only the key that closed them.
    void TypeNext() {
        if (closeOverlay_) {
            closeOverlay_ = false;
            PressKey(kEscape);
            return;
        }
        if (next_ == lines_.size()) return;  // the keys run out: the run ends
        if (next_ > 0) done_ += lines_[next_ - 1].commands + 1;
        const SessionLine& line = lines_[next_++];
        PutScript(line);
        TypeLine(line.text);
        commandLimit = line.stopLimit;
        closeOverlay_ = line.overlay;
    }

    void TakeTurnWhenDue(uint64_t commandsOfLine) {
        const double now = emscripten_get_now();
        if (now - lastTurnMs_ < kAnimationTurnMs) return;
        const double share = static_cast<double>(done_ + commandsOfLine) / static_cast<double>(total_);
        cancelled = turtle_page_animation_progress(kAnimationRunShare * std::min(share, 1.0)) != 0;
        lastTurnMs_ = emscripten_get_now();
    }

    const std::vector<SessionLine>& lines_;
    size_t next_ = 0;
    bool closeOverlay_ = false;
    uint64_t done_ = 0;   // the commands of the lines before the one running
    uint64_t total_ = 1;  // those of all lines, each counted one more
    double lastTurnMs_ = emscripten_get_now();
    std::map<std::string, std::optional<std::string>> scriptsNow_;  // as before the replay; none: no such file
};

}  // namespace

// The session again into a GIF of the frames the window would show, ending
// on the screen the learner sees; the page's own run is put aside meanwhile
// and comes back untouched, and the page's mirror hears nothing of it.
void WebBackend::SaveAnimation() {
    animationWanted = false;
    std::vector<AnimationFrame> frames;
    {
        SessionReplay replay(sessionLines);
        ProgramOptions options;
        options.speed = G().pace.speed != 0 ? G().pace.speed : kAnimationSpeed;
        SilencePageMirror(true);
        std::unique_ptr<Globals> saved = SetGlobalsAside();
        RunProgram(replay, options);
        replay.RestoreScripts();
        RestoreGlobals(std::move(saved));
        SilencePageMirror(false);
        if (replay.cancelled) {
            turtle_page_gif_end(1);
            return;
        }
        replay.frames.Add(G().screen, replay.Now());
        frames = replay.frames.Frames(kAnimationFrames, kAnimationHoldCs);
    }
    lastYieldMs = emscripten_get_now();
    turtle_page_gif_end(SendAnimation(frames) ? 0 : 1);
}

// The frames to the page, which writes each into the GIF as it comes;
// false when the learner cancelled meanwhile.
bool WebBackend::SendAnimation(const std::vector<AnimationFrame>& frames) {
    std::array<uint8_t, 3 * kPalette.size()> rgb{};
    for (size_t i = 0; i < kPalette.size(); ++i) {
        rgb[3 * i] = kPalette[i].r;
        rgb[3 * i + 1] = kPalette[i].g;
        rgb[3 * i + 2] = kPalette[i].b;
    }
    double pixels = 0;
    for (const AnimationFrame& frame : frames) pixels += static_cast<double>(frame.pixels.size());
    turtle_page_gif_start(rgb.data(), static_cast<int>(frames.size()), pixels);
    double sent = 0;
    double lastTurnMs = emscripten_get_now();
    for (const AnimationFrame& frame : frames) {
        turtle_page_gif_frame(frame.left, frame.top, frame.width, frame.height, frame.pixels.data(), frame.delayCs);
        sent += static_cast<double>(frame.pixels.size());
        if (emscripten_get_now() - lastTurnMs < kAnimationTurnMs) continue;
        const double share = kAnimationRunShare + (1 - kAnimationRunShare) * sent / std::max(pixels, 1.0);
        if (turtle_page_animation_progress(share) != 0) return false;
        lastTurnMs = emscripten_get_now();
    }
    return true;
}

void WebBackend::ShowTitleMessage(std::string_view text) {
    turtle_page_message(text.data(), static_cast<int>(text.size()));
}

// Only the rectangle around what changed since the last present is
// converted and put on the canvas: during a long run that is mostly the
// marker's box, and the browser then redraws little.
void WebBackend::Present(const Framebuffer& screen) {
    assert(screen.pixels.size() == shown.size() && "the screen is 640 x 480");
    const uint8_t* now = screen.pixels.data();
    const uint8_t* was = shown.data();
    int top = -1, bottom = -1, left = kScreenWidth, right = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        const int first = FirstDifference(now + row, was + row);
        if (first == kScreenWidth) continue;
        if (top < 0) top = y;
        bottom = y;
        int last = kScreenWidth - 1;
        while (now[row + last] == was[row + last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) {
        turtle_page_present(rgba.data(), 0, 0, 0, 0);
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * kScreenWidth;
        for (int x = left; x <= right; ++x) {
            const size_t at = row + static_cast<size_t>(x);
            shown[at] = now[at];
            rgba[at] = kRgbaPalette[now[at] & 15];
        }
    }
    turtle_page_present(rgba.data(), left, top, right - left + 1, bottom - top + 1);
}

void WebBackend::TakeEvents() {
    char text[kEventTextSize];
    for (;;) {
        const int event = turtle_page_next_event(text, kEventTextSize);
        switch (event & kEventKindMask) {
        case kNoEvent:
            return;
        case kKeyEvent:
            TakeKey(text, (event & kCtrlFlag) != 0, (event & kAltFlag) != 0);
            break;
        case kStopEvent:
            if (running) breakPending = true;
            break;
        case kLineEvent:
            TypeFreshLine(text);
            break;
        case kSpeedEvent:
            SetSpeed(std::atoi(text));
            break;
        case kPauseEvent:
            if (running) watching.push_back(RunSignal::Pause);
            break;
        case kStepEvent:
            // At the prompt, as F10: the typed line runs paused before its first command.
            if (running)
                watching.push_back(RunSignal::Step);
            else
                keys.insert(keys.end(), {kExtendedKey, kScanF10});
            break;
        case kAnimationEvent:
            animationWanted = true;
            break;
        case kLineLimitEvent:
            TakeLineLimit(text);
            break;
        default:
            break;
        }
    }
}

void WebBackend::TakeKey(const std::string& key, bool ctrl, bool alt) {
    const WebKey converted = ConvertWebKey(key, ctrl, alt);
    if (converted.breakKey || (converted.controlC && running)) {
        if (running) breakPending = true;
        return;
    }
    // While a line runs, the keys that watch it ask it at once and type nothing ahead.
    if (running && converted.codes.size() == 2 && converted.codes[0] == kExtendedKey) {
        const int scanCode = converted.codes[1];
        const RunSignal signal = WatchingSignal(scanCode);
        if (signal != RunSignal::None) {
            watching.push_back(signal);
            return;
        }
    }
    keys.insert(keys.end(), converted.codes.begin(), converted.codes.end());
}

// A line from the page's buttons (loading an opened script): whatever was
// typed at the prompt is rubbed out first, then the line is typed and run.
void WebBackend::TypeFreshLine(const std::string& line) {
    keys.insert(keys.end(), kShortTextMax, kBackspace);
    for (int code : TextToKeyCodes(line)) keys.push_back(code);
    keys.push_back(kEnter);
}

// A limit for the line the page gives next ("0" for none); lines typed at
// the keyboard have none.
void WebBackend::TakeLineLimit(const std::string& count) {
    uint64_t limit = 0;
    for (char digit : count) {
        if (digit < '0' || digit > '9' || limit > UINT64_MAX / 10 - 1) return;
        limit = limit * 10 + static_cast<uint64_t>(digit - '0');
    }
    lineLimits.push_back(limit);
}

uint64_t WebBackend::CommandLimit() const {
    LineStarts(G().run.CurrentLine);
    if (lineLimits.empty()) return 0;
    const uint64_t limit = lineLimits.front();
    lineLimits.pop_front();
    return limit;
}
