#pragma once
// The bounding box of the pixels of a capture that match a colour test, for layout checks.

#include <algorithm>
#include <functional>
#include <ostream>

#include "platform/Image.h"

struct PixelBox {
    int count = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when count is 0

    int width() const { return count ? x1 - x0 + 1 : 0; }
    bool overlaps(const PixelBox& o) const {
        return count && o.count && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
};

inline std::ostream& operator<<(std::ostream& out, const PixelBox& b) {
    return out << b.count << " px in (" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1
               << ")";
}

// Matching pixels of the area [x0, x1) x [y0, y1).
inline PixelBox pixelBox(const platform::Image& img, int x0, int y0, int x1, int y1,
                         const std::function<bool(int r, int g, int b)>& test) {
    PixelBox box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto* p = img.at(x, y);
            if (!test(p[0], p[1], p[2]))
                continue;
            if (box.count++ == 0) {
                box.x0 = box.x1 = x;
                box.y0 = box.y1 = y;
            }
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        }
    return box;
}

// Metal colours of the medal pictures and the plain red of the penalty texts.
inline bool goldPixel(int r, int g, int b) { return r > 200 && g > 150 && b < 110; }
inline bool silverPixel(int r, int, int b) { return r > 185 && r < 215 && b > r + 5 && b < 225; }
inline bool bronzePixel(int r, int g, int b) {
    return r > 170 && g > 100 && g < 140 && b < 100 && r - g > 60;
}
inline bool penaltyRedPixel(int r, int g, int b) { return r > 200 && g < 15 && b < 15; }
