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

}  // namespace bundle
