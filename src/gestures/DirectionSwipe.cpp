/*
 * Recognises a stroke from the recorder's points. The straight-line test gives the stroke angle,
 * which is compared on the circle with degree against the tolerance. On a match, end-to-end
 * distance over the holding time gives the speed.
 */
#include "gestures/DirectionSwipe.h"

#include <cmath>

#include "gestures/ControlUtil.h"

bool DirectionSwipe::directionMatched() {
    const TouchArray& touches = m_bSwipe->touches();
    float angle = 0.0f;
    if (!ControlUtil::isStraightLineWithTouchPointsAndCountReturnAngle(
            touches.touchPoints(), touches.numberOfTouches(), &angle)) {
        return false;
    }
    const float d = ControlUtil::piToDegree(angle);
    // Compared on the circle: 359 is one degree from 0.
    float diff = std::fmod(ControlUtil::floatAbs(d - m_degree), 360.0f);
    if (diff > 180.0f) {
        diff = 360.0f - diff;
    }
    // With tolerance 5 the limit is under 18 degrees. A stroke at 100 against degree 90 gives a
    // diff of 10, about 2.8 per cent, and passes.
    if (!(diff / 360.0f * 100.0f < static_cast<float>(m_bSwipe->tolerance()))) {
        return false;
    }
    const int n = touches.numberOfTouches();
    const float distance =
        ControlUtil::distanceBwtPtsAAndB(touches.touchPoints()[0], touches.touchPoints()[n - 1]);
    const double held = m_bSwipe->holdingTime();
    // A zero holding time gives speed 0 instead of a division by zero.
    m_speed = held > 0.0 ? static_cast<float>(distance / held) : 0.0f;
    return true;
}

void DirectionSwipe::resetState() {
    m_bSwipe->resetState();
    m_speed = 0.0f;
}
