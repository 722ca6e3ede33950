#pragma once
// The rules of the cone challenge's result: par times and medal limits per level, the time
// penalty of cones not done, the five-place record list of a level, level unlocking, the
// social post's texts, and the white-veil restart sequence. No drawing, no canvas.

#include <array>
#include <optional>
#include <string>

namespace cone {

constexpr int kLevelCount = 5;
constexpr int kRecordPlaces = 5;
constexpr double kEmptyRecord = -1.0;
// A stored record is medal x 100000 + time: times at or above this would spill into the medal.
constexpr double kMaxRecordTime = 99999.99;

struct LevelTable {
    int par;             // seconds
    float silverFactor;  // single precision, as the limits are computed
    float bronzeFactor;
    float startX, startZ;
    float headingX, headingZ;
    float floorResistance;
};

bool isValidLevel(int level);
// The table row of a level 1..5; none outside.
std::optional<LevelTable> levelTable(int level);
// (int)(par x factor) in single precision: the whole-second limits.
int silverLimit(int level);
int bronzeLimit(int level);

// 3 gold, 2 silver, 1 bronze, 0 none; each limit is reached at or below.
int medalFor(int level, double total);

// 15 s per slalom, 20 s per donut, 10 s per hitting cone not done.
double penaltyTime(int slalomMissed, int donutMissed, int hittingMissed);

// The time part and the medal of a stored record.
double recordTime(double record);
int recordMedal(double record);
double encodeRecord(int medal, double time);

// Enters a finished run into a level's five places (place 0 best); returns the place taken, or
// kRecordPlaces when the run is not among the five. An equal time goes before the stored one.
int insertRecord(std::array<double, kRecordPlaces>& places, int medal, double finalTime);

// The opened level after a run: gold and silver open the next one.
int openedLevelAfter(int openedLevel, int level, int medal);
// Whether the result offers the next level.
bool offersNextLevel(int level, int medal, int openedLevel);
// The level the "next level" choice leads to.
int nextLevel(int level);

// The social post of a run: none below silver; the medal text key follows the medal awarded.
struct SocialPost {
    std::string medalKey;  // "Cone Gold Medal" / "Cone Silver Medal"
    std::string timeText;  // "%02d:%02d:%02d"
};
std::optional<SocialPost> socialPost(int medal, double finalTime);
// A cone time in whole hundredths, rounded to the nearest as the game clock shows it
// (Timer::hundredths): the uploaded score. The time is taken within 0..kMaxRecordTime.
int timeHundredths(double seconds);
// "%02d:%02d:%02d" minutes, seconds, hundredths, as the game clock shows it.
std::string timeText(double seconds);

// The restart count-down: 40 frames of white veil, full at 20 where the course is reset, clear
// again at the end where the timer resumes.
class RestartSequence {
  public:
    static constexpr int kFrames = 40;
    struct Step {
        bool resetCourse = false;  // count 20: scene restart, menu reload
        bool resume = false;       // count 1: timer resume, scene restartDone
    };
    void start() {
        countDown = kFrames;
        alpha = 0.0f;
    }
    bool running() const { return countDown > 0; }
    // One frame; nothing when not running.
    Step cycle();
    int count() const { return countDown; }
    float veil() const { return alpha; }

  private:
    int countDown = 0;
    float alpha = 0.0f;
};

}  // namespace cone
