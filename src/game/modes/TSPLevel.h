#pragma once
// A level of the navigation puzzle: the level file "%d_%d.ts" (stage, level), a property list
// whose root array holds N, the cities' positions x1, y1 .. xN, yN in unscaled map pixels, the
// shortest tour's city indices and, last, the shortest tour's length. Items are numbers or
// numeric strings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

struct TSPLevelData {
    std::vector<platform::Point> cities;  // file order
    std::vector<int> citySequence;        // the shortest tour, 0-based city indices
    float shortDistance = 0.0f;           // its length in map pixels
};

class TSPLevel {
  public:
    static constexpr int kStages = 3;
    static constexpr int kLevelsPerStage = 10;
    static constexpr int kLevelCount = kStages * kLevelsPerStage;

    // Level codes are stage x 10 + level; anything outside 0..29 is clamped into it.
    static int clampLevelCode(int code);
    static std::string fileName(int stage, int level);  // "0_2.ts"
    static std::string mapName(int stage);              // "tsmap0.png"

    // The level from the file's bytes (XML or binary property list). Refused, with the reason in
    // *error, when the root is not an array, an item is not a number, there are fewer than
    // 3N + 2 items, or a tour index is outside 0..N-1.
    static std::optional<TSPLevelData> parse(const std::vector<std::uint8_t>& bytes,
                                             std::string* error);
    // The bundle's level file; refused (with a console line) when missing or malformed.
    static std::optional<TSPLevelData> load(int stage, int level);
};
