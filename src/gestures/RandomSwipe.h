#pragma once
// A stroke of free form judged against a shape (its recorder holds the shape). Normally the
// stroke is normalised to the region's width; in exact mode it is compared where it lies in the
// region.

#include "gestures/GesturePoint.h"
#include "gestures/Swipe.h"

class GCGesture;

class RandomSwipe : public Swipe {
  public:
    RandomSwipe(int capacity, platform::Rect region, TouchesHandler* panel);

    // Gives the swipe its shape; nothing in this class.
    virtual void readShape() {}
    void setShape(std::shared_ptr<GCGesture> shape);
    void setRegion(platform::Rect region) override;
    platform::Point getMappedPoint(platform::Point p) const;
    void resetState() { m_bSwipe->resetState(); }
    bool extactMatch() const { return m_extactMatch; }
    void setExtactMatch(bool exact) { m_extactMatch = exact; }
    const GestureShape& inputShape() const { return m_inputShape; }

    bool isFiredFromBaseSwipe(BaseSwipe& swipe) override;
    void drawUsingCGContext(platform::Image& context) override;

  private:
    GestureShape m_inputShape;
    bool m_extactMatch = false;
};
