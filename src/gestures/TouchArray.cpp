#include "gestures/TouchArray.h"

#include <algorithm>

#include "platform/Log.h"

TouchArray::TouchArray(int maxTouches)
    : m_maxTouches(std::max(0, maxTouches)),
      m_touchPoints(static_cast<std::size_t>(m_maxTouches)) {}

void TouchArray::addTouchPoint(platform::Point point) {
    if (m_numberOfTouches < m_maxTouches) {
        m_touchPoints[static_cast<std::size_t>(m_numberOfTouches++)] = point;
    }
}

void TouchArray::printAllPoints() const {
    for (int i = 0; i < m_numberOfTouches; ++i) {
        platform::logf("Point %i: (%f,%f)", i, m_touchPoints[static_cast<std::size_t>(i)].x,
                       m_touchPoints[static_cast<std::size_t>(i)].y);
    }
}
