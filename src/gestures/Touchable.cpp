#include "gestures/Touchable.h"

#include "gestures/GestureRaster.h"
#include "kit/GCDebugLog.h"
#include "kit/TouchesHandler.h"
#include "platform/Clock.h"

Touchable::Touchable(TouchesHandler* handler, platform::Rect region)
    : m_handler(handler), m_region(region) {
    if (m_handler) {
        m_handler->registerTouchable(this);
    }
}

Touchable::~Touchable() {
    if (m_handler && !m_handlerGone) {
        m_handler->unregisterTouchable(this);
    }
}

bool Touchable::isTouchWithinRegion(const TouchEvent& event) {
    if (m_region.width == 0.0f && m_region.height == 0.0f) {
        debuglogFormat("DEBUG_LEVEL_SYS_WARN", "Touchable", "isTouchWithinRegion",
                       "Region Had Not been set");
    }
    platform::Point p = event.location();
    return p.x >= m_region.x && p.x <= m_region.x + m_region.width && p.y >= m_region.y &&
           p.y <= m_region.y + m_region.height;
}

void Touchable::beginTouch(const TouchEvent& event) {
    if (m_state == kStateIdle) {
        m_startTime = platform::clock().now();
    }
    m_lastEventID = event.eventID();
    m_point = event.location();
}

void Touchable::moveTouch(const TouchEvent& event) {
    m_point = event.location();
}

void Touchable::endTouch(const TouchEvent& event) {
    m_point = event.location();
    if (m_state == kStateHolding) {
        m_endTime = platform::clock().now();
        m_holdingTime = m_endTime - m_startTime;
    }
}

void Touchable::cancelTouch(const TouchEvent& event) {
    m_point = event.location();
    resetState();
}

void Touchable::resetState() {
    m_state = kStateIdle;
    m_startTime = m_endTime = m_holdingTime = 0.0;
    m_lastEventID.reset();
    m_point = {};
}

double Touchable::holdingTime() {
    if (m_startTime == 0.0) {
        return 0.0;
    }
    m_holdingTime = platform::clock().now() - m_startTime;
    return m_holdingTime;
}

void Touchable::drawUsingCGContext(platform::Image& context) {
    GestureRaster::fillRect(context, m_region, {0, 0, 0, 1});
}
