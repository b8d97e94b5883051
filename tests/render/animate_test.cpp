// turtle-render --animate run as a program: the GIF it writes, read back
// with giflib and its frames composed as a viewer shows them.
#include <gif_lib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png_image.h"
#include "program_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The frames of a GIF as a viewer shows them: each drawn over the one
// before, at the scale it was written.
struct Played {
    // Stays false when the file cannot be opened or decoded, or has no global colour map; the
    // vectors are then empty, so a test must assert this before it uses front() or back().
    bool read = false;
    int width = 0, height = 0;
    // screens, delaysCs and areas run in parallel: entry i of each belongs to frame i.
    std::vector<std::vector<uint8_t>> screens;  // palette indices
    std::vector<int> delaysCs;
    std::vector<int> areas;  // the pixels each frame stores
    std::vector<GifColorType> palette;
};

// Decodes the whole file first, then replays the frames in order on one canvas and keeps a copy of
// it after each.
Played Play(const fs::path& path) {
    Played played;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return played;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr) {
        played.read = true;
        played.width = gif->SWidth;
        played.height = gif->SHeight;
        played.palette.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
        // The canvas lives across the loop, since a frame may store just a part of the screen and
        // the rest must come from the frames before it.
        std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth) * static_cast<size_t>(gif->SHeight), 0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            // Moves the frame's own rectangle to its place on the canvas. On a 640 wide screen,
            // pixel (3, 1) of a frame at Left 10, Top 2 goes to index (2 + 1) * 640 + 10 + 3 =
            // 1933.
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x)
                    canvas[static_cast<size_t>((d.Top + y) * gif->SWidth + d.Left + x)] =
                        image.RasterBits[static_cast<size_t>(y * d.Width + x)];
            // Zeroed first, so a frame without a graphics control block counts as a delay of 0.
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, i, &control);
            played.screens.push_back(canvas);
            played.delaysCs.push_back(control.DelayTime);
            played.areas.push_back(d.Width * d.Height);
        }
    }
    // Closing frees the decoded images and the colour map, so all that is returned has been copied
    // by now.
    DGifCloseFile(gif, &error);
    return played;
}

class AnimateTest : public ScratchTest {
protected:
    // Runs the program inside the scratch folder, so relative names in the arguments land there.
    // Each call overwrites the stdout and stderr files of the one before; the returned Outcome
    // holds its own copies.
    Outcome Render(const std::vector<std::string>& arguments) {
        std::string command = "cd " + Quote(Folder().string()) + " && " + Quote(TURTLE_RENDER_PROGRAM);
        for (const std::string& argument : arguments) command += " " + Quote(argument);
        return RunCommand(command, Folder() / "stdout", Folder() / "stderr");
    }
    std::string Example(const std::string& name) { return std::string(TURTLE_SOURCE_DIR) + "/examples/" + name; }
    // An unreadable picture is recorded as a failure, but the test goes on with a default
    // Framebuffer.
    Framebuffer Picture(const std::string& name) {
        Framebuffer picture;
        std::string error;
        EXPECT_TRUE(ReadPng((Folder() / name).string(), picture, error)) << error;
        return picture;
    }
};

