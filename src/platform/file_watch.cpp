/*
 * Turns the changes inotify reports in a folder into single, settled saves of one file. Start
 * opens the watch, ReadChanges drains the queue and stamps the newest save, and TakeSave hands
 * that save out once kQuietTime has passed without another. MillisecondsUntilDue tells a waiting
 * loop when to ask again. These share saveSeen_ and lastSave_, which Stop resets in part: a save
 * still waiting is dropped.
 */
#include "platform/file_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// A save in place ends with the file closed after writing; a save through
// a temporary file ends with it renamed over the script.
constexpr uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

}  // namespace

bool FileWatch::Start(const std::string& path) {
    Stop();
    const std::filesystem::path file(path);
    name_ = file.filename().string();
    folder_ = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    if (name_.empty() || name_ == "." || name_ == "..") {
        problem_ = "it names a folder, not a file";
        return false;
    }
    descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    if (inotify_add_watch(descriptor_, folder_.c_str(), kSaveEvents | IN_ONLYDIR) < 0) {
        // The reason is made before Stop, whose close may change errno.
        problem_ = "its folder cannot be watched: " + std::string(std::strerror(errno));
        Stop();
        return false;
    }
    problem_.clear();
    return true;
}

void FileWatch::Stop() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    saveSeen_ = false;
}

bool FileWatch::ReadChanges(Clock::time_point now) {
    if (descriptor_ < 0) return false;
    bool saved = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t length = read(descriptor_, buffer.data(), buffer.size());
        if (length <= 0) break;  // EAGAIN: nothing more to read for now
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            // The name is padded with zero bytes that len counts, so the comparison ends at the
            // first of them; an event without a name has len 0 and is passed over.
            if ((event.mask & kSaveEvents) != 0 && event.len > 0 && name_ == name) saved = true;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    if (saved) {
        saveSeen_ = true;
        lastSave_ = now;
    }
    return saved;
}

bool FileWatch::TakeSave(Clock::time_point now) {
    if (!saveSeen_ || now - lastSave_ < kQuietTime) return false;
    saveSeen_ = false;
    return true;
}

int FileWatch::MillisecondsUntilDue(Clock::time_point now) const {
    if (!saveSeen_) return -1;
    // Rounded up so that a wait does not end early: 4.2 ms after a save, 10.8 ms are left and give
    // 11. An overdue save gives 1, since -1 means that none waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(lastSave_ + kQuietTime - now).count();
    return static_cast<int>(std::clamp<int64_t>(left, 1, 1000));
}
