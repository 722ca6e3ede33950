#pragma once
// Bitmap-font text: one font picture holding every glyph and a table of glyph rectangles.
// Measures strings, splits them at line breaks, wraps them greedily to a width and draws them.
//
// Strings are UTF-8; a byte that is not part of a valid UTF-8 sequence counts as the character
// of its own code, so the font codes 128 to 187 may arrive either as single bytes or as the
// characters U+0080 to U+00BB. Codes above 187 have no glyph: they draw nothing but advance by
// glyph 0's width, in measuring and drawing alike.

#include <array>
#include <memory>
#include <string>
#include <vector>

class M2DImage;
class M2DOpenGLImage;

class M2DTextDrawer {
  public:
    static constexpr int kGlyphCount = 155;  // codes 33 to 187
    static constexpr int kFirstCode = 33;

    // fontImage: a one-frame GL image of the bundle picture when isOpenGL, else a Quartz image.
    // The drawer measures and wraps even when the picture cannot be loaded (nothing is drawn).
    static std::unique_ptr<M2DTextDrawer> initWithPathSpacingFontHeightSpaceWidthIsOpenGL(
        const std::string& path, int spacing, int fontHeight, int spaceWidth, bool isOpenGL);
    M2DTextDrawer(int spacing, int fontHeight, int spaceWidth);
    ~M2DTextDrawer();
    M2DTextDrawer(const M2DTextDrawer&) = delete;
    M2DTextDrawer& operator=(const M2DTextDrawer&) = delete;

    // Copies 155 x 3 ints: x, y (top-left in the picture, from its top) and width per glyph.
    void setMatrix(const int* matrix);
    void setFontRGB(float r, float g, float b);

    int fontHeight() const { return m_nFontHeight; }
    int spaceWidth() const { return m_nSpaceWidth; }  // stored; the space advances by glyph 0
    int getFontHeightWithRatio(float ratio) const;
    int getFontWidthRatio(const std::string& text, float ratio) const;
    // Pieces between "\n" separators (empty pieces included).
    std::vector<std::string> replaceNextLineString(const std::string& text) const;
    // Lines of the text wrapped to width (pixels) at the ratio; empty pieces give no line, and
    // every line holds at least one character.
    std::vector<std::string> wrapStringWidthRatio(const std::string& text, int width, float ratio);
    std::vector<std::string> _wrapWidthRatio(const std::string& piece, int width, float ratio);
    // End (byte offset) of the next line of the piece from wrapPos, or -1 at its end.
    int _nextWidthRatio(const std::string& piece, int width, float ratio);

    // One line, top-left at (x, y). All glyphs of a call go to the GL in one draw.
    void drawStringWithStringXYRatioAlpha(const std::string& text, int x, int y, float ratio,
                                          float alpha);
    void drawStringWithStringXYRatio(const std::string& text, int x, int y, float ratio) {
        drawStringWithStringXYRatioAlpha(text, x, y, ratio, 1.0f);
    }
    // Lines one below the other, (int)(ratio x font height) apart.
    void drawStringWithArrayXYRatioAlpha(const std::vector<std::string>& lines, int x, int y,
                                         float ratio, float alpha);
    void drawStringWithArrayXYRatio(const std::vector<std::string>& lines, int x, int y,
                                    float ratio) {
        drawStringWithArrayXYRatioAlpha(lines, x, y, ratio, 1.0f);
    }

    // Glyph table entry of a character code (the glyph rule: codes up to 33 use entry 0);
    // null for codes above 187.
    const std::array<int, 3>* glyphForCode(unsigned code) const;
    M2DImage* fontImage() const { return m_pFontImage.get(); }

  private:
    struct Char {
        unsigned code;
        std::size_t offset;  // byte offset in the string
    };
    static std::vector<Char> decode(const std::string& text);
    // The width a character advances the pen by: its glyph's, or glyph 0's when it has none.
    int advanceWidth(unsigned code) const;
    int widthOf(const std::vector<Char>& chars, std::size_t begin, std::size_t end,
                float ratio) const;
    // Appends the glyph quads of one line to the batch; returns nothing drawn when no GL font.
    void addLine(const std::string& text, int x, int y, float ratio);

    std::unique_ptr<M2DImage> m_pFontImage;  // may be null
    M2DOpenGLImage* m_pGLFont = nullptr;     // the same image when it is a GL image
    std::array<std::array<int, 3>, kGlyphCount> m_aFontMatric{};
    int m_nFontHeight = 0;
    int m_nCharacterSpacing = 0;
    int m_nSpaceWidth = 0;
    std::string m_sNextLineStr = "\n";
    int m_nWrapPos = 0;
    std::vector<float> m_afBatchVertices;
    std::vector<float> m_afBatchTexCoords;
    std::array<float, 3> m_afRGB{1.0f, 1.0f, 1.0f};  // the font colour, for the draw recorder
};
