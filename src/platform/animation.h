// The screen as it was shown, frame by frame, and that animation as a GIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/framebuffer.h"
#include "platform/headless_backend.h"

// A frame as a GIF stores it: the rectangle that changed since the frame
// before (the first frame is the whole screen), and how long it stays, in
// hundredths of a second.
struct AnimationFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height palette indices, row by row
    int delayCs = 0;
};

// Collects the frames of a run as they are shown, each kept as what changed
// since the one before, so that a long animation takes little memory.
class FrameCollector {
public:
    // A frame shown at the moment; one shown at the same moment as the one
    // before replaces it (that one was never seen), and one that shows no
    // change only makes the one before stay longer.
    void Add(const Framebuffer& screen, BackendClock::time_point at);
    size_t Count() const { return captured_.size(); }
    // The frames to keep: all of them when there are at most maxFrames,
    // else maxFrames evenly spaced ones, the first and the last always among
    // them. The last stays lastDelayCs.
    std::vector<AnimationFrame> Frames(size_t maxFrames, int lastDelayCs) const;

private:
    struct Captured {
        BackendClock::time_point at;
        AnimationFrame change;
    };
    Framebuffer last_;
    std::vector<Captured> captured_;
};

// The headless back end, collecting every frame it shows: at each key wait
// and each present of a run, at the time of its made-up clock.
class AnimationRecorder : public HeadlessBackend {
public:
    int WaitKey(const Framebuffer& screen) override;
    RunSignal Poll(const Framebuffer& screen, bool present) override;
    FrameCollector frames;
    // False for a run whose frames nobody wants (a picture without
    // --animate): then none is compared or kept.
    bool collecting = true;
};

// The frames as an animated GIF (the 16 colours as its palette, each pixel
// enlarged scale x scale, played in a loop). False, with the reason in
// error, when it cannot be made.
bool EncodeGif(const std::vector<AnimationFrame>& frames, int scale, std::vector<uint8_t>& bytes, std::string& error);
