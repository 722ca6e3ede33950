#include "game/canvas/GameFontTables.h"

#include <functional>
#include <initializer_list>
#include <utility>

namespace {

struct Line {
    int first, last;  // character codes, inclusive
};

// Lays the codes of each line left to right, one font height per line.
GlyphTable layout(std::initializer_list<Line> lines, int height, const std::function<int(int)>& widthOf) {
    GlyphTable table{};
    int y = 0;
    for (const Line& line : lines) {
        int x = 0;
        for (int code = line.first; code <= line.last; ++code) {
            int w = widthOf(code);
            table[static_cast<std::size_t>(code - 33)] = {x, y, w};
            x += w > 0 ? w : 0;
        }
        y += height;
    }
    return table;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }

GlyphTable titleTable() {
    return layout({{33, 47}, {48, 63}, {64, 79}, {80, 93}, {94, 110}, {111, 127}, {128, 141},
                   {142, 155}, {156, 169}, {170, 183}, {184, 187}},
                  22, [](int c) {
                      switch (c) {
                          case '!': return 4;
                          case '@': return 18;
                          case '^': return 12;
                          case '_': return 16;
                          case '`': return 10;
                          case 184: case 185: return 12;
                          case 186: case 187: return 11;
                      }
                      if (isDigit(c)) return 11;
                      if (isUpper(c)) return 13;
                      if (isLower(c)) return 10;
                      return c >= 128 ? 13 : 8;
                  });
}

GlyphTable itemTable() {
    return layout({{33, 47}, {48, 63}, {64, 79}, {80, 93}, {94, 110}, {111, 127}, {128, 141},
                   {142, 155}, {156, 169}, {170, 183}, {184, 187}},
                  15, [](int c) {
                      if (c == '!') return 2;
                      if (c == '@') return 12;
                      if (isDigit(c)) return 6;
                      if (isUpper(c)) return 8;
                      if (isLower(c)) return 6;
                      return c >= 128 ? 8 : 4;
                  });
}

GlyphTable effectTable() {
    // Upper-case letters on two lines, digits, "+" and "-" on the third; "!" shares the first
    // cell of the picture with "A".
    GlyphTable table = layout({{'A', 'N'}, {'O', 'Z'}, {'0', '9'}}, 19, [](int c) {
        if (c == 'O') return 13;
        if (isUpper(c)) return 14;
        return (c == '1' || c == '7') ? 14 : 15;
    });
    table['!' - 33] = {0, 0, 5};
    table['+' - 33] = {148, 38, 15};
    table['-' - 33] = {163, 38, 23};
    return table;
}

GlyphTable resultTable() {
    return layout({{33, 47}, {48, 63}, {64, 79}, {80, 95}, {96, 111}, {112, 127}, {128, 141},
                   {142, 155}, {156, 169}, {170, 187}},
                  17, [](int c) {
                      switch (c) {
                          case '@': return 14;
                          case 128: return 0;
                          case 182: return -1;
                          case 170: case 171: return 7;
                      }
                      if (c >= 172 && c <= 181) return 8;
                      if (isDigit(c)) return 9;
                      if (isUpper(c)) return 11;
                      if (isLower(c)) return 8;
                      return c >= 128 ? 9 : 5;
                  });
}

GlyphTable numberTable() {
    GlyphTable table{};
    for (int d = 0; d <= 9; ++d) {
        table[static_cast<std::size_t>('0' + d - 33)] = {9 * d, 0, 9};
    }
    table['X' - 33] = {90, 0, 9};
    table['+' - 33] = {99, 0, 9};
    table['-' - 33] = {108, 0, 9};
    table[':' - 33] = {117, 0, 9};
    return table;
}

}  // namespace

const GameFontSpec& gameFontSpec(int index) {
    static const GameFontSpec specs[5] = {
        {"qor_TitleFonts.png", 22, 0, 1},   {"qor_ItemFonts.png", 15, 0, 1},
        {"qor_EffectFonts.png", 19, 0, 1},  {"qor_Fonts_Result.png", 17, 0, 1},
        {"qor_numFonts.png", 12, 0, 1},
    };
    return specs[index >= 0 && index < 5 ? index : 0];
}

const GlyphTable& gameFontGlyphTable(int index) {
    static const GlyphTable tables[5] = {titleTable(), itemTable(), effectTable(), resultTable(),
                                         numberTable()};
    return tables[index >= 0 && index < 5 ? index : 0];
}
