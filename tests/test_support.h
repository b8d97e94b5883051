// Shared helpers: a fresh state for every test, lines run through the
// interpreter or the whole main loop, and pixel checks on the screen.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "language/interpreter.h"
#include "state/globals.h"
#include "mainloop/main_loop.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "state/layout.h"
#include "turtle/marker.h"

struct Point {
    int x, y;
};

class TurtleTest : public ::testing::Test {
protected:
    void SetUp() override { StartFresh(); }

    // The state right after start-up, without the frame or the marker drawn.
    void StartFresh() {
        backend = HeadlessBackend{};
        ResetProgramState(backend);
    }

    // One typed line, counted and run as the main loop's cycle runs it.
    void RunLine(std::string_view line) {
        CountLine(G().run);
        RunTypedLine(line);
    }

    // The whole program, fed these typed lines; it ends when they run out.
    int RunProgramWithLines(const std::vector<std::string>& lines, const ProgramOptions& options = {}) {
        backend = HeadlessBackend{};
        for (const std::string& line : lines) backend.TypeLine(line);
        return RunProgram(backend, options);
    }

    HeadlessBackend backend;
};

inline uint8_t PixelAt(int x, int y) { return G().screen.At(x, y); }

// The pixels of a rectangle that are not black.
inline int LitPixels(int x1, int y1, int x2, int y2) {
    int lit = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) lit += PixelAt(x, y) != kBlack;
    return lit;
}

inline constexpr int kLastColumn = kScreenWidth - 1;
inline constexpr int kLastRow = kScreenHeight - 1;

inline int LitPixels() { return LitPixels(0, 0, kLastColumn, kLastRow); }

// The pixels lit in the message area's rows above the status row, where a
// report or a notice stands.
inline int LitPixelsInMessageRows() { return LitPixels(0, layout::kMessageTop, kLastColumn, layout::kStatusY - 1); }

// Renders a text on a blank screen and compares it with the screen at (x, y),
// so tests can say "this text is drawn there" without knowing the glyphs.
inline bool TextDrawnAt(int x, int y, std::string_view text, uint8_t color = kWhite, int skipTopRows = 0) {
    Framebuffer saved = G().screen;
    Framebuffer& screen = G().screen;
    std::fill(screen.pixels.begin(), screen.pixels.end(), kBlack);
    screen.drawColor = color;
    DrawText(x, y, text);
    const Framebuffer expected = screen;
    screen = saved;
    const int width = 8 * static_cast<int>(text.size());
    for (int row = y + skipTopRows; row < y + 8; ++row)
        for (int column = x; column < x + width; ++column) {
            if (!Framebuffer::OnScreen(column, row)) continue;
            if (expected.At(column, row) == color && screen.At(column, row) != color) return false;
            if (expected.At(column, row) != color && screen.At(column, row) == color) return false;
        }
    return true;
}

// A fresh directory for a test's files, removed with everything in it when
// the test ends.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "turtle-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDirectory() {
        if (path_.empty()) return;
        MakeWritable();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    bool Made() const { return !path_.empty(); }

    // A test may leave the folder read-only; it must still take files and be removable.
    void MakeWritable() const {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }

    // Writes the bytes as they are and returns the file's full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream file(path_ / name, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

// A test with a scratch folder of its own for the files it writes.
class ScratchTest : public TurtleTest {
protected:
    void SetUp() override {
        TurtleTest::SetUp();
        ASSERT_TRUE(scratch.Made());
    }

    const std::filesystem::path& Folder() const { return scratch.Path(); }
    std::string WriteScript(const std::string& name, const std::string& bytes) { return scratch.Write(name, bytes); }

    ScratchDirectory scratch;
};

// The same, with the scratch folder as the current folder while the test
// runs, so that names are given as a user types them.
class InScratchFolderTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        if (HasFatalFailure()) return;
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(Folder());
    }
    void TearDown() override {
        if (!previousFolder_.empty()) std::filesystem::current_path(previousFolder_);
        scratch.MakeWritable();
    }

private:
    std::filesystem::path previousFolder_;
};
