// Collected frames as an animated GIF, through giflib (left out of the
// page's build, which writes its GIF itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_collector.h"

// The frames as an animated GIF (the 16 colours as its palette, each pixel
// enlarged scale x scale, played in a loop). False, with the reason in
// error, when it cannot be made.
bool EncodeGif(const std::vector<AnimationFrame>& frames, int scale, std::vector<uint8_t>& bytes, std::string& error);
