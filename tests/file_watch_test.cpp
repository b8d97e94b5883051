// The file watch behind `turtle --watch`: which changes in the script's
// folder count as a save of it, and saves close together counting as one.
// The events are waited for with a generous timeout; the time a save
// becomes due is given by hand, never taken from the clock.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/file_watch.h"
#include "test_support.h"

namespace {

using Clock = FileWatch::Clock;
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Whether the watch tells of a save after the change is made. A change's
// events are queued by the time it returns; a file written after it makes
// sure there is something to read, whatever the change was.
bool SaveSeenAfter(FileWatch& watch, const std::filesystem::path& folder, const std::function<void()>& change) {
    change();
    Write(folder / "sentinel", "");
    pollfd readable{watch.Descriptor(), POLLIN, 0};
    if (poll(&readable, 1, 10000) != 1) return false;
    return watch.ReadChanges(kStart);
}

}  // namespace

using FileWatchTest = ScratchTest;

TEST_F(FileWatchTest, WritesAndRenamesOfTheScriptCountOthersDoNot) {
    const std::filesystem::path script = Folder() / "drawing.trt";
    const std::filesystem::path other = Folder() / "other.trt";
    Write(script, "forward 10\n");
    struct Case {
        const char* what;
        std::function<void()> change;
        bool save;
    };
    const Case cases[] = {
        {"written in place", [&] { Write(script, "forward 20\n"); }, true},
        {"written beside and renamed over it",
         [&] {
             Write(Folder() / ".drawing.trt.swp", "forward 30\n");
             std::filesystem::rename(Folder() / ".drawing.trt.swp", script);
         },
         true},
        {"another file written", [&] { Write(other, "left 10\n"); }, false},
        {"the script renamed away", [&] { std::filesystem::rename(script, other); }, false},
        {"made anew after it was gone", [&] { Write(script, "forward 40\n"); }, true},
        {"removed", [&] { std::filesystem::remove(script); }, false},
    };
    FileWatch watch;
    ASSERT_TRUE(watch.Start(script.string())) << watch.Problem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SaveSeenAfter(watch, Folder(), c.change), c.save);
        watch.TakeSave(kStart + std::chrono::hours(1));  // nothing left for the next case
    }
}

// A plain name is watched in the current folder, where load finds it.
TEST_F(FileWatchTest, APlainNameIsWatchedInTheCurrentFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    FileWatch watch;
    const bool started = watch.Start("drawing.trt");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(started) << watch.Problem();
    EXPECT_TRUE(SaveSeenAfter(watch, Folder(), [&] { Write(Folder() / "drawing.trt", "forward 10\n"); }));
}

TEST_F(FileWatchTest, SavesCloseTogetherAreDueOnceWhenQuiet) {
    FileWatch watch;
    ASSERT_TRUE(watch.Start((Folder() / "drawing.trt").string())) << watch.Problem();
    EXPECT_FALSE(watch.TakeSave(kStart));
    EXPECT_EQ(watch.MillisecondsUntilDue(kStart), -1) << "no save waits";
    const auto quiet = FileWatch::kQuietTime;
    watch.ReadChanges(kStart);  // nothing happened yet
    EXPECT_EQ(watch.MillisecondsUntilDue(kStart), -1);

    ASSERT_TRUE(SaveSeenAfter(watch, Folder(), [&] { Write(Folder() / "drawing.trt", "forward 10\n"); }));
    EXPECT_FALSE(watch.TakeSave(kStart + quiet / 2));
    // A second save half way restarts the quiet time.
    Write(Folder() / "drawing.trt", "forward 20\n");
    pollfd readable{watch.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 10000), 1);
    ASSERT_TRUE(watch.ReadChanges(kStart + quiet / 2));
    EXPECT_EQ(watch.MillisecondsUntilDue(kStart + quiet / 2),
              std::chrono::ceil<std::chrono::milliseconds>(quiet).count());
    EXPECT_FALSE(watch.TakeSave(kStart + quiet));
    EXPECT_TRUE(watch.TakeSave(kStart + quiet / 2 + quiet));
    EXPECT_FALSE(watch.TakeSave(kStart + quiet * 10)) << "one save is taken once";
    EXPECT_EQ(watch.MillisecondsUntilDue(kStart + quiet * 10), -1);
}

TEST_F(FileWatchTest, AFileThatCannotBeWatchedSaysWhy) {
    struct Case {
        std::string path;
        const char* problem;
    };
    const Case cases[] = {
        {(Folder() / "missing" / "drawing.trt").string(), "No such file or directory"},
        {(Folder() / "drawing.trt" / "").string(), "names a folder"},
        {(Folder() / "plain" / "inside.trt").string(), "Not a directory"},
    };
    Write(Folder() / "plain", "not a folder\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileWatch watch;
        EXPECT_FALSE(watch.Start(c.path));
        EXPECT_NE(watch.Problem().find(c.problem), std::string::npos) << watch.Problem();
        EXPECT_EQ(watch.Descriptor(), -1);
        EXPECT_FALSE(watch.ReadChanges(kStart));
    }
}
