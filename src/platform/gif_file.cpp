/*
 * Encodes frames through giflib into a byte vector in memory. EncodeGif opens a GifWriter whose
 * output callback appends to the caller's vector, puts the header, then the frames in order, and
 * closes. The order is the format's own: screen and palette first, then the loop extension, then a
 * control extension before each image. A step that fails ends the work, and the reason is read
 * while the writer still exists.
 */
#include "platform/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace {

// giflib takes a count other than length as a failed write, so the whole length is returned.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

// Closes the file on every path; giflib frees it as it closes.
class GifWriter {
public:
    // The vector's address is kept as UserData, so the vector must outlive the writer.
    explicit GifWriter(std::vector<uint8_t>& bytes) { gif_ = EGifOpen(&bytes, AppendBytes, &error_); }
    ~GifWriter() {
        if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    GifFileType* Gif() const { return gif_; }
    // gif_ is cleared even when closing fails, as giflib has freed it by then; the destructor then
    // does not close it twice, and Reason turns to error_.
    bool Close() {
        const bool closed = EGifCloseFile(gif_, &error_) == GIF_OK;
        gif_ = nullptr;
        return closed;
    }
    std::string Reason() const {
        const char* text = GifErrorString(gif_ != nullptr ? gif_->Error : error_);
        return text != nullptr ? text : "the GIF could not be made";
    }

private:
    GifFileType* gif_ = nullptr;
    int error_ = 0;
};

// The 16 colours, the screen's size, and a loop for ever.
bool PutHeader(GifFileType* gif, int scale) {
    std::array<GifColorType, 16> colours{};
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (map == nullptr) return false;
    // Extensions need GIF89a, and the version goes out with the screen descriptor, so it is set
    // first.
    EGifSetGifVersion(gif, true);
    const bool put = EGifPutScreenDesc(gif, kScreenWidth * scale, kScreenHeight * scale, 4, kBlack, map) == GIF_OK;
    // giflib has made its own copy of the map by now.
    GifFreeMapObject(map);
    if (!put) return false;
    static constexpr GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block 1 with a repeat count of 0, low byte first, which players take as endless.
    static constexpr GifByteType kLoopForEver[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof kLoopForEver, kLoopForEver) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// One frame: it stays drawn under the next (which covers only what changed).
bool PutFrame(GifFileType* gif, const AnimationFrame& frame, int scale, std::vector<GifPixelType>& row) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = frame.delayCs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) return false;
    if (EGifPutImageDesc(gif, frame.left * scale, frame.top * scale, frame.width * scale, frame.height * scale, false,
                         nullptr) != GIF_OK)
        return false;
    // One buffer serves all frames, resized here to this frame's enlarged width.
    row.resize(static_cast<size_t>(frame.width * scale));
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* source = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        // The mask keeps the index within the 16 colours of the palette.
        const auto colour = [](uint8_t pixel) { return static_cast<GifPixelType>(pixel & 15); };
        // With scale 3, source pixel 2 fills row[6] to row[8]; the finished row is then put three
        // times, which enlarges it downwards as well.
        if (scale == 1)  // a plain pass the compiler does sixteen pixels at a time
            std::transform(source, source + frame.width, row.begin(), colour);
        else
            for (int x = 0; x < frame.width; ++x)
                for (int k = 0; k < scale; ++k) row[static_cast<size_t>(x * scale + k)] = colour(source[x]);
        for (int k = 0; k < scale; ++k)
            if (EGifPutLine(gif, row.data(), static_cast<int>(row.size())) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

bool EncodeGif(const std::vector<AnimationFrame>& frames, int scale, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    GifWriter writer(bytes);
    if (writer.Gif() == nullptr || !PutHeader(writer.Gif(), scale)) {
        error = writer.Reason();
        return false;
    }
    std::vector<GifPixelType> row;
    for (const AnimationFrame& frame : frames) {
        if (!PutFrame(writer.Gif(), frame, scale, row)) {
            error = writer.Reason();
            return false;
        }
    }
    if (!writer.Close()) {
        error = writer.Reason();
        return false;
    }
    return true;
}
