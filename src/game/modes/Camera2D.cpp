/*
 * Moves the 2D map camera one frame: each axis applies its velocity and is then clamped into the
 * boundary.
 */
#include "game/modes/Camera2D.h"

namespace {

// Moves p by v; v then decays toward 0 by dec while sliding, or is cleared.
void step(float& p, float& v, bool sliding, float dec) {
    // A velocity of 12 with dec 5 moves by 12, 7 and 2, then stops, because 2 - 5 is cut to 0.
    if (v == 0.0f) {
        return;
    }
    p += v;
    if (!sliding) {
        v = 0.0f;
    } else if (v > 0.0f) {
        v -= dec;
        if (v < 0.0f) {
            v = 0.0f;
        }
    } else {
        v += dec;
        if (v > 0.0f) {
            v = 0.0f;
        }
    }
}

void clamp(float& p, float low, float extent, float screen) {
    if (p < low) {
        p = low;
    } else if (p > low + extent - screen) {
        p = low + extent - screen;
    }
}

}  // namespace

void Camera2D::updateCamera() {
    step(pos.x, camVelocity.x, isSmoothSliding, camDecelerate);
    step(pos.y, camVelocity.y, isSmoothSliding, camDecelerate);
    clamp(pos.x, boundry.x, boundry.width, 480.0f);
    clamp(pos.y, boundry.y, boundry.height, 320.0f);
}
