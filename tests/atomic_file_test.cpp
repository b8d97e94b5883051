// Files written whole or not at all: a replaced file keeps what its owner
// gave it, a failed write leaves the old file and no temporary one, and what
// a killed writer left is told from a live writer's file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Tests compare the folder's whole listing with the expected names, so a stray temporary file
// fails them whatever it is called.
class AtomicFileTest : public ScratchTest {
protected:
    // Sorted because directory_iterator gives entries in no fixed order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The callback reports success as true, while fputs signals failure by a negative result,
    // hence the >= 0.
    static bool Write(const std::string& path, const std::string& text, Permissions permissions, std::string& error) {
        return WriteFileAtomically(path, 0600, permissions,
                                   [&](std::FILE* file) { return std::fputs(text.c_str(), file) >= 0; }, error);
    }
    // The mask drops the file type bits and keeps the permission bits. A path that cannot be read
    // gives 0, which matches none of the modes expected here.
    static mode_t ModeOf(const std::string& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
};

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissionsUnlessToldOtherwise) {
    const std::string path = scratch.Write("picture.png", "an older picture");
    // Set by chmod so that the umask plays no part, and unlike the 0600 that Write passes, so the
    // mode found afterwards tells which of the two was used.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(Write(path, "new", Permissions::KeepOld, error)) << error;
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(ModeOf(path), 0640u);

    // The file still has 0640 here, so 0600 can only come from the mode passed in.
    ASSERT_TRUE(Write(path, "private", Permissions::AsCreated, error)) << error;
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});

    // With no old file to take permissions from, KeepOld too ends on the mode passed in.
    const std::string fresh = (Folder() / "fresh").string();
    ASSERT_TRUE(Write(fresh, "made", Permissions::KeepOld, error)) << error;
    EXPECT_EQ(ModeOf(fresh), 0600u);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    const std::string path = scratch.Write("history", "kept\n");
    std::string error;
    // The callback writes its text and then reports failure: fputs succeeds, so "< 0" is false.
    // The failure thus comes after output has begun.
    EXPECT_FALSE(WriteFileAtomically(path, 0600, Permissions::AsCreated,
                                     [](std::FILE* file) { return std::fputs("half", file) < 0; }, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(Contents(path), "kept\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"history"});

    // Two temporary files for one path in one process: the first is named by the process id alone,
    // and the second must get another name while the first still exists.
    TemporaryFile abandoned;
    ASSERT_TRUE(abandoned.Create(path, 0600, error)) << error;
    EXPECT_EQ(abandoned.Name(), path + ".new-" + std::to_string(getpid()));
    TemporaryFile second;
    ASSERT_TRUE(second.Create(path, 0600, error)) << error;
    EXPECT_NE(second.Name(), abandoned.Name());
    abandoned.Discard();
    second.Discard();
    EXPECT_EQ(Names(), std::vector<std::string>{"history"});
}

// A file the user may not write is refused; nothing at the path is no loss.
// Root may write any file, so there the read-only case is run as nobody.
TEST_F(AtomicFileTest, MayReplaceRefusesAFileTheUserMayNotWrite) {
    std::string error;
    EXPECT_TRUE(MayReplace((Folder() / "none.png").string(), error));
    const std::string writable = scratch.Write("mine.png", "x");
    EXPECT_TRUE(MayReplace(writable, error));
    const std::string readOnly = scratch.Write("read-only.png", "x");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    if (geteuid() != 0) {
        EXPECT_FALSE(MayReplace(readOnly, error));
        EXPECT_EQ(error, "Permission denied");
        return;
    }
    // Without search permission on the folder, nobody's lookup would itself fail with "Permission
    // denied", whatever the file's own mode.
    ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
    // A process that gives up root by setuid cannot take it back, so a child does it and the test
    // process stays as it was.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The group is changed first, since after setuid the process may no longer do so. The child
    // leaves by _exit, never returning into the test runner: 3 means the user could not be
    // changed, 1 a wrong decision, 0 success.
    if (child == 0) {
        // 65534 is nobody on Debian; only the decision is tried, no file is written.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        std::string reason;
        _exit(!MayReplace(readOnly, reason) && reason == "Permission denied" && MayReplace("/nonexistent/x", reason)
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AtomicFileTest, ATemporaryFileIsClearedOnlyWhenItsProcessHasEnded) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    // Until it is waited for, an ended child still holds its process id as a zombie.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string base = "/state/history";
    const std::string dead = std::to_string(ended);
    struct Case {
        std::string name;
        bool left;
    };
    // If dead is 4321, ".new-4321" and ".new-4321-7" count as left behind, but ".new-4321x" and
    // ".new--4321" do not, nor does a name built on another base such as "historyer".
    const Case cases[] = {
        {base + ".new-" + dead, true},
        {base + ".new-" + dead + "-7", true},
        {base + ".new-" + std::to_string(getpid()), false},
        {base + ".new-1", false},  // init, always there
        {base + ".new-", false},
        {base + ".new-x" + dead, false},
        {base + ".new-" + dead + "x", false},
        {base + ".new--" + dead, false},
        {"/state/other.new-" + dead, false},
        {base + "er.new-" + dead, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsLeftByEndedProcess(base, c.name), c.left);
    }
}

}  // namespace

// Ctrl+C, a kill or a closed terminal while a file is written: the
// temporary file goes, and the program ends by the signal.
TEST_F(AtomicFileTest, ASignalRemovesTheTemporaryFileBeingWritten) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // The child's byte tells the parent that the handlers are set and the file exists; a
        // signal sent sooner could end the child before either.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const std::string base = (Folder() / "picture.png").string();
        const pid_t writer = fork();
        if (writer == 0) {
            RemoveTemporariesOnSignals();
            TemporaryFile file;
            std::string error;
            if (!file.Create(base, 0644, error)) _exit(2);
            [[maybe_unused]] const ssize_t sent = write(ready[1], "w", 1);
            for (;;) pause();
        }
        // With the parent's copy of the write end closed, a child that exits early makes the read
        // return 0 instead of blocking for ever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        const std::string temporary = base + ".new-" + std::to_string(writer);
        EXPECT_TRUE(std::filesystem::exists(temporary));
        kill(writer, signal);
        int status = 0;
        waitpid(writer, &status, 0);
        // A handler that cleaned up and then called exit would fail here: the wait status must
        // name the signal itself.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
}
