#include "gestures/GestureRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Image.h"

namespace {

std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

template <typename Inside>
void fill(platform::Image& image, platform::Rect rect, platform::Color color, Inside inside) {
    if (image.empty() || !(rect.width > 0) || !(rect.height > 0)) {
        return;
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.y)));
    const int x1 = std::min(image.width, static_cast<int>(std::ceil(rect.x + rect.width)));
    const int y1 = std::min(image.height, static_cast<int>(std::ceil(rect.y + rect.height)));
    const float a = std::clamp(color.a, 0.0f, 1.0f);
    const std::uint8_t src[3] = {channel(color.r), channel(color.g), channel(color.b)};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            if (!inside(cx, cy)) {
                continue;
            }
            std::uint8_t* p = image.at(x, y);
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(std::lround(src[c] * a + p[c] * (1.0f - a)));
            }
            p[3] = static_cast<std::uint8_t>(std::lround(255.0f * a + p[3] * (1.0f - a)));
        }
    }
}

}  // namespace

void GestureRaster::fillRect(platform::Image& image, platform::Rect rect, platform::Color color) {
    fill(image, rect, color, [&](float x, float y) {
        return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
    });
}

void GestureRaster::fillEllipse(platform::Image& image, platform::Rect rect,
                                platform::Color color) {
    const float rx = rect.width / 2, ry = rect.height / 2;
    const float cx = rect.x + rx, cy = rect.y + ry;
    fill(image, rect, color, [&](float x, float y) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    });
}