TEST_F(AnimateTest, TheWheelFromTheStartScreenToThePicture) {
    const Outcome outcome = Render({Example("wheel.trt"), "--animate", "wheel.gif", "-o", "wheel.png"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const Played played = Play(Folder() / "wheel.gif");
    ASSERT_TRUE(played.read);
    EXPECT_EQ(played.width, 640);
    EXPECT_EQ(played.height, 480);
    // The screens are compared as palette indices, which say nothing about colour by themselves,
    // so the palette is checked entry by entry. The size is asserted first because the loop
    // indexes up to 15.
    ASSERT_EQ(played.palette.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(played.palette[i].Red, kPalette[i].r);
        EXPECT_EQ(played.palette[i].Green, kPalette[i].g);
        EXPECT_EQ(played.palette[i].Blue, kPalette[i].b);
    }
    // Fatal on failure, because front() and back() below need at least one frame.
    ASSERT_GT(played.screens.size(), 100u) << "the wheel is drawn over several seconds at speed 6";
    EXPECT_LE(played.screens.size(), 1500u);
    // The first frame: the start screen, nothing drawn but the marker.
    HeadlessBackend start;
    // This run happens in the test's own process, which is why its screen can be read from G()
    // afterwards.
    start.Type("load " + Example("wheel.trt"));
    RunProgram(start);
    EXPECT_TRUE(played.screens.front() == G().screen.pixels) << "the first frame is the start screen, the line typed";
    // The last: the picture, held for 3 seconds.
    EXPECT_TRUE(played.screens.back() == Picture("wheel.png").pixels);
    EXPECT_EQ(played.delaysCs.back(), 300);
    // Frames in between: 50 a second at most, each storing only what changed.
    int total = 0;
    // Stops before the last frame, whose 300 would break the total below. Writing i + 1 on the
    // left also avoids size() - 1, which would wrap round on an empty vector.
    for (size_t i = 0; i + 1 < played.delaysCs.size(); ++i) {
        // Delays are in hundredths of a second, so 2 means 100 / 2 = 50 frames a second.
        EXPECT_GE(played.delaysCs[i], 2) << "frame " << i;
        total += played.delaysCs[i];
        // The first frame has nothing before it to build on, so it is exempt from the limit of 640
        // * 480 / 4 = 76800 pixels.
        if (i > 0) {
            EXPECT_LT(played.areas[i], 640 * 480 / 4) << "frame " << i;
        }
    }
    // Between 5 and 12 seconds, the final hold not counted.
    EXPECT_GT(total, 500) << "speed 6 takes several seconds";
    EXPECT_LT(total, 1200);
}

TEST_F(AnimateTest, TheFrameCapDropsEvenlySpacedFramesNeverTheLast) {
    // Only this run writes wheel.png; the comparison with few.gif's last frame relies on it, as
    // both runs draw the same script.
    ASSERT_EQ(Render({Example("wheel.trt"), "--animate", "all.gif", "--speed", "3", "-o", "wheel.png"}).code, 0);
    ASSERT_EQ(Render({Example("wheel.trt"), "--animate", "few.gif", "--speed", "3", "--max-frames", "40"}).code, 0);
    const Played all = Play(Folder() / "all.gif");
    const Played few = Play(Folder() / "few.gif");
    ASSERT_TRUE(all.read && few.read);
    EXPECT_GT(all.screens.size(), 40u);
    EXPECT_LE(few.screens.size(), 40u);
    EXPECT_GE(few.screens.size(), 35u);
    EXPECT_TRUE(few.screens.front() == all.screens.front());
    EXPECT_TRUE(few.screens.back() == Picture("wheel.png").pixels);
    // Every kept frame is one of the full animation's.
    size_t at = 0;
    // The search position is never set back, so the kept frames must also appear in their original
    // order. It stays on a match, so two equal kept frames in a row may match the same one. After
    // a frame that is not found, the later ones fail too.
    for (const auto& screen : few.screens) {
        while (at < all.screens.size() && all.screens[at] != screen) ++at;
        EXPECT_LT(at, all.screens.size()) << "a frame not in the full animation";
    }
    // The same length of time in all: the dropped frames' time goes to the ones kept.
    int allTime = 0, fewTime = 0;
    for (int delay : all.delaysCs) allTime += delay;
    for (int delay : few.delaysCs) fewTime += delay;
    EXPECT_NEAR(fewTime, allTime, 2);
}

TEST_F(AnimateTest, AScriptWithAnErrorIsAnimatedUpToTheReport) {
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before the program reads it.
    std::ofstream(Folder() / "broken.trt") << "forward 100\nright 90 forward 50 bogus\nforward 100\n";
    const Outcome outcome = Render({"broken.trt", "--animate", "broken.gif", "--speed", "1", "-o", "broken.png"});
    // An error in the script gives status 2, yet both the animation and the picture are still
    // written and compared below.
    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.err, "broken.trt:2: Unknown command \"bogus\"\n");
    const Played played = Play(Folder() / "broken.gif");
    ASSERT_TRUE(played.read);
    EXPECT_GT(played.screens.size(), 5u);
    EXPECT_TRUE(played.screens.back() == Picture("broken.png").pixels) << "the report is in the last frame";
}

TEST_F(AnimateTest, ScaleAndSpeedZero) {
    ASSERT_EQ(Render({Example("star.trt"), "--animate", "star.gif", "--speed", "0", "--scale", "2"}).code, 0);
    EXPECT_FALSE(fs::exists(Folder() / "star.png")) << "no picture without -o";
    const Played played = Play(Folder() / "star.gif");
    ASSERT_TRUE(played.read);
    // Twice 640 by 480.
    EXPECT_EQ(played.width, 1280);
    EXPECT_EQ(played.height, 960);
    EXPECT_EQ(played.screens.size(), 2u) << "at speed 0 the start and the end";
}

TEST_F(AnimateTest, WrongAnimationOptions) {
    // In turn: a speed out of range, one that is no number, too small a frame cap, an empty file
    // name, a missing one, and --animate combined with --out-dir.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {Example("star.trt"), "--animate", "a.gif", "--speed", "11"},
             {Example("star.trt"), "--animate", "a.gif", "--speed", "x"},
             {Example("star.trt"), "--animate", "a.gif", "--max-frames", "1"},
             {Example("star.trt"), "--animate", ""},
             {Example("star.trt"), "--animate"},
             {"--out-dir", "out", "--animate", "a.gif", Example("star.trt")},
         }) {
        const Outcome outcome = Render(arguments);
        EXPECT_EQ(outcome.code, 64) << arguments.back();
        EXPECT_TRUE(outcome.err.ends_with(" (see turtle-render --help)\n")) << outcome.err;
    }
    // The command line itself is valid here, so the failure is one of writing, with status 1
    // instead of 64.
    const Outcome unwritable = Render({Example("star.trt"), "--animate", "no/such/folder/a.gif"});
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_NE(unwritable.err.find("cannot write 'no/such/folder/a.gif'"), std::string::npos) << unwritable.err;
}

// The animation's options without --animate, and a class's time limit
// without a class, are refused rather than ignored, and nothing is written.
TEST_F(AnimateTest, OptionsOfAnotherModeAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        // The option the error message has to mention.
        const char* named;
    };
    // The last case shows that giving the option is enough to be refused, even with the value 0
    // and a picture named by -o.
    const Case kCases[] = {
        {{"star.trt", "--speed", "3"}, "--speed"},
        {{"star.trt", "--max-frames", "10"}, "--max-frames"},
        {{"star.trt", "--timeout", "5"}, "--timeout"},
        {{"star.trt", "-o", "star.png", "--speed", "0"}, "--speed"},
    };
    // With the script in the scratch folder, a picture written beside it or in the current folder
    // would be the star.png looked for below.
    fs::copy_file(Example("star.trt"), Folder() / "star.trt");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments.back());
        const Outcome outcome = Render(c.arguments);
        EXPECT_EQ(outcome.code, 64);
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(Folder() / "star.png"));
    }
    // The counterpart: together with --animate the same two options are accepted, and 10 is still
    // a valid speed while 11 is refused above.
    EXPECT_EQ(Render({"star.trt", "--animate", "star.gif", "--speed", "10", "--max-frames", "10"}).code, 0);
}

}  // namespace
