/*
 * Draws bitmap-font text from one font picture and a 155-entry glyph table of x, y and width.
 * Strings are decoded from UTF-8 into codes with their byte offsets; measuring, wrapping and
 * drawing all advance by the same per-character width, so wrapped lines draw at the width they
 * were measured at. Wrapping splits the text at "\n", then repeatedly calls _nextWidthRatio, which
 * shares m_nWrapPos with _wrapWidthRatio; _wrapWidthRatio resets it to 0 for each piece. Drawing
 * collects every glyph quad of a call into the batch arrays and, for a GL font, sends them in one
 * draw.
 */
#include "engine2d/M2DTextDrawer.h"

#include <algorithm>
#include <functional>

#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DImage.h"
#include "engine2d/M2DOpenGLImage.h"

std::unique_ptr<M2DTextDrawer> M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL(
    const std::string& path, int spacing, int fontHeight, int spaceWidth, bool isOpenGL) {
    auto drawer = std::make_unique<M2DTextDrawer>(spacing, fontHeight, spaceWidth);
    if (isOpenGL) {
        // Ownership moves to m_pFontImage on the next line, so the non-owning GL alias must be
        // taken from image before the move empties it.
        std::unique_ptr<M2DOpenGLImage> image =
            M2DOpenGLImage::initWithPathRowColData(path, 1, 1, {});
        drawer->m_pGLFont = image.get();
        drawer->m_pFontImage = std::move(image);
    } else {
        drawer->m_pFontImage = M2DImage::initWithPathRowColCache(path, 1, 1, true);
    }
    return drawer;
}

M2DTextDrawer::M2DTextDrawer(int spacing, int fontHeight, int spaceWidth)
    : m_nFontHeight(fontHeight), m_nCharacterSpacing(spacing), m_nSpaceWidth(spaceWidth) {}

M2DTextDrawer::~M2DTextDrawer() = default;

void M2DTextDrawer::setMatrix(const int* matrix) {
    // A null matrix leaves the glyph table as it was; otherwise the pointer must reach 155 x 3
    // ints.
    if (!matrix) {
        return;
    }
    for (int k = 0; k < kGlyphCount; ++k) {
        m_aFontMatric[std::size_t(k)] = {matrix[3 * k], matrix[3 * k + 1], matrix[3 * k + 2]};
    }
}

void M2DTextDrawer::setFontRGB(float r, float g, float b) {
    m_afRGB = {r, g, b};
    if (m_pFontImage) {
        m_pFontImage->setRGB(r, g, b);
    }
}

int M2DTextDrawer::getFontHeightWithRatio(float ratio) const {
    // Truncates toward zero: a height of 15 at ratio 0.5 gives 7.
    return static_cast<int>(float(m_nFontHeight) * ratio);
}

const std::array<int, 3>* M2DTextDrawer::glyphForCode(unsigned code) const {
    // Signed, so that codes below 33 go negative instead of wrapping: code 10 gives -23 and, like
    // every code up to 33, uses entry 0. Code 187 gives 154, the last entry, and 188 gives null.
    const long k = long(code) - kFirstCode;
    if (k >= kGlyphCount) {
        return nullptr;
    }
    return &m_aFontMatric[k > 0 ? std::size_t(k) : 0];
}

int M2DTextDrawer::advanceWidth(unsigned code) const {
    const std::array<int, 3>* glyph = glyphForCode(code);
    return glyph ? (*glyph)[2] : m_aFontMatric[0][2];
}

std::vector<M2DTextDrawer::Char> M2DTextDrawer::decode(const std::string& text) {
    std::vector<Char> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = s[i];
        // Lead bytes F0-F4 take three continuation bytes, E0-EF two and C2-DF one; every other
        // byte, ASCII included, stands alone.
        const int extra = b >= 0xF0 && b < 0xF5   ? 3
                          : b >= 0xE0 && b < 0xF0 ? 2
                          : b >= 0xC2 && b < 0xE0 ? 1
                                                  : 0;
        unsigned code = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : b & 0x1Fu;
        bool valid = extra > 0;
        for (int k = 1; valid && k <= extra; ++k) {
            // The bound test stops a sequence cut short at the end of the string from reading past
            // it. Example: C3 A9 gives (3 << 6) | 0x29 = 233, while a lone trailing C3 becomes the
            // single code 195.
            if (i + std::size_t(k) >= n || (s[i + k] & 0xC0) != 0x80) {
                valid = false;
            } else {
                code = (code << 6) | (s[i + k] & 0x3F);
            }
        }
        if (valid) {
            out.push_back({code, i});
            i += std::size_t(extra) + 1;
        } else {
            out.push_back({b, i});  // ASCII, or a byte outside any sequence: its own code
            ++i;
        }
    }
    return out;
}

