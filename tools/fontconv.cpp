// Builds the program's 8 x 8 PC font from two Debian console fonts:
//
//   fontconv <base.psf.gz> <unicode.psf.gz> <out.cpp>
//
// The base font is in the PC layout already (glyph index = character code)
// but carries the Nordic code page, which differs from the US one at three
// codes. Those three glyphs come from the second font, found through its
// Unicode table, so no glyph is drawn by hand.
//
// Both fonts may be PSF1 or PSF2. Every read is checked against the file's
// length, so a damaged font gives a message, never a crash.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphHeight = 8;
constexpr int kCodeCount = 256;
constexpr uint32_t kReadLimit = 16u << 20;  // far above any console font

using Bytes = std::vector<uint8_t>;

// A parsed font: glyph rows and, when the file has a Unicode table, the
// first glyph drawn for each single code point.
struct Font {
    uint32_t glyphCount = 0;
    Bytes rows;  // glyphCount * 8 rows
    std::map<uint32_t, uint32_t> glyphOfCodePoint;
};

// The codes where the US code page differs from the base font's, and the
// character each shows there.
struct Replacement {
    int code;
    uint32_t codePoint;
    const char* name;
};
const Replacement kReplacements[] = {
    {155, 0x00A2, "cent sign"},
    {157, 0x00A5, "yen sign"},
    {175, 0x00BB, "right-pointing double angle quotation mark"},
};

// Every failure ends the program with one line naming the file and reason.
[[noreturn]] void Fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "fontconv: %s: %s\n", file.c_str(), reason.c_str());
    std::exit(1);
}

// zlib's message starts with the path, which Fail prints already.
std::string ZlibReason(gzFile file, const std::string& path) {
    int code = 0;
    std::string reason = gzerror(file, &code);
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
    return reason;
}

Bytes ReadGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) Fail(path, "cannot open the file");
    Bytes data;
    uint8_t buffer[4096];
    int count = 0;
    while ((count = gzread(file, buffer, sizeof buffer)) > 0) {
        data.insert(data.end(), buffer, buffer + count);
        if (data.size() > kReadLimit) {
            gzclose(file);
            Fail(path, "too large to be a console font");
        }
    }
    // A cut-short stream reads without error but leaves Z_BUF_ERROR behind.
    int code = Z_OK;
    gzerror(file, &code);
    if (count < 0 || code != Z_OK) {
        std::string reason = ZlibReason(file, path);
        gzclose(file);
        Fail(path, "cannot decompress: " + reason);
    }
    gzclose(file);
    return data;
}

uint32_t ReadLittle32(const Bytes& data, size_t offset) {
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
           uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24;
}

// Keeps the first glyph listed for a code point, as the console does.
void MapCodePoint(Font& font, uint32_t codePoint, uint32_t glyph) {
    font.glyphOfCodePoint.emplace(codePoint, glyph);
}

void CopyGlyphs(Font& font, const Bytes& data, size_t offset, uint32_t count,
                const std::string& path) {
    uint64_t size = uint64_t(count) * kGlyphHeight;
    if (offset > data.size() || size > data.size() - offset)
        Fail(path, "the file ends inside the glyphs");
    font.glyphCount = count;
    font.rows.assign(data.begin() + offset, data.begin() + offset + size);
}

// PSF1 table: per glyph, 16-bit code points; 0xFFFE starts the glyph's
// sequences, which we skip, and 0xFFFF ends its list.
void ParsePsf1Table(Font& font, const Bytes& data, size_t offset, const std::string& path) {
    for (uint32_t glyph = 0; glyph < font.glyphCount; glyph++) {
        bool inSequences = false;
        while (true) {
            if (offset + 2 > data.size()) Fail(path, "the Unicode table ends early");
            uint32_t value = uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8;
            offset += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) inSequences = true;
            else if (!inSequences) MapCodePoint(font, value, glyph);
        }
    }
}

Font ParsePsf1(const Bytes& data, const std::string& path) {
    if (data.size() < 4) Fail(path, "the PSF1 header is cut short");
    uint8_t mode = data[2];
    uint8_t charSize = data[3];
    if (charSize != kGlyphHeight)
        Fail(path, "glyphs are " + std::to_string(charSize) + " bytes, not 8 x 8");
    Font font;
    uint32_t count = (mode & 0x01) ? 512 : 256;
    CopyGlyphs(font, data, 4, count, path);
    if (mode & 0x06) ParsePsf1Table(font, data, 4 + size_t(count) * kGlyphHeight, path);
    return font;
}

