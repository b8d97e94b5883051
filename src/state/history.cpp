#include "state/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "state/short_text.h"

namespace {

constexpr size_t kReadChunk = 65536;
// How long a save waits for another window's save to end before it gives
// up, and tries again with the next line.
constexpr int kLockAttempts = 200;
constexpr auto kLockPause = std::chrono::milliseconds(10);
// A history is private to its user, as its folders are.
constexpr mode_t kHistoryMode = 0600;

// A line as the prompt can give it: at most 255 characters, none of them
// a control character. Codes 128 to 255 are characters of the PC set.
bool Storable(std::string_view line) {
    return !line.empty() && line.size() <= kShortTextMax &&
           std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// Keeps a line at the end unless it repeats the one before, and only the
// newest kMaxLines.
void Append(std::deque<std::string>& lines, std::string_view line) {
    if (!lines.empty() && lines.back() == line) return;
    lines.emplace_back(line);
    while (lines.size() > LineHistory::kMaxLines) lines.pop_front();
}

// The lines of a history file as it is read, a piece at a time, so that a
// long file costs no more memory than its last 1,000 lines.
class HistoryParser {
public:
    void Take(std::string_view bytes) {
        if (bytes.find('\0') != std::string_view::npos) binary_ = true;
        for (size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
            Collect(bytes.substr(0, end));
            EndLine();
            bytes.remove_prefix(end + 1);
        }
        Collect(bytes);
    }
    void Finish() { EndLine(); }
    bool Binary() const { return binary_; }
    // True when every line but empty ones is one the prompt could give.
    bool AllLinesTyped() const { return allTyped_; }
    std::deque<std::string>& Lines() { return lines_; }

private:
    // A line longer than any the prompt gives is not kept whole, only known.
    void Collect(std::string_view part) {
        if (pending_.size() <= kShortTextMax) pending_.append(part.substr(0, kShortTextMax + 1 - pending_.size()));
    }
    // A repeat of the line kept before is left out, as Add leaves it out,
    // so that a save writes no repeat either.
    void EndLine() {
        if (Storable(pending_)) {
            if (lines_.empty() || lines_.back() != pending_) lines_.push_back(pending_);
        }
        else if (!pending_.empty())
            allTyped_ = false;
        if (lines_.size() > LineHistory::kMaxLines) lines_.pop_front();
        pending_.clear();
    }

    std::deque<std::string> lines_;
    std::string pending_;
    bool binary_ = false;
    bool allTyped_ = true;
};

enum class FileKind { Missing, History, NotHistory };

// Reads the file through the parser; why it is no history goes to problem.
// O_NONBLOCK keeps a FIFO put in the history's place from stopping the start.
FileKind ReadHistoryFile(const std::string& name, std::deque<std::string>& lines, std::string& problem) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return FileKind::Missing;
        problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return FileKind::NotHistory;
    }
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    HistoryParser parser;
    std::vector<char> buffer(kReadChunk);
    size_t total = 0;
    bool failed = false;
    while (regular && total <= LineHistory::kMaxLongFileBytes) {
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        total += static_cast<size_t>(count);
        parser.Take(std::string_view(buffer.data(), static_cast<size_t>(count)));
    }
    close(fd);
    parser.Finish();
    if (!regular)
        problem = "it is not a regular file";
    else if (failed)
        problem = "it cannot be read";
    else if (parser.Binary())
        problem = "it holds a NUL byte, so it is no text";
    else if (total > LineHistory::kMaxLongFileBytes)
        problem = "it is larger than 64 MB";
    else if (total > LineHistory::kMaxFileBytes && !parser.AllLinesTyped())
        problem = "it is larger than 1 MB and holds lines that were never typed at the prompt";
    if (!problem.empty()) return FileKind::NotHistory;
    lines = std::move(parser.Lines());
    return FileKind::History;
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

// Two windows save one after the other, never at once: each holds an
// exclusive lock on the history's folder while it reads and rewrites the
// history, so that no lock file is left beside it. The wait is bounded, so
// that a stopped window cannot stop another.
class HistoryLock {
public:
    explicit HistoryLock(const std::string& folder) {
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int attempt = 0; fd_ >= 0 && attempt < kLockAttempts; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            std::this_thread::sleep_for(kLockPause);
        }
    }
    ~HistoryLock() {
        if (fd_ >= 0) close(fd_);  // gives the lock back
    }
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A save killed on the way leaves HISTORY.new-PID behind; a live window's
// save in progress is left alone.
void RemoveLeftTemporaries(const std::string& history) {
    const std::filesystem::path path(history);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().string();
        if (IsLeftByEndedProcess(history, name)) unlink(name.c_str());
    }
}

bool WriteLines(std::FILE* file, const std::deque<std::string>& lines) {
    for (const std::string& line : lines)
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fputc('\n', file) == EOF)
            return false;
    return true;
}

}  // namespace

bool LineHistory::Load() {
    lines_.clear();
    unsaved_.clear();
    problem_.clear();
    fileUsable_ = true;
    if (file_.empty()) return true;
    RemoveLeftTemporaries(file_);
    if (ReadHistoryFile(FollowLinks(file_), lines_, problem_) != FileKind::NotHistory) return true;
    fileUsable_ = false;
    return false;
}

void LineHistory::Add(std::string_view line) {
    if (!Storable(line) || (!lines_.empty() && lines_.back() == line)) return;
    Append(lines_, line);
    if (file_.empty() || !fileUsable_) return;
    Append(unsaved_, line);
    if (!savesHeld_) Save();
}

bool LineHistory::Save() {
    if (file_.empty() || !fileUsable_) return false;
    if (unsaved_.empty()) return true;
    const size_t slash = file_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file_.substr(0, slash);
    if (!MakeFolders(folder)) return false;
    const HistoryLock lock(folder);
    if (!lock.Held()) return false;
    // The file as it is now: another window may have saved since.
    const std::string target = FollowLinks(file_);
    std::deque<std::string> lines;
    if (ReadHistoryFile(target, lines, problem_) == FileKind::NotHistory) {
        fileUsable_ = false;  // something else was put in its place: it stays
        return false;
    }
    for (const std::string& line : unsaved_) Append(lines, line);
    std::string error;
    if (!MayReplace(target, error) ||
        !WriteFileAtomically(target, kHistoryMode, Permissions::AsCreated, [&](std::FILE* file) { return WriteLines(file, lines); }, error))
        return false;
    unsaved_.clear();
    return true;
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
