#pragma once
// Records one stroke (the points of its moves) inside its region and asks its handler whether
// the stroke is recognised: at the lift (type 0) or after every recorded move (type 1). A movable
// swipe is moved by two taps that draw nothing: the first arms it, the second moves the region by
// the distance between the two lifts.

#include <memory>

#include "gestures/TouchArray.h"
#include "gestures/Touchable.h"

class GCGesture;
class SwipeHandler;

class BaseSwipe : public Touchable {
  public:
    // capacity: how many points a stroke keeps. handler: not owned, may be null.
    BaseSwipe(int capacity, TouchesHandler* panel, SwipeHandler* handler = nullptr);
    ~BaseSwipe() override;

    bool isTouchWithinRegion(const TouchEvent& event) override;
    void beginTouch(const TouchEvent& event) override;
    void moveTouch(const TouchEvent& event) override;
    void endTouch(const TouchEvent& event) override;
    void cancelTouch(const TouchEvent& event) override;
    void beforeCycle() override;
    void resetState() override;
    void drawUsingCGContext(platform::Image& context) override;

    const std::shared_ptr<GCGesture>& shape() const { return m_shape; }
    void setShape(std::shared_ptr<GCGesture> shape) { m_shape = std::move(shape); }
    SwipeHandler* handler() const { return m_handler; }
    void setHandler(SwipeHandler* handler) { m_handler = handler; }
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    bool movable() const { return m_movable; }
    void setMovable(bool movable) { m_movable = movable; }
    int tolerance() const { return m_tolerance; }
    void setTolerance(int percent) { m_tolerance = percent; }
    bool hadDraw() const { return m_hadDraw; }
    bool readyToMove() const { return m_readyToMove; }
    const TouchArray& touches() const { return m_touches; }

  private:
    bool insideRegion(const TouchEvent& event) { return Touchable::isTouchWithinRegion(event); }

    std::shared_ptr<GCGesture> m_shape;
    SwipeHandler* m_handler;
    int m_type = 0;
    bool m_movable = false;
    TouchArray m_touches;
    int m_tolerance = 5;
    bool m_hadDraw = false;
    bool m_readyToMove = false;
    platform::Point m_previousTouch;
};
