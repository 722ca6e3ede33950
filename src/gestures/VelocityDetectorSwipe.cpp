#include "gestures/VelocityDetectorSwipe.h"

#include <algorithm>
#include <string>

#include "kit/GCDebugLog.h"
#include "platform/Clock.h"

VelocityDetectorSwipe::VelocityDetectorSwipe(int capacity, TouchesHandler* panel, int cycleBuffer)
    : Swipe(capacity, panel), m_bufferSize(cycleBuffer) {
    if (cycleBuffer <= 1) {
        debuglogFormat("DEBUG_LEVEL_SYS_WARN", "VelocityDetectorSwipe", "initWithTouchBuffer",
                       "CycleBuffer cannot smaller than 2, now is " + std::to_string(cycleBuffer));
    }
}

void VelocityDetectorSwipe::addBufferPoint(const TouchEventPtr& event) {
    m_bufferPoints.push_back(event);
    // A negative size keeps nothing, like 0.
    while (m_bufferPoints.size() > static_cast<std::size_t>(std::max(0, m_bufferSize))) {
        m_bufferPoints.pop_front();
    }
}

void VelocityDetectorSwipe::calculateVelocity() {
    if (m_bufferPoints.empty()) {
        return;
    }
    const TouchEvent& first = *m_bufferPoints.front();
    const TouchEvent& newest = *m_bufferPoints.back();
    const double dt = newest.timestamp() - first.timestamp();
    if (dt == 0.0) {
        m_xVelocity = m_yVelocity = 0.0f;
        return;
    }
    m_xVelocity = static_cast<float>((newest.location().x - first.location().x) / dt);
    m_yVelocity = static_cast<float>((newest.location().y - first.location().y) / dt);
}

void VelocityDetectorSwipe::beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe&) {
    m_bufferPoints.clear();
    m_mostUpdatedEvent = event.copy();
}

void VelocityDetectorSwipe::moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe&) {
    m_mostUpdatedEvent = event.copy();
}

void VelocityDetectorSwipe::endTouchFromBaseSwipe(const TouchEvent&, BaseSwipe& swipe) {
    swipe.resetState();
    m_bufferPoints.clear();
    m_mostUpdatedEvent.reset();
}

void VelocityDetectorSwipe::cancelTouchFromBaseSwipe(const TouchEvent&, BaseSwipe& swipe) {
    swipe.resetState();
}

void VelocityDetectorSwipe::beforeGameCycleFromBaseSwipe(BaseSwipe&) {
    if (m_mostUpdatedEvent &&
        (m_bufferPoints.empty() || m_bufferPoints.back() != m_mostUpdatedEvent)) {
        addBufferPoint(m_mostUpdatedEvent);
    } else {
        // A frame without a new event: the finger stays where the newest sample was (no jump
        // toward the origin while it rests).
        platform::Point where;
        if (!m_bufferPoints.empty()) {
            where = m_bufferPoints.back()->location();
        }
        auto filler = std::make_shared<TouchEvent>(platform::clock().now(), where, where, 0);
        m_mostUpdatedEvent = filler;
        addBufferPoint(filler);
    }
    calculateVelocity();
}
