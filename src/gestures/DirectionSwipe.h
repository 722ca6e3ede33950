#pragma once
// A straight stroke in one direction (degrees: 0 up, 90 right, 180 down, 270 left), within the
// recorder's tolerance in per cent of a full turn; also measures the stroke's speed.

#include "gestures/Swipe.h"

class DirectionSwipe : public Swipe {
  public:
    DirectionSwipe(int capacity, TouchesHandler* panel) : DirectionSwipe(capacity, 0.0f, panel) {}
    DirectionSwipe(int capacity, float degree, TouchesHandler* panel)
        : Swipe(capacity, panel), m_degree(degree) {}

    virtual bool directionMatched();
    float degree() const { return m_degree; }
    void setDegree(float degree) { m_degree = degree; }
    // Points per second of the last recognised stroke; 0 after a reset.
    float speed() const { return m_speed; }
    void resetState();

    bool isFiredFromBaseSwipe(BaseSwipe&) override { return directionMatched(); }

  protected:
    float m_degree;
    float m_speed = 0.0f;
};
