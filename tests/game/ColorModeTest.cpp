// The colour mode's rules headless: track bands, the loop finder on drawn tracks, the balls
// with a fake scene (no model file: the rules run without nodes), and the screen's scoring,
// spawning, end-of-run, top-list and splash-voice rules on a clock set by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <thread>
#include <vector>

#include "engine3d/DirectionalEmitterNode.h"
#include "engine3d/M3DNode.h"
#include "game/canvas/Timer.h"
#include "game/modes/ColorBall.h"
#include "game/modes/ColorBallHost.h"
#include "game/modes/ColorModeRules.h"
#include "game/modes/ColorScene.h"
#include "game/modes/ColorTrackLoop.h"
#include "game/modes/TrackColumn.h"

namespace {

// ---- track bands

TEST(TrackColumnTest, EmptyBandAnswersNoEverywhere) {
    TrackColumn col({-10.0f, 0.0f, 20.0f, 4.0f});
    EXPECT_FALSE(col.removePointByTrackId(0));
    EXPECT_FALSE(col.checkIsCircleCurrentTrackId({0.0f, 1.0f}, 100));
    EXPECT_FALSE(col.checkBallIsInAreaStartIndex({0.0f, 1.0f}, 0));
    EXPECT_EQ(col.circleConnectIndex(), 0);
}

TEST(TrackColumnTest, LoopClosesWithinASquareOfThreeAndOnlyOnOldPoints) {
    struct Case {
        float px, py;  // stored point with id 10
        int c;         // current id
        bool closes;
    };
    const Case cases[] = {
        {3.0f, 1.0f, 100, true},    {-3.0f, 4.0f, 100, true},  {3.001f, 1.0f, 100, false},
        {0.0f, 4.001f, 100, false}, {2.9f, 3.9f, 100, true},   {0.0f, 1.0f, 31, true},
        {0.0f, 1.0f, 30, false},  // id 10 is not below 30 - 20
    };
    for (const Case& k : cases) {
        TrackColumn col({-10.0f, 0.0f, 20.0f, 4.0f});
        col.addPointTrackId({k.px, k.py}, 10);
        EXPECT_EQ(col.checkIsCircleCurrentTrackId({0.0f, 1.0f}, k.c), k.closes)
            << k.px << ", " << k.py << ", c " << k.c;
        EXPECT_EQ(col.circleConnectIndex(), k.closes ? 10 : 0);
    }
    // c = 100: id 79 may close; id 80 stops the walk, so the close point after it is not seen.
    TrackColumn col({-10.0f, 0.0f, 20.0f, 4.0f});
    col.addPointTrackId({9.0f, 1.0f}, 78);
    col.addPointTrackId({0.5f, 1.0f}, 79);
    EXPECT_TRUE(col.checkIsCircleCurrentTrackId({0.0f, 1.0f}, 100));
    EXPECT_EQ(col.circleConnectIndex(), 79);
    TrackColumn late({-10.0f, 0.0f, 20.0f, 4.0f});
    late.addPointTrackId({9.0f, 1.0f}, 80);
    late.addPointTrackId({0.5f, 1.0f}, 81);
    EXPECT_FALSE(late.checkIsCircleCurrentTrackId({0.0f, 1.0f}, 100));
}

TEST(TrackColumnTest, ForgettingTakesOnePointOfTheGivenIdAtATime) {
    TrackColumn col({-10.0f, 0.0f, 20.0f, 4.0f});
    for (int id : {5, 6, 7}) {
        col.addPointTrackId({float(id), 1.0f}, id);
    }
    EXPECT_FALSE(col.removePointByTrackId(6));  // 5 goes
    EXPECT_EQ(col.pointCount(), 2);
    EXPECT_TRUE(col.removePointByTrackId(6));  // then 6
    EXPECT_EQ(col.pointCount(), 1);
    EXPECT_FALSE(col.removePointByTrackId(6));  // 7 is newer
    EXPECT_EQ(col.pointCount(), 1);
}

TEST(TrackColumnTest, InsideIsStrictBetweenTheLoopPointsOfTheBand) {
    TrackColumn col({-10.0f, 0.0f, 20.0f, 4.0f});
    col.addPointTrackId({-8.0f, 1.0f}, 1);  // older than the loop
    col.addPointTrackId({-4.0f, 1.0f}, 5);
    col.addPointTrackId({6.0f, 2.0f}, 6);
    struct Case {
        float x, y;
        int s;
        bool inside;
    };
    const Case cases[] = {
        {0.0f, 2.0f, 5, true},   {-4.0f, 2.0f, 5, false}, {6.0f, 2.0f, 5, false},
        {0.0f, 0.0f, 5, false},  {0.0f, 4.0f, 5, false},  {-6.0f, 2.0f, 5, false},
        {-6.0f, 2.0f, 1, true},  {0.0f, 2.0f, 7, false},  // no loop point: extents crossed
    };
    for (const Case& k : cases) {
        EXPECT_EQ(col.checkBallIsInAreaStartIndex({k.x, k.y}, k.s), k.inside)
            << k.x << ", " << k.y << " from " << k.s;
    }
    col.generateMaxPointWithStartTrackIndex(5);
    EXPECT_EQ(col.maxLeft(), -4.0f);
    EXPECT_EQ(col.trackMaxLeftId(), 5);
    EXPECT_EQ(col.maxRight(), 6.0f);
    EXPECT_EQ(col.trackMaxRightId(), 6);
    // A point left of the band lowers the left extent only: the right one starts at the left edge.
    TrackColumn outside({-10.0f, 0.0f, 20.0f, 4.0f});
    outside.addPointTrackId({-12.0f, 1.0f}, 0);
    outside.generateMaxPointWithStartTrackIndex(0);
    EXPECT_EQ(outside.maxLeft(), -12.0f);
    EXPECT_EQ(outside.maxRight(), -10.0f);
    EXPECT_EQ(outside.trackMaxRightId(), -1);
}

// ---- loop finder on drawn tracks

// Ground -20..20 x -40..40, car length 4: 21 bands (the last reaches past the far edge).
struct Drive {
    ColorTrackLoop loop{A3IVector3(-20.0f, 0.0f, -40.0f), A3IVector3(20.0f, 0.0f, 40.0f), 4.0f};
    std::vector<A3IVector3> strip;
    int stamp = 0;

