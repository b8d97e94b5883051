// turtle-render --animate: the run as an animated GIF, frame by frame as the
// window shows it at the chosen speed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame_collector.h"

struct AnimationOptions {
    std::string output;  // empty: no animation
    int speed = 6;
    uint64_t maxFrames = 1500;
};

inline constexpr int kHoldLastFrameCs = 300;
inline constexpr uint64_t kMostFrames = 1000000;

// Writes the frames the recorder collected, the screen at the end last.
// False, with the reason in error, when the file cannot be written.
bool SaveAnimation(AnimationRecorder& recorder, const Framebuffer& finalScreen, const AnimationOptions& options,
                   int scale, std::string& error);
