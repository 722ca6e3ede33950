#pragma once
// The shared menu and heads-up display atlas: "QOR_res_menu_v01.png" (1024 x 1024) and its
// sprite-animation file "QOR_menu.anu" with 58 animations (bar, titles, buttons, pedals,
// sliders, boards, rows, icons). Buttons the screens hit-test carry a hit area over the whole
// sprite in every frame.

#include "AnuWriter.h"
#include "platform/Image.h"

namespace bundle {

struct MenuAtlas {
    platform::Image picture;
    AnuFile animations;
    bool fits = true;  // every sprite lies inside the picture
    // The texts painted into each frame of the animations file, frame by frame.
    std::vector<std::vector<std::string>> frameTexts;
};

MenuAtlas makeMenuAtlas();

// The calibration button's word (animation 50): English for frames 0 and 1, German for 2 and 3.
inline constexpr const char* kCalibrationButtonWords[2] = {"SET", "FESTLEGEN"};

// Animations of "QOR_menu.anu" that carry hit areas.
const std::vector<int>& menuHitAnimations();

}  // namespace bundle
