/*
 * Drives one stroke recorder through the touch callbacks. Each callback runs the Touchable base
 * first, then updates the recorded points, drawing flag and state, and then calls the handler,
 * which may mark the stroke fired. A movable recorder also turns taps that draw nothing into
 * region moves. It keeps readyToMove and previousTouch from one touch to the next so the second
 * tap can find the first.
 */
#include "gestures/BaseSwipe.h"

#include "gestures/GCGesture.h"
#include "gestures/GestureRaster.h"
#include "gestures/SwipeHandler.h"

BaseSwipe::BaseSwipe(int capacity, TouchesHandler* panel, SwipeHandler* handler)
    : Touchable(panel), m_handler(handler), m_touches(capacity) {}

BaseSwipe::~BaseSwipe() = default;

bool BaseSwipe::isTouchWithinRegion(const TouchEvent& event) {
    // A movable swipe accepts every touch so that the tap which moves it can land outside its
    // current region. beginTouch and endTouch then do their own region filtering.
    return m_movable || insideRegion(event);
}

void BaseSwipe::beginTouch(const TouchEvent& event) {
    // Until it is armed, a movable swipe ignores touches that begin outside its region. Once
    // armed, the second tap may begin anywhere, because that tap names the new place.
    if (m_movable && !m_readyToMove && !insideRegion(event)) {
        return;
    }
    Touchable::beginTouch(event);
    // Only the first touch of a gesture clears the points. A touch that arrives while holding adds
    // to the same stroke.
    if (state() == kStateIdle) {
        setState(kStateHolding);
        m_touches.resetTouches();
    }
    if (m_handler) {
        m_handler->beginTouchFromBaseSwipe(event, *this);
    }
}

void BaseSwipe::moveTouch(const TouchEvent& event) {
    Touchable::moveTouch(event);
    // Points are recorded only while holding. A movable swipe also drops moves that leave its
    // region, and those moves do not count as drawing.
    if (state() != kStateHolding || (m_movable && !insideRegion(event))) {
        return;
    }
    m_hadDraw = true;
    m_touches.addTouchPoint(event.location());
    if (m_handler) {
        m_handler->moveTouchFromBaseSwipe(event, *this);
        // Once fired, the state is no longer holding, so later moves of the same touch are not
        // recorded.
        if (m_type == 1 && m_handler && m_handler->isFiredFromBaseSwipe(*this)) {
            setState(kStateFired);
        }
    }
}

void BaseSwipe::endTouch(const TouchEvent& event) {
    if (m_movable && !m_hadDraw && !m_readyToMove && !insideRegion(event)) {
        // The lift of the followed touch outside the region still ends it.
        if (isBoundTo(event)) {
            resetState();
        }
        return;
    }
    Touchable::endTouch(event);
    // This handles a draw-free tap on a movable swipe. The first lift arms the swipe and stores
    // its location. The second lift shifts the region by the difference: lifts at (10,20) and then
    // (40,5) move it by (30,-15).
    if (state() == kStateHolding && !m_hadDraw && m_movable) {
        if (!m_readyToMove) {
            m_readyToMove = true;
            m_previousTouch = event.location();
            // The swipe goes idle so the next tap begins a fresh hold. m_readyToMove survives
            // because resetState here clears only the base state and m_hadDraw.
            setState(kStateIdle);
            releaseBinding();
        } else {
            const platform::Point p = event.location();
            moveRegionBy(p.x - m_previousTouch.x, p.y - m_previousTouch.y);
            resetState();
            m_readyToMove = false;
        }
    }
    releaseBinding();
    if (m_handler) {
        m_handler->endTouchFromBaseSwipe(event, *this);
    }
    // Type 0 is judged only at the lift, and only if at least one move was recorded.
    if (m_type == 0 && m_hadDraw && m_handler && m_handler->isFiredFromBaseSwipe(*this)) {
        setState(kStateFired);
    }
    // A fired stroke stays fired for the handler to read. A draw-free tap on a movable swipe skips
    // the reset so the arming or moving done above is kept.
    if (state() == kStateFired || (!m_hadDraw && m_movable)) {
        return;
    }
    resetState();
}

void BaseSwipe::cancelTouch(const TouchEvent& event) {
    Touchable::cancelTouch(event);
    resetState();
    if (m_handler) {
        m_handler->cancelTouchFromBaseSwipe(event, *this);
    }
}

void BaseSwipe::beforeCycle() {
    if (m_handler) {
        m_handler->beforeGameCycleFromBaseSwipe(*this);
    }
}

void BaseSwipe::resetState() {
    Touchable::resetState();
    m_hadDraw = false;
}

void BaseSwipe::drawUsingCGContext(platform::Image& context) {
    // The region is filled first, then each recorded point is drawn as a one-by-one ellipse over
    // it.
    GestureRaster::fillRect(context, getRegion(), {128, 128, 128, 1});
    for (int i = 0; i < m_touches.numberOfTouches(); ++i) {
        const platform::Point p = m_touches.touchPoints()[i];
        GestureRaster::fillEllipse(context, {p.x, p.y, 1, 1}, {0, 0, 0, 1});
    }
}
