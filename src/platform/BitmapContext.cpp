#include "platform/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/SystemFont.h"

namespace platform {
namespace {

std::vector<std::unique_ptr<BitmapContext>>& stack() {
    thread_local std::vector<std::unique_ptr<BitmapContext>> contexts;
    return contexts;
}

}  // namespace

BitmapContext::BitmapContext(Image* target) : m_target(target) {
    GState s;
    if (target) {
        s.clip = {0, 0, float(target->width), float(target->height)};
    }
    m_states.push_back(s);
}

void BitmapContext::push(Image* target) {
    stack().push_back(std::make_unique<BitmapContext>(target));
}

void BitmapContext::pop() {
    if (!stack().empty()) {
        stack().pop_back();
    }
}

BitmapContext* BitmapContext::current() {
    return stack().empty() ? nullptr : stack().back().get();
}

void BitmapContext::saveGState() {
    const GState copy = m_states.back();
    m_states.push_back(copy);
}

void BitmapContext::restoreGState() {
    if (m_states.size() > 1) {
        m_states.pop_back();
    }
}

void BitmapContext::concatCTM(const AffineTransform& t) {
    GState& s = m_states.back();
    s.ctm = t.then(s.ctm);
}

void BitmapContext::clipToRect(Rect rect) {
    GState& s = m_states.back();
    const Point corners[4] = {s.ctm.apply({rect.x, rect.y}),
                              s.ctm.apply({rect.x + rect.width, rect.y}),
                              s.ctm.apply({rect.x, rect.y + rect.height}),
                              s.ctm.apply({rect.x + rect.width, rect.y + rect.height})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const float cx0 = std::max(x0, s.clip.x), cy0 = std::max(y0, s.clip.y);
    const float cx1 = std::min(x1, s.clip.x + s.clip.width);
    const float cy1 = std::min(y1, s.clip.y + s.clip.height);
    s.clip = {cx0, cy0, std::max(0.0f, cx1 - cx0), std::max(0.0f, cy1 - cy0)};
}

void BitmapContext::drawImageInRect(const Image& image, Rect rect, float alpha) {
    if (!m_target || image.empty() || rect.width == 0 || rect.height == 0) {
        return;
    }
    const GState& s = m_states.back();
    Image& target = *m_target;
    const AffineTransform toUser = s.ctm.inverted();
    const int x0 = std::max(0, static_cast<int>(std::floor(s.clip.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(s.clip.y)));
    const int x1 = std::min(target.width, static_cast<int>(std::ceil(s.clip.x + s.clip.width)));
    const int y1 = std::min(target.height, static_cast<int>(std::ceil(s.clip.y + s.clip.height)));
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    if (a <= 0.0f) {
        return;
    }
    // Unscaled and only moved (the CPU screens' usual case): whole-pixel offsets, rows walked by
    // pointer.
    const float ox = rect.x - toUser.tx, oy = rect.y - toUser.ty;
    if (toUser.a == 1 && toUser.d == 1 && toUser.b == 0 && toUser.c == 0 &&
        rect.width == float(image.width) && rect.height == float(image.height) &&
        ox == std::floor(ox) && oy == std::floor(oy)) {
        const int ix = static_cast<int>(ox), iy = static_cast<int>(oy);
        const int cx0 = std::max(x0, ix), cx1 = std::min(x1, ix + image.width);
        const int cy0 = std::max(y0, iy), cy1 = std::min(y1, iy + image.height);
        const int opaque = a >= 1.0f ? 255 : -1;
        for (int py = cy0; py < cy1; ++py) {
            const std::uint8_t* src =
                image.pixels.data() +
                (std::size_t(py - iy) * std::size_t(image.width) + std::size_t(cx0 - ix)) * 4;
            std::uint8_t* dst =
                target.pixels.data() +
                (std::size_t(py) * std::size_t(target.width) + std::size_t(cx0)) * 4;
            for (int px = cx0; px < cx1; ++px, src += 4, dst += 4) {
                if (src[3] == 0) {
                    continue;
                }
                if (src[3] == opaque) {
                    std::memcpy(dst, src, 4);
                    continue;
                }
                const float sa = float(src[3]) / 255.0f * a;
                for (int k = 0; k < 3; ++k) {
                    dst[k] = static_cast<std::uint8_t>(
                        std::lround(float(src[k]) * sa + float(dst[k]) * (1 - sa)));
                }
                dst[3] = static_cast<std::uint8_t>(
                    std::lround(255.0f * (sa + float(dst[3]) / 255.0f * (1 - sa))));
            }
        }
        return;
    }
    // Source texel per device pixel, stepped along each row (the transform is affine).
    const float sx = float(image.width) / rect.width;
    const float sy = float(image.height) / rect.height;
    for (int py = y0; py < y1; ++py) {
        Point u = toUser.apply({float(x0) + 0.5f, float(py) + 0.5f});
        std::uint8_t* dst = target.at(x0, py);
        for (int px = x0; px < x1; ++px, dst += 4, u.x += toUser.a, u.y += toUser.b) {
            const float fx = (u.x - rect.x) * sx;
            const float fy = (u.y - rect.y) * sy;
            if (fx < 0 || fy < 0 || fx >= float(image.width) || fy >= float(image.height)) {
                continue;
            }
            const std::uint8_t* src = image.at(std::min(image.width - 1, static_cast<int>(fx)),
                                               std::min(image.height - 1, static_cast<int>(fy)));
            if (src[3] == 0) {
                continue;
            }
            if (src[3] == 255 && a >= 1.0f) {
                dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
                continue;
            }
            const float sa = float(src[3]) / 255.0f * a;
            for (int k = 0; k < 3; ++k) {
                dst[k] = static_cast<std::uint8_t>(
                    std::lround(float(src[k]) * sa + float(dst[k]) * (1 - sa)));
            }
            dst[3] = static_cast<std::uint8_t>(
                std::lround(255.0f * (sa + float(dst[3]) / 255.0f * (1 - sa))));
        }
    }
}

void BitmapContext::drawTextInRect(const SystemFont& font, const std::string& text, Rect rect,
                                   Color color) {
    if (m_target) {
        font.drawInRect(*m_target, text, rect, color);
    }
}

}  // namespace platform
