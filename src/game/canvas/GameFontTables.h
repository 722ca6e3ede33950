#pragma once
// The five bitmap fonts of the canvas: picture, height, spacing and space width, and their glyph
// tables, 155 rows of (x, y, width) for the character codes 33 to 187 (row = code - 33); codes
// 128 and up are the special characters of "font.xml". A row of zeros is a character the font
// lacks.

#include <array>
#include <cstdint>

using GlyphRow = std::array<std::int32_t, 3>;
using GlyphTable = std::array<GlyphRow, 155>;

enum TextDrawerIndex {
    TitleFont = 0,
    ItemFont = 1,
    EffectFont = 2,
    ResultFont = 3,
    NumberFont = 4
};

struct GameFontInfo {
    const char* image;  // bundle file name of the font picture
    int height;         // every glyph's height in pixels
    int spacing;        // added per character
    int spaceWidth;
};

// The font of a TextDrawerIndex (0..4).
const GameFontInfo& gameFontInfo(int index);
const GlyphTable& gameFontGlyphTable(int index);
