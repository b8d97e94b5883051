// The animation as a GIF on the page, where giflib is not built: a small
// encoder of the same frames (the 16 colours, the changed rectangles, the
// delays, a loop for ever), with LZW compression of its own.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/animation.h"

namespace {

constexpr int kColourBits = 4;  // 16 colours
constexpr int kClearCode = 1 << kColourBits;
// Codes 0 to 15 stand for single pixels, 16 clears the table and 17 ends the data, so the first
// code for a sequence is 18.
constexpr int kEndCode = kClearCode + 1;
constexpr int kMostCodes = 4096;

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Codes of growing width, low bits first, in blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(int code, int width) {
        // Fewer than 8 bits wait here between calls, so even a 12-bit code fits easily in 32 bits.
        bits_ |= static_cast<uint32_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            Byte(static_cast<uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        // The last partial byte goes out with zeros in its high bits.
        if (count_ > 0) Byte(static_cast<uint8_t>(bits_ & 0xFF));
        if (!block_.empty()) Flush();
        // A block of length 0 ends the image data.
        out_.push_back(0);
    }

private:
    void Byte(uint8_t byte) {
        block_.push_back(byte);
        if (block_.size() == 255) Flush();
    }
    void Flush() {
        out_.push_back(static_cast<uint8_t>(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> block_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// LZW: prefix is the code of the longest known sequence ending at the current pixel. When adding
// the next pixel gives an unknown sequence, the prefix is written, the longer sequence gets the
// next code, and matching restarts from that pixel.
void Compress(const std::vector<uint8_t>& indices, std::vector<uint8_t>& out) {
    out.push_back(kColourBits);
    CodeWriter writer(out);
    std::unordered_map<uint32_t, int> table;  // (prefix code << 8 | next index) to code
    int width = kColourBits + 1;
    int next = kEndCode + 1;
    writer.Put(kClearCode, width);
    if (indices.empty()) {
        writer.Put(kEndCode, width);
        writer.Finish();
        return;
    }
    // The mask keeps a pixel below the clear code.
    int prefix = indices[0] & 15;
    for (size_t i = 1; i < indices.size(); ++i) {
        const int index = indices[i] & 15;
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(index);
        if (const auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.Put(prefix, width);
        // All 12-bit codes are taken, so the clear code, still at the old width, makes the decoder
        // start over together with this table. The pixel in hand is not lost: it becomes the next
        // prefix.
        if (next == kMostCodes) {
            writer.Put(kClearCode, width);
            table.clear();
            width = kColourBits + 1;
            next = kEndCode + 1;
        } else {
            table.emplace(key, next);
            // The decoder adds each entry one code later than this table does, so the width grows
            // only once the code just added needs it: adding 32 moves from 5 bits to 6, adding 31
            // does not.
            if (next == (1 << width) && width < 12) ++width;
            ++next;
        }
        prefix = index;
    }
    writer.Put(prefix, width);
    writer.Put(kEndCode, width);
    writer.Finish();
}

}  // namespace

// Writes the whole file into bytes, replacing what was there; it always returns true and leaves
// the error text alone.
bool EncodeGif(const std::vector<AnimationFrame>& frames, int scale, std::vector<uint8_t>& bytes, std::string&) {
    bytes.clear();
    const std::string header = "GIF89a";
    bytes.insert(bytes.end(), header.begin(), header.end());
    Put16(bytes, kScreenWidth * scale);
    Put16(bytes, kScreenHeight * scale);
    // The size fields hold bits less one: 3 means 2^(3+1) = 16 entries, so kPalette must supply
    // exactly that many.
    bytes.push_back(0x80 | (kColourBits - 1) << 4 | (kColourBits - 1));  // a global table of 16 colours
    bytes.push_back(kBlack);
    bytes.push_back(0);
    for (const Rgb& colour : kPalette) bytes.insert(bytes.end(), {colour.r, colour.g, colour.b});
    const std::string application = "NETSCAPE2.0";
    bytes.insert(bytes.end(), {0x21, 0xFF, 11});
    bytes.insert(bytes.end(), application.begin(), application.end());
    bytes.insert(bytes.end(), {3, 1, 0, 0, 0});  // loop for ever
    std::vector<uint8_t> scaled;
    for (const AnimationFrame& frame : frames) {
        // Leaving each frame in place lets the next one carry only its own rectangle.
        bytes.insert(bytes.end(), {0x21, 0xF9, 4, 1 << 2});  // each frame stays under the next
        Put16(bytes, frame.delayCs);
        bytes.insert(bytes.end(), {0, 0});
        bytes.push_back(0x2C);
        Put16(bytes, frame.left * scale);
        Put16(bytes, frame.top * scale);
        Put16(bytes, frame.width * scale);
        Put16(bytes, frame.height * scale);
        bytes.push_back(0);
        scaled.clear();
        // Each pixel becomes a square of scale by scale: at scale 2, columns 4 and 5 both read
        // source column 2.
        for (int y = 0; y < frame.height * scale; ++y)
            for (int x = 0; x < frame.width * scale; ++x)
                scaled.push_back(frame.pixels[static_cast<size_t>((y / scale) * frame.width + x / scale)]);
        Compress(scaled, bytes);
    }
    bytes.push_back(0x3B);
    return true;
}
