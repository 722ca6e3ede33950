#pragma once
// What a stroke recorder asks of its recogniser. Game thread only.

#include "kit/TouchEvent.h"

class BaseSwipe;

class SwipeHandler {
  public:
    virtual ~SwipeHandler() = default;
    virtual void beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) = 0;
    virtual void moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) = 0;
    virtual void endTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) = 0;
    virtual void cancelTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) = 0;
    // Once per frame, before the frame's touches are replayed.
    virtual void beforeGameCycleFromBaseSwipe(BaseSwipe& swipe) = 0;
    // Whether the recorded stroke is recognised.
    virtual bool isFiredFromBaseSwipe(BaseSwipe& swipe) = 0;
};
