#pragma once
// The game's five bitmap fonts (title, item, effect, result, numbers): each a picture of white
// glyphs on transparent texels and a table of 155 rows (x, y, width) for the codes 33 to 187,
// rendered with FreeType from the packaged DejaVu fonts. Codes 128 + j are the special
// characters of "font.xml" (character j).

#include <array>
#include <optional>
#include <string>

#include "platform/Image.h"

namespace bundle {

constexpr int kFontCount = 5;
constexpr int kGlyphRows = 155;
using GlyphTable = std::array<std::array<int, 3>, kGlyphRows>;

struct FontInfo {
    const char* picture;  // bundle file name
    const char* name;     // short name (title, item, ...)
    int height;
};
const FontInfo& fontInfo(int index);

struct BitmapFont {
    platform::Image picture;
    GlyphTable rows{};
};

// The font at index 0..4 with the special characters (UTF-32, at most 60); nothing, with *error,
// when the font file cannot be read or the glyphs do not fit their places.
std::optional<BitmapFont> makeFont(int index, const std::u32string& specials, std::string* error);

// The special characters of a "font.xml" file; nothing, with *error, when it has none or more
// than 60.
std::optional<std::u32string> readSpecialCharacters(const std::string& fontXmlPath,
                                                    std::string* error);

// C++ source of the five glyph tables as the game compiles them.
std::string glyphTablesSource(const std::array<GlyphTable, kFontCount>& tables);

// UTF-8 <-> UTF-32 for the tool's texts; invalid bytes become U+FFFD.
std::u32string utf8ToUtf32(const std::string& text);
std::string utf32ToUtf8(const std::u32string& text);

}  // namespace bundle
