#include "programs/render_animation.h"

#include <vector>

#include "platform/gif_file.h"
#include "platform/picture_file.h"

bool SaveAnimation(AnimationRecorder& recorder, const Framebuffer& finalScreen, const AnimationOptions& options,
                   int scale, std::string& error) {
    recorder.frames.Add(finalScreen, recorder.Now());
    const std::vector<AnimationFrame> frames = recorder.frames.Frames(options.maxFrames, kHoldLastFrameCs);
    std::vector<uint8_t> bytes;
    if (!EncodeGif(frames, scale, bytes, error)) return false;
    // Written as the pictures are: whole or not at all, over a file the user
    // may write only, keeping its permissions.
    return SaveText(std::string(bytes.begin(), bytes.end()), options.output, error);
}
