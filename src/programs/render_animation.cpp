#include "programs/render_animation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The whole file under a temporary name beside it, then renamed to its
// name, so that a failed write leaves nothing half-written behind.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string temporary = folder + ".turtle-animation-" + std::to_string(getpid()) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    const int writeError = written == bytes.size() ? 0 : errno;
    if (close(fd) != 0 || writeError != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(writeError != 0 ? writeError : errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SaveAnimation(AnimationRecorder& recorder, const Framebuffer& finalScreen, const AnimationOptions& options,
                   int scale, std::string& error) {
    recorder.frames.Add(finalScreen, recorder.Now());
    const std::vector<AnimationFrame> frames = recorder.frames.Frames(options.maxFrames, kHoldLastFrameCs);
    std::vector<uint8_t> bytes;
    return EncodeGif(frames, scale, bytes, error) && WriteWholeFile(options.output, bytes, error);
}
