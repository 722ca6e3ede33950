#pragma once
// The driving screens' pictures and sound: the engine-start button, the driver's-view dashboard
// (console, needles, steering wheel), the corner map and artwork pictures that captures
// overwrite, the small artwork marker, the end screen's board and the engine-start sound.

#include <string>
#include <vector>

#include "BundleOutput.h"
#include "platform/Image.h"

namespace bundle {

// The driver's-view dashboard ("firstcam_BG.png"), one picture for every language.
platform::Image dashboardPicture();
// Writes every picture and sound of the driving screens.
bool makeInGameAssets(const std::string& assets, BundleOutput& out, std::string* error);

}  // namespace bundle
