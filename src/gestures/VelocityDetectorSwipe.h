#pragma once
// Measures the finger's velocity over the last few frames (one sample per frame); never fires.

#include <deque>
#include <memory>

#include "gestures/Swipe.h"

class VelocityDetectorSwipe : public Swipe {
  public:
    // cycleBuffer: how many frame samples the velocity spans (2 or more; less logs a warning).
    VelocityDetectorSwipe(int capacity, TouchesHandler* panel, int cycleBuffer = 3);

    float xVelocity() const { return m_xVelocity; }
    float yVelocity() const { return m_yVelocity; }
    int bufferSize() const { return m_bufferSize; }
    void setBufferSize(int size) { m_bufferSize = size; }
    void addBufferPoint(const TouchEventPtr& event);
    void calculateVelocity();
    std::size_t sampleCount() const { return m_bufferPoints.size(); }

    void beginTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void moveTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void endTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void cancelTouchFromBaseSwipe(const TouchEvent& event, BaseSwipe& swipe) override;
    void beforeGameCycleFromBaseSwipe(BaseSwipe& swipe) override;
    bool isFiredFromBaseSwipe(BaseSwipe&) override { return false; }

  private:
    float m_xVelocity = 0.0f;
    float m_yVelocity = 0.0f;
    int m_bufferSize;
    std::deque<TouchEventPtr> m_bufferPoints;  // oldest first
    TouchEventPtr m_mostUpdatedEvent;
};
