#include "fuzz_support.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "mainloop/main_loop.h"
#include "platform/key_codes.h"
#include "state/globals.h"

namespace {

// A typed Ctrl+C, which stops a running line as the break key does.
constexpr uint8_t kBreakByte = kControlC;
// F12 presses typed from one input.
constexpr int kMostPictures = 2;

std::string sandboxDirectory;
int sandboxFd = -1;
int homeFd = -1;             // the folder the fuzzer was started in
bool sandboxClosed = false;  // true while the program runs
bool sandboxWritten = false; // the program created a file since it was emptied

void RemoveSandbox() { std::filesystem::remove_all(sandboxDirectory); }

// Pictures saved with F12 and anything else a run leaves behind go, so that
// every input starts from the same empty folder.
void EmptySandbox() {
    for (const auto& entry : std::filesystem::directory_iterator(sandboxDirectory))
        std::filesystem::remove_all(entry.path());
}

void ChangeFolder(int fd) {
    if (fchdir(fd) != 0) FuzzFail("changing the folder");
}

// The program opens scripts with open(): a name with a slash could reach a
// terminal or a pipe that never ends, so while it runs such a name is
// refused, and a plain name is looked up in the sandbox, its current folder.
int OpenFile(const char* path, int flags, int mode) {
    if (sandboxClosed && std::strchr(path, '/') != nullptr) {
        errno = ENOENT;
        return -1;
    }
    // Every file the program makes is made here first (a picture's name is
    // linked or renamed from one), so this tells whether there is anything
    // to clear away after the run.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) sandboxWritten = true;
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// The sandbox must really be in force, or the fuzzing would read the
// machine's files or never reach a script.
void CheckSandbox() {
    const std::string probe = sandboxDirectory + "probe";
    std::FILE* file = std::fopen(probe.c_str(), "w");
    if (file == nullptr) FuzzFail("creating the probe file");
    std::fclose(file);
    ChangeFolder(sandboxFd);
    sandboxClosed = true;
    const int inside = open("probe", O_RDONLY | O_CLOEXEC);
    const int outside = open("/dev/null", O_RDONLY | O_CLOEXEC);
    sandboxClosed = false;
    ChangeFolder(homeFd);
    if (inside < 0 || outside >= 0) {
        std::fprintf(stderr, "the fuzz sandbox does not catch open()\n");
        std::abort();
    }
    close(inside);
    EmptySandbox();
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    int mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    return OpenFile(path, flags, mode);
}

void EnterSandbox() {
    if (sandboxFd >= 0) return;
    // A screen, the images an overlay saves and an animation's frames are a
    // few hundred kilobytes each, which glibc would map afresh for every
    // input and the kernel clear page by page; kept in the heap, the same
    // memory serves the next input. (AddressSanitizer's allocator ignores
    // this.)
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0) FuzzFail("redirecting standard input");
    close(devNull);
    // In memory where the machine has it: pictures saved with F12 are
    // written and removed again for many inputs a second.
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(memory, error) && access(memory.c_str(), W_OK) == 0
            ? memory
            : std::filesystem::temp_directory_path();
    std::string pattern = (base / "turtle-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FuzzFail("making the sandbox directory");
    sandboxDirectory = pattern + "/";
    sandboxFd = ::open(sandboxDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    homeFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sandboxFd < 0 || homeFd < 0) FuzzFail("opening the sandbox directory");
    std::atexit(RemoveSandbox);
    CheckSandbox();
}

const std::string& SandboxDirectory() { return sandboxDirectory; }

void FuzzFail(const char* what) {
    std::perror(what);
    std::abort();
}

void FuzzFail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
}

void WriteSandboxFile(const char* name, std::string_view bytes) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) FuzzFail("creating a file in the sandbox");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        FuzzFail("writing a file in the sandbox");
}

void TypingBackend::TypeBytes(const uint8_t* data, size_t size) {
    keys.clear();
    std::vector<bool> pauseAfter;
    const auto type = [&](uint8_t byte) {
        const bool lineEnd = byte == '\n';
        keys.push_back(lineEnd ? kEnter : byte == kBreakByte ? kBreakKey : byte);
        pauseAfter.push_back(lineEnd);
    };
    int picturesSaved = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0 || i + 1 == size) {
            type(data[i]);
            continue;
        }
        // An extended key. F12 after the first two of an input is left out:
        // each press writes a whole picture, and a third only numbers the
        // file higher (such presses took a third of the time of the inputs
        // that made them).
        const uint8_t scanCode = data[++i];
        if (scanCode == kScanF12 && ++picturesSaved > kMostPictures) continue;
        type(0);
        type(scanCode);
    }
    // Turned around, so that it is indexed by the keys still queued.
    pauseBefore.assign(keys.size() + 1, false);
    for (size_t i = 0; i < pauseAfter.size(); ++i) pauseBefore[pauseAfter.size() - 1 - i] = pauseAfter[i];
}

uint64_t TypingBackend::CommandLimit() const {
    // Asked as a line starts, while the last line's count still stands.
    commandsUsed += G().pace.commandsRun;
    return commandsUsed < budget ? budget - commandsUsed : 1;
}

bool TypingBackend::KeyWaiting() {
    if (keys.size() < pauseBefore.size() && pauseBefore[keys.size()]) return false;
    return HeadlessBackend::KeyWaiting();
}

// The fuzzer's own folder is left only for the run: it reads its corpus and
// writes its findings by names relative to it.
void RunSandboxed(TypingBackend& backend) {
    RunSandboxed([&backend] { RunProgram(backend); });
}

void RunSandboxed(const std::function<void()>& run) {
    ChangeFolder(sandboxFd);
    sandboxClosed = true;
    run();
    sandboxClosed = false;
    ChangeFolder(homeFd);
    if (sandboxWritten) EmptySandbox();
    sandboxWritten = false;
}
