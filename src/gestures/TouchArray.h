#pragma once
// A fixed-capacity list of stroke points; points beyond the capacity are dropped.

#include <vector>

#include "platform/Geometry.h"

class TouchArray {
  public:
    explicit TouchArray(int maxTouches);

    void addTouchPoint(platform::Point point);
    // Count to 0; the storage stays.
    void resetTouches() { m_numberOfTouches = 0; }
    const platform::Point* touchPoints() const { return m_touchPoints.data(); }
    int numberOfTouches() const { return m_numberOfTouches; }
    int maxTouches() const { return m_maxTouches; }
    // One console line per point: "Point %i: (%f,%f)".
    void printAllPoints() const;

  private:
    int m_maxTouches;
    int m_numberOfTouches = 0;
    std::vector<platform::Point> m_touchPoints;
};