int M2DTextDrawer::widthOf(const std::vector<Char>& chars, std::size_t begin, std::size_t end,
                           float ratio) const {
    int w = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // Spacing is added after every character, the last one included, and the sum is truncated
        // at each step. Example: spacing 1, advance 5 and ratio 0.5 give 3, then 6, not 7.
        w = static_cast<int>(float(w) + float(m_nCharacterSpacing) +
                             ratio * float(advanceWidth(chars[i].code)));
    }
    return w;
}

int M2DTextDrawer::getFontWidthRatio(const std::string& text, float ratio) const {
    const std::vector<Char> chars = decode(text);
    return widthOf(chars, 0, chars.size(), ratio);
}

std::vector<std::string> M2DTextDrawer::replaceNextLineString(const std::string& text) const {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        // Empty text gives one empty piece, and a trailing "\n" adds an empty piece after it.
        const std::size_t at = text.find(m_sNextLineStr, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + m_sNextLineStr.size();
    }
}

std::vector<std::string> M2DTextDrawer::wrapStringWidthRatio(const std::string& text, int width,
                                                             float ratio) {
    std::vector<std::string> lines;
    for (const std::string& piece : replaceNextLineString(text)) {
        for (std::string& line : _wrapWidthRatio(piece, width, ratio)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

namespace {

// The greedy line search over decoded characters; returns the end index or -1. wrapPos is in
// characters.
int nextEnd(const std::vector<unsigned>& codes, int& wrapPos, int width,
            const std::function<int(std::size_t, std::size_t)>& measure) {
    // Codes above 32 form words, while space, line feed and the other control codes end them. The
    // loop moves wrapPos to each word end whose span from d still fits.
    const int d = wrapPos;
    const int n = static_cast<int>(codes.size());
    if (d >= n) {
        return -1;
    }
    int i = d;
    for (;;) {
        while (i < n && codes[std::size_t(i)] > 32) {
            ++i;
        }
        // A word ends at i.
        if (measure(std::size_t(d), std::size_t(i)) <= width) {
            wrapPos = i;
            if (i >= n || codes[std::size_t(i)] == 10) {
                // This happens only when d sits on a line feed: i has not moved and the empty span
                // fits.
                if (wrapPos == d) {
                    wrapPos = d + 1;  // a line feed at the start: step over it
                }
                return wrapPos;
            }
            // Steps over the separator, so that the next word is measured together with it.
            ++i;
            continue;
        }
        // The line breaks at the last fitting word end. The separator there begins the next line,
        // where _wrapWidthRatio drops it if it is a space.
        if (wrapPos > d) {
            return wrapPos;
        }
        // A single word wider than the line: cut it after its longest prefix that fits, but
        // keep at least one character (after a leading space) so that wrapping always advances.
        const int least = (codes[std::size_t(d)] == 32 && d + 1 < n) ? d + 2 : d + 1;
        int e = i - 1;
        while (e > least && measure(std::size_t(d), std::size_t(e)) > width) {
            --e;
        }
        wrapPos = std::max(e, least);
        return wrapPos;
    }
}

}  // namespace

int M2DTextDrawer::_nextWidthRatio(const std::string& piece, int width, float ratio) {
    const std::vector<Char> chars = decode(piece);
    std::vector<unsigned> codes;
    codes.reserve(chars.size());
    for (const Char& c : chars) {
        codes.push_back(c.code);
    }
    // wrapPos is kept in bytes for callers; convert it to a character index and back.
    int index = 0;
    // m_nWrapPos is always a character offset or the piece size, so this lands exactly on a
    // character boundary.
    while (index < int(chars.size()) &&
           chars[std::size_t(index)].offset < std::size_t(m_nWrapPos)) {
        ++index;
    }
    const int end = nextEnd(codes, index, width, [&](std::size_t b, std::size_t e) {
        return widthOf(chars, b, e, ratio);
    });
    if (end < 0) {
        return -1;
    }
    // A break at the end of the decoded characters maps to the byte length of the piece.
    m_nWrapPos = end >= int(chars.size()) ? int(piece.size()) : int(chars[std::size_t(end)].offset);
    return m_nWrapPos;
}

std::vector<std::string> M2DTextDrawer::_wrapWidthRatio(const std::string& piece, int width,
                                                        float ratio) {
    std::vector<std::string> lines;
    // Each piece starts again at byte 0; start follows the previous break.
    m_nWrapPos = 0;
    std::size_t start = 0;
    for (int e = _nextWidthRatio(piece, width, ratio); e != -1;
         e = _nextWidthRatio(piece, width, ratio)) {
        // Only one leading space is removed, and a tab is not.
        if (start < piece.size() && piece[start] == ' ') {
            ++start;
        }
        const std::size_t end = std::size_t(e);
        // A segment that held only the skipped space makes no line.
        if (end > start) {
            lines.push_back(piece.substr(start, end - start));
        }
        start = end;
    }
    return lines;
}

void M2DTextDrawer::addLine(const std::string& text, int x, int y, float ratio) {
    int pen = x;
    for (const Char& c : decode(text)) {
        const std::array<int, 3>* glyph = glyphForCode(c.code);
        // The pen advances by this width even when nothing is drawn (a space, a code without a
        // glyph or a zero width), which keeps drawing in line with widthOf.
        const int gw = advanceWidth(c.code);
        if (glyph && c.code != 32 && gw > 0) {
            // The position is set before each glyph, since both draw paths draw at the image's
            // current position.
            m_pFontImage->setPositionWithXY(pen, y);
            if (m_pGLFont) {
                m_pGLFont->appendRegionQuad((*glyph)[0], (*glyph)[1], gw, m_nFontHeight, 0, 0,
                                            ratio, ratio, m_afBatchVertices, m_afBatchTexCoords);
            } else {
                m_pFontImage->drawRegionWithXYWidthHeightRatio((*glyph)[0], (*glyph)[1], gw,
                                                               m_nFontHeight, ratio);
            }
        }
        pen = static_cast<int>(float(pen) + float(m_nCharacterSpacing) + ratio * float(gw));
    }
}

void M2DTextDrawer::drawStringWithStringXYRatioAlpha(const std::string& text, int x, int y,
                                                     float ratio, float alpha) {
    drawStringWithArrayXYRatioAlpha({text}, x, y, ratio, alpha);
}

void M2DTextDrawer::drawStringWithArrayXYRatioAlpha(const std::vector<std::string>& lines, int x,
                                                    int y, float ratio, float alpha) {
    // Without a font picture nothing is drawn, and the batch arrays are left untouched.
    if (!m_pFontImage) {
        return;
    }
    m_pFontImage->setAlpha(alpha);
    // Cleared so that a call draws only its own lines.
    m_afBatchVertices.clear();
    m_afBatchTexCoords.clear();
    for (const std::string& line : lines) {
        const std::size_t begin = m_afBatchVertices.size();
        addLine(line, x, y, ratio);
        if (M2DDrawRecorder::on() && m_pGLFont && m_afBatchVertices.size() > begin) {
            // Records just this line's slice of the batch; two floats make one vertex.
            M2DDrawRecorder::recordText(line, m_afBatchVertices.data() + begin,
                                        static_cast<int>((m_afBatchVertices.size() - begin) / 2),
                                        {m_afRGB[0], m_afRGB[1], m_afRGB[2], alpha});
        }
        y = static_cast<int>(float(y) + ratio * float(m_nFontHeight));
    }
    if (m_pGLFont) {
        // The scoped Quiet object spans the single batch draw of all lines, which have already
        // been recorded as text above.
        const M2DDrawRecorder::Quiet glyphs;
        m_pGLFont->drawTriangles(m_afBatchVertices, m_afBatchTexCoords);
    }
}
