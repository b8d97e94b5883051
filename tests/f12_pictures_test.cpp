// F12 at the prompt saves the screen, exactly as shown, as a numbered PNG in
// the current folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "mainloop/f12_pictures.h"
#include "platform/picture_file.h"
#include "state/run_control.h"
#include "platform/key_codes.h"
#include "platform/png_image.h"
#include "recording_backend.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// F12 arrives as an extended key: kExtendedKey, then its scan code.
void PressF12(HeadlessBackend& keys) {
    keys.PressKey(kExtendedKey);
    keys.PressKey(kScanF12);
}

// Where each F12's scan code was handed out, in order.
std::vector<size_t> F12Presses(const RecordingBackend& keys) {
    std::vector<size_t> presses;
    // Starts at 1 so that there is an entry before it to look at. A scan code counts only straight
    // after kExtendedKey, since the same number can also come as a plain key.
    for (size_t i = 1; i < keys.shown.size(); ++i)
        if (keys.shown[i].key == kScanF12 && keys.shown[i - 1].key == kExtendedKey) presses.push_back(i);
    return presses;
}

// TextDrawnAt reads the global screen, so the recorded one takes its place for the check. The live
// screen is put back before returning, or later checks would look at the wrong picture.
bool TextShownAt(const Framebuffer& screen, int x, int y, std::string_view text) {
    const Framebuffer live = G().screen;
    G().screen = screen;
    const bool drawn = TextDrawnAt(x, y, text);
    G().screen = live;
    return drawn;
}

bool SamePixels(const Framebuffer& first, const Framebuffer& second) { return first.pixels == second.pixels; }

// The message area holds the report or notice; everything else must be as it was.
bool SameOutsideMessageArea(const Framebuffer& first, const Framebuffer& second) {
    for (int y = 0; y < kScreenHeight; ++y) {
        if (y >= layout::kMessageTop && y <= layout::kMessageBottom) continue;
        for (int x = 0; x < kScreenWidth; ++x)
            if (first.At(x, y) != second.At(x, y)) return false;
    }
    return true;
}

// Sorted because a directory is listed in no particular order, and the tests compare the result
// with a fixed list.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty string, not a failure.
    return {std::istreambuf_iterator<char>(stream), {}};
}

// The stream is a temporary that closes at the end of the statement, so the whole text is in the
// file on return.
void WriteFile(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

Framebuffer ReadPicture(const std::string& path) {
    Framebuffer picture;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value, so a failed read is recorded
    // and the caller goes on with whatever the picture holds.
    EXPECT_TRUE(ReadPng(path, picture, error)) << path << ": " << error;
    return picture;
}

// Each test runs in a fresh folder of its own, which is the current folder.
class F12PicturesTest : public InScratchFolderTest {};

TEST_F(F12PicturesTest, F12SavesTheScreenAsShownAndKeepsTheTypedLine) {
    RecordingBackend keys;
    keys.Type("forw");
    PressF12(keys);
    keys.TypeLine("ard 10");
    RunProgram(keys);

    // The turtle starts at 320, so 330 shows that "forw" and "ard 10" still joined into one line
    // across the F12.
    EXPECT_DOUBLE_EQ(G().turtle.X, 330);
    EXPECT_DOUBLE_EQ(G().turtle.Y, 240);
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{"turtle-0001.png"});
    const std::vector<size_t> presses = F12Presses(keys);
    ASSERT_EQ(presses.size(), 1u);
    // The entry at the press holds the screen as F12 was handed out. The entry after it, made at
    // the next key, holds the screen once F12 has been dealt with.
    const RecordingBackend::Shown& atF12 = keys.shown[presses[0]];
    const RecordingBackend::Shown& after = keys.shown[presses[0] + 1];
    EXPECT_TRUE(SamePixels(ReadPicture("turtle-0001.png"), atF12.screen));
    EXPECT_TRUE(TextShownAt(atF12.screen, layout::kInputX, layout::kInputY, "forw_"));
    EXPECT_TRUE(TextShownAt(after.screen, layout::kInputX, layout::kInputY, "forw_"));
    EXPECT_TRUE(TextShownAt(after.screen, 1, layout::kReportCaretY, "^Saved turtle-0001.png"));
    EXPECT_FALSE(after.errorRaised);
    EXPECT_TRUE(SameOutsideMessageArea(atF12.screen, after.screen));
}

TEST_F(F12PicturesTest, NumberingSkipsTakenNamesAndNeverReplacesAFile) {
    // With 1 and 3 taken, the first save fills the gap at 2 and the second has to step over 3 to
    // reach 4.
    WriteFile("turtle-0001.png", "keep one");
    WriteFile("turtle-0003.png", "keep three");
    RecordingBackend keys;
    keys.TypeLine("forward 50");
    PressF12(keys);
    PressF12(keys);
    // Gives the second F12 a key after it, so that the entry at press + 1 exists for the checks
    // below.
    keys.TypeLine("");
    RunProgram(keys);

    const std::vector<std::string> expected = {"turtle-0001.png", "turtle-0002.png", "turtle-0003.png",
                                               "turtle-0004.png"};
    EXPECT_EQ(FilesIn(Folder()), expected);  // no temporary file is left either
    EXPECT_EQ(Contents("turtle-0001.png"), "keep one");
    EXPECT_EQ(Contents("turtle-0003.png"), "keep three");
    const std::vector<size_t> presses = F12Presses(keys);
    ASSERT_EQ(presses.size(), 2u);
    const struct {
        size_t press;
        const char* name;
    } saves[] = {{presses[0], "turtle-0002.png"}, {presses[1], "turtle-0004.png"}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        // The second picture shows the first one's notice: it is drawn after saving.
        EXPECT_TRUE(SamePixels(ReadPicture(save.name), keys.shown[save.press].screen));
        EXPECT_TRUE(TextShownAt(keys.shown[save.press + 1].screen, 1, layout::kReportCaretY, std::string("^Saved ") + save.name));
    }
}

