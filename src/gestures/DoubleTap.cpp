#include "gestures/DoubleTap.h"

#include "platform/Clock.h"

void DoubleTap::checkTimeout() {
    if (m_doubleTagState != 1) {
        return;
    }
    if (platform::clock().now() - m_firstClickedTime >= m_delayTime) {
        if (m_enableSingleTap) {
            m_isSingleTap = true;
        } else {
            resetState();
        }
    }
}

int DoubleTap::getState() const {
    // Reading the state is where the wait is checked (the queue reads it every frame).
    const_cast<DoubleTap*>(this)->checkTimeout();
    if (m_isSingleTap || m_doubleTagState == 2) {
        return kStateFired;
    }
    if (state() == kStateHolding || m_doubleTagState == 1) {
        return kStateHolding;
    }
    return kStateIdle;
}

void DoubleTap::endTouch(const TouchEvent& event) {
    if (state() != kStateHolding) {
        return;
    }
    // A first tap whose wait ran out before this lift is dropped first: the lift then reaches an
    // idle tap and is ignored, as when the wait was noticed at a frame's end.
    checkTimeout();
    if (state() != kStateHolding) {
        return;
    }
    if (!m_isDragged) {
        if (m_doubleTagState == 0) {
            m_doubleTagState = 1;
            m_firstClickedTime = platform::clock().now();
        } else if (m_doubleTagState == 1) {
            m_doubleTagState = 2;
        }
    }
    (void)event;
    checkTimeout();
    Tap::resetState();
}

void DoubleTap::cancelTouch(const TouchEvent& event) {
    Tap::cancelTouch(event);
    resetState();
}

void DoubleTap::resetState() {
    Tap::resetState();
    m_doubleTagState = 0;
    m_firstClickedTime = 0.0;
    m_isSingleTap = false;
}