    // One tick that painted one mark at (x, z): the loop start when it closed one.
    std::optional<int> tick(float x, float z) {
        strip.emplace_back(x, 0.0f, z);
        ++stamp;
        loop.trim();
        loop.feed(strip, stamp);
        return loop.closedLoop(strip);
    }
};

TEST(ColorTrackLoopTest, BandsAndPointFeeding) {
    Drive d;
    EXPECT_EQ(d.loop.bandCount(), 21);
    EXPECT_EQ(d.loop.bandOf(-40.0f), 0);
    EXPECT_EQ(d.loop.bandOf(-36.01f), 0);
    EXPECT_EQ(d.loop.bandOf(-36.0f), 1);
    EXPECT_EQ(d.loop.bandOf(43.9f), 20);
    EXPECT_EQ(d.loop.bandOf(44.0f), -1);
    EXPECT_EQ(d.loop.bandOf(-40.5f), 0);  // -0.125 truncates toward zero
    EXPECT_EQ(d.loop.bandOf(-44.0f), -1);
    d.tick(0.0f, 0.0f);
    EXPECT_EQ(d.loop.currentTrackId(), 1);
    // Same frame stamp: nothing stored.
    d.strip.emplace_back(1.0f, 0.0f, 0.0f);
    d.loop.feed(d.strip, d.stamp);
    EXPECT_EQ(d.loop.currentTrackId(), 1);
    // The next tick stores both new marks; a mark off the bands uses no id.
    d.strip.emplace_back(0.0f, 0.0f, 60.0f);
    d.loop.feed(d.strip, ++d.stamp);
    EXPECT_EQ(d.loop.currentTrackId(), 2);
}

TEST(ColorTrackLoopTest, DrawnCircleClosesOnceAroundAndHoldsItsCentre) {
    Drive d;
    const float r = 8.0f;
    const int perTurn = 80;
    std::optional<int> closedAt;
    int tick = 0;
    for (; tick < 2 * perTurn && !closedAt; ++tick) {
        const double a = 2.0 * M_PI * tick / perTurn;
        const auto s = d.tick(float(r * std::sin(a)), float(-r * std::cos(a)));
        if (s) {
            closedAt = s;
        }
    }
    ASSERT_TRUE(closedAt.has_value());
    EXPECT_GT(tick, perTurn * 3 / 4) << "closed before the turn was nearly done";
    EXPECT_LE(tick, perTurn + 5);
    EXPECT_TRUE(d.loop.isInside(A3IVector3(0.0f, 0.0f, -1.0f), *closedAt));
    EXPECT_TRUE(d.loop.isInside(A3IVector3(5.0f, 0.0f, 1.0f), *closedAt));
    EXPECT_FALSE(d.loop.isInside(A3IVector3(12.0f, 0.0f, 0.0f), *closedAt));
    EXPECT_FALSE(d.loop.isInside(A3IVector3(0.0f, 0.0f, 50.0f), *closedAt));  // off the bands
}

TEST(ColorTrackLoopTest, ShortStripOrLastBandClosesNothing) {
    // Back and forth over the same few points: never 51 marks of a loop within the 50 first.
    Drive d;
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(d.tick(float(i % 25) * 0.5f, 0.0f)) << i;
    }
    // A loop whose closing mark lies in the last band is not tested.
    Drive far;
    const int perTurn = 60;
    for (int t = 0; t <= perTurn + 10; ++t) {
        const double a = 2.0 * M_PI * t / perTurn;
        EXPECT_FALSE(far.tick(float(3.0 * std::sin(a)), float(42.0 + 1.5 * std::cos(a)))) << t;
    }
}

