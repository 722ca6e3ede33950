#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GestureFrames.h"
#include "gestures/DoubleTap.h"
#include "gestures/Tap.h"
#include "gestures/TouchArray.h"

namespace {

struct TapCase {
    const char* name;
    bool draggable;
    std::vector<FrameTouches> frames;
    std::vector<int> states;  // getState seen by the host in each frame
};

class TapCases : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapCases, StateSeenByTheHostEachFrame) {
    const TapCase& c = GetParam();
    GestureFrames f;
    Tap tap(&f.tm, {100, 100, 50, 50});
    tap.setDraggable(c.draggable);
    EXPECT_EQ(f.run(c.frames, [&] { return tap.getState(); }), c.states);
}

INSTANTIATE_TEST_SUITE_P(
    Tap, TapCases,
    ::testing::Values(
        TapCase{
            "FiresOnTheLiftInside", false, {{{'d', 1, 120, 120}}, {{'u', 1, 120, 120}}}, {2, 1}},
        TapCase{"RightAndBottomEdgesAreInside",
                false,
                {{{'d', 1, 150, 150}}, {{'u', 1, 150, 150}}},
                {2, 1}},
        TapCase{"FiredLastsOneFrame",
                false,
                {{{'d', 1, 120, 120}}, {{'u', 1, 120, 120}}, {}},
                {2, 1, 0}},
        TapCase{"SlideOutAndBackDoesNotFire",
                false,
                {{{'d', 1, 120, 120}},
                 {{'m', 1, 160, 120}},
                 {{'m', 1, 120, 120}},
                 {{'u', 1, 120, 120}}},
                {2, 0, 0, 0}},
        TapCase{"SecondFingerIsIgnored",
                false,
                {{{'d', 1, 120, 120}},
                 {{'d', 2, 130, 130}},
                 {{'u', 2, 130, 130}},
                 {{'u', 1, 120, 120}}},
                {2, 2, 2, 1}},
        TapCase{"TouchOutsideIsIgnored", false, {{{'d', 1, 10, 10}}, {{'u', 1, 10, 10}}}, {0, 0}},
        TapCase{"DraggedTapNeverFires",
                true,
                {{{'d', 1, 120, 120}}, {{'m', 1, 140, 140}}, {{'u', 1, 140, 140}}},
                {2, 2, 0}},
        TapCase{"DraggableTouchedStillFires",
                true,
                {{{'d', 1, 120, 120}}, {{'u', 1, 120, 120}}},
                {2, 1}},
        // The lift of the followed touch outside the region releases the tap, so the next
        // touch is taken.
        TapCase{"DraggableLiftOutsideReleasesIt",
                true,
                {{{'d', 1, 120, 120}},
                 {{'u', 1, 200, 200}},
                 {{'d', 2, 120, 120}},
                 {{'u', 2, 120, 120}}},
                {2, 0, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TapTest, DraggableRegionFollowsTheFinger) {
    GestureFrames f;
    Tap tap(&f.tm, {100, 100, 50, 50});
    tap.setDraggable(true);
    f.frame({{'d', 1, 120, 120}});
    f.frame({{'m', 1, 130, 125}});
    EXPECT_EQ(tap.getRegion(), (platform::Rect{110, 105, 50, 50}));
    EXPECT_TRUE(tap.isDragged());
}

TEST(TapTest, HoldingTimeCountsToTheCall) {
    GestureFrames f;
    Tap tap(&f.tm, {0, 0, 50, 50});
    f.frame({{'d', 1, 10, 10}});
    const double began = f.clock->now();
    f.frame({});
    f.frame({{'u', 1, 10, 10}}, [&] {
        EXPECT_TRUE(tap.isFired());
        EXPECT_DOUBLE_EQ(tap.holdingTime(), 2 * GestureFrames::kFrame);
        f.clock->advance(1.0);
        EXPECT_DOUBLE_EQ(tap.holdingTime(), f.clock->now() - began);
    });
    EXPECT_EQ(tap.holdingTime(), 0.0);  // reset at the end of the frame
}

TEST(TapTest, UnsetRegionWarnsAndTakesOnlyItsOrigin) {
    GestureFrames f;
    Tap tap(&f.tm);
    f.frame({{'d', 1, 0, 0}}, [&] { EXPECT_EQ(tap.getState(), 2); });
    f.frame({{'u', 1, 0, 0}}, [&] { EXPECT_EQ(tap.getState(), 1); });
    f.frame({{'d', 2, 1, 0}}, [&] { EXPECT_EQ(tap.getState(), 0); });
}

TEST(TapTest, DestroyedTapLeavesTheQueue) {
    GestureFrames f;
    {
        Tap tap(&f.tm, {0, 0, 10, 10});
        EXPECT_EQ(f.tm.touchableList().size(), 1u);
    }
    EXPECT_TRUE(f.tm.touchableList().empty());
    f.frame({{'d', 1, 5, 5}});
}

// Two taps whose lifts are `gap` seconds apart.
std::vector<int> doubleTapStates(double gap, bool singleTap) {
    const int idleFrames = 0;
    GestureFrames f;
    DoubleTap tap(&f.tm, {0, 0, 100, 100});
    tap.setEnableSingleTap(singleTap);
    std::vector<int> states;
    auto look = [&] {
        states.push_back(tap.getState());
        EXPECT_FALSE(tap.isFired());
    };
    f.frame({{'d', 1, 50, 50}}, look);
    f.frame({{'u', 1, 50, 50}}, look);
    for (int i = 0; i < idleFrames; ++i) {
        f.frame({}, look);
    }
    f.frame({{'d', 2, 50, 50}}, look);
    f.frame({{'u', 2, 50, 50}}, look, gap - (idleFrames + 1) * GestureFrames::kFrame);
    f.frame({}, look);
    return states;
}

TEST(DoubleTapTest, LiftsCloserThanTheDelayFire) {
    EXPECT_EQ(doubleTapStates(0.49, false), (std::vector<int>{2, 2, 2, 1, 0}));
}

TEST(DoubleTapTest, LiftsTheDelayApartDoNot) {
    // The first tap's wait has run out when the second lifts: nothing is reported.
    EXPECT_EQ(doubleTapStates(0.5, false), (std::vector<int>{2, 2, 2, 0, 0}));
    EXPECT_EQ(doubleTapStates(0.75, false), (std::vector<int>{2, 2, 2, 0, 0}));
}

TEST(DoubleTapTest, SingleTapIsReportedOnceToAPollingHost) {
    GestureFrames f;
    DoubleTap tap(&f.tm, {0, 0, 100, 100});
    tap.setEnableSingleTap(true);
    std::vector<int> states;
    auto look = [&] { states.push_back(tap.getState()); };
    f.frame({{'d', 1, 50, 50}}, look);
    f.frame({{'u', 1, 50, 50}}, look);
    for (int i = 0; i < 9; ++i) {
        f.frame({}, look);  // the wait runs out 8 frames after the lift
    }
    EXPECT_EQ(states, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0}));
}

TEST(TouchArrayTest, PointsBeyondTheCapacityAreDropped) {
    TouchArray a(150);
    for (int i = 0; i < 151; ++i) {
        a.addTouchPoint({float(i), 0});
    }
    EXPECT_EQ(a.numberOfTouches(), 150);
    EXPECT_EQ(a.touchPoints()[149].x, 149.0f);
    a.resetTouches();
    EXPECT_EQ(a.numberOfTouches(), 0);
}

}  // namespace
