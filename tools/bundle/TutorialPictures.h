#pragma once
// The tutorial pictures: "tutorial.png" (1024 x 1024) with "tutorial_ingame.anu", one frame per
// animation: 0-3 the cone challenge (slalom, donut, hitting, parking), 4-7 the navigation puzzle
// (choosing a city, undo, closing the tour, the shortest tour), 8-10 colour mode (circling a
// ball, touching one, scoring), 11-13 the gold, silver and bronze medals.

#include <string>

#include "AnuWriter.h"
#include "BundleOutput.h"
#include "platform/Image.h"

namespace bundle {

constexpr int kTutorialAnimations = 14;

struct TutorialAtlas {
    platform::Image picture;
    AnuFile animations;
};

TutorialAtlas makeTutorialAtlas();

bool makeTutorialPictures(const std::string& assets, BundleOutput& out, std::string* error);

}  // namespace bundle