TEST(ColorTrackLoopTest, FigureEightClosesEachLobeWithItsOwnBall) {
    Drive d;
    // z = 16 sin t, x = 12 sin t cos t: the upper lobe first, crossing at the origin.
    const int steps = 160;
    const A3IVector3 upper(0.0f, 0.0f, 10.0f), lower(0.0f, 0.0f, -10.0f);
    std::vector<int> upperIn, lowerIn;
    for (int i = 1; i <= steps + 10; ++i) {
        const double t = 2.0 * M_PI * i / steps;
        const auto s = d.tick(float(12.0 * std::sin(t) * std::cos(t)), float(16.0 * std::sin(t)));
        if (s) {
            if (d.loop.isInside(upper, *s)) {
                upperIn.push_back(i);
            }
            if (d.loop.isInside(lower, *s)) {
                lowerIn.push_back(i);
            }
        }
    }
    ASSERT_FALSE(upperIn.empty());
    ASSERT_FALSE(lowerIn.empty());
    // The upper ball is caught when the first lobe closes, before the lower lobe is drawn.
    EXPECT_GE(upperIn.front(), steps / 2 - 10);
    EXPECT_LE(upperIn.front(), steps / 2 + 5);
    EXPECT_GE(lowerIn.front(), steps - 10);
}

// ---- balls with a fake scene

struct FakeScene : ColorBallHost {
    M3DNode root{"sceneRoot"};
    std::vector<float> hits, selfBursts, circled;
    struct Puddle {
        A3IVector3 pos, colour;
        float w, h;
    };
    std::vector<Puddle> big, small;

    M3DNode* getSceneNode() override { return &root; }
    void hitBubbleEventWithBubbleSize(float s) override { hits.push_back(s); }
    void selfExplodeBubbleEventWithBubbleSize(float s) override { selfBursts.push_back(s); }
    void circledBubbleEventWithBubbleSize(float s) override { circled.push_back(s); }
    void addBigInkPuddleToListWithPosColorWidthHeight(A3IVector3 p, A3IVector3 c, float w,
                                                      float h) override {
        big.push_back({p, c, w, h});
    }
    void addInkPuddleToListWithPosColorWidthHeight(A3IVector3 p, A3IVector3 c, float w,
                                                   float h) override {
        small.push_back({p, c, w, h});
    }
};

std::unique_ptr<ColorBall> makeBall(FakeScene& scene, A3IVector3 at, int colour) {
    return std::make_unique<ColorBall>("no_such_model.POD", "no_such_burst.POD", &scene.root, at,
                                       &scene, colour);
}

