// Bitmap-font text: measuring, the glyph rule and greedy wrapping.
#include <gtest/gtest.h>

#include <vector>

#include "engine2d/M2DTextDrawer.h"

namespace {

// Glyph widths: entry 0 (space, "!" and below) 6, every letter 10, "i" 4; codes 128 and up 8.
class TextDrawerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 0);
        for (int k = 0; k < M2DTextDrawer::kGlyphCount; ++k) {
            const int code = k + M2DTextDrawer::kFirstCode;
            table[std::size_t(3 * k)] = k * 10;
            table[std::size_t(3 * k + 2)] = k == 0 ? 6 : code == 'i' ? 4 : code >= 128 ? 8 : 10;
        }
        table[std::size_t(3 * ('"' - 33) + 2)] = 7;
        drawer.setMatrix(table.data());
    }
    M2DTextDrawer drawer{0, 22, 1};
};

}  // namespace

TEST_F(TextDrawerTest, WidthsFollowTheGlyphRule) {
    struct Case {
        const char* text;
        float ratio;
        int width;
    };
    const Case cases[] = {
        {"A A", 1.0f, 26},  // the space advances by glyph 0
        {"!", 1.0f, 6},     // "!" and the space share entry 0
        {"\"", 1.0f, 7},    // code 34 uses entry 1
        {"", 1.0f, 0},
        {"Ai", 0.5f, 7},                 // (int)(5 + 2) with truncation at every step
        {"AAA", 0.3f, 9},                // 0.3 x 10 each step: 3, 6, 9
        {"\x80", 1.0f, 8},               // a lone byte 128 is font code 128
        {"\xC2\x80\xC2\xBB", 1.0f, 16},  // U+0080 and U+00BB: codes 128 and 187
        // Characters beyond the table advance by glyph 0's width (6), whatever their length
        // in UTF-8.
        {"\xC2\xBC", 1.0f, 6},  // code 188
        {"A\xC3\xA4"
         "A",
         1.0f, 26},  // U+00E4 between two letters
        {"A\xE2\x82\xAC"
         "A",
         1.0f, 26},  // U+20AC, three bytes
        {"A\xF0\x9F\x98\x80"
         "A",
         1.0f, 26},                     // U+1F600, four bytes
        {"\xC3\xA4\xC3\xB6", 0.5f, 6},  // two of them at half size: 3 + 3
        {"A\xBF"
         "A",
         1.0f, 26},               // a stray continuation byte is code 191
        {"A\xE2\x82", 1.0f, 24},  // a cut sequence: bytes 226 (none, 6) and 130 (8)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(drawer.getFontWidthRatio(c.text, c.ratio), c.width);
    }
    M2DTextDrawer spaced(2, 22, 1);
    std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 5);
    spaced.setMatrix(table.data());
    EXPECT_EQ(spaced.getFontWidthRatio("ab", 0.5f), 2 * (2 + 2));  // (int)(0 + 2 + 2.5) = 4
    EXPECT_EQ(drawer.getFontHeightWithRatio(0.5f), 11);
    EXPECT_EQ(drawer.glyphForCode(32), drawer.glyphForCode(33));
    EXPECT_EQ(drawer.glyphForCode(10), drawer.glyphForCode(33));
    EXPECT_NE(drawer.glyphForCode(187), nullptr);
    EXPECT_EQ(drawer.glyphForCode(188), nullptr);
}

TEST_F(TextDrawerTest, Wrapping) {
    const int twoWords = drawer.getFontWidthRatio("one two", 1.0f);
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", twoWords, {"one two", "three"}},
        {"one two three", twoWords - 1, {"one", "two", "three"}},
        {"one\n\ntwo\n", 1000, {"one", "two"}},  // empty pieces give no line
        {"abcdefgh", 50, {"abcde", "fgh"}},      // a word wider than the line is cut
        {"aaa  b", 30, {"aaa", " b"}},           // only one space is skipped
        {"abc", 1, {"a", "b", "c"}},             // narrower than a glyph: one per line
        {"ab cd", -5, {"a", "b", "c", "d"}},     // negative width still advances
        {"aa  bb", 20, {"aa", "b", "b"}},        // no line of only a skipped space
        {"", 100, {}},
        // A missing character takes room, and a cut never splits its bytes.
        {"ab\xC3\xA4"
         "cd",
         30,
         {"ab\xC3\xA4", "cd"}},
        {"ab \xC3\xA4\xC3\xA4", 30, {"ab", "\xC3\xA4\xC3\xA4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(drawer.wrapStringWidthRatio(c.text, c.width, 1.0f), c.lines);
    }
    // At ratio 0.5 the same widths hold twice the text.
    EXPECT_EQ(drawer.wrapStringWidthRatio("one two three", twoWords / 2, 0.5f),
              (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(drawer.replaceNextLineString("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}
