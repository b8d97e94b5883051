// The screen as it was shown, frame by frame: the frames of a run collected
// as the rectangles that changed, within a budget of memory, and the
// headless back end that collects them. platform/gif_file.h writes them as a
// GIF; the page writes them itself.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The memory a run's frames may take, whatever the run's length.
inline constexpr size_t kFrameBudgetBytes = size_t{64} << 20;

// Collects the frames of a run as they are shown, each kept as what changed
// since the one before, within a budget of bytes: when the kept frames
// would take more, every two neighbours become one (what both changed, shown
// at the later one's moment), and from then on each kept frame stands for
// twice as many of those shown. A run of any length thus keeps frames
// evenly spread over its time, the first (the whole screen) and the newest
// always among them. turtle-render --animate and the page's Save animation
// both collect through it.
class FrameCollector {
public:
    explicit FrameCollector(size_t budgetBytes = kFrameBudgetBytes) : budget_(budgetBytes) {}
    // A frame shown at the moment; one shown at the same moment as the one
    // before replaces it (that one was never seen), and one that shows no
    // change only makes the one before stay longer.
    void Add(const Framebuffer& screen, BackendClock::time_point at);
    size_t Count() const { return captured_.size(); }
    // The memory the kept frames take (their pixels and bookkeeping); at
    // most the budget once more than two frames are kept.
    size_t Bytes() const;
    // How many shown frames each kept one stands for at most: 1 until the
    // budget first fills, then doubled at each thinning.
    size_t Stride() const { return stride_; }
    // The frames to keep: all of them when there are at most maxFrames,
    // else maxFrames evenly spaced ones, the first and the last always among
    // them. The last stays lastDelayCs.
    std::vector<AnimationFrame> Frames(size_t maxFrames, int lastDelayCs) const;

private:
    struct Captured {
        BackendClock::time_point at;
        AnimationFrame change;
        size_t shown = 1;  // the frames shown that it stands for
    };
    static size_t CostOf(const Captured& captured);
    void Keep(Captured captured);
    void Thin();

    size_t budget_;
    size_t bytes_ = 0;
    size_t stride_ = 1;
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
