#pragma once
// The triangle shape: the bundle's templates "triangle1.shape" to "triangle57.shape"; files that
// cannot be read are skipped.

#include "gestures/GCGesture.h"

class TriangleGesture : public GCGesture {
  public:
    static constexpr int kTemplateCount = 57;
    explicit TriangleGesture(platform::Size size);
};