TEST(ColorBallTest, FramesBounceAndTheBallGrowsUntilItBurstsBySize) {
    FakeScene scene;
    auto ball = makeBall(scene, A3IVector3(2.0f, 0.0f, 3.0f), ColorBall::kRed);
    EXPECT_EQ(ball->getBlobTransformNode()->getParent(), &scene.root);
    std::vector<int> frames;
    for (int i = 0; i < 22; ++i) {
        ball->cycleBall();
        frames.push_back(ball->getBlobIndex());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                        0, 1, 2}));
    for (int i = 22; i < 739; ++i) {
        ball->cycleBall();
    }
    EXPECT_NEAR(ball->getSize(), 1.195f, 1e-3f);
    EXPECT_FALSE(ball->shouldExplode());
    ball->cycleBall();  // tick 740: the 74th step passes 1.2
    ASSERT_EQ(scene.selfBursts.size(), 1u);
    EXPECT_NEAR(scene.selfBursts[0], 1.195f, 1e-3f);
    EXPECT_EQ(ball->getSize(), ColorBall::kMaxScale);
    EXPECT_EQ(ball->getColorIndex(), ColorBall::kBlack);
    // The burst's puddle and emitter come from the size before the last step.
    ASSERT_EQ(scene.big.size(), 1u);
    EXPECT_NEAR(scene.big[0].w, 4.0f * 1.195f, 1e-3f);
    EXPECT_EQ(scene.big[0].colour, A3IVector3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(ball->getEmitter(), nullptr);
    EXPECT_EQ(ball->getEmitter()->getParent(), &scene.root);
    // It reports once and then ignores hits and loops.
    EXPECT_FALSE(ball->checkCollisionRotation(A3IVector3(2.0f, 0.0f, 3.0f), 0.0));
    ball->successfulExplode();
    EXPECT_TRUE(scene.hits.empty());
    EXPECT_TRUE(scene.circled.empty());
}

TEST(ColorBallTest, HitTestReachFollowsSizeAndHeading) {
    EXPECT_NEAR(ColorBall::hitRadius(0.1f), 0.9f, 1e-6f);
    EXPECT_NEAR(ColorBall::hitRadius(1.2f), 2.7f, 1e-6f);
    struct Case {
        float dx, dz;
        double heading;
        bool hit;
    };
    const Case cases[] = {
        {0.89f, 0.0f, 0.0, true},   {0.9f, 0.0f, 0.0, false},  {0.0f, 2.29f, 0.0, true},
        {0.0f, 2.3f, 0.0, false},   {-0.89f, -2.29f, 0.0, true}, {2.29f, 0.0f, M_PI / 2, true},
        {0.0f, 0.89f, M_PI / 2, true}, {0.0f, 0.95f, M_PI / 2, false},
    };
    for (const Case& k : cases) {
        FakeScene scene;
        auto ball = makeBall(scene, A3IVector3(5.0f, 0.0f, -5.0f), ColorBall::kBlue);
        const bool hit = ball->checkCollisionRotation(
            A3IVector3(5.0f + k.dx, 0.0f, -5.0f + k.dz), k.heading);
        EXPECT_EQ(hit, k.hit) << k.dx << ", " << k.dz << " at " << k.heading;
        EXPECT_EQ(scene.hits.size(), k.hit ? 1u : 0u);
    }
}

TEST(ColorBallTest, HitBurstsBlackAndTheBallLeavesOnTheFiftySecondTick) {
    FakeScene scene;
    auto ball = makeBall(scene, A3IVector3(1.0f, 0.0f, 1.0f), ColorBall::kGreen);
    ASSERT_TRUE(ball->checkCollisionRotation(A3IVector3(1.0f, 0.0f, 1.0f), 0.0));
    ASSERT_EQ(scene.hits.size(), 1u);
    EXPECT_FLOAT_EQ(scene.hits[0], 0.1f);
    ASSERT_EQ(scene.big.size(), 1u);
    EXPECT_EQ(scene.big[0].pos, A3IVector3(1.0f, 0.051f, 1.0f));  // r = 0 at the smallest size
    EXPECT_FLOAT_EQ(scene.big[0].w, 0.4f);
    EXPECT_FALSE(ball->checkCollisionRotation(A3IVector3(1.0f, 0.0f, 1.0f), 0.0));
    for (int tick = 1; tick <= 52; ++tick) {
        ball->cycleBall();
        EXPECT_EQ(ball->shouldRemove(), tick == 52) << tick;
        if (tick == 40) {
            EXPECT_EQ(ball->getRemoveDelayCounter(), 40);
        }
        if (tick == 41) {
            EXPECT_EQ(ball->getRemoveDelayCounter(), 140);  // emitter stopped
        }
    }
    EXPECT_EQ(scene.hits.size(), 1u);
    ball->unload();
    EXPECT_EQ(ball->getBlobTransformNode(), nullptr);
}