// True when a file can still be made in the current folder, as it can for
// root in a read-only folder.
bool CanCreateHere() {
    // O_EXCL makes open fail on a name that exists, so success means that a new file was really
    // made.
    const int fd = open("probe", O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    close(fd);
    unlink("probe");
    return true;
}

struct UnwritableCase {
    const char* name;
    // Makes the current folder one that takes no picture; false when this
    // machine cannot make it so.
    std::function<bool()> prepare;
};

const UnwritableCase kUnwritable[] = {
    // Creating a file in a removed folder fails even for root.
    {"a removed folder",
     [] {
         fs::create_directory("gone");
         fs::current_path("gone");
         // Removed through its parent while it is still the current folder, which leaves the
         // process in a folder without a name.
         fs::remove("../gone");
         return true;
     }},
    {"a read-only folder",
     [] {
         // Reading and entering stay allowed, so the folder can still be listed; only making files
         // in it is refused.
         fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
         return !CanCreateHere();
     }},
    {"every number taken",
     [] {
         char name[32];
         for (int number = 1; number <= 9999; ++number) {
             std::snprintf(name, sizeof name, "turtle-%04d.png", number);
             // Closed at once, since thousands of open files could pass the limit for one process.
             close(open(name, O_WRONLY | O_CREAT | O_EXCL, 0666));
         }
         return true;
     }},
};

TEST_F(F12PicturesTest, UnwritableFolderGivesANoticeAndChangesNothingElse) {
    for (const UnwritableCase& c : kUnwritable) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp only once for the whole test, so each case trades the used
        // folder for a fresh one by hand. The last SetUp is matched by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        if (!c.prepare()) {
            std::printf("skipping %s: this user can write there\n", c.name);
            // Only this case is passed over; GTEST_SKIP would return from the test and lose the
            // cases after it.
            continue;
        }
        // Listed as "." and not as Folder(), because the removed-folder case has moved the current
        // folder elsewhere.
        const std::vector<std::string> before = FilesIn(".");
        RecordingBackend keys;
        keys.Type("up");
        PressF12(keys);
        keys.TypeLine("");
        RunProgram(keys);

        // The pen is up only if the typed "up" outlived the failed save and ran at the empty
        // line's Enter.
        EXPECT_FALSE(G().turtle.PenDown);
        EXPECT_EQ(FilesIn("."), before);
        const std::vector<size_t> presses = F12Presses(keys);
        ASSERT_EQ(presses.size(), 1u);
        const RecordingBackend::Shown& atF12 = keys.shown[presses[0]];
        const RecordingBackend::Shown& after = keys.shown[presses[0] + 1];
        EXPECT_TRUE(TextShownAt(after.screen, 1, layout::kReportCaretY, "^Cannot save picture!"));
        EXPECT_TRUE(TextShownAt(after.screen, layout::kInputX, layout::kInputY, "up_"));
        EXPECT_FALSE(after.errorRaised);
        EXPECT_TRUE(SameOutsideMessageArea(atF12.screen, after.screen));
    }
}

TEST_F(F12PicturesTest, OtherExtendedKeysSaveNothing) {
    RecordingBackend keys;
    // The code just past F12 is tried too, so that a test for "F12 or above" would be caught.
    for (const int scanCode : {kScanF1, kScanUp, kScanF11, kScanF12 + 1}) {
        keys.PressKey(kExtendedKey);
        keys.PressKey(scanCode);
    }
    keys.TypeLine("forward 5");
    RunProgram(keys);
    EXPECT_TRUE(FilesIn(Folder()).empty());
    // 320 plus 5: the keys before it left nothing in the input row that would spoil the command.
    EXPECT_DOUBLE_EQ(G().turtle.X, 325);
}

TEST_F(F12PicturesTest, SavePictureReplacesAFileWholeAndScales) {
    WriteFile("picture.png", "old");
    Framebuffer screen;
    // One pixel that differs from the rest, so that the picture read back cannot match by being
    // blank.
    screen.pixels[0] = kYellow;
    std::string error;
    ASSERT_TRUE(SavePicture(screen, "picture.png", 1, error)) << error;
    EXPECT_TRUE(SamePixels(ReadPicture("picture.png"), screen));
    // Neither a missing folder nor a scale of 0 may disturb the picture saved before. The checks
    // below find it unchanged and with no other file beside it.
    EXPECT_FALSE(SavePicture(screen, "no-such-folder/picture.png", 1, error));
    EXPECT_FALSE(SavePicture(screen, "picture.png", 0, error));
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{"picture.png"});
    EXPECT_TRUE(SamePixels(ReadPicture("picture.png"), screen));
}

// Every colour beside every other, in both nibbles of a packed byte.
TEST_F(F12PicturesTest, PictureKeepsEveryColourInEveryColumn) {
    Framebuffer screen;
    // The remainder keeps each value within the 16 colours. Row 0 begins 0, 7, 14, 5, 12, 4: each
    // step adds 7, or 8 where x reaches a multiple of 5, and each row down adds 3. Neighbours in a
    // row therefore always differ, and swapping the two pixels of a byte would show.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            screen.pixels[static_cast<size_t>(y * kScreenWidth + x)] = static_cast<uint8_t>((x * 7 + y * 3 + x / 5) % 16);
    std::string error;
    ASSERT_TRUE(SavePicture(screen, "colours.png", 1, error)) << error;
    EXPECT_TRUE(SamePixels(ReadPicture("colours.png"), screen));
}

}  // namespace
