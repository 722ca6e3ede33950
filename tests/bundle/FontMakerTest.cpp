// The five bitmap fonts: glyph tables as the game's rows rule them, ink in every glyph the
// table names, the compiled tables in step with the pictures. The sheets are also saved as
// build/captures/font_<name>.png (white glyphs on dark grey) for a look by eye.

#include <gtest/gtest.h>

#include <array>

#include "FontMaker.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

const std::string kAssets = std::string(QORJ5_SOURCE_DIR) + "/assets";

std::u32string specials() {
    std::string error;
    auto s = bundle::readSpecialCharacters(kAssets + "/data/font.xml", &error);
    EXPECT_TRUE(s) << error;
    return s ? *s : std::u32string();
}

std::array<int, 3> row(const bundle::BitmapFont& f, int code) {
    const auto& r = f.rows[std::size_t(code - 33)];
    return {r[0], r[1], r[2]};
}

bool inked(const bundle::BitmapFont& f, int x, int y, int w, int h) {
    for (int yy = y; yy < y + h; ++yy) {
        for (int xx = x; xx < x + w; ++xx) {
            if (f.picture.at(xx, yy)[3] > 128) {
                return true;
            }
        }
    }
    return false;
}

void saveSheet(const bundle::BitmapFont& f, const std::string& name) {
    platform::Image sheet(f.picture.width, f.picture.height);
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const float a = float(f.picture.at(x, y)[3]) / 255.0f;
            std::uint8_t* p = sheet.at(x, y);
            p[0] = p[1] = p[2] = std::uint8_t(50 + a * 205);
            p[3] = 255;
        }
    }
    const std::string dir = std::string(QORJ5_BUILD_DIR) + "/captures";
    platform::makeDirectories(dir);
    platform::writePng(sheet, dir + "/font_" + name + ".png");
}

}  // namespace

TEST(FontMaker, TellingRowsAndCharacterSets) {
    const std::u32string chars = specials();
    ASSERT_EQ(chars.size(), 60u);
    struct Telling {
        int font, code;
        std::array<int, 3> row;
    };
    const Telling telling[] = {
        {0, '!', {0, 0, 4}},     {0, '0', {0, 22, 11}},   {0, 'A', {18, 44, 13}},
        {0, 'a', {38, 88, 10}},  {0, 128, {0, 132, 13}},  {0, 187, {35, 220, 11}},
        {1, '!', {0, 0, 2}},     {1, '0', {0, 15, 6}},    {1, 'A', {12, 30, 8}},
        {1, 128, {0, 90, 8}},    {2, '!', {186, 38, 5}},     {2, '+', {148, 38, 15}},
        {2, '-', {163, 38, 23}}, {2, '0', {0, 38, 15}},   {2, 'A', {0, 0, 14}},
        {2, 'O', {0, 19, 13}},   {3, '0', {0, 17, 9}},    {3, 'A', {14, 34, 11}},
        {3, 128, {0, 102, 0}},   {3, 182, {94, 153, -1}}, {4, '0', {0, 0, 9}},
        {4, '7', {63, 0, 9}},    {4, 'X', {90, 0, 9}},    {4, '+', {99, 0, 9}},
        {4, '-', {108, 0, 9}},   {4, ':', {117, 0, 9}},
    };
    std::array<std::optional<bundle::BitmapFont>, 5> fonts;
    for (int i = 0; i < 5; ++i) {
        std::string error;
        fonts[std::size_t(i)] = bundle::makeFont(i, chars, &error);
        ASSERT_TRUE(fonts[std::size_t(i)]) << error;
        saveSheet(*fonts[std::size_t(i)], bundle::fontInfo(i).name);
    }
    for (const Telling& t : telling) {
        EXPECT_EQ(row(*fonts[std::size_t(t.font)], t.code), t.row)
            << bundle::fontInfo(t.font).name << " code " << t.code;
    }
    // Filled rows: all 155 in the full fonts, 39 in the effect font, 14 in the number font.
    const int filled[5] = {155, 155, 39, 155, 14};
    for (int i = 0; i < 5; ++i) {
        int n = 0;
        for (const auto& r : fonts[std::size_t(i)]->rows) {
            n += (r[0] || r[1] || r[2]) ? 1 : 0;
        }
        EXPECT_EQ(n, filled[i]) << bundle::fontInfo(i).name;
    }
    EXPECT_EQ(row(*fonts[2], 'a'), (std::array<int, 3>{0, 0, 0}));  // capitals only
    EXPECT_EQ(row(*fonts[4], '.'), (std::array<int, 3>{0, 0, 0}));  // no full stop
}

TEST(FontMaker, EveryGlyphHasInkInsideItsCell) {
    const std::u32string chars = specials();
    for (int i = 0; i < 5; ++i) {
        std::string error;
        auto font = bundle::makeFont(i, chars, &error);
        ASSERT_TRUE(font) << error;
        const int h = bundle::fontInfo(i).height;
        for (int code = 33; code <= 187; ++code) {
            const auto [x, y, w] = row(*font, code);
            if (w <= 0) {
                continue;
            }
            // No glyph draws from another one's cell (an effect-font "!" once showed the left
            // stroke of the "A").
            for (int other = 33; other < code; ++other) {
                const auto [ox, oy, ow] = row(*font, other);
                EXPECT_FALSE(ow > 0 && oy == y && ox < x + w && x < ox + ow)
                    << bundle::fontInfo(i).name << " codes " << other << " and " << code;
            }
            ASSERT_LE(x + w, font->picture.width);
            ASSERT_LE(y + h, font->picture.height);
            EXPECT_TRUE(inked(*font, x, y, w, h)) << bundle::fontInfo(i).name << " code " << code;
        }
        // Between the glyph lines' cells nothing is drawn below the last line.
        int lastLine = 0;
        for (const auto& r : font->rows) {
            lastLine = std::max(lastLine, r[1]);
        }
        EXPECT_FALSE(
            inked(*font, 0, lastLine + h, font->picture.width, font->picture.height - lastLine - h))
            << bundle::fontInfo(i).name;
    }
}

TEST(FontMaker, CompiledTablesMatchThePictures) {
    const std::u32string chars = specials();
    std::array<bundle::GlyphTable, bundle::kFontCount> tables{};
    for (int i = 0; i < bundle::kFontCount; ++i) {
        std::string error;
        auto font = bundle::makeFont(i, chars, &error);
        ASSERT_TRUE(font) << error;
        tables[std::size_t(i)] = font->rows;
    }
    const auto source = platform::readTextFile(
        std::string(QORJ5_SOURCE_DIR) + "/src/game/canvas/FontGlyphTables.cpp",
        platform::bounds::kBundleFile);
    ASSERT_TRUE(source);
    EXPECT_TRUE(*source == bundle::glyphTablesSource(tables))
        << "regenerate with: qorj5-bundle --glyph-tables src/game/canvas/FontGlyphTables.cpp";
}

TEST(FontMaker, SpecialCharacterList) {
    EXPECT_EQ(bundle::utf8ToUtf32("Aä€"), (std::u32string{U'A', U'ä', U'€'}));
    EXPECT_EQ(bundle::utf32ToUtf8(U"Grüße"), "Grüße");
    EXPECT_EQ(bundle::utf8ToUtf32("a\xC3"), (std::u32string{U'a', 0xFFFD}));  // cut sequence
}
