/*
 * Fans each event from the composite's own recorder out to the member recorders, then recomputes
 * the combined state. A callback offers the event (or calls endTouch directly), advances the
 * ordered index with checkCompleteness, aligns member regions with the own region, and folds
 * member states with renewState. The lift callback also stamps the time of a recognised stroke,
 * which isTimeout compares with delayTime at the next begin.
 */
#include "gestures/CompositeSwipe.h"

#include "kit/GCDebugLog.h"
#include "platform/Clock.h"

CompositeSwipe::CompositeSwipe(platform::Rect region, int capacity, TouchesHandler* panel)
    : Swipe(capacity, panel) {
    // The region goes on the own recorder. Members added later receive it only through
    // alignAllRegion.
    m_bSwipe->setRegion(region);
}

void CompositeSwipe::addSwipe(Swipe& swipe) {
    m_swipeArray.push_back(&swipe.getBaseSwipe());
}

void CompositeSwipe::setRegion(platform::Rect region) {
    m_bSwipe->setRegion(region);
    alignAllRegion();
}

void CompositeSwipe::alignAllRegion() {
    for (BaseSwipe* member : m_swipeArray) {
        member->setRegion(m_bSwipe->getRegion());
    }
}

bool CompositeSwipe::ignoredWithoutMembers() {
    if (!m_swipeArray.empty()) {
        return false;
    }
    if (!m_emptyLogged) {
        m_emptyLogged = true;
        debuglog("composite swipe without member swipes: its touches are ignored");
    }
    return true;
}

void CompositeSwipe::checkCompleteness() {
    if (m_swipeArray.empty()) {
        return;
    }
    // The index moves past a fired member but never reaches numberOfSwipes, so it always names a
    // valid member. With two members it stops at 1.
    if (m_swipeArray[static_cast<std::size_t>(m_completeCounter)]->getState() == 1 &&
        m_completeCounter + 1 < numberOfSwipes()) {
        ++m_completeCounter;
    }
}

void CompositeSwipe::renewState() {
    if (m_swipeArray.empty()) {
        m_externalState = 0;
        return;
    }
    int fired = 0, idle = 0;
    for (BaseSwipe* member : m_swipeArray) {
        const int s = member->getState();
        // If any member is mid-stroke, the whole composite reads 2 at once.
        if (s == 2) {
            m_externalState = 2;
            return;
        }
        fired += s == 1;
        idle += s == 0;
    }
    // A mix of fired and idle members leaves the previous external state as it was. For example,
    // after the first of two strokes fires, the value from that stroke's moves stays.
    if (fired == numberOfSwipes()) {
        m_externalState = 1;
    } else if (idle == numberOfSwipes()) {
        m_externalState = 0;
    }
}

bool CompositeSwipe::isTimeout() const {
    // Zero means no stroke has been recognised yet, so the first stroke never times out.
    return m_lastFiredTime != 0.0 && platform::clock().now() - m_lastFiredTime >= m_delayTime;
}

void CompositeSwipe::resetState() {
    m_bSwipe->resetState();
    resetMembers();
}

void CompositeSwipe::resetMembers() {
    m_completeCounter = 0;
    m_lastFiredTime = 0.0;
    m_externalState = 0;
    for (BaseSwipe* member : m_swipeArray) {
        member->resetState();
    }
    renewState();
}

void CompositeSwipe::offer(const TouchEvent& event, void (BaseSwipe::*call)(const TouchEvent&)) {
    if (m_isOrded) {
        (m_swipeArray[static_cast<std::size_t>(m_completeCounter)]->*call)(event);
        return;
    }
    bool anyFired = false;
    for (BaseSwipe* member : m_swipeArray) {
        if (member->getState() != 1) {
            (member->*call)(event);
            anyFired = anyFired || member->getState() == 1;
        }
    }
    // Once any member fires, every unfired member is reset, so one stroke counts for only one
    // member and partial points elsewhere are dropped.
    if (anyFired) {
        for (BaseSwipe* member : m_swipeArray) {
            if (member->getState() != 1) {
                member->resetState();
            }
        }
    }
}

void CompositeSwipe::beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe&) {
    if (ignoredWithoutMembers()) {
        return;
    }
    if (isTimeout()) {
        // Starts over with this stroke as the first: the recorder keeps the touch it just took.
        resetMembers();
    }
    offer(event, &BaseSwipe::beginTouch);
    checkCompleteness();
    renewState();
}

void CompositeSwipe::moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& own) {
    if (ignoredWithoutMembers()) {
        return;
    }
    offer(event, &BaseSwipe::moveTouch);
    checkCompleteness();
    alignAllRegion();
    renewState();
    // The own type 1 recorder fires during a move as soon as every member has fired.
    if (own.type() == 1 && own.hadDraw() && m_externalState == 1) {
        own.setState(1);
    }
}

void CompositeSwipe::endTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& own) {
    if (ignoredWithoutMembers()) {
        return;
    }
    bool recognised = false;
    if (m_isOrded) {
        BaseSwipe* due = m_swipeArray[static_cast<std::size_t>(m_completeCounter)];
        due->endTouch(event);
        recognised = due->getState() == 1;
    } else {
        for (BaseSwipe* member : m_swipeArray) {
            if (member->getState() != 1) {
                member->endTouch(event);
                recognised = recognised || member->getState() == 1;
            }
        }
    }
    if (recognised) {
        for (BaseSwipe* member : m_swipeArray) {
            if (member->getState() != 1) {
                member->resetState();
            }
        }
        m_lastFiredTime = platform::clock().now();
    }
    // Stores the index so the code below can tell whether this lift advanced the sequence.
    const int before = m_completeCounter;
    checkCompleteness();
    alignAllRegion();
    renewState();
    // The own type 0 recorder fires at the lift once every member has fired.
    if (own.type() == 0 && own.hadDraw() && m_externalState == 1) {
        own.setState(1);
        return;
    }
    // Ordered progress is kept when this lift advanced the index or the due member is not idle. In
    // unordered mode a lift that recognised no member resets the whole gesture.
    if (m_isOrded) {
        if (m_completeCounter != before || m_completeCounter == numberOfSwipes() ||
            m_swipeArray[static_cast<std::size_t>(m_completeCounter)]->getState() != 0) {
            return;
        }
    } else if (recognised) {
        return;
    }
    resetState();
}

void CompositeSwipe::cancelTouchFromBaseSwipe(const TouchEvent&, BaseSwipe&) {
    // After the reset, renewState leaves the external state at 0.
    resetState();
    checkCompleteness();
    renewState();
}

void CompositeSwipe::beforeGameCycleFromBaseSwipe(BaseSwipe&) {
    // A fired composite is cleared at the next beforeCycle call on its own recorder, so 1 is
    // readable only until then.
    if (getState() == 1) {
        resetState();
    }
}
