/*
 * Computes the cone challenge's result rules from one constant table of five level rows. Medal
 * limits are par times a per-level factor, multiplied in single precision. A stored record packs
 * medal and time into one double. Everything here is stateless except RestartSequence, a frame
 * counter that yields nothing until start() has been called and the caller then ticks it once per
 * frame.
 */
#include "game/modes/ConeRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/canvas/Timer.h"

namespace cone {

namespace {

// Row k-1 belongs to level k. Fields follow LevelTable's order: par, silver factor, bronze factor,
// start x/z, heading x/z, floor resistance.
const LevelTable kLevels[kLevelCount] = {
    {50, 2.0f, 3.0f, -86.0f, 37.0f, 1.0f, 0.0f, 1.0f},
    {70, 1.7f, 2.4f, -93.0f, 60.0f, 0.0f, -1.0f, 1.0f},
    {80, 1.4f, 2.4f, -97.0f, 42.0f, 1.0f, 0.0f, 1.0f},
    {120, 1.3f, 2.0f, -90.0f, -8.0f, 1.0f, 0.0f, 1.0f},
    {120, 1.2f, 2.0f, -151.0f, 74.0f, 1.0f, 0.0f, 0.7f},
};

// The caller must pass a level 1..5, since no check is made here. Level 1 gives 50 × 2.0f = 100
// for silver and 50 × 3.0f = 150 for bronze.
float limit(int level, bool silver) {
    const LevelTable& t = kLevels[level - 1];
    const float product = float(t.par) * (silver ? t.silverFactor : t.bronzeFactor);
    return product;
}

}  // namespace

bool isValidLevel(int level) {
    return level >= 1 && level <= kLevelCount;
}

std::optional<LevelTable> levelTable(int level) {
    if (!isValidLevel(level)) {
        return std::nullopt;
    }
    return kLevels[level - 1];
}

int silverLimit(int level) {
    return isValidLevel(level) ? int(limit(level, true)) : 0;
}

int bronzeLimit(int level) {
    return isValidLevel(level) ? int(limit(level, false)) : 0;
}

int medalFor(int level, double total) {
    if (!isValidLevel(level)) {
        return 0;
    }
    // Limits are inclusive. On level 1 a total of 50 is gold, 100 is silver and 120.5 is bronze.
    if (total <= kLevels[level - 1].par) {
        return 3;
    }
    if (total <= limit(level, true)) {
        return 2;
    }
    if (total <= limit(level, false)) {
        return 1;
    }
    return 0;
}

double penaltyTime(int slalomMissed, int donutMissed, int hittingMissed) {
    return 15.0 * slalomMissed + 20.0 * donutMissed + 10.0 * hittingMissed;
}

double recordTime(double record) {
    // Truncates to a whole number, drops everything below the medal step and keeps the rest. For
    // 200123.45 the subtracted part is 200000, leaving 123.45. kEmptyRecord (-1) truncates to 0
    // and comes back as -1.
    return record - double((long long)(record) / 100000 * 100000);
}

int recordMedal(double record) {
    return int((long long)(record) / 100000);
}

double encodeRecord(int medal, double time) {
    // Clamping the time keeps it below the 100000 medal step, so recordMedal reads the medal back
    // unchanged. Medal 2 with time 63.2 gives 200063.2.
    return medal * 100000.0 + std::clamp(time, 0.0, kMaxRecordTime);
}

int insertRecord(std::array<double, kRecordPlaces>& places, int medal, double finalTime) {
    // Stops at the first empty place or the first stored time not better than the run. Places
    // after it shift down one and the last place is dropped. Example: times {40, 55, empty, empty,
    // empty} with a final time of 55 stop at k = 1 and become {40, 55 new, 55, empty, empty}.
    int k = 0;
    while (k < kRecordPlaces && !(places[std::size_t(k)] == kEmptyRecord ||
                                  recordTime(places[std::size_t(k)]) >= finalTime)) {
        ++k;
    }
    if (k >= kRecordPlaces) {
        return kRecordPlaces;
    }
    for (int i = kRecordPlaces - 1; i > k; --i) {
        places[std::size_t(i)] = places[std::size_t(i - 1)];
    }
    places[std::size_t(k)] = encodeRecord(medal, finalTime);
    return k;
}

int openedLevelAfter(int openedLevel, int level, int medal) {
    // A silver or gold on level 5 stores 6 as the opened level.
    return medal >= 2 ? std::max(openedLevel, level + 1) : openedLevel;
}

bool offersNextLevel(int level, int medal, int openedLevel) {
    // Level 5 never offers a next level, whatever the medal.
    return (medal >= 2 || level < openedLevel) && level <= 4;
}

int nextLevel(int level) {
    // Wraps round after the last level: 4 leads to 5, and 5 gives 6 % 6 = 0, raised to 1.
    return std::max(1, (level + 1) % 6);
}

int timeHundredths(double seconds) {
    // Within the record's time range, so the hundredths fit an int.
    return Timer::hundredths(std::clamp(seconds, 0.0, kMaxRecordTime));
}

std::string timeText(double seconds) {
    return Timer::minutesText(std::clamp(seconds, 0.0, kMaxRecordTime));
}

std::optional<SocialPost> socialPost(int medal, double finalTime) {
    if (medal < 2) {
        return std::nullopt;
    }
    return SocialPost{medal == 3 ? "Cone Gold Medal" : "Cone Silver Medal", timeText(finalTime)};
}

// Trace after start(): count 40 leaves the veil alone. Counts 39..20 raise it 0.05 a frame up to
// 1.0, and count 20 also asks for the course reset. Counts 19..2 lower it. Count 1 asks for the
// resume and clears the veil. The fortieth call brings the count to 0, after which running() is
// false.
RestartSequence::Step RestartSequence::cycle() {
    Step step;
    if (countDown <= 0) {
        return step;
    }
    if (countDown >= 20 && countDown <= 39) {
        alpha = std::min(1.0f, alpha + 0.05f);
    } else if (countDown < 20) {
        alpha = std::max(0.0f, alpha - 0.05f);
    }
    if (countDown == 20) {
        step.resetCourse = true;
    }
    if (countDown == 1) {
        step.resume = true;
        alpha = 0.0f;
    }
    --countDown;
    return step;
}

}  // namespace cone
