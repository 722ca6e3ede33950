#include "gestures/TriangleSwipe.h"

#include "gestures/TriangleGesture.h"

TriangleSwipe::TriangleSwipe(int capacity, platform::Rect region, TouchesHandler* panel)
    : RandomSwipe(capacity, region, panel) {
    readShape();
}

void TriangleSwipe::readShape() {
    const platform::Rect r = getRegion();
    setShape(std::make_shared<TriangleGesture>(platform::Size{r.width, r.height}));
}
