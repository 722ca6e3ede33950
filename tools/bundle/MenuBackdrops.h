#pragma once
// The main menu's background pictures: "bgImage.png" with "mainMenuBg.anu", one animation of
// one frame per picture (330 x 320, drawn right-aligned beside the menu), so that the menu can
// cross-fade between them: the car on a coast road at sunset, a cone slalom from above, paint
// balls and tyre tracks, the car in the city at night.

#include <string>

#include "AnuWriter.h"
#include "BundleOutput.h"
#include "platform/Image.h"

namespace bundle {

constexpr int kMenuBackdropCount = 4;
constexpr int kMenuBackdropWidth = 330;
constexpr int kMenuBackdropHeight = 320;

struct MenuBackdrops {
    platform::Image picture;  // 1024 x 1024
    AnuFile animations;
};

MenuBackdrops makeMenuBackdrops();

bool makeMenuBackgrounds(const std::string& assets, BundleOutput& out, std::string* error);

}  // namespace bundle
