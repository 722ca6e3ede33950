#pragma once
// The colour mode's rules, apart from drawing and menus: the score and its banners, the time
// bonuses and penalties of the three bubble events, the ball limit and the spawn test, the end
// of the run and the top-list entry. The clock is the screen's Timer. Game thread.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"

class MediaPlayer;
class Timer;

class ColorModeRules {
  public:
    enum Mode { kNormal = 1, kTimeAttack = 2, kSurvival = 3 };
    enum Splash { kNoSplash, kFailSplash, kSuccessSplash };
    // Banner indices of the panel base.
    static constexpr int kBannerGood = 2, kBannerPoor = 3, kBannerAwesome = 6;
    static constexpr int kSurvivalFailures = 20;
    static constexpr int kMaxBalls = 12;

    struct Banner {
        int index;
        std::string text;  // appended: "+" and the points
    };

    // mode 1, 2 or 3; the clock is not owned and may be set later.
    explicit ColorModeRules(int mode, Timer* clock = nullptr);
    void setClock(Timer* clock) { m_clock = clock; }

    // The scene's three events: the splash they make.
    Splash hitBubbleEventWithBubbleSizeBubbleNum(float size, int num);
    Splash selfExplodeBubbleEventWithBubbleSizeBubbleNum(float size, int num);
    Splash circledBubbleEventWithBubbleSizeBubbleNum(float size, int num);
    // The banner "Poor" a hit asks for, taken once.
    bool takeHitBanner();

    // Banner of the balls circled since the last call; points and combo back to 0.
    std::optional<Banner> cycleCombo();

    // One frame's spawn test and limit update with n balls alive; rand() draws as the game's
    // rand. A spawned ball's position comes back.
    std::optional<A3IVector3> cycleAddRandomColorBall(int n, const std::function<int()>& rand);
    // True in the frame the run ends (once).
    bool cycleCheckWinLose();
    bool hasEnded() const { return m_ended; }

    // Enters the score in a best-first list (length kept) and, when given, the time at the same
    // place of the parallel list. The index, or -1 when it enters nowhere.
    static int insertRecord(std::vector<int>& scores, int score, std::vector<double>* times,
                            double time);

    int mode() const { return gameMode; }
    int playerScore = 0;
    int scoreAdded = 0;
    int combo = 0;
    int hitBubble = 0;
    int selfExplodeBubble = 0;
    int circledBubble = 0;
    int survivalMaxBall;
    bool isGameOverByExplode = false;

  private:
    void penalty();

    int gameMode;
    Timer* m_clock;
    bool m_hitBanner = false;
    bool m_ended = false;
    int lastSecond = -1;  // the whole elapsed second of the last survival frame
};

// Five voices of one splash sound ("splash_fail.wav" or "splash_success.wav"): a splash takes
// the first voice that is not playing or paused; none free, no sound.
class ColorSplashPool {
  public:
    static constexpr int kVoices = 5;

    // Allocates the five tracks (volume 100, one play) under "<prefix>0" ... "<prefix>4".
    ColorSplashPool(MediaPlayer* player, std::string file, const std::string& prefix);
    ~ColorSplashPool();
    ColorSplashPool(const ColorSplashPool&) = delete;
    ColorSplashPool& operator=(const ColorSplashPool&) = delete;

    // The voice played, or -1.
    int play();
    // First voice whose state is 0 (initial) or 3 (stopped); -1 when none.
    static int freeVoice(const std::function<int(int)>& stateOf);
    const std::string& subKey(int i) const { return subKeys[i]; }

  private:
    MediaPlayer* player;
    std::string file;
    std::array<std::string, kVoices> subKeys;
};
