/*
 * Holds one attempt at the puzzle. tapCity adds cities to playerSelectedList through
 * selectNextCheckpint, which recomputes the target length, and each cycleMeter moves the shown
 * length toward that target. Once every city is chosen, only the first city can be tapped; that
 * tap closes the loop and sets isGoingToShowResult. cycleMeter turns that flag into
 * isGoToFinishGame when the meter reaches the target. load must run first, because the other
 * methods index cityCoor by city.
 */
#include "game/modes/TSPTour.h"

#include <algorithm>
#include <cmath>

void TSPTour::load(const TSPLevelData& level) {
    cityCoor.clear();
    for (const platform::Point& p : level.cities) {
        cityCoor.push_back({p.x, p.y});
    }
    citySequence = level.citySequence;
    playerSelectedList.clear();
    shortDistance = level.shortDistance;
    playerNextTravelledDistance = playerTravelledDistance = 0.0f;
    isAllCheckPointSelected = isGoingToShowResult = isGoToFinishGame = false;
    touchEffectIndex = -1;
    touchEffectRestart = false;
}

float TSPTour::distance(platform::Point a, platform::Point b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Sums the straight segments between consecutive picks. On a closed tour the first city appears
// again at the end, so the closing edge is counted. Fewer than two picks give 0.
float TSPTour::routeLength() const {
    float sum = 0.0f;
    for (std::size_t i = 1; i < playerSelectedList.size(); ++i) {
        const TSPCity& a = cityCoor[playerSelectedList[i - 1]];
        const TSPCity& b = cityCoor[playerSelectedList[i]];
        sum += distance({a.x, a.y}, {b.x, b.y});
    }
    return sum;
}

bool TSPTour::canPress(int city) const {
    if (city < 0 || city >= cityCount()) {
        return false;
    }
    if (isAllCheckPointSelected) {
        return !playerSelectedList.empty() && playerSelectedList.front() == city;
    }
    return !cityCoor[city].isSelected;
}

bool TSPTour::tapCity(int city) {
    if (city < 0 || city >= cityCount() || isGoingToShowResult) {
        return false;
    }
    if (isAllCheckPointSelected) {
        if (playerSelectedList.empty() || playerSelectedList.front() != city) {
            return false;
        }
        // The closing tap marks nothing, because the first city is already selected; it only
        // appends that city a second time.
        selectNextCheckpint(city);
        isAllCheckPointSelected = false;
        isGoingToShowResult = true;
        return true;
    }
    if (cityCoor[city].isSelected) {
        return false;
    }
    cityCoor[city].isSelected = true;
    selectNextCheckpint(city);
    // Every non-closing tap adds a distinct city, so reaching the city count means every city is
    // in the tour.
    if (playerSelectedList.size() == cityCoor.size()) {
        isAllCheckPointSelected = true;
    }
    return true;
}

void TSPTour::selectNextCheckpint(int city) {
    playerSelectedList.push_back(city);
    touchEffectIndex = city;
    touchEffectRestart = true;
    playerNextTravelledDistance = routeLength();
}

bool TSPTour::removePreviousCheckpint() {
    bool removed = false;
    if (!playerSelectedList.empty()) {
        cityCoor[playerSelectedList.back()].isSelected = false;
        playerSelectedList.pop_back();
        removed = true;
    }
    // The meter jumps straight to the shorter length rather than counting down to it.
    playerTravelledDistance = playerNextTravelledDistance = routeLength();
    isAllCheckPointSelected = false;
    return removed;
}

void TSPTour::resetIconAnimation() {
    for (TSPCity& c : cityCoor) {
        c.isPressed = false;
        c.pressGrow = 0.0f;
    }
}

void TSPTour::cycleMeter() {
    if (playerNextTravelledDistance > playerTravelledDistance) {
        playerTravelledDistance =
            std::min(playerTravelledDistance + kMeterStep, playerNextTravelledDistance);
    }
    // Exact float equality is reliable here because std::min stops the meter exactly on the
    // target.
    if (playerTravelledDistance == playerNextTravelledDistance && isGoingToShowResult) {
        isGoToFinishGame = true;
        isGoingToShowResult = false;
    }
}

std::array<int, 4> TSPTour::meterDigits() const {
    // 1234.7 truncates to 1234 and shows {1,2,3,4}; 12000 clamps to 9999 and shows {9,9,9,9}.
    const int value = std::clamp(static_cast<int>(playerTravelledDistance), 0, kMeterMax);
    return {value / 1000, (value % 1000) / 100, (value % 100) / 10, value % 10};
}
