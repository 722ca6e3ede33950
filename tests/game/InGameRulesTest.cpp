// The in-game screens' arithmetic: menu codes, start-sound fade, tilt and full tilt, dashboard,
// blink, paint-colour buttons, corner-map refresh and picture names.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "game/modes/InGameRules.h"

// Each code is title × 100 + item + 1, so a title with no item (item -1) gives a round hundred:
// title 1, item 5 gives 106, and title -1, item -1 gives -100.
TEST(InGameRules, MenuCodes) {
    struct Case {
        int title, item, code;
    } cases[] = {{0, -1, 0}, {1, -1, 100}, {1, 0, 101}, {1, 5, 106}, {4, -1, 400}, {-1, -1, -100}};
    for (const auto& c : cases)
        EXPECT_EQ(InGameRules::menuCode(c.title, c.item), c.code) << c.title << "," << c.item;
}

// The area is inclusive on all four edges: x runs from 110 to 369 and y from 60 to 259, as the
// pairs on either side of each bound show.
TEST(InGameRules, EngineStartArea) {
    EXPECT_TRUE(InGameRules::inEngineStartArea(110, 60));
    EXPECT_TRUE(InGameRules::inEngineStartArea(369, 259));
    EXPECT_FALSE(InGameRules::inEngineStartArea(109, 100));
    EXPECT_FALSE(InGameRules::inEngineStartArea(370, 100));
    EXPECT_FALSE(InGameRules::inEngineStartArea(200, 59));
    EXPECT_FALSE(InGameRules::inEngineStartArea(200, 260));
}

