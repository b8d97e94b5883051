#include "state/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "state/short_text.h"

namespace {

// A line as the prompt can give it: at most 255 characters, none of them
// a control character. Codes 128 to 255 are characters of the PC set.
bool Storable(std::string_view line) {
    return !line.empty() && line.size() <= kShortTextMax &&
           std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// Reads at most limit + 1 bytes of a regular file; empty when it is not one
// or cannot be read. O_NONBLOCK keeps a FIFO put in the history's place from
// stopping the start.
bool ReadSmallFile(const std::string& name, size_t limit, std::string& bytes) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat status {};
    bool good = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) <= limit;
    char buffer[65536];
    while (good && bytes.size() <= limit) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            good = false;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return good && bytes.size() <= limit;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

// Makes the folder and those above it that are missing, private to the
// user as state folders are.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void LineHistory::Load() {
    lines_.clear();
    if (file_.empty()) return;
    std::string bytes;
    if (!ReadSmallFile(file_, kMaxFileBytes, bytes)) return;
    if (bytes.find('\0') != std::string::npos) return;  // not a text file
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string_view line(bytes.data() + start, end - start);
        // As Add keeps them: a line the same as the one kept before it is
        // left out, so that a save writes no repeat either.
        if (Storable(line) && (lines_.empty() || lines_.back() != line)) lines_.emplace_back(line);
        start = end + 1;
    }
    while (lines_.size() > kMaxLines) lines_.pop_front();
}

void LineHistory::Add(std::string_view line) {
    if (!Storable(line) || (!lines_.empty() && lines_.back() == line)) return;
    lines_.emplace_back(line);
    while (lines_.size() > kMaxLines) lines_.pop_front();
    if (!file_.empty()) Save();
}

bool LineHistory::Save() const {
    if (file_.empty()) return false;
    const size_t slash = file_.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(file_.substr(0, slash))) return false;
    std::string bytes;
    for (const std::string& line : lines_) {
        bytes += line;
        bytes += '\n';
    }
    const std::string temporary = file_ + ".new-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // Only a file written to the end and on the disk takes the history's place.
    bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), file_.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

std::string HistoryFileFor(const char* xdgStateHome, const char* home) {
    // The base folder standard: a relative XDG_STATE_HOME is ignored.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/turtle/history";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/turtle/history";
    return {};
}

std::string DefaultHistoryFile() { return HistoryFileFor(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")); }

bool HistoryCursor::Up(std::string& text) {
    if (position_ == 0) return false;
    text = history_.Line(--position_);
    return true;
}

bool HistoryCursor::Down(std::string& text) {
    if (position_ >= history_.Size()) return false;
    ++position_;
    text = position_ == history_.Size() ? std::string() : history_.Line(position_);
    return true;
}
