#pragma once
// A marked rectangle of a sprite frame: its colour class and the lines attached to it.

#include <vector>

#include "platform/Geometry.h"

class AreaData {
  public:
    // Empty area: rectangle 0, 0, 0, 0, class -1, no lines.
    AreaData() = default;
    AreaData(platform::Rect r, int colourClass) : rect(r), colorClass(colourClass) {}

    // Appends one line: class, start x, start y, end x, end y.
    void addLine(int colourClass, int x1, int y1, int x2, int y2) {
        lines.insert(lines.end(), {colourClass, x1, y1, x2, y2});
    }

    platform::Rect rect;
    int colorClass = -1;      // -1 for hit areas and the empty area
    std::vector<int> lines;  // 5 values per line
};
