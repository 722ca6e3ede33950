#include "FontMaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "kit/DataLoader.h"

namespace bundle {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr int kNatural = INT_MIN;

struct Place {
    int code;
    int x;      // kNatural: right after the previous glyph
    int width;  // kNatural: the glyph's advance
};

struct FontSpec {
    const char* file;
    int pixelSize;
    int baseline;  // from the top of a line
    int pictureWidth, pictureHeight;
    std::vector<std::vector<Place>> lines;
    // Rows that reuse another glyph's place with a width of their own.
    std::vector<std::pair<int, Place>> aliases;
};

std::vector<Place> run(int first, int last) {
    std::vector<Place> line;
    for (int c = first; c <= last; ++c) {
        line.push_back({c, kNatural, kNatural});
    }
    return line;
}

void pin(std::vector<std::vector<Place>>& lines, int code, int x, int width) {
    for (auto& line : lines) {
        for (Place& p : line) {
            if (p.code == code) {
                p.x = x;
                p.width = width;
                return;
            }
        }
    }
}

std::vector<std::vector<Place>> fullLines(bool tenLines) {
    std::vector<std::vector<Place>> lines = {run(33, 47), run(48, 63),  run(64, 77),
                                             run(78, 93), run(94, 112), run(113, 127)};
    if (tenLines) {
        for (int first : {128, 144, 160, 176}) {
            lines.push_back(run(first, std::min(first + 15, 187)));
        }
    } else {
        for (int first : {128, 142, 156, 170, 184}) {
            lines.push_back(run(first, std::min(first + 13, 187)));
        }
    }
    return lines;
}

FontSpec spec(int index) {
    FontSpec s;
    switch (index) {
        case 0:  // title
            s = {"DejaVuSans-Bold.ttf", 16, 17, 512, 256, fullLines(false), {}};
            pin(s.lines, '!', 0, 4);
            pin(s.lines, '0', 0, 11);
            pin(s.lines, 'A', 18, 13);
            pin(s.lines, 'a', 38, 10);
            pin(s.lines, 128, 0, 13);
            pin(s.lines, 187, 35, 11);
            break;
        case 1:  // item
            s = {"DejaVuSans.ttf", 11, 12, 256, 256, fullLines(false), {}};
            pin(s.lines, '!', 0, 2);
            pin(s.lines, '0', 0, 6);
            pin(s.lines, 'A', 12, 8);
            pin(s.lines, 128, 0, 8);
            break;
        case 2: {  // effect: capitals, digits, "+" and "-"
            std::vector<Place> digits = run('0', '9');
            digits.push_back({'+', 148, 15});
            digits.push_back({'-', 163, 23});
            // "!" has a cell of its own; its width (5) is also the space's advance.
            digits.push_back({'!', 186, 5});
            s = {
                "DejaVuSans-Bold.ttf", 16, 16, 256, 64, {run('A', 'N'), run('O', 'Z'), digits}, {}};
            pin(s.lines, 'A', 0, 14);
            pin(s.lines, 'O', 0, 13);
            pin(s.lines, '0', 0, 15);
            break;
        }
        case 3:  // result
            s = {"DejaVuSans-Bold.ttf", 13, 13, 256, 256, fullLines(true), {}};
            pin(s.lines, '0', 0, 9);
            pin(s.lines, 'A', 14, 11);
            pin(s.lines, 128, 0, 0);
            pin(s.lines, 182, 94, -1);
            break;
        default: {  // numbers: digits, "X", "+", "-", ":" on a 9-pixel grid
            std::vector<Place> line;
            int x = 0;
            for (int c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'X', '+', '-', ':'}) {
                line.push_back({c, x, 9});
                x += 9;
            }
            s = {"DejaVuSansMono-Bold.ttf", 12, 10, 128, 16, {line}, {}};
            break;
        }
    }
    return s;
}

const FontInfo kInfo[kFontCount] = {{"qor_TitleFonts.png", "title", 22},
                                    {"qor_ItemFonts.png", "item", 15},
                                    {"qor_EffectFonts.png", "effect", 19},
                                    {"qor_Fonts_Result.png", "result", 17},
                                    {"qor_numFonts.png", "numbers", 12}};

// The character a code stands for in the full fonts.
char32_t characterFor(int code, const std::u32string& specials) {
    if (code == 127) {
        return U'\u2022';
    }
    if (code >= 128) {
        const std::size_t j = std::size_t(code - 128);
        return j < specials.size() ? specials[j] : U'?';
    }
    return char32_t(code);
}

// Draws the loaded glyph's bitmap clipped to the cell (x, y, w, h); white, coverage as alpha.
void blit(const FT_Bitmap& bitmap, int left, int top, int cx, int cy, int cw, int ch,
          platform::Image& image) {
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = left + int(col);
            const int y = top + int(row);
            if (x < cx || x >= cx + cw || y < cy || y >= cy + ch || x >= image.width ||
                y >= image.height) {
                continue;
            }
            const std::uint8_t a = bitmap.buffer[row * unsigned(bitmap.pitch) + col];
            std::uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = std::max(p[3], a);
        }
    }
}

}  // namespace

