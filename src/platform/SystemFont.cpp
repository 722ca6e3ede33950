/*
 * Measures, wraps and draws text with FreeType into RGBA images. fontWithNameSize makes a face
 * from the first usable candidate font file, each face with its own FreeType library, and fontFile
 * shares one read of a file among the faces alive at once. The FreeType calls in fontWithNameSize,
 * sizeWithString and drawAtPoint are made under g_ftMutex, which is not recursive, so wrap and
 * drawInRect take it one call at a time instead of holding it.
 */
#include "platform/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace platform {
namespace {

// UTF-8 to code points; a broken byte stands for itself.
std::vector<std::uint32_t> codePoints(const std::string& text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length, and the bytes after it are taken as
        // continuations without checking. "é" (0xC3 0xA9) gives (0x03 << 6) | 0x29 = 0xE9; a
        // sequence cut by the end of text becomes its lead byte alone.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > text.size()) {
            n = 1;
        }
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::mutex g_ftMutex;  // FreeType's library object is not thread-safe

// The font files read so far, by path, while a face still reads from them; g_ftMutex held.
std::map<std::string, std::weak_ptr<const Bytes>> g_readFonts;
// Counts actual reads, so tests can check that faces share a file's bytes.
int g_fontFileReads = 0;

// A font file's bytes, read once for all the faces made from it at the same time.
std::shared_ptr<const Bytes> fontFile(const std::string& path) {
    // operator[] inserts an empty entry for a new path; lock() gives null once every face using
    // the bytes is gone, and the file is then read again.
    if (auto shared = g_readFonts[path].lock()) {
        return shared;
    }
    ++g_fontFileReads;
    // Read here, never opened by FreeType: a FIFO or a huge file is refused as any read is.
    auto bytes = readFile(path, bounds::kFont);
    if (!bytes || bytes->empty()) {
        // Removes the entry operator[] just made, so a missing or empty file leaves no name behind
        // in the map.
        g_readFonts.erase(path);
        return nullptr;
    }
    auto shared = std::make_shared<const Bytes>(std::move(*bytes));
    g_readFonts[path] = shared;
    return shared;
}

}  // namespace

struct SystemFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::shared_ptr<const Bytes> bytes;  // the font file, shared; the face reads from it
    // The face is done before its library, and both before `bytes` is released after the body,
    // because a memory face reads from that buffer until it is done.
    ~Face() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

SystemFont::~SystemFont() = default;

std::shared_ptr<SystemFont> SystemFont::fontWithNameSize(const std::string& name, float size) {
    std::vector<std::string> candidates;
    // The bundled SystemFont.ttf comes first, the DejaVu path second; the name asked for plays no
    // part in the choice.
    if (auto p = bundlePath("SystemFont.ttf")) {
        candidates.push_back(*p);
    }
    candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::lock_guard<std::mutex> lock(g_ftMutex);
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        log("system font: FreeType cannot start");
        return nullptr;
    }
    for (const auto& path : candidates) {
        // Replaces the bytes of a candidate that failed, releasing them if no other face holds
        // them.
        face->bytes = fontFile(path);
        if (!face->bytes) {
            continue;
        }
        if (FT_New_Memory_Face(face->library, face->bytes->data(),
                               static_cast<FT_Long>(face->bytes->size()), 0, &face->face) == 0) {
            break;
        }
        log("system font: " + path + " is not a font");
        face->face = nullptr;
    }
    if (!face->face) {
        log("system font: no face for " + name);
        return nullptr;
    }
    // The pixel size is truncated and at least 1: 12.7 gives 12 and 0.5 gives 1, while m_size
    // keeps the value asked for.
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(std::max(1.0f, size)));
    std::shared_ptr<SystemFont> font(new SystemFont());
    font->m_face = std::move(face);
    font->m_size = size;
    return font;
}

int SystemFont::fontFileReadsForTesting() {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    return g_fontFileReads;
}

float SystemFont::lineHeight() const {
    return float(m_face->face->size->metrics.height) / 64.0f;
}

