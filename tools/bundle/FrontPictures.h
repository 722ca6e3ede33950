#pragma once
// The front end's plain pictures: splash, loading screens, background strip, brand bar and
// the "tap to start" words, in the style of the menu atlas.

#include <string>
#include <vector>

#include "platform/Image.h"

namespace bundle {

struct FrontPicture {
    std::string name;  // ".jpg" ones are written as JPEG
    platform::Image image;
};

std::vector<FrontPicture> frontPictures();

struct Rgba;
class Raster;
// A side view of the little sports car, nose to the right, wheels on the line y.
void carSide(Raster& r, float x, float y, float len, Rgba paint);

}  // namespace bundle
