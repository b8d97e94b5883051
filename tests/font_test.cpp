// The font is generated from Debian's console fonts at build time; these
// tests catch a conversion that mirrors, flips, shifts or truncates it, or
// leaves the Nordic glyphs at the three codes where the US PC set differs.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/font.h"

namespace {

using Rows = std::array<uint8_t, 8>;

Rows GlyphRows(int code) {
    Rows rows{};
    for (int row = 0; row < 8; row++) rows[row] = kFont8x8[code][row];
    return rows;
}

struct GlyphCase {
    int code;
    const char* name;
    Rows rows;
};

// Half blocks and the arrowhead show the bit and row order; 155, 157 and
// 175 are the glyphs the converter took from the Unicode font, checked by
// eye when it was written (the base font has o-slash, O-slash and the
// currency sign there).
const GlyphCase kGlyphs[] = {
    {0, "nul", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {32, "space", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {219, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {220, "lower half block", {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    {221, "left half block", {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
    {16, "right-pointing triangle", {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},
    {155, "cent sign", {0x18, 0x18, 0x7E, 0xC0, 0xC0, 0x7E, 0x18, 0x18}},
    {157, "yen sign", {0x66, 0x66, 0x3C, 0x7E, 0x18, 0x7E, 0x18, 0x18}},
    {175, "right guillemet", {0x00, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00}},
};

TEST(FontTest, GlyphsMatchThePcCharacterSet) {
    for (const GlyphCase& glyph : kGlyphs) {
        SCOPED_TRACE(testing::Message() << glyph.code << " " << glyph.name);
        EXPECT_EQ(GlyphRows(glyph.code), glyph.rows);
    }
}

// Every code has a visible glyph except nul, space and the PC's
// non-breaking space, so the control-code symbols (smiley at 1, house at
// 127) and the whole upper half were converted.
TEST(FontTest, OnlyTheBlankCodesAreBlank) {
    for (int code = 0; code < 256; code++) {
        SCOPED_TRACE(code);
        bool blank = GlyphRows(code) == Rows{};
        EXPECT_EQ(blank, code == 0 || code == 32 || code == 255);
    }
}

}  // namespace