TEST(ColorBallTest, CircledBallKeepsItsColourAndTheTablesFollowTheColour) {
    FakeScene scene;
    auto ball = makeBall(scene, A3IVector3(-3.0f, 0.0f, 7.0f), ColorBall::kYellow);
    for (int i = 0; i < 300; ++i) {  // 30 steps: 0.55
        ball->cycleBall();
    }
    ball->successfulExplode();
    ball->successfulExplode();
    ASSERT_EQ(scene.circled.size(), 1u);
    EXPECT_NEAR(scene.circled[0], 0.55f, 1e-4f);
    EXPECT_EQ(ball->getColorIndex(), ColorBall::kYellow);
    ASSERT_EQ(scene.big.size(), 1u);
    EXPECT_EQ(scene.big[0].colour, A3IVector3(0.98f, 0.89f, 0.01f));
    EXPECT_NEAR(scene.big[0].pos.x, -3.0f - 2.0f * (0.45f / 1.1f), 1e-4f);

    EXPECT_EQ(ColorBall::dropCount(0.1f), 10u);
    EXPECT_EQ(ColorBall::dropCount(0.65f), 55u);
    EXPECT_EQ(ColorBall::dropCount(1.2f), 100u);
    struct Row {
        int colour;
        const char* burst1;
        const char* drop;
    };
    const Row rows[] = {
        {0, "bust_blue_01.png", "paint_blue.png"},    {1, "bust_brown_01.png", "paint_brown.png"},
        {2, "bust_green_01.png", "paint_green.png"},  {3, "bust_red_01.png", "paint_red.png"},
        {4, "bust_yellow_01.png", "paint_yellow.png"}, {-1, "bust_01.png", "paint_black.png"},
        {7, "bust_01.png", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ColorBall::burstTexture(r.colour, 1), r.burst1);
        EXPECT_EQ(ColorBall::dropTexture(r.colour), r.drop);
    }
    EXPECT_EQ(ColorBall::burstTexture(3, 4), "bust_red_04.png");
    EXPECT_EQ(ColorBall::inkColour(7), A3IVector3(0.0f, 0.0f, 0.0f));
}

// ---- the screen's rules

struct Clocked {
    Timer clock;
    ColorModeRules rules;
    explicit Clocked(int mode)
        : clock(mode == 3 ? -1 : 180, mode == 3 ? 0 : 1, nullptr, 305, 4),
          rules(mode, &clock) {}
};

