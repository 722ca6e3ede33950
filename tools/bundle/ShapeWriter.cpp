/*
 * Builds the triangle stroke templates and turns any shape into the game's shape-file text.
 * triangleShape picks a unit-box triangle from the template number, chooses a starting corner and
 * a drawing direction, then samples kShapePoints points evenly along the closed outline and scales
 * them into the kBox square. writeShape returns text only when the game's own reader accepts it
 * and gives back as many points.
 */
#include "ShapeWriter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gestures/GCGesture.h"

namespace bundle {

namespace {

using Corner = std::array<float, 2>;
using Triangle = std::array<Corner, 3>;

// Unit-box corners (y down).
const std::array<Triangle, 10> kTriangles = {{
    {{{0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},   // apex up
    {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}}},   // apex down
    {{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},   // right angle bottom left
    {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},   // right angle bottom right
    {{{0.5f, 0.0f}, {1.0f, 0.5f}, {0.0f, 0.5f}}},   // wide and flat
    {{{0.25f, 0.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}}},  // tall and narrow
    {{{0.2f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},   // leaning left
    {{{0.8f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}},   // leaning right
    {{{0.0f, 0.0f}, {1.0f, 0.5f}, {0.0f, 1.0f}}},   // pointing right
    {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}}},   // pointing left
}};

// Side of the square the unit-box corners are scaled to, in shape units.
constexpr float kBox = 200.0f;

}  // namespace

std::string triangleShapeName(int i) {
    return "triangle" + std::to_string(i) + ".shape";
}

GestureShape triangleShape(int i) {
    // Templates come in groups of six per triangle: three starting corners drawn forward, then the
    // same three reversed. For example i = 10 gives k = 9: triangle 1, start corner 0, reversed.
    // Numbers below 1 fall back to the first template.
    const int k = std::max(0, i - 1);
    const Triangle& t = kTriangles[static_cast<std::size_t>((k / 6) % int(kTriangles.size()))];
    const int start = k % 3;
    const bool reverse = (k / 3) % 2 == 1;
    std::array<Corner, 3> c;
    for (int j = 0; j < 3; ++j) {
        // Reversed order from start 0 runs 0, 2, 1, so the same outline is traced the other way
        // round.
        const int from = reverse ? (start - j + 3) % 3 : (start + j) % 3;
        c[static_cast<std::size_t>(j)] = t[static_cast<std::size_t>(from)];
    }
    auto length = [&](int j) {
        const Corner& a = c[static_cast<std::size_t>(j)];
        const Corner& b = c[static_cast<std::size_t>((j + 1) % 3)];
        return std::hypot(b[0] - a[0], b[1] - a[1]);
    };
    const float perimeter = length(0) + length(1) + length(2);
    GestureShape shape;
    for (int n = 0; n < kShapePoints; ++n) {
        // Point n sits n/60 of the way round the perimeter, so n = 0 is the starting corner and
        // the outline is left open just before it closes.
        float along = perimeter * float(n) / float(kShapePoints);
        int j = 0;
        // Walks the edges until the remaining distance fits; j stops at 2 so any rounding surplus
        // lands on the last edge instead of running past it.
        while (j < 2 && along > length(j)) {
            along -= length(j);
            ++j;
        }
        const Corner& a = c[static_cast<std::size_t>(j)];
        const Corner& b = c[static_cast<std::size_t>((j + 1) % 3)];
        // A zero-length edge would divide by zero; its point is then taken at the edge's start.
        const float f = length(j) > 0 ? along / length(j) : 0.0f;
        shape.emplace_back((a[0] + (b[0] - a[0]) * f) * kBox, (a[1] + (b[1] - a[1]) * f) * kBox);
    }
    return shape;
}

std::optional<std::string> writeShape(const GestureShape& shape, std::string* error) {
    auto text = GCGesture::writeShapeFile(shape);
    if (!text) {
        *error = "a shape cannot be written as a property list";
        return std::nullopt;
    }
    // Reading the text back with the matching reader proves the file loads; only the point count
    // is compared, not the coordinates.
    auto back =
        GCGesture::readShapeFile(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    if (!back || back->size() != shape.size()) {
        *error = "a written shape does not read back";
        return std::nullopt;
    }
    return text;
}

}  // namespace bundle
