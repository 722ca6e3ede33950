#pragma once
// The about pages' logos and link button, the game logo, and the options' calibration
// pictures (ruler, tilted device, accepted-tilt marker).

#include <vector>

#include "FrontPictures.h"

namespace bundle {

std::vector<FrontPicture> aboutAndOptionPictures();

}  // namespace bundle
