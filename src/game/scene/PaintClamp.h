#pragma once
// Clamps shared by the paint managers' colour setters.

inline float clampPaintComponent(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Opacity 0.1 .. 1, the lower bound compared in double precision.
inline float clampPaintOpacity(float v) {
    return double(v) < 0.1 ? 0.1f : v > 1.0f ? 1.0f : v;
}
