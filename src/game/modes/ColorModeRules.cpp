/*
 * Scores the colour mode and keeps its clock and ball limit. The scene's three bubble events
 * change the counters and the clock through penalty() and return the splash to play. cycleCombo
 * turns the points gained since its last call into a banner. cycleAddRandomColorBall tests for a
 * spawn against the ball limit and then updates that limit from the clock's whole second.
 * cycleCheckWinLose latches the end of the run. ColorSplashPool spreads one sound over five
 * sub-keyed tracks so that splashes can overlap.
 */
#include "game/modes/ColorModeRules.h"

#include <cstdlib>

#include "game/canvas/Timer.h"
#include "sound/MediaPlayer.h"

ColorModeRules::ColorModeRules(int mode, Timer* clock)
    : survivalMaxBall(mode == kTimeAttack ? 3 : 2), gameMode(mode), m_clock(clock) {}

// Takes three seconds off the clock and stops at zero: 2.0 s left becomes 0, not -1.
void ColorModeRules::penalty() {
    if (!m_clock) {
        return;
    }
    const float r = m_clock->getCurrentRemainTime();
    m_clock->setCurrentTime(r - 3.0f <= 0.0f ? 0.0f : r - 3.0f);
}

ColorModeRules::Splash ColorModeRules::hitBubbleEventWithBubbleSizeBubbleNum(float, int num) {
    // The counter takes the count the scene passes in; it is not incremented here.
    hitBubble = num;
    m_hitBanner = true;
    penalty();
    return kFailSplash;
}

ColorModeRules::Splash ColorModeRules::selfExplodeBubbleEventWithBubbleSizeBubbleNum(float,
                                                                                     int num) {
    selfExplodeBubble = num;
    if (gameMode == kTimeAttack) {
        penalty();
    }
    return kFailSplash;
}

ColorModeRules::Splash ColorModeRules::circledBubbleEventWithBubbleSizeBubbleNum(float size,
                                                                                 int num) {
    circledBubble = num;
    // Each event adds its points after converting to int, so a size of 0.55 adds 55. At the 1.2
    // size limit a ball is worth 120.
    playerScore = int(float(playerScore) + size * 100.0f);
    scoreAdded = int(float(scoreAdded) + size * 100.0f);
    ++combo;
    if (gameMode == kTimeAttack && m_clock) {
        m_clock->setCurrentTime(m_clock->getCurrentRemainTime() + 2.0f);
    }
    return kSuccessSplash;
}

bool ColorModeRules::takeHitBanner() {
    // Reads the flag and clears it, so one hit yields at most one banner.
    const bool was = m_hitBanner;
    m_hitBanner = false;
    return was;
}

std::optional<ColorModeRules::Banner> ColorModeRules::cycleCombo() {
    std::optional<Banner> banner;
    // One ball circled since the last call gives the Good banner, and more than one gives Awesome.
    // Sizes 0.5 and 0.25 in one frame make combo 2 and the text "+75".
    if (combo != 0) {
        std::string text = "+";
        text += std::to_string(scoreAdded);
        banner = Banner{combo == 1 ? kBannerGood : kBannerAwesome, text};
    }
    combo = 0;
    scoreAdded = 0;
    return banner;
}

