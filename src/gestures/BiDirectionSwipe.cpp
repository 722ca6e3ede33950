/*
 * Checks the set direction first, and the opposite direction only after a miss.
 */
#include "gestures/BiDirectionSwipe.h"

bool BiDirectionSwipe::directionMatched() {
    if (DirectionSwipe::directionMatched()) {
        return true;
    }
    // Flips degree by half a turn, 135 to 315 or 315 to 135; values in [0, 360) stay in that
    // range.
    m_degree = m_degree >= 180.0f ? m_degree - 180.0f : m_degree + 180.0f;
    return DirectionSwipe::directionMatched();
}
