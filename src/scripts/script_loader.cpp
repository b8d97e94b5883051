#include "scripts/script_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "state/report.h"
#include "state/review.h"
#include "language/interpreter.h"
#include "language/line_commands.h"
#include "state/short_text.h"
#include "state/globals.h"
#include "state/run_control.h"
#include "turtle/marker.h"

namespace {

constexpr int kEndOfFile = 26;  // Ctrl-Z: nothing from it on is read
constexpr int kNoByte = -1;
constexpr size_t kBytesPerPoll = 4096;
// How long a read waits on a slow pipe or terminal before the window is
// looked at again: short enough for the break key, long enough that an idle
// wait costs next to nothing.
constexpr int kReadWaitMs = 100;

// Reads a script byte by byte through a buffer. A read failure or a stop by
// the break key ends the reading; a file descriptor is closed on every path.
class ScriptReader {
public:
    explicit ScriptReader(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {}
    // Reads a text kept in memory instead: a script read before, run again.
    explicit ScriptReader(std::string_view text) : fd_(-1), ownsFd_(false), text_(text), fromText_(true) {}
    ~ScriptReader() {
        if (ownsFd_) close(fd_);
    }
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;

    bool Failed() const { return failed_; }

    // Where reading stands: the bytes taken from the script so far, and
    // whether the last line ended with CR (an LF after it is then skipped).
    size_t Consumed() const { return filled_ - (length_ - position_); }
    bool AfterReturn() const { return afterReturn_; }
    // Reading goes on after a line that ended with CR.
    void ContinueAfterReturn(bool afterReturn) { afterReturn_ = afterReturn; }

    // Windows Notepad starts a UTF-8 file with a byte-order mark, which is
    // no part of the first command. It is looked for in the first read only.
    void SkipByteOrderMark() {
        constexpr uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
        if (Peek() == kNoByte || length_ - position_ < sizeof kMark) return;
        if (std::equal(std::begin(kMark), std::end(kMark), buffer_.begin() + static_cast<std::ptrdiff_t>(position_)))
            position_ += sizeof kMark;
    }

    int Peek() {
        if (position_ == length_ && !Fill()) return kNoByte;
        return buffer_[position_];
    }
    // True at the physical end, before a Ctrl-Z, or when reading cannot go on.
    bool AtEnd() {
        SkipLineFeedAfterReturn();
        const int byte = Peek();
        return byte == kNoByte || byte == kEndOfFile;
    }

    // A line ends at CR, LF or CR LF; it keeps at most 255 characters and the
    // rest of a longer line is skipped. False when the read failed or stopped.
    // A CR ends the line at once, so that a line from a slow pipe runs
    // without waiting for the next byte; an LF that then comes is skipped.
    bool ReadLine(std::string& line) {
        line.clear();
        SkipLineFeedAfterReturn();
        size_t skipped = 0;
        for (;;) {
            const int byte = Peek();
            if (byte == kNoByte || byte == kEndOfFile) break;
            ++position_;
            if (byte == '\r') {
                afterReturn_ = true;
                break;
            }
            if (byte == '\n') break;
            if (line.size() < kShortTextMax) {
                line.push_back(static_cast<char>(byte));
            } else if (++skipped % kBytesPerPoll == 0 && PollWhileReading()) {
                stopped_ = true;
                break;
            }
        }
        return !failed_ && !stopped_;
    }

private:
    void SkipLineFeedAfterReturn() {
        if (!afterReturn_) return;
        afterReturn_ = false;
        if (Peek() == '\n') ++position_;
    }

    bool Fill() {
        if (failed_ || stopped_ || atEnd_) return false;
        if (fromText_) return FillFromText();
        for (;;) {
            if (!WaitReadable()) return false;
            const ssize_t count = read(fd_, buffer_.data(), buffer_.size());
            if (count > 0) {
                position_ = 0;
                length_ = static_cast<size_t>(count);
                filled_ += length_;
                KeepScriptBytes(buffer_.data(), length_);  // for a review of the line
                return true;
            }
            if (count == 0) {
                atEnd_ = true;
                return false;
            }
            // A descriptor in non-blocking mode may have nothing yet: wait again.
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                failed_ = true;
                return false;
            }
        }
    }

    bool FillFromText() {
        if (text_.empty()) {
            atEnd_ = true;
            return false;
        }
        length_ = std::min(text_.size(), buffer_.size());
        std::copy_n(text_.begin(), length_, buffer_.begin());
        text_.remove_prefix(length_);
        position_ = 0;
        filled_ += length_;
        return true;
    }

    // Standard input may be a terminal or a pipe that is slow to deliver;
    // the break key and the window stay answered while it is awaited.
    bool WaitReadable() {
        for (;;) {
            pollfd request{fd_, POLLIN, 0};
            const int ready = poll(&request, 1, kReadWaitMs);
            if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // read() tells what went wrong
            SlowPoll();
            if (RunStopped()) {
                stopped_ = true;
                return false;
            }
        }
    }

