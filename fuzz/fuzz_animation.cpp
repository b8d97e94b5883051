// A script drawn as turtle-render --animate draws it, with the speed, the
// frame cap and the scale chosen by the input. The GIF written must be one
// giflib reads back, of the screen's size at that scale, with no more frames
// than the cap, and its last frame (as a viewer shows it) must be the screen
// the same script leaves when drawn at once, as the renderer draws it
// without --animate.
//
// The first three bytes are the settings, the rest is the script:
//   byte 0: the speed, 0 to 15 (low four bits), spelt as the text given to
//           --speed (bits 4 and 5): plainly, after a 0, after a '+' or
//           followed by a blank; the option's reader must take exactly the
//           plain numbers from 0 to 10;
//   byte 1: --max-frames, its low five bits (0 to 31) as text, of which 2
//           and up are taken: more frames only make a longer GIF, whose
//           every frame giflib compresses and reads back;
//   byte 2: bit 0 chooses scale 2, else 1.
// An input whose settings are refused ends there.
//
// A slow speed shows a frame for every few pixels of a line, whatever the
// number of commands: a run that shows more frames than its input's command
// budget (times kFramesPerCommand) is stopped as by the break key, and its
// last frame is then not compared.
#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "mainloop/main_loop.h"
#include "platform/frame_collector.h"
#include "programs/command_line.h"
#include "programs/render_animation.h"
#include "state/globals.h"