// Decodes one UTF-8 character at offset; false if it is malformed.
bool DecodeUtf8(const Bytes& data, size_t& offset, size_t end, uint32_t& codePoint) {
    uint8_t lead = data[offset];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || offset + 1 + extra > end) return false;
    codePoint = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int index = 1; index <= extra; index++) {
        uint8_t next = data[offset + index];
        if ((next & 0xC0) != 0x80) return false;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    offset += 1 + extra;
    return true;
}

// PSF2 table: per glyph, UTF-8 characters; 0xFE starts the glyph's
// sequences, which we skip, and 0xFF ends its list.
void ParsePsf2Table(Font& font, const Bytes& data, size_t offset, const std::string& path) {
    for (uint32_t glyph = 0; glyph < font.glyphCount; glyph++) {
        bool inSequences = false;
        while (true) {
            if (offset >= data.size()) Fail(path, "the Unicode table ends early");
            uint8_t lead = data[offset];
            if (lead == 0xFF) { offset++; break; }
            if (lead == 0xFE) { offset++; inSequences = true; continue; }
            uint32_t codePoint = 0;
            if (!DecodeUtf8(data, offset, data.size(), codePoint))
                Fail(path, "the Unicode table holds malformed UTF-8");
            if (!inSequences) MapCodePoint(font, codePoint, glyph);
        }
    }
}

Font ParsePsf2(const Bytes& data, const std::string& path) {
    if (data.size() < 32) Fail(path, "the PSF2 header is cut short");
    uint32_t headerSize = ReadLittle32(data, 8);
    uint32_t flags = ReadLittle32(data, 12);
    uint32_t length = ReadLittle32(data, 16);
    uint32_t charSize = ReadLittle32(data, 20);
    uint32_t height = ReadLittle32(data, 24);
    uint32_t width = ReadLittle32(data, 28);
    if (headerSize < 32) Fail(path, "the PSF2 header size is too small");
    if (width != 8 || height != kGlyphHeight || charSize != kGlyphHeight)
        Fail(path, "glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                       ", not 8 x 8");
    Font font;
    CopyGlyphs(font, data, headerSize, length, path);
    if (flags & 0x01)
        ParsePsf2Table(font, data, headerSize + size_t(length) * kGlyphHeight, path);
    return font;
}

Font LoadFont(const std::string& path) {
    Bytes data = ReadGzip(path);
    if (data.size() >= 2 && data[0] == 0x36 && data[1] == 0x04) return ParsePsf1(data, path);
    if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
        data[3] == 0x86)
        return ParsePsf2(data, path);
    Fail(path, "not a PSF1 or PSF2 font");
}

std::string FormatFont(const Bytes& rows) {
    std::string text =
        "// Generated by tools/fontconv.cpp from Debian console fonts; do not edit.\n"
        "#include \"platform/font.h\"\n\n"
        "const uint8_t kFont8x8[256][8] = {\n";
    char line[80];
    for (int code = 0; code < kCodeCount; code++) {
        const uint8_t* glyph = &rows[size_t(code) * kGlyphHeight];
        std::snprintf(line, sizeof line,
                      "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},"
                      "  // %d\n",
                      glyph[0], glyph[1], glyph[2], glyph[3], glyph[4], glyph[5], glyph[6],
                      glyph[7], code);
        text += line;
    }
    text += "};\n";
    return text;
}

// Writes the whole file or removes it, so a failed run leaves no half font
// for the next build to pick up.
void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Fail(path, "cannot create the file");
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        Fail(path, "cannot write the file");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontconv <base.psf.gz> <unicode.psf.gz> <out.cpp>\n");
        return 2;
    }
    std::string basePath = argv[1], unicodePath = argv[2];
    Font base = LoadFont(basePath);
    Font unicode = LoadFont(unicodePath);
    if (base.glyphCount < kCodeCount) Fail(basePath, "has fewer than 256 glyphs");
    Bytes rows(base.rows.begin(), base.rows.begin() + kCodeCount * kGlyphHeight);
    if (unicode.glyphOfCodePoint.empty()) Fail(unicodePath, "has no Unicode table");
    for (const Replacement& replacement : kReplacements) {
        auto found = unicode.glyphOfCodePoint.find(replacement.codePoint);
        if (found == unicode.glyphOfCodePoint.end()) {
            char reason[120];
            std::snprintf(reason, sizeof reason, "no glyph for U+%04X (%s)",
                          unsigned(replacement.codePoint), replacement.name);
            Fail(unicodePath, reason);
        }
        std::copy_n(&unicode.rows[size_t(found->second) * kGlyphHeight], kGlyphHeight,
                    &rows[size_t(replacement.code) * kGlyphHeight]);
    }
    WriteFile(argv[3], FormatFont(rows));
    return 0;
}