TEST(ColorModeRulesTest, BubbleEventsScoreAndMoveTheClock) {
    Clocked ta(ColorModeRules::kTimeAttack);
    ta.clock.setCurrentTime(100.0f);
    EXPECT_EQ(ta.rules.circledBubbleEventWithBubbleSizeBubbleNum(0.5f, 1),
              ColorModeRules::kSuccessSplash);
    EXPECT_EQ(ta.rules.playerScore, 50);
    EXPECT_FLOAT_EQ(ta.clock.getCurrentRemainTime(), 102.0f);
    EXPECT_EQ(ta.rules.hitBubbleEventWithBubbleSizeBubbleNum(0.3f, 1),
              ColorModeRules::kFailSplash);
    EXPECT_FLOAT_EQ(ta.clock.getCurrentRemainTime(), 99.0f);
    EXPECT_TRUE(ta.rules.takeHitBanner());
    EXPECT_FALSE(ta.rules.takeHitBanner());
    ta.rules.selfExplodeBubbleEventWithBubbleSizeBubbleNum(1.195f, 1);
    EXPECT_FLOAT_EQ(ta.clock.getCurrentRemainTime(), 96.0f);
    // With 2 s left a hit ends the run in the same frame.
    ta.clock.setCurrentTime(2.0f);
    EXPECT_FALSE(ta.rules.cycleCheckWinLose());
    ta.rules.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, 2);
    EXPECT_EQ(ta.clock.getCurrentRemainTime(), 0.0f);
    EXPECT_TRUE(ta.rules.cycleCheckWinLose());
    EXPECT_FALSE(ta.rules.cycleCheckWinLose());  // once

    Clocked sv(ColorModeRules::kSurvival);
    sv.clock.setCurrentTime(2.0f);
    sv.rules.selfExplodeBubbleEventWithBubbleSizeBubbleNum(1.195f, 1);
    EXPECT_FLOAT_EQ(sv.clock.getCurrentRemainTime(), 2.0f);
    sv.rules.circledBubbleEventWithBubbleSizeBubbleNum(0.5f, 1);
    EXPECT_FLOAT_EQ(sv.clock.getCurrentRemainTime(), 2.0f);  // no bonus
    sv.rules.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, 1);
    EXPECT_EQ(sv.clock.getCurrentRemainTime(), 0.0f);
    for (int n = 2; n < 19; ++n) {
        sv.rules.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, n);
    }
    EXPECT_FALSE(sv.rules.cycleCheckWinLose());  // 18 hits + 1 self-burst
    sv.rules.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, 19);
    EXPECT_TRUE(sv.rules.cycleCheckWinLose());
    EXPECT_TRUE(sv.rules.isGameOverByExplode);
}

TEST(ColorModeRulesTest, OneBannerPerTickWithTheSummedPoints) {
    ColorModeRules rules(ColorModeRules::kTimeAttack);
    EXPECT_FALSE(rules.cycleCombo());
    rules.circledBubbleEventWithBubbleSizeBubbleNum(0.5f, 1);
    auto one = rules.cycleCombo();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->index, ColorModeRules::kBannerGood);
    EXPECT_EQ(one->text, "+50");
    rules.circledBubbleEventWithBubbleSizeBubbleNum(0.25f, 2);
    rules.circledBubbleEventWithBubbleSizeBubbleNum(1.0f, 3);
    auto two = rules.cycleCombo();
    ASSERT_TRUE(two);
    EXPECT_EQ(two->index, ColorModeRules::kBannerAwesome);
    EXPECT_EQ(two->text, "+125");
    EXPECT_EQ(rules.playerScore, 175);
    EXPECT_FALSE(rules.cycleCombo());
}

// rand() stand-in that answers a fixed sequence, then 50 (no spawn).
struct Draws {
    std::deque<int> seq;
    int operator()() {
        if (seq.empty()) {
            return 50;
        }
        const int v = seq.front();
        seq.pop_front();
        return v;
    }
};

TEST(ColorModeRulesTest, SpawnTestAndTimeAttackLimits) {
    Clocked ta(ColorModeRules::kTimeAttack);
    ta.clock.setCurrentTime(179.95f);  // the first frame of play has run the clock
    Draws draws{{101, 47, 3}};  // 101 % 100 = 1: spawn; x = 47 % 30 - 15, z = 3 % 70 - 35
    auto pos = ta.rules.cycleAddRandomColorBall(0, std::ref(draws));
    ASSERT_TRUE(pos);
    EXPECT_EQ(*pos, A3IVector3(2.0f, 0.0f, -32.0f));
    Draws none{{2}};
    EXPECT_FALSE(ta.rules.cycleAddRandomColorBall(0, std::ref(none)));
    struct Step {
        float t;
        int alive;
        int limit;
    };
    const Step steps[] = {
        {125.9f, 0, 3}, {124.5f, 3, 3},  // at the limit: no change
        {124.5f, 2, 11}, {64.9f, 0, 12}, {20.0f, 0, 12}, {182.0f, 0, 10}, {182.0f, 10, 10},
    };
    for (const Step& s : steps) {
        ta.clock.setCurrentTime(s.t);
        Draws draw;
        ta.rules.cycleAddRandomColorBall(s.alive, std::ref(draw));
        EXPECT_EQ(ta.rules.survivalMaxBall, s.limit) << s.t << " with " << s.alive;
    }
    // No spawn at the limit, and the draw is not taken.
    Draws spawn{{0, 0, 0}};
    EXPECT_FALSE(ta.rules.cycleAddRandomColorBall(10, std::ref(spawn)));
    EXPECT_EQ(spawn.seq.size(), 3u);

    Clocked normal(ColorModeRules::kNormal);
    EXPECT_EQ(normal.rules.survivalMaxBall, 2);
    normal.clock.setCurrentTime(121.0f);
    Draws d1;
    normal.rules.cycleAddRandomColorBall(0, std::ref(d1));
    EXPECT_EQ(normal.rules.survivalMaxBall, 3);
    normal.clock.setCurrentTime(60.0f);
    normal.rules.cycleAddRandomColorBall(0, std::ref(d1));
    EXPECT_EQ(normal.rules.survivalMaxBall, 4);
}

