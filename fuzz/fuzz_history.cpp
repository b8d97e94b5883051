// Any bytes as the history file: the program starts with it, Up and Down walk
// it, a line is typed and Enter keeps it, which saves the history. Whatever
// the file held, the program must not fail, and a file it wrote must be a
// history it could have written: at most 1,000 lines, each ended by a
// newline, none empty, none longer than 255 characters, none holding a
// control character, none the same as the line before. A file the program
// left as it was is not judged (a file that is not a history is not
// replaced).
//
// The first three bytes are the keys, the rest is the file:
//   byte 0: Up pressed (low four bits) times, then Down (high four bits);
//   byte 1: below 0xF0 the rest is the file; from 0xF0 (1) to 0xFF (16) it
//           is repeated that number cubed times, up to 16 KB, so that a small
//           input can give a file of more than 1,000 lines. (A file past the
//           size the program reads is left to the tests: reading a large
//           file line by line would take most of the fuzzing time.)
//   byte 2: a key typed before Enter (0 for none; 8 is Backspace).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "mainloop/main_loop.h"
#include "platform/key_codes.h"
#include "state/globals.h"
#include "state/history.h"
#include "state/short_text.h"

namespace {

constexpr char kHistoryName[] = "history";
constexpr size_t kKeyBytes = 3;
constexpr size_t kMostFileBytes = 16 * 1024;

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

[[noreturn]] void Fail(const std::string& why, const std::string& file) {
    std::fprintf(stderr, "the saved history is not one: %s (%zu bytes)\n", why.c_str(), file.size());
    std::abort();
}

// How many times the rest of the input is written into the file.
size_t Copies(const uint8_t* data) {
    const size_t many = data[1] >= 0xF0 ? data[1] - 0xEFu : 1;
    return many * many * many;
}

std::string TypedKeys(const uint8_t* data) {
    std::string keys;
    for (int up = 0; up < (data[0] & 15); ++up) keys += {char(kExtendedKey), char(kScanUp)};
    for (int down = 0; down < (data[0] >> 4); ++down) keys += {char(kExtendedKey), char(kScanDown)};
    if (data[2] != 0 && data[2] != '\n') keys += static_cast<char>(data[2]);
    keys += '\n';
    return keys;
}

// The body written copies times, up to kMostFileBytes.
void WriteFile(const std::string& path, std::string_view body, size_t copies) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Fail("creating the history file");
    size_t written = 0;
    for (size_t i = 0; i < copies && written + body.size() <= kMostFileBytes; ++i) {
        if (std::fwrite(body.data(), 1, body.size(), file) != body.size()) Fail("writing the history file");
        written += body.size();
    }
    if (std::fclose(file) != 0) Fail("writing the history file");
}

// Which file is there and when it was last written: a save replaces it or
// writes it, and either changes this.
struct FileStamp {
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    static FileStamp Of(const char* name) {
        FileStamp stamp;
        struct stat status {};
        if (stat(name, &status) != 0) return stamp;
        stamp.inode = status.st_ino;
        stamp.size = status.st_size;
        stamp.modified = status.st_mtim;
        return stamp;
    }
    bool operator==(const FileStamp& other) const {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::string ReadFile(const char* name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void CheckHistory(const std::string& file) {
    if (!file.empty() && file.back() != '\n') Fail("the last line has no newline", file);
    size_t lines = 0;
    std::string_view before;
    for (size_t start = 0; start < file.size();) {
        const size_t end = file.find('\n', start);
        const std::string_view line(file.data() + start, end - start);
        if (line.empty()) Fail("an empty line", file);
        if (line.size() > kShortTextMax) Fail("a line longer than a typed line", file);
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 32) Fail("a control character", file);
        if (line == before) Fail("a line the same as the one before", file);
        if (++lines > LineHistory::kMaxLines) Fail("more lines than are kept", file);
        before = line;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kKeyBytes) return -1;  // not kept in the corpus
    const std::string_view body(reinterpret_cast<const char*>(data) + kKeyBytes, size - kKeyBytes);
    const std::string keys = TypedKeys(data);
    TypingBackend backend;
    backend.TypeBytes(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
    backend.SetCommandBudget(CommandBudgetFor(size));
    ProgramOptions options;
    options.historyFile = kHistoryName;
    std::string written;  // empty while the file is the one given
    RunSandboxed([&] {
        WriteFile(kHistoryName, body, Copies(data));
        const FileStamp given = FileStamp::Of(kHistoryName);
        RunProgram(backend, options);
        if (!(FileStamp::Of(kHistoryName) == given)) written = ReadFile(kHistoryName);
    });
    ReleaseGlobals();
    CheckHistory(written);
    return 0;
}
