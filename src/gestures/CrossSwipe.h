#pragma once
// A cross: a straight stroke along 135 or 315 degrees, then one along 45 or 225 degrees, each
// within 36 degrees.

#include <memory>

#include "gestures/BiDirectionSwipe.h"
#include "gestures/CompositeSwipe.h"

class CrossSwipe : public CompositeSwipe {
  public:
    CrossSwipe(platform::Rect region, int capacity, TouchesHandler* panel);
    CrossSwipe(int capacity, TouchesHandler* panel) : CrossSwipe({}, capacity, panel) {}

  private:
    std::unique_ptr<BiDirectionSwipe> m_SW;
    std::unique_ptr<BiDirectionSwipe> m_SE;
};