TEST(ColorModeRulesTest, SurvivalLimitRisesOnEnteringEachMinute) {
    Clocked sv(ColorModeRules::kSurvival);
    EXPECT_EQ(sv.rules.survivalMaxBall, 2);
    Draws d;
    struct Step {
        float elapsed;
        int alive;
        int limit;
    };
    const Step steps[] = {
        {0.0f, 9, 3},   {0.5f, 0, 3},   {59.9f, 0, 3},  {60.0f, 5, 4},
        {60.5f, 0, 4},  // same second
        {57.0f, 0, 4},  {60.2f, 0, 5},  // entered again after a hit set the clock back
    };
    for (const Step& s : steps) {
        sv.clock.setCurrentTime(s.elapsed);
        sv.rules.cycleAddRandomColorBall(s.alive, std::ref(d));
        EXPECT_EQ(sv.rules.survivalMaxBall, s.limit) << s.elapsed;
    }
    for (int minute = 2; minute < 20; ++minute) {
        sv.clock.setCurrentTime(float(minute * 60));
        sv.rules.cycleAddRandomColorBall(0, std::ref(d));
    }
    EXPECT_EQ(sv.rules.survivalMaxBall, ColorModeRules::kMaxBalls);
}

TEST(ColorModeRulesTest, RecordInsertion) {
    struct Case {
        std::vector<int> before;
        int score;
        int at;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{500, 300, 300, 0, 0}, 300, 3, {500, 300, 300, 300, 0}},
        {{500, 300, 300, 0, 0}, 0, -1, {500, 300, 300, 0, 0}},
        {{500, 300, 300, 0, 0}, 900, 0, {900, 500, 300, 300, 0}},
        {{500, 400, 300, 200, 100}, 100, -1, {500, 400, 300, 200, 100}},
        {{500, 400, 300, 200, 100}, 101, 4, {500, 400, 300, 200, 101}},
    };
    for (const Case& k : cases) {
        std::vector<int> scores = k.before;
        std::vector<double> times{90.0, 80.0, 70.0, -1.0, -1.0};
        const std::vector<double> timesBefore = times;
        EXPECT_EQ(ColorModeRules::insertRecord(scores, k.score, &times, 33.5), k.at);
        EXPECT_EQ(scores, k.after);
        ASSERT_EQ(times.size(), 5u);
        if (k.at >= 0) {
            EXPECT_EQ(times[k.at], 33.5);
        } else {
            EXPECT_EQ(times, timesBefore);
        }
    }
}

TEST(ColorModeRulesTest, SplashTakesTheFirstIdleVoice) {
    struct Case {
        std::vector<int> states;
        int voice;
    };
    // 0 initial, 1 playing, 2 paused, 3 stopped.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0}, {{1, 2, 3, 0, 0}, 2}, {{1, 1, 1, 1, 0}, 4}, {{1, 2, 1, 2, 1}, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ColorSplashPool::freeVoice([&](int i) { return k.states[i]; }), k.voice);
    }
    ColorSplashPool silent(nullptr, "splash_fail.wav", "failSoundSubkey");
    EXPECT_EQ(silent.subKey(4), "failSoundSubkey4");
    EXPECT_EQ(silent.play(), -1);
}

}  // namespace

