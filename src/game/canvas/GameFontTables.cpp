/*
 * Returns the settings and glyph table of each of the five canvas fonts by index. Both lookups
 * fall back to font 0 for any index outside 0..4. The glyph tables are copied from the shared rows
 * once, on first use.
 */
#include "game/canvas/GameFontTables.h"

#include "game/canvas/FontGlyphTables.h"

const GameFontInfo& gameFontInfo(int index) {
    static const GameFontInfo fonts[5] = {
        {"qor_TitleFonts.png", 22, 0, 1},  {"qor_ItemFonts.png", 15, 0, 1},
        {"qor_EffectFonts.png", 19, 0, 1}, {"qor_Fonts_Result.png", 17, 0, 1},
        {"qor_numFonts.png", 12, 0, 1},
    };
    return fonts[index >= 0 && index < 5 ? index : 0];
}

const GlyphTable& gameFontGlyphTable(int index) {
    // The bundle's font pictures are made with these rows (game::kFontGlyphTables).
    static const auto tables = [] {
        std::array<GlyphTable, 5> out{};
        for (int f = 0; f < 5; ++f) {
            for (int r = 0; r < 155; ++r) {
                for (int k = 0; k < 3; ++k) {
                    out[f][r][k] = game::kFontGlyphTables[f][r][k];
                }
            }
        }
        return out;
    }();
    return tables[index >= 0 && index < 5 ? index : 0];
}
