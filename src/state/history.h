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
    // of at most 255 characters), and is not read.
    static constexpr size_t kMaxFileBytes = 1 << 20;

    // With an empty file name the lines are kept only for the run.
    explicit LineHistory(std::string file = {}) : file_(std::move(file)) {}

    // Reads the file. A missing, unreadable, binary (holding a NUL byte) or
    // oversized file, or anything but a regular file, gives an empty
    // history; lines longer than 255 characters or holding control
    // characters are skipped, as is a repeat of the line kept before it, and
    // only the last 1,000 lines are kept.
    void Load();

    // Keeps a typed line, unless it is empty or the same as the one before,
    // and rewrites the file. A file that cannot be written changes nothing
    // the user sees.
    void Add(std::string_view line);

    size_t Size() const { return lines_.size(); }
    // Oldest first.
    const std::string& Line(size_t index) const { return lines_[index]; }
    const std::string& File() const { return file_; }

    // Writes every line to a temporary file beside the history, then renames
    // it over the history, so a crash or a full disk never leaves half a
    // file. False when it could not be written.
    bool Save() const;

private:
    std::string file_;
    std::deque<std::string> lines_;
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
