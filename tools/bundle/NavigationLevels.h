#pragma once
// The navigation puzzle's content: thirty level files "%d_%d.ts" (stage 0..2, level 0..9) with
// cities laid out per stage and their true shortest tour, and the three stage maps
// "tsmap%d.png".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Image.h"

namespace bundle {

struct CityPoint {
    float x = 0, y = 0;  // whole map pixels
};

struct NavigationLevel {
    int stage = 0, level = 0;
    std::vector<CityPoint> cities;
    std::vector<int> tour;  // the shortest closed tour, starting at city 0
    double length = 0;      // its length in map pixels
};

constexpr int kNavigationMapWidth = 960;
constexpr int kNavigationMapHeight = 640;

// Closed-tour length of the cities in that order (the leg back to the start included).
double navigationTourLength(const std::vector<CityPoint>& cities, const std::vector<int>& order);
// The exact shortest closed tour (Held-Karp, up to 16 cities); starts at city 0.
std::pair<double, std::vector<int>> shortestTour(const std::vector<CityPoint>& cities);
// Level of the stage: more cities and harder layouts from stage to stage.
NavigationLevel navigationLevel(int stage, int level);
// The level as the game reads it: a property-list array [N, x1, y1 .. xN, yN, tour, length].
std::vector<std::uint8_t> writeNavigationLevel(const NavigationLevel& level, std::string* error);
std::string navigationLevelName(int stage, int level);
// The stage's map picture.
platform::Image navigationMap(int stage);
// Frame i of the tutorial's map part (480 x 320): the first map, its cities and the tour drawn
// leg by leg, as the mode shows them.
void paintNavigationFilm(int frame, int frames, platform::Image& picture);

}  // namespace bundle