const FontInfo& fontInfo(int index) {
    return kInfo[std::clamp(index, 0, kFontCount - 1)];
}

std::optional<BitmapFont> makeFont(int index, const std::u32string& specials, std::string* error) {
    if (index < 0 || index >= kFontCount) {
        *error = "no font " + std::to_string(index);
        return std::nullopt;
    }
    const FontSpec s = spec(index);
    const FontInfo& info = kInfo[index];
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType does not start";
        return std::nullopt;
    }
    FT_Face face = nullptr;
    const std::string path = std::string(kFontDir) + s.file;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(s.pixelSize)) != 0) {
        FT_Done_FreeType(library);
        *error = "cannot load the font " + path + " (package fonts-dejavu-core)";
        return std::nullopt;
    }
    BitmapFont font;
    // Transparent texels are white, so filtering at glyph edges bleeds no dark colour.
    font.picture = platform::Image(s.pictureWidth, s.pictureHeight);
    font.picture.fill(255, 255, 255, 0);
    bool ok = true;
    for (std::size_t li = 0; li < s.lines.size() && ok; ++li) {
        const int y = int(li) * info.height;
        int pen = 0;
        for (const Place& place : s.lines[li]) {
            const char32_t ch = characterFor(place.code, specials);
            const bool loaded = FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0;
            if (!loaded) {
                *error = "no glyph for code " + std::to_string(place.code);
                ok = false;
                break;
            }
            const FT_GlyphSlot g = face->glyph;
            const int advance = int((g->advance.x + 32) >> 6);
            const int width = place.width == kNatural ? advance : place.width;
            const int x = place.x == kNatural ? pen : place.x;
            if (x < pen || x + std::max(width, 0) > s.pictureWidth ||
                y + info.height > s.pictureHeight) {
                *error = std::string(info.name) + " font: code " + std::to_string(place.code) +
                         " does not fit at x " + std::to_string(x);
                ok = false;
                break;
            }
            if (width > 0) {
                // Centre the glyph in a cell narrower or wider than its advance.
                const int shift = (width - advance) / 2;
                blit(g->bitmap, x + shift + g->bitmap_left, y + s.baseline - g->bitmap_top, x, y,
                     width, info.height, font.picture);
            }
            font.rows[std::size_t(place.code - 33)] = {x, y, width};
            pen = x + std::max(width, 0);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) {
        return std::nullopt;
    }
    for (const auto& [code, place] : s.aliases) {
        const auto& target = font.rows[std::size_t(place.code - 33)];
        font.rows[std::size_t(code - 33)] = {target[0], target[1], place.width};
    }
    return font;
}

std::u32string utf8ToUtf32(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80         ? 0
                          : (c >> 5) == 6  ? 1
                          : (c >> 4) == 14 ? 2
                          : (c >> 3) == 30 ? 3
                                           : -1;
        if (extra < 0 || i + std::size_t(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0   ? c
                      : extra == 1 ? (c & 0x1F)
                      : extra == 2 ? (c & 0x0F)
                                   : (c & 0x07);
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((cc >> 6) != 2) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (bad) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

std::string utf32ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::optional<std::u32string> readSpecialCharacters(const std::string& fontXmlPath,
                                                    std::string* error) {
    DataLoader loader(fontXmlPath, platform::bounds::kFontXml);
    const auto data = loader.createDictionaryWithResults();
    const auto it = data.find(".Content.key");
    if (!loader.parsedToEnd() || it == data.end() || it->second.empty()) {
        *error = "\"" + fontXmlPath + "\" has no .Content.key";
        return std::nullopt;
    }
    std::u32string chars = utf8ToUtf32(it->second);
    if (chars.size() > 60) {
        *error = "\"font.xml\" lists " + std::to_string(chars.size()) + " characters (at most 60)";
        return std::nullopt;
    }
    for (char32_t c : chars) {
        if (c > 0xFFFF || c == 0xFFFD) {
            *error = "\"font.xml\" holds a character that is not one UTF-16 unit";
            return std::nullopt;
        }
    }
    return chars;
}

std::string glyphTablesSource(const std::array<GlyphTable, kFontCount>& tables) {
    std::string s =
        "// Generated by qorj5-bundle --glyph-tables together with the font pictures; do not "
        "edit.\n"
        "// Rows of (x, y, width) for the codes 33 to 187 of each font picture.\n\n"
        "#include \"game/canvas/FontGlyphTables.h\"\n\n"
        "namespace game {\n\n"
        "const int kFontGlyphTables[5][155][3] = {\n";
    char buf[64];
    for (int f = 0; f < kFontCount; ++f) {
        s += "    // " + std::string(kInfo[f].picture) + "\n    {\n";
        for (int r = 0; r < kGlyphRows; ++r) {
            const auto& row = tables[std::size_t(f)][std::size_t(r)];
            std::snprintf(buf, sizeof buf, "        {%d, %d, %d},  // %d\n", row[0], row[1], row[2],
                          r + 33);
            s += buf;
        }
        s += "    },\n";
    }
    s += "};\n\n}  // namespace game\n";
    return s;
}

}  // namespace bundle
