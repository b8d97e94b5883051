// The lines typed at the prompt, walked back with Up and Down. The window
// program keeps them in a file across runs; everything else (tests,
// turtle-render, benchmarks) keeps them only for the run.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

class LineHistory {
public:
    static constexpr size_t kMaxLines = 1000;
    // A file larger than this cannot be one the program wrote (1,000 lines
    // of at most 255 characters): it is read only when every line of it is
    // one the prompt could have given, and then only its last 1,000 lines.
    static constexpr size_t kMaxFileBytes = 1 << 20;
    // Beyond this, a file is not read at all.
    static constexpr size_t kMaxLongFileBytes = size_t{64} << 20;

    // With an empty file name the lines are kept only for the run.
    explicit LineHistory(std::string file = {}) : file_(std::move(file)) {}

    // Reads the file, and clears away the temporary files that saves killed
    // on the way left beside it. A missing file gives an empty history.
    // Lines longer than 255 characters or holding control characters are
    // skipped, as is a repeat of the line kept before it, and only the last
    // 1,000 lines are kept. A file that is no
    // history (binary, holding a NUL byte; oversized with other lines than
    // the prompt's; unreadable; anything but a regular file) is left as it
    // is: the history is then empty and kept only for the run, and Load
    // returns false with the reason in Problem().
    bool Load();
    const std::string& Problem() const { return problem_; }

    // Keeps a typed line, unless it is empty or the same as the one before,
    // and saves it. A file that cannot be written changes nothing the user
    // sees.
    void Add(std::string_view line);

    // While held, Add keeps its lines for the next Save rather than saving
    // each one: a back end given many lines at once (a web page replaying
    // a shared program) saves them together when it next waits.
    void HoldSaves(bool held) { savesHeld_ = held; }
    // Lines are waiting for a save (held, or a save failed).
    bool Unsaved() const { return !unsaved_.empty(); }

    size_t Size() const { return lines_.size(); }
    // Oldest first.
    const std::string& Line(size_t index) const { return lines_[index]; }
    const std::string& File() const { return file_; }

    // Adds the lines typed since the last save to the file as it is now
    // (another window may have added its own meanwhile), keeping its last
    // 1,000 lines. The file is locked while it is read and rewritten, and is
    // written under a temporary name beside it and then renamed over it, so
    // that neither a crash nor another window's save loses a line. False
    // when it could not be written; the lines are then tried again at the
    // next save.
    bool Save();

private:
    std::string file_;
    std::deque<std::string> lines_;
    std::deque<std::string> unsaved_;  // typed since the last save that reached the file
    bool fileUsable_ = true;           // false: the file is left as it is
    bool savesHeld_ = false;
    std::string problem_;
};

// Where the window program keeps its history: $XDG_STATE_HOME/turtle/history,
// or ~/.local/state/turtle/history when XDG_STATE_HOME is unset, empty or not
// an absolute path. Empty when neither gives a folder.
std::string HistoryFileFor(const char* xdgStateHome, const char* home);
std::string DefaultHistoryFile();

// Walking the history from the prompt: Up goes back one line, Down forward
// one, and Down past the newest gives back an empty line.
class HistoryCursor {
public:
    explicit HistoryCursor(const LineHistory& history) : history_(history), position_(history.Size()) {}
    // False when there is nowhere to go; text is then left as it is.
    bool Up(std::string& text);
    bool Down(std::string& text);

private:
    const LineHistory& history_;
    size_t position_;  // Size() when no line of the history is chosen
};
