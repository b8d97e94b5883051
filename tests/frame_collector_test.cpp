// The frames of an animation kept within a budget of bytes, however long
// the run: thinned evenly, each kept frame the screen as it was shown then.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/frame_collector.h"

namespace {

constexpr auto kFrameGap = std::chrono::milliseconds(20);
const BackendClock::time_point kStart = BackendClock::time_point{} + std::chrono::hours(1);

// Shown frame k (from 1) colours one pixel: the next along the rows, as a
// drawing grows, or one far from the one before, so that frames put
// together need a rectangle over much of the screen. The places come round
// again every 1,920 frames, each round in the next colour, so that every
// frame changes the screen.
void ShowStep(Framebuffer& screen, int k, bool scattered) {
    const int x = scattered ? (k * 7) % kScreenWidth : k % kScreenWidth;
    const int y = scattered ? (k * 13) % kScreenHeight : k / kScreenWidth;
    screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>(1 + (k / 1920) % 15);
}

// The frames as a viewer plays them, each checked against the screen shown
// at its moment.
void ExpectEachFrameIsTheScreenOfItsMoment(const std::vector<AnimationFrame>& frames, int steps, bool scattered) {
    std::vector<uint8_t> canvas(static_cast<size_t>(kScreenWidth) * kScreenHeight, kBlack);
    Framebuffer shown;
    int step = 0, atCs = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const AnimationFrame& frame = frames[i];
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(canvas.data() + static_cast<size_t>((frame.top + y) * kScreenWidth + frame.left),
                        frame.pixels.data() + static_cast<size_t>(y * frame.width), static_cast<size_t>(frame.width));
        const int at = atCs / 2;  // a frame was shown every 2 hundredths
        for (; step < at; ShowStep(shown, ++step, scattered)) {}
        ASSERT_EQ(step, at) << "frame " << i;
        ASSERT_TRUE(canvas == shown.pixels) << "frame " << i << " is not the screen shown at step " << at;
        atCs += frame.delayCs;
    }
    EXPECT_EQ(step, steps) << "the last frame is the last screen";
}

TEST(FrameCollectorTest, ALongRunStaysWithinTheBudgetThinnedEvenly) {
    struct Case {
        const char* name;
        size_t budget;
        int steps;
        bool scattered;
    };
    const Case kCases[] = {
        {"the budget never fills", size_t{8} << 20, 3000, false},
        {"the budget fills many times", 400 * 1024, 40000, false},
        {"scattered changes", size_t{4} << 20, 40000, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FrameCollector collector(c.budget);
        Framebuffer screen;
        collector.Add(screen, kStart);
        size_t most = 0;
        for (int k = 1; k <= c.steps; ++k) {
            ShowStep(screen, k, c.scattered);
            collector.Add(screen, kStart + k * kFrameGap);
            most = std::max(most, collector.Bytes());
        }
        EXPECT_LE(most, c.budget);
        const size_t stride = collector.Stride();
        // Every kept frame after the first stands for at most `stride` shown
        // ones, and the budget is not left mostly empty.
        EXPECT_GE(collector.Count(), static_cast<size_t>(c.steps) / stride);
        const std::vector<AnimationFrame> frames = collector.Frames(1000000, 300);
        ASSERT_EQ(frames.size(), collector.Count());
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            ASSERT_LE(frames[i].delayCs, static_cast<int>(2 * stride)) << "frame " << i << " stays too long";
        ExpectEachFrameIsTheScreenOfItsMoment(frames, c.steps, c.scattered);
    }
}

TEST(FrameCollectorTest, WholeScreenChangesStillKeepTheFirstAndTheLast) {
    // Every frame a new colour over the whole screen: each kept change is the
    // whole screen, and only thinning keeps them within the budget.
    const size_t budget = size_t{3} << 20;
    FrameCollector collector(budget);
    Framebuffer screen;
    collector.Add(screen, kStart);
    for (int k = 1; k <= 200; ++k) {
        std::fill(screen.pixels.begin(), screen.pixels.end(), static_cast<uint8_t>(1 + k % 15));
        collector.Add(screen, kStart + k * kFrameGap);
        ASSERT_LE(collector.Bytes(), budget) << "frame " << k;
    }
    const std::vector<AnimationFrame> frames = collector.Frames(1000000, 300);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front().pixels, std::vector<uint8_t>(frames.front().pixels.size(), kBlack));
    EXPECT_EQ(frames.back().pixels, screen.pixels);
}

}  // namespace