std::optional<A3IVector3> ColorModeRules::cycleAddRandomColorBall(
    int n, const std::function<int()>& rand) {
    std::optional<A3IVector3> spawned;
    // The spawn test uses the limit from before this call, so a limit changed below takes effect
    // on the next frame.
    const bool below = n < survivalMaxBall;
    if (below) {
        const int r = rand() % 100;
        // For non-negative draws, r = 0 or r = 1 passes, because 1/100 as a float rounds to just
        // below 0.01. That is two chances in 100 per frame.
        if (double(float(r) / 100.0f) <= 0.01) {
            // x lies in -15..14 and z lies in -35..34.
            const float x = float(std::abs(rand() % 30) - 15);
            const float z = float(std::abs(rand() % 70) - 35);
            spawned = A3IVector3(x, 0.0f, z);
        }
    }
    const int t = m_clock ? int(m_clock->getCurrentRemainTime()) : 0;
    // In timed modes the limit is raised only while the scene is below it, and only during
    // five-second windows of the remaining time.
    if (gameMode == kTimeAttack && below) {
        if (t >= 240 && t <= 244) {
            survivalMaxBall = 9;
        } else if (t >= 180 && t <= 184) {
            survivalMaxBall = 10;
        } else if (t >= 120 && t <= 124) {
            survivalMaxBall = 11;
        } else if (t >= 60 && t <= 64) {
            survivalMaxBall = 12;
        }
    } else if (gameMode == kNormal && below) {
        if (t >= 120 && t <= 124) {
            survivalMaxBall = 3;
        } else if (t >= 60 && t <= 64) {
            survivalMaxBall = 4;
        }
    } else if (gameMode == kSurvival) {
        // Acts once per change of the whole second. The first frame at second 0 already counts as
        // a multiple of 60, so it lifts the limit once. The increment applies only while the limit
        // is at most 11, which keeps it at or below kMaxBalls.
        if (t != lastSecond) {
            lastSecond = t;
            if (t % 60 == 0 && survivalMaxBall <= kMaxBalls - 1) {
                ++survivalMaxBall;
            }
        }
    }
    return spawned;
}

bool ColorModeRules::cycleCheckWinLose() {
    // Once the run has ended this returns false, so the caller sees true in one frame only.
    if (m_ended) {
        return false;
    }
    if (gameMode == kSurvival) {
        if (hitBubble + selfExplodeBubble >= kSurvivalFailures) {
            isGameOverByExplode = true;
            m_ended = true;
        }
    } else if (m_clock && m_clock->isTimeOver()) {
        m_ended = true;
    }
    return m_ended;
}

int ColorModeRules::insertRecord(std::vector<int>& scores, int score, std::vector<double>* times,
                                 double time) {
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // The new score goes before the first strictly lower score, so it ties in after equal
        // scores. For {500,300,100} and 300, it enters at index 2, the list becomes {500,300,300}
        // and 2 is returned. An empty list returns -1.
        if (scores[i] < score) {
            scores.insert(scores.begin() + long(i), score);
            scores.pop_back();
            if (times && i <= times->size()) {
                times->insert(times->begin() + long(i), time);
                times->pop_back();
            }
            return int(i);
        }
    }
    return -1;
}

// ---- splash voices

ColorSplashPool::ColorSplashPool(MediaPlayer* p, std::string f, const std::string& prefix)
    : player(p), file(std::move(f)) {
    for (int i = 0; i < kVoices; ++i) {
        subKeys[i] = prefix + std::to_string(i);
        if (player) {
            player->allocSoundEffectTrackWithSubKey(file, subKeys[i]);
            player->setTrackVolumeWithSubKeyWithVolume(file, subKeys[i], 100);
            player->setTrackReplayTimesWithSubKeyWithReplayTimes(file, subKeys[i], 1);
        }
    }
}

ColorSplashPool::~ColorSplashPool() {
    if (!player) {
        return;
    }
    for (const std::string& key : subKeys) {
        player->stopTrackWithSubKey(file, key);
        player->releaseSoundEffectTrackWithSubKey(file, key);
    }
}

int ColorSplashPool::freeVoice(const std::function<int(int)>& stateOf) {
    for (int i = 0; i < kVoices; ++i) {
        const int state = stateOf(i);
        // State 0 means initial and state 3 means stopped; playing or paused voices are skipped.
        if (state == 0 || state == 3) {
            return i;
        }
    }
    return -1;
}

int ColorSplashPool::play() {
    if (!player) {
        return -1;
    }
    const int voice = freeVoice(
        [this](int i) { return int(player->getTrackMediaStateWithSubKey(file, subKeys[i])); });
    if (voice >= 0) {
        player->playTrackWithSubKey(file, subKeys[voice]);
    }
    return voice;
}
