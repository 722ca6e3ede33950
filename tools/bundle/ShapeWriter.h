#pragma once
// The triangle stroke templates "triangle1.shape" ... "triangle57.shape": closed triangles of
// several aspects and leanings, each started at every corner and drawn both ways, 60 points
// evenly spaced along the outline (a multiple of the matcher's 20 groups).

#include <optional>
#include <string>
#include <vector>

#include "gestures/GesturePoint.h"

namespace bundle {

constexpr int kTriangleShapeCount = 57;
constexpr int kShapePoints = 60;

// The file name of template i (1 to 57).
std::string triangleShapeName(int i);
// Template i (1 to 57), in a 200-point box.
GestureShape triangleShape(int i);
// The file's text (the game's own writer, checked with its reader); nothing with *error set.
std::optional<std::string> writeShape(const GestureShape& shape, std::string* error);

}  // namespace bundle
