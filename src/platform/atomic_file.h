// Files that are either wholly written or not at all: the history and the
// pictures are written under a temporary name in the same folder, put on the
// disk, and only then renamed into their place, so that a crash, a kill or a
// full disk never leaves half a file where a whole one stood.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

// What a file that replaces another gets: the old one's permissions (and,
// where allowed, its owner), as cp and the shell's > leave them, or those it
// was created with (a private file stays private).
enum class Permissions { KeepOld, AsCreated };

// A file being written under the name BASE.new-PID, removed again unless it
// was given its final name.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { Discard(); }

    // Makes the empty file beside base with these permissions (less the
    // umask). False, with the reason in error, when it cannot be made.
    bool Create(const std::string& base, mode_t mode, std::string& error);
    std::FILE* Stream() const { return stream_; }
    const std::string& Name() const { return name_; }

    // Flushes the file, puts it on the disk and closes it. False, with the
    // reason in error, when any of that failed.
    bool Finish(std::string& error);

    // Finishes the file and renames it over path, which need not exist.
    bool Replace(const std::string& path, Permissions permissions, std::string& error);

    // The file was given its name by other means (a hard link made elsewhere
    // still needs the temporary name removed: Discard does that).
    void Release();
    // Closes and removes the temporary file, if it is still there.
    void Discard();

private:
    std::string name_;
    std::FILE* stream_ = nullptr;
    int slot_ = -1;  // where a signal handler finds the name
};

// Writes a file in one step as TemporaryFile does: write puts the contents
// into the stream and says whether it could. False, with the reason in error,
// when anything failed; path is then as it was.
bool WriteFileAtomically(const std::string& path, mode_t mode, Permissions permissions,
                         const std::function<bool(std::FILE*)>& write, std::string& error);

// Where a file written to path really goes: a symbolic link, or a chain of
// them, is followed to its target, so that the link stays a link.
std::string FollowLinks(std::string path);

// The folder part of a path, with its slash; empty for a plain name.
std::string FolderOf(const std::string& path);

// Whether the user may replace what stands at path: true when nothing does,
// or a file the user may write. A file the user may not write (a read-only
// one, or one in another's keeping) is refused, as cp and the shell's >
// refuse it; error then says why.
bool MayReplace(const std::string& path, std::string& error);

// Whether a file could be written at path, looked at before any work is
// done: its folder must be there and writable, and a file already there one
// the user may replace (a device or a pipe is written in place). False, with
// the reason in error, when it could not.
bool CanWriteFile(const std::string& path, std::string& error);

// Removes every temporary file this process is writing, and nothing else;
// safe in a signal handler, so that an interrupted program leaves none.
void RemoveTemporariesNow();

// For a program's main(): Ctrl+C, a kill or a closed terminal while a file
// is being written leaves no temporary file; the program then ends by the
// signal as it would have. A signal ignored from the start (nohup) stays
// ignored, but for `always` (SIGTERM for a worker that must end with its
// parent).
void RemoveTemporariesOnSignals(int always = 0);

// The name a temporary file for base gets in this process (BASE.new-PID),
// and whether a name is one made for base by a process that has ended, so
// that what a killed writer left can be cleared away.
std::string TemporaryNameFor(const std::string& base);
bool IsLeftByEndedProcess(const std::string& base, const std::string& name);