    int fd_;
    bool ownsFd_;
    std::array<uint8_t, 65536> buffer_{};
    size_t position_ = 0;
    size_t length_ = 0;
    size_t filled_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    bool stopped_ = false;
    bool afterReturn_ = false;  // the last line ended with CR
    std::string_view text_;
    bool fromText_ = false;
};

void EraseMarkerIfDrawing() {
    if (G().turtle.DrawingEnabled) EraseMarker();
}

// A line kept for review notes where reading goes on after each line, so
// that a copy of the run taken in it can carry on reading from there.
void NoteReadingPlace(const ScriptReader& reader) {
    RunPosition& position = G().position;
    if (!position.tracking) return;
    position.inScript = true;
    position.scriptOffset = reader.Consumed();
    position.afterReturn = reader.AfterReturn();
}

// Returns what happened and the last line read. Line N
// of the script runs as the load line's command number plus N - 1, and the
// number counts on past the last line; it is counted only once the next
// line has been read, so that a stop while a slow script is awaited shows
// the line on show with its own number. A replay from a copy of the run
// (resume) carries on the line the copy was taken in, then reads on.
LoadOutcome RunLines(ScriptReader& reader, const Checkpoint* resume = nullptr) {
    std::optional<std::string> lastLine;
    std::string line;
    line.reserve(kShortTextMax);
    do {
        if (resume) {
            line = resume->state->run.CurrentLine;
            G().run.CurrentLine = line;
            ResumeCommands(line, *resume);
            resume = nullptr;
        } else {
            EraseMarkerIfDrawing();
            // A break while a line is still being read is reported with the
            // caret under the start of the line on show.
            G().errorContext.length = G().run.CurrentLine.size();
            if (!reader.ReadLine(line)) break;
            NoteReadingPlace(reader);
            if (lastLine) CountLine(G().run);
            G().run.CurrentLine = line;  // what a report shows
            ExecuteCommands(line);
        }
        lastLine = line;
        if (PollWhileReading()) break;
    } while (!reader.AtEnd());
    G().position.inScript = false;
    if (lastLine) CountLine(G().run);
    const LoadResult result = reader.Failed() ? LoadResult::ReadFailed : LoadResult::Read;
    if (result == LoadResult::ReadFailed) ReportError(ErrorKind::Notice, "Cannot read file!");
    EraseMarkerIfDrawing();
    return {result, lastLine};
}

// A script is a regular file or a pipe. Anything else that opens (a folder,
// a device) cannot be read as one, and is not found as a script.
int OpenScript(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))) return fd;
    close(fd);
    return -1;
}

// A name the current folder does not have at all (not one it has but
// cannot open) is looked for among the examples when it is a plain name.
int OpenScriptOrExample(const std::string& name) {
    const int fd = OpenScript(name);
    const std::string& examples = G().examplesFolder;
    if (fd >= 0 || name.find('/') != std::string::npos || examples.empty()) return fd;
    struct stat status {};
    if (lstat(name.c_str(), &status) == 0 || errno != ENOENT) return fd;
    return OpenScript(examples + "/" + name);
}

void RememberOpened(int fd) {
    struct stat status {};
    G().lastScript = {};
    if (fstat(fd, &status) != 0) return;
    G().lastScript = {LoadResult::None, true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

}  // namespace

std::string InstalledExamplesFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) return {};
    return (program.parent_path().parent_path() / "share" / "turtle" / "examples").string();
}

LoadOutcome LoadScript(std::string name) {
    name = LoadedFileName(ShortText(name));
    // A line run again for a review reads the script as it was read then.
    if (const std::string* kept = G().review.replayScript) {
        const Checkpoint* resume = G().review.resume;
        if (resume && resume->inScript) {
            auto reader = std::make_unique<ScriptReader>(std::string_view(*kept).substr(resume->scriptOffset));
            reader->ContinueAfterReturn(resume->afterReturn);
            return RunLines(*reader, resume);
        }
        auto reader = std::make_unique<ScriptReader>(std::string_view(*kept));
        reader->SkipByteOrderMark();
        return RunLines(*reader);
    }
    // An empty name reads standard input, which stays open afterwards.
    const bool fromStandardInput = name.empty();
    // Opening a FIFO would wait for a writer where the break key is not
    // answered; without blocking, the wait happens in the reader's poll.
    const int fd = fromStandardInput ? STDIN_FILENO : OpenScriptOrExample(name);
    if (fd < 0) {
        G().lastScript = {LoadResult::NotFound};
        ReportError(ErrorKind::Notice, "File not found!");
        return {LoadResult::NotFound, std::nullopt};
    }
    RememberOpened(fd);
    auto reader = std::make_unique<ScriptReader>(fd, !fromStandardInput);
    reader->SkipByteOrderMark();
    const LoadOutcome outcome = RunLines(*reader);
    G().lastScript.result = outcome.result;
    return outcome;
}
