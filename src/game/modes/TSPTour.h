#pragma once
// The player's tour of the navigation puzzle: the cities, the route tapped so far, the meter
// that counts up to the route's length, and the flags that lead from a closed tour to the
// result. Owned and changed by the game thread only; touches reach it from there.

#include <array>
#include <vector>

#include "game/modes/TSPLevel.h"
#include "platform/Geometry.h"

struct TSPCity {
    float x = 0.0f, y = 0.0f;  // unscaled map pixels
    bool isSelected = false;   // in the tour
    bool isPressed = false;    // the finger rests on the sign
    float pressGrow = 0.0f;    // extra sign scale while pressed, 0 .. 0.1
};

class TSPTour {
  public:
    static constexpr float kMeterStep = 23.0f;
    static constexpr int kMeterMax = 9999;  // four digits

    // Starts the level afresh: its cities, nothing selected, meter at 0.
    void load(const TSPLevelData& level);

    static float distance(platform::Point a, platform::Point b);

    // The city can be pressed or tapped now: not yet in the tour, or the tour's first city once
    // every city is in it.
    bool canPress(int city) const;
    // A touch that ended on the city's sign. Answers true when it joined or closed the tour
    // (the select sound plays); a city already in the tour, or the first city before all are
    // chosen, does nothing.
    bool tapCity(int city);
    // Appends the city to the route and restarts its selection effect; the target length is the
    // route's new length.
    void selectNextCheckpint(int city);
    // Undo: the last city leaves the tour and the meter jumps to the shorter length. True when
    // a city was removed (the back sound plays).
    bool removePreviousCheckpint();
    // Clears every city's press.
    void resetIconAnimation();

    // One frame of the meter: up by kMeterStep, never past the target; once it shows the target
    // of a closed tour, the finish is due.
    void cycleMeter();
    // The finish may run: the meter arrived and the closing tap's effect has ended.
    bool readyToFinish() const { return isGoToFinishGame && touchEffectIndex == -1; }
    // The four digits the meter shows, saturating at 9999.
    std::array<int, 4> meterDigits() const;
    int cityCount() const { return static_cast<int>(cityCoor.size()); }

    std::vector<TSPCity> cityCoor;
    std::vector<int> citySequence;
    std::vector<int> playerSelectedList;  // closed tour: the first index again at the end
    float shortDistance = 0.0f;
    float playerNextTravelledDistance = 0.0f;  // the route's length
    float playerTravelledDistance = 0.0f;      // what the meter shows
    bool isAllCheckPointSelected = false;
    bool isGoingToShowResult = false;
    bool isGoToFinishGame = false;
    int touchEffectIndex = -1;        // city whose selection effect plays, -1 none
    bool touchEffectRestart = false;  // the effect must restart at frame 0 (taken by the screen)

  private:
    float routeLength() const;
};
