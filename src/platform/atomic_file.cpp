#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

constexpr int kNameAttempts = 100;
constexpr std::string_view kTemporaryMark = ".new-";

std::string ReasonFromErrno() { return std::strerror(errno); }

// The temporary files being written, by name, for a signal handler to
// remove (RemoveTemporariesNow). A signal handler may read only plain memory,
// so this is process-wide, outside the program's record: a slot is filled
// before it is marked in use, and freed only after its file is gone or
// renamed.
constexpr int kTemporarySlots = 4;
struct TemporarySlot {
    char name[PATH_MAX] = {};
    volatile sig_atomic_t inUse = 0;
};
TemporarySlot temporarySlots[kTemporarySlots];

int NoteTemporary(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        TemporarySlot& entry = temporarySlots[slot];
        if (entry.inUse) continue;
        std::memcpy(entry.name, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        entry.inUse = 1;
        return slot;
    }
    return -1;
}

void ForgetTemporary(int slot) {
    if (slot >= 0) temporarySlots[slot].inUse = 0;
}

// The rename is only lasting once the folder that holds the name is on the
// disk too; a folder that cannot be synced loses nothing but that.
void SyncFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A replaced file keeps what its owner gave it: its permissions always, its
// owner and group where the user may keep them.
void KeepModeAndOwner(int fd, const struct stat& old) {
    fchmod(fd, old.st_mode & 07777);
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away; the group alone may still be kept.
        [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
}

bool ParseProcess(std::string_view text, pid_t& process) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, process);
    return !text.empty() && result.ec == std::errc() && process > 0 && (result.ptr == end || *result.ptr == '-');
}

}  // namespace

std::string TemporaryNameFor(const std::string& base) {
    return base + std::string(kTemporaryMark) + std::to_string(getpid());
}

bool IsLeftByEndedProcess(const std::string& base, const std::string& name) {
    const std::string prefix = base + std::string(kTemporaryMark);
    pid_t process = 0;
    if (!name.starts_with(prefix) || !ParseProcess(std::string_view(name).substr(prefix.size()), process)) return false;
    // A process that is there but not ours (EPERM) is alive all the same.
    return kill(process, 0) != 0 && errno == ESRCH;
}

bool TemporaryFile::Create(const std::string& base, mode_t mode, std::string& error) {
    Discard();
    const std::string first = TemporaryNameFor(base);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = attempt == 0 ? first : first + "-" + std::to_string(attempt);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        stream_ = fdopen(fd, "wb");
        if (stream_ == nullptr) {
            error = ReasonFromErrno();
            close(fd);
            unlink(name.c_str());
            return false;
        }
        name_ = name;
        slot_ = NoteTemporary(name_);
        return true;
    }
    error = ReasonFromErrno();
    return false;
}

bool TemporaryFile::Finish(std::string& error) {
    if (stream_ == nullptr) return !name_.empty();
    bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (!written) error = std::ferror(stream_) ? "the write failed" : ReasonFromErrno();
    if (written && fsync(fileno(stream_)) != 0) {
        error = ReasonFromErrno();
        written = false;
    }
    if (std::fclose(stream_) != 0 && written) {
        error = ReasonFromErrno();
        written = false;
    }
    stream_ = nullptr;
    return written;
}

bool TemporaryFile::Replace(const std::string& path, Permissions permissions, std::string& error) {
    struct stat old {};
    if (permissions == Permissions::KeepOld && stream_ != nullptr && stat(path.c_str(), &old) == 0 &&
        S_ISREG(old.st_mode))
        KeepModeAndOwner(fileno(stream_), old);
    if (!Finish(error)) return false;
    if (rename(name_.c_str(), path.c_str()) != 0) {
        error = ReasonFromErrno();
        return false;
    }
    name_.clear();
    ForgetTemporary(slot_);
    slot_ = -1;
    SyncFolder(path);
    return true;
}

void TemporaryFile::Discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!name_.empty()) unlink(name_.c_str());
    name_.clear();
    ForgetTemporary(slot_);
    slot_ = -1;
}

void TemporaryFile::Release() {
    name_.clear();
    ForgetTemporary(slot_);
    slot_ = -1;
}

void RemoveTemporariesNow() {
    for (TemporarySlot& entry : temporarySlots)
        if (entry.inUse) unlink(entry.name);
}

void RemoveTemporariesOnSignals(int always) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (signal != always && sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = [](int caught) {
            RemoveTemporariesNow();
            raise(caught);  // the handler was reset: this ends the program
        };
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

bool WriteFileAtomically(const std::string& path, mode_t mode, Permissions permissions,
                         const std::function<bool(std::FILE*)>& write, std::string& error) {
    TemporaryFile file;
    if (!file.Create(path, mode, error)) return false;
    if (!write(file.Stream())) {
        error = "the write failed";
        return false;
    }
    return file.Replace(path, permissions, error);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FollowLinks(std::string path) {
    constexpr int kMostLinks = 40;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return path;
        target.resize(static_cast<size_t>(length));
        path = target.starts_with('/') ? target : FolderOf(path) + target;
    }
    return path;
}

bool CanWriteFile(const std::string& path, std::string& error) {
    const std::string target = FollowLinks(path);
    struct stat status {};
    if (stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (!S_ISREG(status.st_mode)) return true;  // a device or a pipe takes it in place
        if (!MayReplace(target, error)) return false;
    }
    const std::string folder = FolderOf(target);
    if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
    error = ReasonFromErrno();
    return false;
}

bool MayReplace(const std::string& path, std::string& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return true;  // nothing there to lose
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
    error = ReasonFromErrno();
    return false;
}
