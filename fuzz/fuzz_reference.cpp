// Any bytes as the reference picture of turtle-render --expect, compared with
// a drawing as the renderer compares it. A file that is not a picture of the
// screen (640 x 480), or of the drawing area (640 x 401) when only that is
// compared, must be refused with a reason and never compared. A picture that
// is compared must give the count of differing pixels and the box around
// them that a plain count of the pixels gives, and its difference picture
// must show exactly those pixels as differing.
//
// The first byte chooses the options, the rest is the file:
//   bit 0: --area drawing (rows 0 to 400 only), else the whole screen;
//   bit 1: --diff, a difference picture written;
//   bits 2 and 3: the drawing compared with (see kDrawings).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/picture_compare.h"
#include "platform/png_image.h"
#include "programs/render_job.h"
#include "state/globals.h"

namespace {

// Short: "load NAME" is typed key by key, and the renderer keeps the screen
// at every key.
constexpr char kScriptName[] = "d";
constexpr char kReferenceName[] = "reference.png";
constexpr char kDiffName[] = "diff.png";

// The start screen; a star; a drawing that ends with a report in the message
// rows (below the drawing area); a stop by the command limit.
constexpr std::string_view kDrawings[] = {
    "up\n",
    "repeat 36 forward 150 right 170\n",
    "forward 150 right 90 forward 80\nno such command\n",
    "repeat 10000 forward 7 right 13\n",
};

bool Exists(const char* name) {
    struct stat status {};
    return stat(name, &status) == 0;
}

// The size a PNG file says it has in its header chunk; 0 by 0 when it has
// none. The header is found as libpng finds it, chunk by chunk from the
// signature: libpng passes over an ancillary chunk it does not know even
// before the header, which should come first.
struct HeaderSize {
    uint32_t width = 0, height = 0;
};

uint32_t BigEndian(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

HeaderSize SizeInHeader(std::string_view file) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (file.substr(0, 8) != kSignature) return {};
    // A chunk is its length, its type, its data and a checksum.
    for (size_t at = 8; at + 8 <= file.size(); at += 12 + size_t{BigEndian(file, at)})
        if (file.substr(at + 4, 4) == "IHDR")
            return at + 16 <= file.size() ? HeaderSize{BigEndian(file, at + 8), BigEndian(file, at + 12)} : HeaderSize{};
    return {};
}

// The checks' own pixel loops are left out of the coverage: they are not
// the program, and tracing them would take much of the time of an input.
#define NOT_COVERED __attribute__((no_sanitize("coverage")))

// The comparison counted plainly, pixel by pixel over the rows compared; with
// only the drawing area compared, a pixel of either marker (yellow) does not
// count.
NOT_COVERED PictureDifference CountedPlainly(const Framebuffer& drawn, const Framebuffer& reference, int rows) {
    const bool markerLeftOut = rows == kDrawingAreaRows;
    PictureDifference counted;
    counted.left = kScreenWidth;
    counted.top = rows;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* mine = drawn.pixels.data() + static_cast<size_t>(y) * kScreenWidth;
        const uint8_t* theirs = reference.pixels.data() + static_cast<size_t>(y) * kScreenWidth;
        if (std::memcmp(mine, theirs, kScreenWidth) == 0) continue;  // most rows are the same
        for (int x = 0; x < kScreenWidth; ++x)
            if (mine[x] != theirs[x] && !(markerLeftOut && (mine[x] == kYellow || theirs[x] == kYellow))) {
                ++counted.pixels;
                if (x < counted.left) counted.left = x;
                if (x > counted.right) counted.right = x;
                if (y < counted.top) counted.top = y;
                if (y > counted.bottom) counted.bottom = y;
            }
    }
    return counted.pixels == 0 ? PictureDifference{} : counted;
}

