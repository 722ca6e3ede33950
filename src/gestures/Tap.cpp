#include "gestures/Tap.h"

bool Tap::isTouchWithinRegion(const TouchEvent& event) {
    return m_draggable || Touchable::isTouchWithinRegion(event);
}

void Tap::beginTouch(const TouchEvent& event) {
    if (m_draggable && !Touchable::isTouchWithinRegion(event)) {
        return;
    }
    Touchable::beginTouch(event);
    if (state() == kStateIdle) {
        setState(kStateHolding);
    }
}

void Tap::moveTouch(const TouchEvent& event) {
    Touchable::moveTouch(event);
    if (m_draggable && state() == kStateHolding) {
        const platform::Point now = event.location(), before = event.previousLocation();
        moveRegionBy(now.x - before.x, now.y - before.y);
        m_isDragged = true;
    }
}

void Tap::endTouch(const TouchEvent& event) {
    if (m_draggable && !Touchable::isTouchWithinRegion(event)) {
        // The lift of the followed touch outside the region still ends it.
        if (isBoundTo(event)) {
            resetState();
        }
        return;
    }
    Touchable::endTouch(event);
    if (m_isDragged) {
        resetState();
    } else if (state() == kStateHolding) {
        setState(kStateFired);
    }
}

void Tap::resetState() {
    Touchable::resetState();
    m_isDragged = false;
}
