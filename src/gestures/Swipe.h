#pragma once
// Base of the stroke recognisers: owns one stroke recorder (registered with the panel given) and
// is its handler. The base recognises nothing. Destroying a swipe destroys its recorder, which
// unregisters from the panel.

#include <memory>

#include "gestures/BaseSwipe.h"
#include "gestures/SwipeHandler.h"

class Swipe : public SwipeHandler {
  public:
    Swipe(int capacity, TouchesHandler* panel);
    ~Swipe() override;
    Swipe(const Swipe&) = delete;
    Swipe& operator=(const Swipe&) = delete;

    BaseSwipe& getBaseSwipe() { return *m_bSwipe; }
    virtual int getState() const { return m_bSwipe->getState(); }
    virtual void setRegion(platform::Rect region) { m_bSwipe->setRegion(region); }
    platform::Rect getRegion() const { return m_bSwipe->getRegion(); }
    void setType(int type) { m_bSwipe->setType(type); }
    int getType() const { return m_bSwipe->type(); }
    void setMovable(bool movable) { m_bSwipe->setMovable(movable); }
    bool isMovable() const { return m_bSwipe->movable(); }
    void setTolerance(int percent) { m_bSwipe->setTolerance(percent); }
    int getTolerance() const { return m_bSwipe->tolerance(); }
    virtual void drawUsingCGContext(platform::Image& context) {
        m_bSwipe->drawUsingCGContext(context);
    }

    void beginTouchFromBaseSwipe(const TouchEvent&, BaseSwipe&) override {}
    void moveTouchFromBaseSwipe(const TouchEvent&, BaseSwipe&) override {}
    void endTouchFromBaseSwipe(const TouchEvent&, BaseSwipe&) override {}
    void cancelTouchFromBaseSwipe(const TouchEvent&, BaseSwipe&) override {}
    void beforeGameCycleFromBaseSwipe(BaseSwipe&) override {}
    bool isFiredFromBaseSwipe(BaseSwipe&) override { return false; }

  protected:
    std::unique_ptr<BaseSwipe> m_bSwipe;
};
