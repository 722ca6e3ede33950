#pragma once
// The glyph tables of the five bitmap fonts (title, item, effect, result, numbers): 155 rows of
// (x, y, width) in the font picture for the codes 33 to 187. Made with the pictures by
// qorj5-bundle --glyph-tables.

namespace game {

extern const int kFontGlyphTables[5][155][3];

}  // namespace game