// Full volume until 1.6 s of play, then 100, 90, ... 0 over 11 frames, then nothing.
TEST(InGameRules, StartSoundFade) {
    // v carries the fade from call to call; each call reads and updates it, and a return of -1
    // means there is no volume to set this frame.
    int v = 1000;
    EXPECT_EQ(InGameRules::engineFadeStep(v, 1.0), -1);
    EXPECT_EQ(InGameRules::engineFadeStep(v, 1.6), -1);
    std::vector<int> volumes;
    // Twenty frames 0.05 s apart from 1.7 s yield only eleven volumes: once the fade has reached
    // 0, v is below zero (as checked last), and every later frame returns -1.
    for (int frame = 0; frame < 20; ++frame) {
        int set = InGameRules::engineFadeStep(v, 1.7 + frame * 0.05);
        if (set >= 0)
            volumes.push_back(set);
    }
    EXPECT_EQ(volumes, (std::vector<int>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
    EXPECT_LT(v, 0);
}

TEST(InGameRules, TiltSteering) {
    const float f = InGameRules::tiltFactor(0);  // 0.3
    EXPECT_FLOAT_EQ(f, 0.3f);
    struct Case {
        double y;
        bool applies;
        double steer;  // degrees sent to the car: shaped x -100
    } cases[] = {{0.002, false, 0}, {-0.002, false, 0}, {0.5, true, -7.5},
                 {-0.5, true, 7.5}, {4.0, true, -50}, {-10.0, true, 50}};
    for (const auto& c : cases) {
        bool applies = true;
        // applies starts true, so the rows for the tiny tilts ±0.002 show that the call itself
        // clears it.
        double shaped = InGameRules::shapedSteer(c.y, f, applies);
        EXPECT_EQ(applies, c.applies) << c.y;
        if (applies) {
            // For example, y 0.5 × factor 0.3 = 0.15 gives 7.5 degrees, and y 4.0 gives 1.2, past
            // which the steer stops at 50 degrees; the sign is always opposite to y.
            EXPECT_NEAR(shaped * -100.0, c.steer, 1e-5) << c.y;
        }
    }
    // Sensitivity 10 saturates sooner: f = 2.3, |y| >= 1/2.3 gives the full 50 degrees.
    bool applies = false;
    // 0.45 × 2.3 = 1.035 is past the cap, so the result is the full -50.
    EXPECT_NEAR(InGameRules::shapedSteer(0.45, InGameRules::tiltFactor(10), applies) * -100, -50,
                1e-6);
}

TEST(InGameRules, FullTiltPedals) {
    using P = InGameRules::Pedals;
    const float f = InGameRules::tiltFactor(0);
    struct Case {
        float p, c;
        P::Kind kind;
        double amount;
    } cases[] = {
        {0.3f, 0.5f, P::Gas, 0.156},    {0.7f, 0.5f, P::Brake, 0.156},
        {0.5f, 0.5f, P::None, 0},       {0.44f, 0.5f, P::None, 0},
        {0.56f, 0.5f, P::None, 0},      {0.5f - 0.07f - 1.2f, 0.5f, P::None, 0},
        {4.3f, 0.03f, P::Gas, 0.072},   // across the loop's end: g = 0.06
        {0.2f, 4.35f, P::Brake, 0.216},  // r = (0.2 - 4.42) mod 4.4 = 0.18
        {-0.5f, 0.5f, P::Gas, 1.0},     // far into the band: full
    };
    // Every amount is 1.2 times the distance past centre ± 0.07, taken modulo 4.4. For example, p
    // 0.3 with c 0.5 gives 0.5 - 0.07 - 0.3 = 0.13, and 0.13 × 1.2 = 0.156 gas. p 0.44 and 0.56
    // lie inside ± 0.07 and work no pedal. A distance of exactly 1.2 works none either, while
    // -0.5, which is 0.93 away, is capped at 1.0.
    for (const auto& c : cases) {
        P out = InGameRules::fullTilt(c.p, c.c, f);
        EXPECT_EQ(out.kind, c.kind) << c.p << " " << c.c;
        EXPECT_NEAR(out.amount, c.amount, 1e-4) << c.p << " " << c.c;
    }
}

TEST(InGameRules, DashboardAndSpeedDigits) {
    // The rpm needle turns 230 degrees, from -25 at 0 rpm to 205 at 8000 rpm; the speed needle
    // reaches the same 205 at 280.
    EXPECT_FLOAT_EQ(InGameRules::rpmNeedle(0), -25);
    EXPECT_FLOAT_EQ(InGameRules::rpmNeedle(8000), 205);
    EXPECT_FLOAT_EQ(InGameRules::speedNeedle(280), 205);
    // The wheel angle is capped at ±15, and a small input such as 2.5 gives 0.
    EXPECT_EQ(InGameRules::wheelAngle(17.9), 15);
    EXPECT_EQ(InGameRules::wheelAngle(-17.9), -15);
    EXPECT_EQ(InGameRules::wheelAngle(2.5), 0);
    // The same 30, 40 pair gives 50, the length of (30, 40), with 0 as the third argument, and 31
    // with 1.
    EXPECT_EQ(InGameRules::speedDigits(30, 40, 0), 50);
    EXPECT_EQ(InGameRules::speedDigits(30, 40, 1), 31);
}

// 12 frames fading in, 3 at full, then again.
TEST(InGameRules, BoundaryBlink) {
    // blinkStep runs before each read, so alphas[0] is already the first step's 1/12. Steps 13 to
    // 15 hold at 1, and the sixteenth returns to 1/12, so one blink lasts 15 steps.
    InGameRules::Blink b;
    std::vector<float> alphas;
    for (int i = 0; i < 16; ++i) {
        InGameRules::blinkStep(b);
        alphas.push_back(b.alpha);
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(alphas[std::size_t(i)], float(i + 1) / 12.0f) << i;
    EXPECT_FLOAT_EQ(alphas[12], 1);
    EXPECT_FLOAT_EQ(alphas[14], 1);
    EXPECT_EQ(b.black, 1);  // frame 16 starts the next blink
    EXPECT_FLOAT_EQ(alphas[15], 1.0f / 12.0f);
}

// From the load (index 1): colours 1..5, paint off, 0, 1, ...
TEST(InGameRules, ColourButtonSequence) {
    // Each press advances index. With 6 passed, index runs through 0 to 6 and wraps, and frame 6
    // is the only one that is not visible.
    int index = 1;
    std::vector<int> frames;
    std::vector<bool> visible;
    for (int i = 0; i < 9; ++i) {
        auto p = InGameRules::colourPress(index, 6);
        frames.push_back(p.frame);
        visible.push_back(p.visible);
        if (p.visible) {
            EXPECT_EQ(p.colour, p.frame);
        }
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 1, 2}));
    EXPECT_EQ(visible,
              (std::vector<bool>{true, true, true, true, true, false, true, true, true}));
}

TEST(InGameRules, CornerMapRefreshCounts) {
    std::vector<int> at;
    int count = 0;
    // The 101 frames cover counts 0 to 100, and a refresh falls on each multiple of 15 in that
    // range, so 105 is never reached.
    for (int frame = 0; frame < 101; ++frame) {
        if (InGameRules::cornerMapRefresh(count))
            at.push_back(count);
        // nextRaceCycleCount wraps 100 back to 0, which is why count ends at 0.
        count = InGameRules::nextRaceCycleCount(count);
    }
    EXPECT_EQ(at, (std::vector<int>{0, 15, 30, 45, 60, 75, 90}));
    EXPECT_EQ(count, 0);  // 0..100 then again
}

TEST(InGameRules, PictureNameUsesTheCalendarYear) {
    // 2026-12-31 23:59:58 UTC lies in the week-based year 2027 in some zones' patterns.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(InGameRules::pictureName(std::time_t(1798761598)), "261231_235958");
    EXPECT_TRUE(std::regex_match(InGameRules::pictureName(std::time(nullptr)),
                                 std::regex("[0-9]{6}_[0-9]{6}")));
}
