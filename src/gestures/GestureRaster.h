#pragma once
// The few fills the recognisers' debug drawing needs, straight into an RGBA bitmap (y down).
// Colour components are clamped to [0, 1]; pixels are covered by their centres.

#include "platform/Geometry.h"

namespace platform {
struct Image;
}

class GestureRaster {
  public:
    static void fillRect(platform::Image& image, platform::Rect rect, platform::Color color);
    // The ellipse inscribed in the rectangle.
    static void fillEllipse(platform::Image& image, platform::Rect rect, platform::Color color);
};