namespace {

constexpr size_t kSettingBytes = 3;
// Short: "load NAME" is typed key by key, and the recorder keeps the screen
// at every key.
constexpr char kScriptName[] = "s";
constexpr char kAnimationName[] = "animation.gif";
// turtle-render's range for --speed.
constexpr int kFastestRenderSpeed = 10;
constexpr uint64_t kFramesPerCommand = 4;

std::string ReadFile(const char* name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The speed as the text given to --speed.
std::string SpeedText(uint8_t setting) {
    const std::string number = std::to_string(setting & 15);
    switch (setting >> 4 & 3) {
    case 0: return number;
    case 1: return "0" + number;
    case 2: return "+" + number;
    default: return number + " ";
    }
}

// The settings through the option reader, as turtle-render takes them.
// False when it refuses them; it must refuse exactly what it should.
bool ReadSettings(const uint8_t* data, AnimationOptions& options, int& scale) {
    const bool speedTaken = WholeNumber(options.speed, 0, kFastestRenderSpeed)(SpeedText(data[0]));
    const bool speedGood = (data[0] >> 4 & 3) <= 1 && (data[0] & 15) <= kFastestRenderSpeed;
    if (speedTaken != speedGood) FuzzFail("--speed '" + SpeedText(data[0]) + "' was taken wrongly");
    if (speedTaken && options.speed != (data[0] & 15)) FuzzFail("--speed gave another number");
    const int frames = data[1] & 31;
    const bool framesTaken = WholeNumber(options.maxFrames, 2, kMostFrames)(std::to_string(frames));
    if (framesTaken != (frames >= 2)) FuzzFail("--max-frames " + std::to_string(frames) + " was taken wrongly");
    scale = (data[2] & 1) != 0 ? 2 : 1;
    return speedTaken && framesTaken;
}

// The recorder turtle-render uses, stopping a run that shows too many frames.
class CappedRecorder : public AnimationRecorder {
public:
    explicit CappedRecorder(uint64_t mostPresents) : mostPresents_(mostPresents) {}
    RunSignal Poll(const Framebuffer& screen, bool present) override {
        const RunSignal signal = AnimationRecorder::Poll(screen, present);
        if (static_cast<uint64_t>(presents) <= mostPresents_) return signal;
        stopped = true;
        return RunSignal::Break;
    }
    bool stopped = false;

private:
    uint64_t mostPresents_;
};

// The script run as turtle-render runs it: "load SCRIPT" typed, stopped
// after commandLimit commands (the back end's limit is the command after them).
void RunScript(HeadlessBackend& backend, uint64_t commandLimit, int speed) {
    backend.commandLimit = commandLimit + 1;
    backend.TypeLine(std::string(kLoadPrefix) + kScriptName);
    ProgramOptions options;
    options.speed = speed;
    RunProgram(backend, options);
}

// The last frame of a GIF as a viewer shows it, every frame drawn over the
// one before; no frames when giflib cannot read it.
struct Played {
    int width = 0, height = 0;
    size_t frames = 0;
    std::vector<uint8_t> last;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int length) {
    auto* rest = static_cast<std::string_view*>(gif->UserData);
    const size_t count = std::min(rest->size(), static_cast<size_t>(length));
    std::copy_n(rest->data(), count, into);
    rest->remove_prefix(count);
    return static_cast<int>(count);
}

// The checks' own pixel loops are left out of the coverage: they are not
// the program, and tracing them would take most of the time of an input.
#define NOT_COVERED __attribute__((no_sanitize("coverage")))

NOT_COVERED Played Play(std::string_view bytes) {
    Played played;
    int error = 0;
    GifFileType* gif = DGifOpen(&bytes, ReadBytes, &error);
    if (gif == nullptr) return played;
    if (DGifSlurp(gif) == GIF_OK) {
        played.width = gif->SWidth;
        played.height = gif->SHeight;
        played.last.assign(static_cast<size_t>(gif->SWidth) * static_cast<size_t>(gif->SHeight), 0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
            if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight)
                FuzzFail("a frame outside the animation");
            const GifByteType* raster = gif->SavedImages[i].RasterBits;
            for (int y = 0; y < d.Height; ++y)
                std::copy_n(raster + static_cast<size_t>(y) * static_cast<size_t>(d.Width), d.Width,
                            played.last.begin() + (d.Top + y) * gif->SWidth + d.Left);
        }
        played.frames = static_cast<size_t>(gif->ImageCount);
    }
    DGifCloseFile(gif, &error);
    return played;
}

// The last frame, each of its scale x scale blocks one pixel of the screen:
// each row of the screen, enlarged, against its scale rows of the frame.
NOT_COVERED void CheckLastFrame(const Played& played, int scale, const Framebuffer& atOnce) {
    const auto width = static_cast<size_t>(played.width);
    std::vector<uint8_t> enlarged(width);
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint8_t* row = atOnce.pixels.data() + static_cast<size_t>(y) * kScreenWidth;
        if (scale > 1) {
            for (size_t x = 0, from = 0; x < width; ++from)
                for (int copy = 0; copy < scale; ++copy) enlarged[x++] = row[from];
            row = enlarged.data();
        }
        for (int copy = 0; copy < scale; ++copy)
            if (std::memcmp(row, played.last.data() + static_cast<size_t>(y * scale + copy) * width, width) != 0)
                FuzzFail("the last frame differs from the screen drawn at once in row " + std::to_string(y));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSettingBytes) return -1;  // not kept in the corpus
    AnimationOptions options;
    int scale = 1;
    if (!ReadSettings(data, options, scale)) return -1;
    options.output = kAnimationName;
    const std::string_view script(reinterpret_cast<const char*>(data) + kSettingBytes, size - kSettingBytes);
    const uint64_t budget = CommandBudgetFor(size);

    CappedRecorder recorder(budget * kFramesPerCommand);
    std::string gif, error;
    bool saved = false;
    RunSandboxed([&] {
        WriteSandboxFile(kScriptName, script);
        RunScript(recorder, budget, options.speed);
        saved = SaveAnimation(recorder, G().screen, options, scale, error);
        gif = ReadFile(kAnimationName);
        // The sandbox is emptied only after files made through open().
        std::remove(kAnimationName);
        std::remove(kScriptName);
    });
    ReleaseGlobals();
    if (!saved) FuzzFail("the animation was not written: " + error);

    const Played played = Play(gif);
    if (played.frames == 0) FuzzFail("giflib cannot read the animation");
    if (played.width != kScreenWidth * scale || played.height != kScreenHeight * scale)
        FuzzFail("a " + std::to_string(played.width) + " x " + std::to_string(played.height) + " animation");
    if (played.frames > options.maxFrames)
        FuzzFail(std::to_string(played.frames) + " frames, more than " + std::to_string(options.maxFrames));
    if (recorder.stopped) return 0;

    HeadlessBackend atOnce;
    RunSandboxed([&] {
        WriteSandboxFile(kScriptName, script);
        RunScript(atOnce, budget, 0);
        std::remove(kScriptName);
    });
    CheckLastFrame(played, scale, G().screen);
    ReleaseGlobals();
    return 0;
}
