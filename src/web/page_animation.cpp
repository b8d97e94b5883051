#include "web/page_animation.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "language/line_commands.h"
#include "mainloop/main_loop.h"
#include "platform/frame_collector.h"
#include "platform/key_codes.h"
#include "state/globals.h"

// clang-format off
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
// clang-format on

namespace {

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
        limitBetweenLines = line.stopBetweenLines;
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

// The frames to the page, which writes each into the GIF as it comes;
// false when the learner cancelled meanwhile.
bool SendAnimation(const std::vector<AnimationFrame>& frames) {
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

}  // namespace

// The session again into a GIF of the frames the window would show, ending
// on the screen the learner sees; the page's own run is put aside meanwhile
// and comes back untouched, and the page's mirror hears nothing of it.
void SaveSessionAnimation(const std::vector<SessionLine>& lines) {
    std::vector<AnimationFrame> frames;
    {
        SessionReplay replay(lines);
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
    turtle_page_gif_end(SendAnimation(frames) ? 0 : 1);
}