// ---- the scene's ball and loop pass without a model

namespace {

struct FakePanel : ColorSceneListener {
    std::vector<std::pair<char, int>> events;  // kind, count
    std::vector<float> sizes;
    void hitBubbleEventWithBubbleSizeBubbleNum(float s, int n) override {
        events.push_back({'h', n});
        sizes.push_back(s);
    }
    void selfExplodeBubbleEventWithBubbleSizeBubbleNum(float s, int n) override {
        events.push_back({'s', n});
        sizes.push_back(s);
    }
    void circledBubbleEventWithBubbleSizeBubbleNum(float s, int n) override {
        events.push_back({'c', n});
        sizes.push_back(s);
    }
};

TEST(ColorSceneRulesTest, CircledBallsBurstTogetherAndPuddlesDrainInTheTick) {
    FakePanel panel;
    auto scene = ColorScene::createBareScene(A3IVector3(-20.0f, 0.0f, -40.0f),
                                             A3IVector3(20.0f, 0.0f, 40.0f), 4.0f, &panel);
    ColorTrackStrip strip;
    scene->setTrackStripSource([&] { return strip; });
    scene->addColorBall(A3IVector3(-2.0f, 0.0f, 1.0f));
    scene->addColorBall(A3IVector3(3.0f, 0.0f, -2.0f));
    scene->addColorBall(A3IVector3(15.0f, 0.0f, 30.0f));  // outside the loop
    scene->addColorBall(A3IVector3(0.0f, 0.0f, 60.0f));   // off the bands: never circled
    const A3IVector3 far(-18.0f, 0.0f, -38.0f);           // the car stays clear of the balls
    const int perTurn = 80;
    int closedAt = -1;
    for (int tick = 0; tick < perTurn + 10 && closedAt < 0; ++tick) {
        const double a = 2.0 * M_PI * tick / perTurn;
        strip.marks.emplace_back(float(8.0 * std::sin(a)), 0.0f, float(-8.0 * std::cos(a)));
        strip.stamp = tick + 1;
        scene->cycleBallsAndTrack(far, 0.0);
        if (!panel.events.empty()) {
            closedAt = tick;
        }
    }
    ASSERT_GE(closedAt, 0);
    EXPECT_EQ(panel.events, (std::vector<std::pair<char, int>>{{'c', 1}, {'c', 2}}));
    EXPECT_EQ(scene->circledBubble(), 2);
    // Each burst queued one big puddle; the same tick painted them.
    EXPECT_EQ(scene->paintedPuddles(1), 2);
    // The circled balls leave 52 ticks later; the other two stay.
    for (int i = 0; i < 52; ++i) {
        scene->cycleBallsAndTrack(far, 0.0);
    }
    EXPECT_EQ(scene->getColorBallList().size(), 2u);
    // Hitting a ball reports it with the next count.
    const A3IVector3 at = scene->getColorBallList()[0]->getPosition();
    scene->cycleBallsAndTrack(at, 0.0);
    ASSERT_EQ(panel.events.size(), 3u);
    EXPECT_EQ(panel.events[2], (std::pair<char, int>{'h', 1}));
}

TEST(ColorSceneRulesTest, PuddlesQueuedFromOtherThreadsAreAllPainted) {
    auto scene = ColorScene::createBareScene(A3IVector3(-20.0f, 0.0f, -40.0f),
                                             A3IVector3(20.0f, 0.0f, 40.0f), 4.0f, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&scene, t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2) {
                    scene->addBigInkPuddleToListWithPosColorWidthHeight(A3IVector3(), A3IVector3(),
                                                                        1.0f, 1.0f);
                } else {
                    scene->addInkPuddleToListWithPosColorWidthHeight(A3IVector3(), A3IVector3(),
                                                                     1.0f, 1.0f);
                }
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        scene->cycleBallsAndTrack(A3IVector3(), 0.0);
    }
    for (auto& th : threads) {
        th.join();
    }
    scene->cycleBallsAndTrack(A3IVector3(), 0.0);
    EXPECT_EQ(scene->paintedPuddles(0), 400);
    EXPECT_EQ(scene->paintedPuddles(1), 400);
}

}  // namespace
