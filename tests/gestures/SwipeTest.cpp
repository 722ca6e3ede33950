/*
 * Checks the ControlUtil angle and straight-line helpers, then the touch-driven swipes:
 * DirectionSwipe, BiDirectionSwipe, the base swipe's move mode, VelocityDetectorSwipe and drawing.
 * Each swipe is fed through GestureFrames. Angles are radians measured clockwise from up, with y
 * growing downward. A swipe reads 2 while it holds a stroke and 1 in the frame it fires, and it
 * reads 0 again once that frame's reset has run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GestureFrames.h"
#include "gestures/BiDirectionSwipe.h"
#include "gestures/ControlUtil.h"
#include "gestures/DirectionSwipe.h"
#include "gestures/VelocityDetectorSwipe.h"
#include "platform/Image.h"

namespace {

TEST(ControlUtilTest, AnglesTurnFromUpTowardRight) {
    struct Case {
        platform::Point to;
        float angle;
    };
    // (0, −1) is straight up, so its angle is 0, and (1, 0) is a quarter turn. A zero-length
    // vector is expected to give 3π/2, the same as pointing left.
    for (const Case& c : std::vector<Case>{{{0, -1}, 0.0f},
                                           {{1, 0}, 1.5707964f},
                                           {{0, 1}, 3.1415927f},
                                           {{-1, 0}, 4.712389f},
                                           {{0, 0}, 4.712389f},
                                           {{1, -1}, 0.7853982f},
                                           {{1, 1}, 2.3561945f},
                                           {{-1, 1}, 3.9269907f},
                                           {{-1, -1}, 5.4977875f}}) {
        EXPECT_NEAR(ControlUtil::getAngleFromPoint1Point2({0, 0}, c.to), c.angle, 1e-6f)
            << c.to.x << "," << c.to.y;
    }
    EXPECT_FLOAT_EQ(ControlUtil::piToDegree(ControlUtil::degreeToPi(225.0f)), 225.0f);
}

// Each case gives points and whether the helper should call them a straight line.
TEST(ControlUtilTest, StraightLines) {
    struct Case {
        const char* name;
        std::vector<platform::Point> points;
        bool line;
    };
    // 151 points, one point apart.
    std::vector<platform::Point> long151;
    for (int i = 0; i < 151; ++i) {
        long151.push_back({float(i), 0});
    }
    // A 4.9-point span is too short and exactly 5 passes, so the minimum length is inclusive. A
    // single point fails, and so do 151 points. A reversed first segment is tolerated, but a
    // right-angle turn later on is not.
    const std::vector<Case> cases = {
        {"shorter than 5", {{0, 0}, {2, 0}, {4.9f, 0}}, false},
        {"exactly 5", {{0, 0}, {2.5f, 0}, {5, 0}}, true},
        {"one point", {{0, 0}}, false},
        {"151 points", long151, false},
        {"first segment the wrong way", {{0, 0}, {-5, 0}, {10, 0}, {20, 0}}, true},
        {"a later segment off by 90 degrees", {{0, 0}, {10, 0}, {10, 10}, {30, 0}}, false},
        {"up with a slight wiggle", {{0, 0}, {1, -10}, {0, -20}, {1, -30}}, true},
        // Strokes pointing up are checked like any other.
        {"up with sideways zigzags", {{0, 0}, {0, -10}, {10, -10}, {0, -20}, {0, -30}}, false},
    };
    for (const Case& c : cases) {
        // The angle starts at −1; only the boolean result is checked.
        float angle = -1;
        EXPECT_EQ(ControlUtil::isStraightLineWithTouchPointsAndCountReturnAngle(
                      c.points.data(), int(c.points.size()), &angle),
                  c.line)
            << c.name;
    }
}

// A stroke at `degrees` (0 up, 90 right) of 100 points from the region's centre.
std::vector<FrameTouches> strokeAt(float degrees, TouchEventID id = 1) {
    // The stroke starts at the region's centre and runs 100 points outward. For 90 degrees it ends
    // at (340, 160).
    const float a = ControlUtil::degreeToPi(degrees);
    const float x0 = 240, y0 = 160;
    return GestureFrames::stroke(id, x0, y0, x0 + 100 * std::sin(a), y0 - 100 * std::cos(a));
}

// One direction case: the swipe's own angle, the drawn stroke's angle, the tolerance passed to
// setTolerance, and whether the lift fires.
struct DirectionCase {
    float swipeDegree;
    float strokeDegree;
    int tolerance;
    bool fires;
};

class DirectionCases : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionCases, FiresAtTheLiftWhenTheDirectionMatches) {
    const DirectionCase& c = GetParam();
    GestureFrames f;
    DirectionSwipe swipe(150, c.swipeDegree, &f.tm);
    swipe.setRegion({0, 0, 480, 320});
    swipe.setTolerance(c.tolerance);
    // The stroke gives 10 frames, so states holds the down, 8 moves and the lift.
    std::vector<int> states = f.run(strokeAt(c.strokeDegree), [&] { return swipe.getState(); });
    // The firing decision shows only in the lift's frame.
    EXPECT_EQ(states.back(), c.fires ? 1 : 0);
    states.pop_back();
    for (int s : states) {
        EXPECT_EQ(s, 2);  // holding through the stroke
    }
    // After the run, the frame-end reset has returned the swipe to idle.
    EXPECT_EQ(swipe.getState(), 0);
}

// The angle gap decides the result. With tolerance 5, a gap of 17 degrees fires and a gap of 20
// does not. With tolerance 10, a gap of 20 fires and a gap of 37 does not.
INSTANTIATE_TEST_SUITE_P(
    Swipe, DirectionCases,
    ::testing::Values(DirectionCase{0, 0, 5, true}, DirectionCase{90, 90, 5, true},
                      DirectionCase{180, 180, 5, true}, DirectionCase{270, 270, 5, true},
                      DirectionCase{90, 270, 5, false}, DirectionCase{0, 90, 5, false},
                      DirectionCase{90, 107, 5, true}, DirectionCase{90, 110, 5, false},
                      DirectionCase{90, 110, 10, true}, DirectionCase{90, 127, 10, false},
                      // Compared on the circle: 350 is 10 from 0.
                      DirectionCase{0, 350, 5, true}, DirectionCase{350, 5, 5, true},
                      DirectionCase{0, 340, 5, false}));

TEST(DirectionSwipeTest, SpeedIsDistanceOverHoldingTime) {
    GestureFrames f;
    DirectionSwipe swipe(150, 90, &f.tm);
    swipe.setRegion({0, 0, 480, 320});
    float speed = -1;
    // Three moves put the recorded points at x ≈ 133.3, 166.7 and 200.
    f.run(GestureFrames::stroke(1, 100, 100, 200, 100, 3), [&] {
        if (swipe.getState() == 1)
            speed = swipe.speed();
        return 0;
    });
    // The recorded points are the moves (x 133.3 to 200); the lift comes 4 frames after the begin.
    EXPECT_NEAR(speed, (200.0 - (100.0 + 100.0 / 3)) / (4 * GestureFrames::kFrame), 0.01);
    // Resetting also clears the speed.
    swipe.resetState();
    EXPECT_EQ(swipe.speed(), 0.0f);
}

TEST(DirectionSwipeTest, TypeOneFiresDuringTheStroke) {
    GestureFrames f;
    DirectionSwipe swipe(150, 90, &f.tm);
    swipe.setRegion({0, 0, 480, 320});
    swipe.setType(1);
    // Four moves land at x = 125, 150, 175 and 200. With the down and the lift, that makes 6
    // frames.
    const auto states =
        f.run(GestureFrames::stroke(1, 100, 100, 200, 100, 4), [&] { return swipe.getState(); });
    // The second recorded move makes a line of 25 points: fired in that frame; the end of the
    // frame releases the swipe, so the rest of the stroke is not taken.
    EXPECT_EQ(states, (std::vector<int>{2, 2, 1, 0, 0, 0}));
}

// Firing on the opposite direction changes the swipe's reported degree, and later strokes are
// judged against it.
TEST(BiDirectionSwipeTest, MatchesTheOppositeDirectionAndKeepsIt) {
    GestureFrames f;
    BiDirectionSwipe swipe(150, 45, &f.tm);
    swipe.setRegion({0, 0, 480, 320});
    auto fired = [&](float degrees) {
        bool seen = false;
        f.run(strokeAt(degrees), [&] {
            seen = seen || swipe.getState() == 1;
            return 0;
        });
        return seen;
    };
    // 45 matches directly and 225 matches as its opposite; afterwards degree() reads 225. 135 is
    // off both axes, and 45 then matches as the opposite of 225.
    EXPECT_TRUE(fired(45));
    EXPECT_TRUE(fired(225));
    EXPECT_FLOAT_EQ(swipe.degree(), 225);
    EXPECT_FALSE(fired(135));
    EXPECT_TRUE(fired(45));
}

TEST(SwipeTest, DestroyedSwipeLeavesTheQueue) {
    GestureFrames f;
    {
        DirectionSwipe swipe(150, 90, &f.tm);
        // Constructing with a manager registers the swipe as that manager's only touchable.
        EXPECT_EQ(f.tm.touchableList().size(), 1u);
    }
    // The destructor unregisters it, so the manager keeps no dangling touchable.
    EXPECT_TRUE(f.tm.touchableList().empty());
}

TEST(BaseSwipeTest, MovableSwipeIsMovedByTwoTaps) {
    GestureFrames f;
    DirectionSwipe swipe(150, 90, &f.tm);
    // Read as origin and size: a 50x50 region at (100, 100).
    swipe.setRegion({100, 100, 50, 50});
    swipe.setMovable(true);
    // A tap inside the region, 20 points from its origin, arms the move.
    f.frame({{'d', 1, 120, 120}});
    f.frame({{'u', 1, 120, 120}});
    EXPECT_TRUE(swipe.getBaseSwipe().readyToMove());
    // The second tap moves the region to keep that 20-point offset: (300 − 20, 200 − 20) = (280,
    // 180). The move then disarms.
    f.frame({{'d', 2, 300, 200}});
    f.frame({{'u', 2, 300, 200}});
    EXPECT_EQ(swipe.getRegion(), (platform::Rect{280, 180, 50, 50}));
    EXPECT_FALSE(swipe.getBaseSwipe().readyToMove());
    // A touch that leaves without drawing and lifts outside releases the swipe.
    f.frame({{'d', 3, 290, 190}});
    // The down is inside the moved region, but the lift is far outside it and nothing was drawn in
    // between.
    f.frame({{'u', 3, 10, 10}});
    EXPECT_EQ(swipe.getState(), 0);
    EXPECT_FALSE(swipe.getBaseSwipe().lastEventID().has_value());
}

// A window of 3 samples; t is one frame, 0.0625 s.
TEST(VelocityDetectorSwipeTest, VelocityOverTheSampleWindow) {
    GestureFrames f;
    VelocityDetectorSwipe v(150, &f.tm, 3);
    v.setRegion({0, 0, 480, 320});
    const double t = GestureFrames::kFrame;
    // After this frame's cycle the velocity is read from samples taken so far.
    f.frame({{'d', 1, 100, 100}});
    f.frame({{'m', 1, 110, 100}});
    f.frame({{'m', 1, 130, 90}});
    // Samples are taken before each frame's replay: the down and the first move so far.
    EXPECT_FLOAT_EQ(v.xVelocity(), float(10 / t));
    // The window now spans the down at (100, 100) to the move at (130, 90), two frames apart. That
    // gives 30 / 0.125 = 240 across and −10 / 0.125 = −80 down.
    f.frame({{'m', 1, 160, 90}});
    // Window of 3: the down to the second move.
    EXPECT_FLOAT_EQ(v.xVelocity(), float(30 / (2 * t)));
    EXPECT_FLOAT_EQ(v.yVelocity(), float(-10 / (2 * t)));
    // The lift leaves the detector idle.
    f.frame({{'u', 1, 160, 90}});
    EXPECT_EQ(v.getState(), 0);
    // Once the touch has ended, an empty frame brings both velocities to zero.
    f.frame({});
    EXPECT_EQ(v.xVelocity(), 0.0f);
    EXPECT_EQ(v.yVelocity(), 0.0f);
    f.frame({});
    EXPECT_EQ(v.xVelocity(), 0.0f);
}

TEST(VelocityDetectorSwipeTest, RestingFingerSlowsToZeroWithoutJumping) {
    GestureFrames f;
    VelocityDetectorSwipe v(150, &f.tm, 3);
    v.setRegion({0, 0, 480, 320});
    f.frame({{'d', 1, 100, 100}});
    f.frame({{'m', 1, 120, 100}});
    // The finger neither moves nor lifts. Each idle frame must keep the velocity from going
    // negative.
    for (int i = 0; i < 4; ++i) {
        f.frame({});
        EXPECT_GE(v.xVelocity(), 0.0f);
    }
    // After four idle frames the velocity reaches zero.
    EXPECT_EQ(v.xVelocity(), 0.0f);
}

}  // namespace

namespace {

TEST(SwipeDrawTest, RegionInWhiteAndTheRecordedPointsInBlack) {
    GestureFrames f;
    DirectionSwipe swipe(150, 90, &f.tm);
    // The region spans x 10..50 and y 10..30.
    swipe.setRegion({10, 10, 40, 20});
    f.frame({{'d', 1, 15, 15}});
    f.frame({{'m', 1, 30, 15}});
    // A 64x64 bitmap, large enough to hold the region and a pixel outside it.
    platform::Image bitmap(64, 64);
    swipe.drawUsingCGContext(bitmap);
    // Pixel (20, 25) lies inside the region, (30, 15) is the move recorded at that point, and (5,
    // 5) lies outside. That outer pixel stays fully transparent.
    EXPECT_EQ(bitmap.at(20, 25)[0], 255);  // components above 1 are white
    EXPECT_EQ(bitmap.at(30, 15)[0], 0);    // the recorded point
    EXPECT_EQ(bitmap.at(5, 5)[3], 0);      // outside the region
}

}  // namespace
