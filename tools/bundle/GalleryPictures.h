#pragma once
// The gallery's own picture: "artwork_image03.png", shown inside the board while no saved
// picture is shown.

#include <string>

#include "BundleOutput.h"

namespace bundle {

bool makeGalleryAssets(const std::string& assets, BundleOutput& out, std::string* error);

}  // namespace bundle
