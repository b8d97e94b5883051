#include "platform/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/png_image.h"

namespace {

// Pictures are written beside their place as a hidden file until whole.
constexpr char kTemporaryBase[] = ".turtle-picture";
// Made with the usual permissions, as any new file of the user's is.
constexpr mode_t kPictureMode = 0666;

// Linked: the picture has its name and the temporary one; Moved: only its name.
enum class Claim { Linked, Moved, Taken, Failed };

std::string ReasonFromErrno() { return std::strerror(errno); }

// The picture written completely, and on the disk, under a temporary name
// in the current folder.
bool WriteTemporary(TemporaryFile& file, const Framebuffer& screen, std::string& error) {
    return file.Create(kTemporaryBase, kPictureMode, error) && WritePng(screen, file.Stream(), 1, error) &&
           file.Finish(error);
}

bool NoHardLinks(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK; }

// For folders without hard links: the name is taken first, empty, and the
// finished picture then renamed over it.
Claim ClaimByRenaming(const std::string& temporary, const std::string& name, std::string& error) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPictureMode);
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

// Writes a whole file into an open stream, or says why it could not.
using StreamWriter = std::function<bool(std::FILE* file, std::string& error)>;

bool WriteText(const std::string& text, std::FILE* file, std::string& error) {
    if (std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0) return true;
    error = ReasonFromErrno();
    return false;
}

// A device or a pipe takes the file as it is written: /dev/null throws it
// away, /dev/stdout passes it on.
bool WriteInPlace(const StreamWriter& write, const std::string& target, std::string& error) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) {
        error = ReasonFromErrno();
        return false;
    }
    bool written = write(file, error);
    if (std::fclose(file) != 0 && written) {
        error = ReasonFromErrno();
        written = false;
    }
    return written;
}

bool SaveThrough(const StreamWriter& write, const std::string& path, std::string& error) {
    const std::string target = FollowLinks(path);
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return WriteInPlace(write, target, error);
    if (!MayReplace(target, error)) return false;
    TemporaryFile file;
    return file.Create(FolderOf(target) + kTemporaryBase, kPictureMode, error) && write(file.Stream(), error) &&
           file.Replace(target, Permissions::KeepOld, error);
}

}  // namespace

bool SavePicture(const Framebuffer& screen, const std::string& path, int scale, std::string& error, int rows) {
    return SaveThrough(
        [&](std::FILE* file, std::string& why) { return WritePng(screen, file, scale, why, rows); }, path, error);
}

bool SaveText(const std::string& text, const std::string& path, std::string& error) {
    return SaveThrough([&](std::FILE* file, std::string& why) { return WriteText(text, file, why); }, path, error);
}

void RemoveLeftPictureTemporaries(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error))
        if (IsLeftByEndedProcess(kTemporaryBase, entry.path().filename().string()))
            unlink(entry.path().c_str());
}

std::string SavePictureAsNew(const Framebuffer& screen, const PictureName& nameOf, int count, std::string& error) {
    TemporaryFile file;
    if (!WriteTemporary(file, screen, error)) return {};
    Claim claim = Claim::Taken;
    int number = 0;
    while (claim == Claim::Taken && number < count) claim = ClaimName(file.Name(), nameOf(++number), error);
    if (claim == Claim::Moved) file.Release();
    return claim == Claim::Linked || claim == Claim::Moved ? nameOf(number) : std::string();
}
