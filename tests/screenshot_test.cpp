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

#include "mainloop/screenshot.h"
#include "state/run_control.h"
#include "platform/png_image.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Keeps the screen as it was each time a key was handed out, so a test sees
// exactly what was shown when F12 arrived and what followed it.
class RecordingBackend : public HeadlessBackend {
public:
    struct Shown {
        int key;
        Framebuffer screen;
        bool errorRaised;
    };

    int WaitKey(const Framebuffer& screen) override {
        const int key = HeadlessBackend::WaitKey(screen);
        shown.push_back({key, screen, G().run.ErrorRaised});
        return key;
    }

    void PressF12() {
        PressKey(0);
        PressKey(kScanF12);
    }

    // Where each F12's scan code was handed out, in order.
    std::vector<size_t> F12Presses() const {
        std::vector<size_t> presses;
        for (size_t i = 1; i < shown.size(); ++i)
            if (shown[i].key == kScanF12 && shown[i - 1].key == 0) presses.push_back(i);
        return presses;
    }

    std::vector<Shown> shown;
};

bool TextShownAt(const Framebuffer& screen, int x, int y, std::string_view text) {
    const Framebuffer live = G().screen;
    G().screen = screen;
    const bool drawn = TextDrawnAt(x, y, text);
    G().screen = live;
    return drawn;
}

bool SamePixels(const Framebuffer& first, const Framebuffer& second) { return first.pixels == second.pixels; }

// Rows 420 to 460 hold the report or notice; everything else must be as it was.
bool SameOutsideMessageArea(const Framebuffer& first, const Framebuffer& second) {
    for (int y = 0; y < kScreenHeight; ++y) {
        if (y >= layout::kReportHeaderY && y <= layout::kReportHeaderY + 40) continue;
        for (int x = 0; x < kScreenWidth; ++x)
            if (first.At(x, y) != second.At(x, y)) return false;
    }
    return true;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

void WriteFile(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

Framebuffer ReadPicture(const std::string& path) {
    Framebuffer picture;
    std::string error;
    EXPECT_TRUE(ReadPng(path, picture, error)) << path << ": " << error;
    return picture;
}

// Each test runs in a fresh folder of its own, which is the current folder.
class ScreenshotTest : public TurtleTest {
protected:
    void SetUp() override {
        TurtleTest::SetUp();
        ASSERT_TRUE(scratch.Made());
        folder = scratch.Path();
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        if (!previous.empty()) fs::current_path(previous);
        // A test may leave the folder read-only; it must still be removable.
        std::error_code error;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    }

    ScratchDirectory scratch;
    fs::path folder;
    fs::path previous;
};

TEST_F(ScreenshotTest, F12SavesTheScreenAsShownAndKeepsTheTypedLine) {
    RecordingBackend keys;
    keys.Type("forw");
    keys.PressF12();
    keys.TypeLine("ard 10");
    RunProgram(keys);

    EXPECT_DOUBLE_EQ(G().turtle.X, 330);
    EXPECT_DOUBLE_EQ(G().turtle.Y, 240);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"turtle-0001.png"});
    const std::vector<size_t> presses = keys.F12Presses();
    ASSERT_EQ(presses.size(), 1u);
    const RecordingBackend::Shown& atF12 = keys.shown[presses[0]];
    const RecordingBackend::Shown& after = keys.shown[presses[0] + 1];
    EXPECT_TRUE(SamePixels(ReadPicture("turtle-0001.png"), atF12.screen));
    EXPECT_TRUE(TextShownAt(atF12.screen, 17, 410, "forw_"));
    EXPECT_TRUE(TextShownAt(after.screen, 17, 410, "forw_"));
    EXPECT_TRUE(TextShownAt(after.screen, 1, layout::kReportCaretY, "^Saved turtle-0001.png"));
    EXPECT_FALSE(after.errorRaised);
    EXPECT_TRUE(SameOutsideMessageArea(atF12.screen, after.screen));
}

TEST_F(ScreenshotTest, NumberingSkipsTakenNamesAndNeverReplacesAFile) {
    WriteFile("turtle-0001.png", "keep one");
    WriteFile("turtle-0003.png", "keep three");
    RecordingBackend keys;
    keys.TypeLine("forward 50");
    keys.PressF12();
    keys.PressF12();
    keys.TypeLine("");
    RunProgram(keys);

    const std::vector<std::string> expected = {"turtle-0001.png", "turtle-0002.png", "turtle-0003.png",
                                               "turtle-0004.png"};
    EXPECT_EQ(FilesIn(folder), expected);  // no temporary file is left either
    EXPECT_EQ(Contents("turtle-0001.png"), "keep one");
    EXPECT_EQ(Contents("turtle-0003.png"), "keep three");
    const std::vector<size_t> presses = keys.F12Presses();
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
         fs::remove("../gone");
         return true;
     }},
    {"a read-only folder",
     [] {
         fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
         return !CanCreateHere();
     }},
    {"every number taken",
     [] {
         char name[32];
         for (int number = 1; number <= 9999; ++number) {
             std::snprintf(name, sizeof name, "turtle-%04d.png", number);
             close(open(name, O_WRONLY | O_CREAT | O_EXCL, 0666));
         }
         return true;
     }},
};

TEST_F(ScreenshotTest, UnwritableFolderGivesANoticeAndChangesNothingElse) {
    for (const UnwritableCase& c : kUnwritable) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (!c.prepare()) {
            std::printf("skipping %s: this user can write there\n", c.name);
            continue;
        }
        const std::vector<std::string> before = FilesIn(".");
        RecordingBackend keys;
        keys.Type("up");
        keys.PressF12();
        keys.TypeLine("");
        RunProgram(keys);

        EXPECT_FALSE(G().turtle.PenDown);
        EXPECT_EQ(FilesIn("."), before);
        const std::vector<size_t> presses = keys.F12Presses();
        ASSERT_EQ(presses.size(), 1u);
        const RecordingBackend::Shown& atF12 = keys.shown[presses[0]];
        const RecordingBackend::Shown& after = keys.shown[presses[0] + 1];
        EXPECT_TRUE(TextShownAt(after.screen, 1, layout::kReportCaretY, "^Cannot save picture!"));
        EXPECT_TRUE(TextShownAt(after.screen, 17, 410, "up_"));
        EXPECT_FALSE(after.errorRaised);
        EXPECT_TRUE(SameOutsideMessageArea(atF12.screen, after.screen));
    }
}

TEST_F(ScreenshotTest, OtherExtendedKeysSaveNothing) {
    RecordingBackend keys;
    for (const int scanCode : {59, 72, 133, 135}) {
        keys.PressKey(0);
        keys.PressKey(scanCode);
    }
    keys.TypeLine("forward 5");
    RunProgram(keys);
    EXPECT_TRUE(FilesIn(folder).empty());
    EXPECT_DOUBLE_EQ(G().turtle.X, 325);
}

TEST_F(ScreenshotTest, SavePictureReplacesAFileWholeAndScales) {
    WriteFile("picture.png", "old");
    Framebuffer screen;
    screen.pixels[0] = kYellow;
    std::string error;
    ASSERT_TRUE(SavePicture(screen, "picture.png", 1, error)) << error;
    EXPECT_TRUE(SamePixels(ReadPicture("picture.png"), screen));
    EXPECT_FALSE(SavePicture(screen, "no-such-folder/picture.png", 1, error));
    EXPECT_FALSE(SavePicture(screen, "picture.png", 0, error));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"picture.png"});
    EXPECT_TRUE(SamePixels(ReadPicture("picture.png"), screen));
}

}  // namespace
