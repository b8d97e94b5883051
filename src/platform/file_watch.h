// Tells when a file is saved, for `turtle --watch`: inotify on the file's
// folder rather than on the file, so that an editor that writes a temporary
// file and renames it over the script counts as well as one that writes the
// script in place, and a script that does not exist yet counts once it is
// made. A back end waits on Descriptor() together with its own events.
// Linux only, and not part of the page's build.
#pragma once

#include <chrono>
#include <string>

class FileWatch {
public:
    using Clock = std::chrono::steady_clock;
    // Saves that come closer together than this count as one: an editor
    // that writes a file in a few steps is run once, from its last step.
    static constexpr auto kQuietTime = std::chrono::milliseconds(15);

    FileWatch() = default;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch() { Stop(); }

    // Starts watching the file at path (its folder must exist); false, with
    // the reason in Problem(), when it cannot.
    bool Start(const std::string& path);
    void Stop();
    const std::string& Problem() const { return problem_; }

    // Readable when something happened in the folder; -1 when not watching.
    int Descriptor() const { return descriptor_; }
    // Reads what happened in the folder so far, without blocking; true when
    // the file was written and closed, or something was renamed to it.
    bool ReadChanges(Clock::time_point now);
    // True once for each save, when no other has come for kQuietTime.
    bool TakeSave(Clock::time_point now);
    // How long until a save seen is due, at least 1 ms; -1 when none waits.
    int MillisecondsUntilDue(Clock::time_point now) const;

private:
    int descriptor_ = -1;
    std::string folder_;
    std::string name_;  // the file's name in its folder
    bool saveSeen_ = false;
    Clock::time_point lastSave_{};
    std::string problem_;
};
