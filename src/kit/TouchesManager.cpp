#include "kit/TouchesManager.h"

#include <algorithm>

#include "kit/TouchableInterface.h"

TouchesManager::~TouchesManager() {
    for (TouchableInterface* touchable : m_touchableList) {
        touchable->touchBeingDelloc();
    }
}

void TouchesManager::add(Kind kind, const TouchEventPtr& event) {
    if (!event) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues[kind][1 - m_activeQueueIndex].push_back(event);
}

void TouchesManager::addIntoTouchesBeganQueue(const TouchEventPtr& event) {
    add(Began, event);
}
void TouchesManager::addIntoTouchesMovedQueue(const TouchEventPtr& event) {
    add(Moved, event);
}
void TouchesManager::addIntoTouchesEndedQueue(const TouchEventPtr& event) {
    add(Ended, event);
}
void TouchesManager::addIntoTouchesCancelledQueue(const TouchEventPtr& event) {
    add(Cancelled, event);
}

void TouchesManager::doBeforeCycleAllTouchable() {
    for (std::size_t i = 0; i < m_touchableList.size(); ++i) {
        m_touchableList[i]->beforeCycle();
    }
}

void TouchesManager::dispatchToTouchable() {
    // The replayed buffer is taken under the lock and delivered outside it: a touchable may queue
    // a touch or log from its callback.
    std::vector<TouchEventPtr> replay[KindCount];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int active = m_activeQueueIndex;
        for (int kind = 0; kind < KindCount; ++kind) {
            replay[kind] = m_queues[kind][active];
        }
    }
    for (const auto& event : replay[Began])
        beginTouch(*event);
    for (const auto& event : replay[Moved])
        moveTouch(*event);
    for (const auto& event : replay[Ended])
        endTouch(*event);
    for (const auto& event : replay[Cancelled])
        cancelTouch(*event);
}

void TouchesManager::resetAllFiredTouchable() {
    for (std::size_t i = 0; i < m_touchableList.size(); ++i) {
        if (m_touchableList[i]->getState() == 1) {
            m_touchableList[i]->resetState();
        }
    }
}

void TouchesManager::clearAllActiveTouchesQueueAndSwitch() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int kind = 0; kind < KindCount; ++kind) {
        clearTouchesQueue(static_cast<Kind>(kind));
    }
    m_activeQueueIndex = 1 - m_activeQueueIndex;
}

void TouchesManager::clearTouchesQueue(Kind kind) {
    m_queues[kind][m_activeQueueIndex].clear();
}

void TouchesManager::clearAllTouchesQueue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kind : m_queues) {
        kind[0].clear();
        kind[1].clear();
    }
}

void TouchesManager::resetAllTouchable() {
    for (std::size_t i = 0; i < m_touchableList.size(); ++i) {
        m_touchableList[i]->resetState();
    }
}

void TouchesManager::registerTouchable(TouchableInterface* touchable) {
    if (touchable) {
        m_touchableList.push_back(touchable);
    }
}

void TouchesManager::unregisterTouchable(TouchableInterface* touchable) {
    std::erase(m_touchableList, touchable);
}

void TouchesManager::beginTouch(const TouchEvent& event) {
    // The length is read anew at every step: a touchable may register another.
    for (std::size_t i = 0; i < m_touchableList.size(); ++i) {
        TouchableInterface* t = m_touchableList[i];
        if (!t->isTouchWithinRegion(event)) {
            continue;
        }
        auto last = t->lastEventID();
        if (!last || *last == event.eventID()) {
            t->beginTouch(event);
        }
    }
}

void TouchesManager::deliverNonBegin(const TouchEvent& event,
                                     void (TouchableInterface::*call)(const TouchEvent&)) {
    for (std::size_t i = 0; i < m_touchableList.size(); ++i) {
        TouchableInterface* t = m_touchableList[i];
        auto last = t->lastEventID();
        if (t->isTouchWithinRegion(event)) {
            if (!last || *last == event.eventID()) {
                (t->*call)(event);
            }
        } else if (last && *last == event.eventID()) {
            t->resetState();
        }
    }
}

void TouchesManager::moveTouch(const TouchEvent& event) {
    deliverNonBegin(event, &TouchableInterface::moveTouch);
}

void TouchesManager::endTouch(const TouchEvent& event) {
    deliverNonBegin(event, &TouchableInterface::endTouch);
}

void TouchesManager::cancelTouch(const TouchEvent& event) {
    deliverNonBegin(event, &TouchableInterface::cancelTouch);
}

int TouchesManager::activeQueueIndex() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activeQueueIndex;
}

std::size_t TouchesManager::collectingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& kind : m_queues) {
        n += kind[1 - m_activeQueueIndex].size();
    }
    return n;
}