bool Same(const PictureDifference& a, const PictureDifference& b) {
    return a.pixels == b.pixels && a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The difference picture has the rows compared, only the colours it is
// drawn in, and the differing pixels in the colours of a difference.
NOT_COVERED void CheckDifferencePicture(int rows, int differing) {
    Framebuffer picture;
    int pictureRows = 0;
    std::string error;
    if (!ReadReferencePng(kDiffName, picture, pictureRows, error)) FuzzFail("the difference picture is unreadable: " + error);
    if (pictureRows != rows) FuzzFail("the difference picture has " + std::to_string(pictureRows) + " rows");
    int shown = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint8_t colour = picture.pixels[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
            if (colour == kDiffMissing || colour == kDiffExtra || colour == kDiffRecoloured)
                ++shown;
            else if (colour != kBlack && colour != kDiffBoth && !(colour == kDiffNotCompared && rows == kDrawingAreaRows))
                FuzzFail("a colour the difference picture is not drawn in");
        }
    if (shown != differing)
        FuzzFail("the difference picture shows " + std::to_string(shown) + " differing pixels, not " +
             std::to_string(differing));
}

// A file that was compared: one the comparison can take, counted right.
void CheckCompared(const RenderOutcome& outcome, const RenderRequest& request, HeaderSize size, int rows) {
    const bool screen = size.width == kScreenWidth && size.height == kScreenHeight;
    const bool area = size.width == kScreenWidth && size.height == kDrawingAreaRows;
    if (!screen && !(area && request.drawingAreaOnly))
        FuzzFail("a " + std::to_string(size.width) + " x " + std::to_string(size.height) + " file was compared");
    Framebuffer reference;
    int referenceRows = 0;
    std::string error;
    if (!ReadReferencePng(kReferenceName, reference, referenceRows, error))
        FuzzFail("a picture that was compared cannot be read again: " + error);
    const PictureDifference counted = CountedPlainly(G().screen, reference, rows);
    if (!Same(counted, outcome.pixels))
        FuzzFail(std::to_string(outcome.pixels.pixels) + " pixels differ between (" + std::to_string(outcome.pixels.left) +
             "," + std::to_string(outcome.pixels.top) + ") and (" + std::to_string(outcome.pixels.right) + "," +
             std::to_string(outcome.pixels.bottom) + "), counted " + std::to_string(counted.pixels) + " between (" +
             std::to_string(counted.left) + "," + std::to_string(counted.top) + ") and (" +
             std::to_string(counted.right) + "," + std::to_string(counted.bottom) + ")");
    if (outcome.difference.empty() != (counted.pixels == 0)) FuzzFail("the difference is told wrongly: " + outcome.difference);
    if (!outcome.failure.empty()) FuzzFail("a failure after the comparison: " + outcome.failure);
    if (!request.diff.empty()) CheckDifferencePicture(rows, counted.pixels);
}

// A file that was refused: with its reason, and nothing written.
void CheckRefused(const RenderOutcome& outcome, bool diffWritten) {
    const std::string start = std::string("cannot compare with '") + kReferenceName + "': ";
    if (outcome.failure.size() <= start.size() || outcome.failure.compare(0, start.size(), start) != 0)
        FuzzFail("a reference refused without its reason: '" + outcome.failure + "'");
    if (outcome.result != RenderResult::Unreadable) FuzzFail("a refused reference gives another result");
    if (!outcome.difference.empty()) FuzzFail("a refused reference has a difference: " + outcome.difference);
    if (diffWritten) FuzzFail("a difference picture written for a refused reference");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;  // not kept in the corpus
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    RenderRequest request;
    request.script = kScriptName;
    request.reference = kReferenceName;
    request.drawingAreaOnly = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0) request.diff = kDiffName;
    request.commandLimit = CommandBudgetFor(size);
    const int rows = request.drawingAreaOnly ? kDrawingAreaRows : kScreenHeight;
    RunSandboxed([&] {
        WriteSandboxFile(kScriptName, kDrawings[data[0] >> 2 & 3]);
        WriteSandboxFile(kReferenceName, file);
        const RenderOutcome outcome = RenderScript(request);
        if (outcome.compared)
            CheckCompared(outcome, request, SizeInHeader(file), rows);
        else
            CheckRefused(outcome, Exists(kDiffName));
        // The sandbox is emptied only after files made through open().
        for (const char* name : {kScriptName, kReferenceName, kDiffName}) std::remove(name);
    });
    ReleaseGlobals();
    return 0;
}
