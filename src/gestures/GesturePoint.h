#pragma once
// One point of a shape template or of a stroke prepared for matching.

#include <vector>

struct GesturePoint {
    float x = 0.0f;
    float y = 0.0f;

    GesturePoint() = default;
    GesturePoint(float px, float py) : x(px), y(py) {}
    void setPointWithXAndY(float px, float py) { x = px, y = py; }
};

// An ordered list of points.
using GestureShape = std::vector<GesturePoint>;
