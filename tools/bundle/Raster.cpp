#include "Raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "FontMaker.h"

namespace bundle {

namespace {

float roundRectSdf(float px, float py, float x, float y, float w, float h, float r) {
    const float cx = x + w / 2, cy = y + h / 2;
    const float qx = std::fabs(px - cx) - (w / 2 - r);
    const float qy = std::fabs(py - cy) - (h / 2 - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Renders text with FreeType; calls put(x, y, coverage) per pixel and returns the advance.
template <class Put>
int renderText(const std::string& utf8, int pixels, bool bold, float x, float y, Put put) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return 0;
    }
    FT_Face face = nullptr;
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") +
                             (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    int pen = 0;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) == 0) {
        for (char32_t ch : utf8ToUtf32(utf8)) {
            if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row) {
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const std::uint8_t a = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col];
                    if (a) {
                        put(int(x) + pen + g->bitmap_left + int(col),
                            int(y) - g->bitmap_top + int(row), float(a) / 255.0f);
                    }
                }
            }
            pen += int((g->advance.x + 32) >> 6);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return pen;
}

}  // namespace

Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

void Raster::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= m_image.width || y >= m_image.height) {
        return;
    }
    const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (sa <= 0) {
        return;
    }
    std::uint8_t* p = m_image.at(x, y);
    const float da = float(p[3]) / 255.0f;
    const float oa = sa + da * (1 - sa);
    const float src[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
        const float d = float(p[k]) / 255.0f;
        const float o = (src[k] * sa + d * da * (1 - sa)) / oa;
        p[k] = std::uint8_t(std::clamp(o, 0.0f, 1.0f) * 255 + 0.5f);
    }
    p[3] = std::uint8_t(oa * 255 + 0.5f);
}

void Raster::fill(float x0, float y0, float x1, float y1,
                  const std::function<float(float, float)>& sdf,
                  const std::function<Rgba(float, float)>& paint) {
    for (int y = std::max(0, int(std::floor(y0)) - 1);
         y <= std::min(m_image.height - 1, int(y1) + 1); ++y) {
        for (int x = std::max(0, int(std::floor(x0)) - 1);
             x <= std::min(m_image.width - 1, int(x1) + 1); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float coverage = std::clamp(0.5f - sdf(px, py), 0.0f, 1.0f);
            if (coverage > 0) {
                blend(x, y, paint(px, py), coverage);
            }
        }
    }
}

void Raster::rect(float x, float y, float w, float h, float radius, Rgba c) {
    fill(
        x, y, x + w, y + h,
        [=](float px, float py) { return roundRectSdf(px, py, x, y, w, h, radius); },
        [=](float, float) { return c; });
}

void Raster::rectGradient(float x, float y, float w, float h, float radius, Rgba top, Rgba bottom) {
    fill(
        x, y, x + w, y + h,
        [=](float px, float py) { return roundRectSdf(px, py, x, y, w, h, radius); },
        [=](float, float py) { return mix(top, bottom, std::clamp((py - y) / h, 0.0f, 1.0f)); });
}

void Raster::ring(float cx, float cy, float r, float width, Rgba c) {
    fill(
        cx - r - width, cy - r - width, cx + r + width, cy + r + width,
        [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - r) - width / 2; },
        [=](float, float) { return c; });
}

void Raster::circle(float cx, float cy, float r, Rgba c) {
    fill(
        cx - r, cy - r, cx + r, cy + r,
        [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; },
        [=](float, float) { return c; });
}

void Raster::line(float x0, float y0, float x1, float y1, float width, Rgba c) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = std::max(dx * dx + dy * dy, 1e-6f);
    fill(
        std::min(x0, x1) - width, std::min(y0, y1) - width, std::max(x0, x1) + width,
        std::max(y0, y1) + width,
        [=](float px, float py) {
            const float t = std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f);
            return std::hypot(px - x0 - t * dx, py - y0 - t * dy) - width / 2;
        },
        [=](float, float) { return c; });
}

void Raster::triangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c) {
    // Distance to the nearest edge, negative inside (either winding).
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    const float s = area < 0 ? -1.0f : 1.0f;
    auto edge = [s](float px, float py, float x0, float y0, float x1, float y1) {
        const float ex = x1 - x0, ey = y1 - y0;
        return s * ((px - x0) * ey - (py - y0) * ex) / std::hypot(ex, ey);
    };
    fill(
        std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}),
        std::max({ay, by, cy}),
        [=](float px, float py) {
            return std::max({edge(px, py, ax, ay, bx, by), edge(px, py, bx, by, cx, cy),
                             edge(px, py, cx, cy, ax, ay)});
        },
        [=](float, float) { return c; });
}

namespace {
thread_local Raster::TextLog* t_textLog = nullptr;
}

Raster::TextLog::TextLog() : m_outer(t_textLog) {
    t_textLog = this;
}

Raster::TextLog::~TextLog() {
    t_textLog = m_outer;
}

int Raster::text(float x, float y, const std::string& utf8, int pixels, Rgba c, bool bold) {
    if (t_textLog) {
        t_textLog->texts.push_back(utf8);
    }
    return renderText(utf8, pixels, bold, x, y,
                      [&](int px, int py, float coverage) { blend(px, py, c, coverage); });
}

int Raster::textWidth(const std::string& utf8, int pixels, bool bold) {
    return renderText(utf8, pixels, bold, 0, 0, [](int, int, float) {});
}

}  // namespace bundle
