/*
 * Builds an ordered two-member composite from two owned bidirectional recognisers sharing its
 * region. Member order sets stroke order: 135 first, then 45.
 */
#include "gestures/CrossSwipe.h"

CrossSwipe::CrossSwipe(platform::Rect region, int capacity, TouchesHandler* panel)
    : CompositeSwipe(region, capacity, panel),
      m_SW(std::make_unique<BiDirectionSwipe>(200, 135.0f, nullptr)),
      m_SE(std::make_unique<BiDirectionSwipe>(200, 45.0f, nullptr)) {
    m_SW->setTolerance(10);
    m_SW->setRegion(region);
    m_SE->setMovable(false);
    m_SE->setTolerance(10);
    m_SE->setRegion(region);
    addSwipe(*m_SW);
    addSwipe(*m_SE);
}
