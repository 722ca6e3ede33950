#pragma once
// A stroke judged against the triangle templates, stretched to the region's size.

#include "gestures/RandomSwipe.h"

class TriangleSwipe : public RandomSwipe {
  public:
    TriangleSwipe(int capacity, platform::Rect region, TouchesHandler* panel);
    // A new triangle shape of the region's size (the templates are read again).
    void readShape() override;
};