Size SystemFont::sizeWithString(const std::string& text) const {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    float w = 0;
    for (std::uint32_t cp : codePoints(text)) {
        if (FT_Load_Char(m_face->face, cp, FT_LOAD_DEFAULT) == 0) {
            // Advances are 26.6 fixed point, so /64 gives pixels; characters FreeType cannot load
            // add nothing, and the height is the line height whatever the text.
            w += float(m_face->face->glyph->advance.x) / 64.0f;
        }
    }
    return {w, float(m_face->face->size->metrics.height) / 64.0f};
}

// Each '\n' starts a paragraph giving at least one line, so "" gives one empty line and "a\n"
// gives "a" and "". Words split on single spaces join the line while it fits; a word wider than
// `width` stays whole on its own line.
std::vector<std::string> SystemFont::wrap(const std::string& text, float width) const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string para =
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string line;
        std::size_t i = 0;
        while (i < para.size()) {
            std::size_t sp = para.find(' ', i);
            std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && sizeWithString(candidate).width > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            if (sp == std::string::npos) {
                break;
            }
            i = sp + 1;
        }
        lines.push_back(line);
        if (nl == std::string::npos) {
            break;
        }
        start = nl + 1;
    }
    return lines;
}

void SystemFont::drawAtPoint(Image& target, const std::string& text, Point p, Color color,
                             Rect clip) const {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    FT_Face face = m_face->face;
    const float ascender = float(face->size->metrics.ascender) / 64.0f;
    float penX = p.x;
    // p is the line's top; the baseline sits one ascender below it, rounded to a whole row.
    const int baseline = static_cast<int>(std::lround(p.y + ascender));
    // The clip is widened to whole pixels and cut to the image, so no write falls outside either.
    const int cx0 = std::max(0, int(std::floor(clip.x)));
    const int cy0 = std::max(0, int(std::floor(clip.y)));
    const int cx1 = std::min(target.width, int(std::ceil(clip.x + clip.width)));
    const int cy1 = std::min(target.height, int(std::ceil(clip.y + clip.height)));
    for (std::uint32_t cp : codePoints(text)) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_GlyphSlot g = face->glyph;
        const int ox = static_cast<int>(std::lround(penX)) + g->bitmap_left;
        const int oy = baseline - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            const int y = oy + int(row);
            if (y < cy0 || y >= cy1) {
                continue;
            }
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = ox + int(col);
                if (x < cx0 || x >= cx1) {
                    continue;
                }
                // Rows are pitch bytes apart; each byte is the glyph's coverage from 0 to 255.
                const float cov = float(g->bitmap.buffer[row * g->bitmap.pitch + col]) / 255.0f;
                const float a = cov * color.a;
                if (a <= 0) {
                    continue;
                }
                std::uint8_t* d = target.at(x, y);
                const float c[3] = {color.r, color.g, color.b};
                for (int k = 0; k < 3; ++k) {
                    // Blends over what is there: colour 1 at alpha 0.5 over 0 gives lround(127.5)
                    // = 128; the alpha byte becomes a + old alpha × (1 − a).
                    d[k] = static_cast<std::uint8_t>(
                        std::lround(255.0f * c[k] * a + float(d[k]) * (1 - a)));
                }
                d[3] = static_cast<std::uint8_t>(
                    std::lround(255.0f * (a + float(d[3]) / 255.0f * (1 - a))));
            }
        }
        // Glyphs that failed to load were skipped above without moving the pen.
        penX += float(g->advance.x) / 64.0f;
    }
}

void SystemFont::drawInRect(Image& target, const std::string& text, Rect rect, Color color) const {
    const float lh = lineHeight();
    float y = rect.y;
    for (const std::string& line : wrap(text, rect.width)) {
        // Stops at the first line whose top is at or below the rect's bottom; a line that only
        // starts inside is drawn and clipped to the rect.
        if (y >= rect.y + rect.height) {
            break;
        }
        const float w = sizeWithString(line).width;
        // Centred across the rect: a 120-point line in a 200-point rect starts 40 points in.
        drawAtPoint(target, line, {rect.x + (rect.width - w) / 2.0f, y}, color, rect);
        y += lh;
    }
}

}  // namespace platform
