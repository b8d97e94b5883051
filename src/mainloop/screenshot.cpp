#include "mainloop/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "state/report.h"
#include "state/globals.h"
#include "state/run_control.h"
#include "platform/key_codes.h"
#include "platform/png_image.h"
#include "turtle/marker.h"

namespace {

constexpr int kHighestNumber = 9999;
constexpr int kTemporaryAttempts = 100;

// Linked: the picture has its name and the temporary one; Moved: only its name.
enum class Claim { Linked, Moved, Taken, Failed };

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReasonFromErrno() { return std::strerror(errno); }

// A new empty file beside the picture's place. It is made with open() rather
// than mkstemp() so that the picture gets the usual permissions.
std::string MakeTemporaryFile(const std::string& folder, std::string& error) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        const std::string name =
            folder + ".turtle-picture-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    error = ReasonFromErrno();
    return {};
}

// The picture written completely under a temporary name; empty on failure.
std::string WriteTemporary(const Framebuffer& screen, const std::string& folder, int scale, std::string& error) {
    const std::string temporary = MakeTemporaryFile(folder, error);
    if (temporary.empty()) return {};
    if (!WritePng(screen, temporary, scale, error)) {
        unlink(temporary.c_str());
        return {};
    }
    return temporary;
}

bool NoHardLinks(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK; }

// For folders without hard links: the name is taken first, empty, and the
// finished picture then renamed over it.
Claim ClaimByRenaming(const std::string& temporary, const std::string& name, std::string& error) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return Claim::Taken;
        error = ReasonFromErrno();
        return Claim::Failed;
    }
    close(fd);
    if (rename(temporary.c_str(), name.c_str()) == 0) return Claim::Moved;
    error = ReasonFromErrno();
    unlink(name.c_str());
    return Claim::Failed;
}

// Gives the finished picture the name unless a file already has it: link()
// never replaces an existing file.
Claim ClaimName(const std::string& temporary, const std::string& name, std::string& error) {
    if (link(temporary.c_str(), name.c_str()) == 0) return Claim::Linked;
    if (errno == EEXIST) return Claim::Taken;
    if (NoHardLinks(errno)) return ClaimByRenaming(temporary, name, error);
    error = ReasonFromErrno();
    return Claim::Failed;
}

// Where a picture written to path really goes: a symbolic link, or a chain
// of them, is followed to its target, so that the link stays a link.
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

std::string NumberedName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "turtle-%04d.png", number);
    return name;
}

}  // namespace

bool SavePicture(const Framebuffer& screen, const std::string& path, int scale, std::string& error) {
    const std::string target = FollowLinks(path);
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        // A device or a pipe takes the picture as it is written: /dev/null
        // throws it away, /dev/stdout passes it on.
        return WritePng(screen, target, scale, error);
    }
    const std::string temporary = WriteTemporary(screen, FolderOf(target), scale, error);
    if (temporary.empty()) return false;
    if (rename(temporary.c_str(), target.c_str()) == 0) return true;
    error = ReasonFromErrno();
    unlink(temporary.c_str());
    return false;
}

std::string SaveNumberedPicture(const Framebuffer& screen, std::string& error) {
    const std::string temporary = WriteTemporary(screen, "", 1, error);
    if (temporary.empty()) return {};
    Claim claim = Claim::Taken;
    int number = 0;
    while (claim == Claim::Taken && number < kHighestNumber)
        claim = ClaimName(temporary, NumberedName(++number), error);
    if (claim != Claim::Moved) unlink(temporary.c_str());
    if (claim == Claim::Taken) error = "every picture number is taken";
    return claim == Claim::Linked || claim == Claim::Moved ? NumberedName(number) : std::string();
}

void SaveScreenPicture() {
    ShowDueMarker();
    std::string error;
    const std::string name = SaveNumberedPicture(G().screen, error);
    if (name.empty())
        ReportError(ErrorKind::Notice, "Cannot save picture!");
    else if (ReportOnScreen())
        G().backend->ShowTitleMessage("Saved " + name);  // the report stays readable
    else
        ReportError(ErrorKind::Notice, "Saved " + name);
}

bool ReportOnScreen() {
    const ReportRecord& report = G().lastReport;
    return report.made && report.kind != ErrorKind::Notice;
}

void HandleExtendedKey(int scanCode) {
    if (scanCode == kScanF12) SaveScreenPicture();
}
