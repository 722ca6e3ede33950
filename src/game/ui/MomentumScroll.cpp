/*
 * Advances a scroll position and speed one frame at a time and maps the position to a scroll bar
 * offset; y is the page's top, 0 at the top and negative as the page moves up.
 */
#include "game/ui/MomentumScroll.h"

#include <algorithm>
#include <cmath>

float MomentumScroll::lowestY(float pageHeight) {
    return pageHeight > kViewHeight ? -(pageHeight - kViewHeight) : 0.0f;
}

void MomentumScroll::step(float& y, float& speed, float pageHeight) {
    const float s = speed;
    // The slowing grows with the step: at a speed of 65 or more it is 20, at 13 it is 13 * 20 / 65
    // = 4.
    const float d = float(double(std::min(std::fabs(s), kMaxStep)) * kMaxDecay / kMaxStep);
    if (s > 0) {
        y += std::min(s, kMaxStep);
        speed = std::max(s - d, 0.0f);
        // Speeds under one point a frame snap to rest, so the drift ends.
        if (speed < 1) {
            speed = 0;
        }
    } else {
        y += std::max(s, -kMaxStep);
        speed = std::min(s + d, 0.0f);
        if (speed > -1) {
            speed = 0;
        }
    }
    if (y > 0) {
        y = 0;
    } else if (y < lowestY(pageHeight)) {
        y = lowestY(pageHeight);
    }
}

float MomentumScroll::barY(float y, float pageHeight, float travel) {
    if (pageHeight <= kViewHeight) {
        return 0;
    }
    return -y * travel / (pageHeight - kViewHeight);
}
