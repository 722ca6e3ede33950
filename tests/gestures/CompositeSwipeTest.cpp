/*
 * Checks the crossing detector and the member-based composite swipe by replaying straight strokes
 * frame by frame through GestureFrames and reading the swipe's state in each frame's cycle.
 * strokeAt builds each stroke. play joins strokes and idle gaps into one frame list and returns
 * one state per frame. firedFrames counts the frames that read 1. The parameterised cases cover
 * ordered and any-order crossings, expiry between strokes and repeated members. The single tests
 * check the exact per-frame sequence, when expiry becomes visible, single-member and type-one
 * composites, and a composite with no members.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GestureFrames.h"
#include "gestures/BiDirectionSwipe.h"
#include "gestures/CompositeSwipe.h"
#include "gestures/ControlUtil.h"
#include "gestures/CrossSwipe.h"
#include "platform/Log.h"

namespace {

// A straight 100-point stroke at `degrees` through the screen's centre.
std::vector<FrameTouches> strokeAt(float degrees, TouchEventID id) {
    // Angles run clockwise from up. With y growing downward, the start is the centre minus (dx,
    // dy) and the end is the centre plus it, so the stroke is 100 points long and passes through
    // (240, 160). For 90 degrees, dx = 50 and dy ≈ 0, giving a stroke from (190, 160) to (290,
    // 160).
    const float a = ControlUtil::degreeToPi(degrees);
    const float dx = 50 * std::sin(a), dy = -50 * std::cos(a);
    // With the default 8 moves each stroke takes 10 frames: the down, 8 moves and the lift.
    return GestureFrames::stroke(id, 240 - dx, 160 - dy, 240 + dx, 160 + dy);
}

// Strokes one after the other (a stroke of -1 is that many seconds of idle frames' worth: 13
// frames, 0.8125 s); the composite's state as the host saw it in each frame.
std::vector<int> play(GestureFrames& f, CompositeSwipe& c, const std::vector<float>& strokes) {
    std::vector<FrameTouches> frames;
    // Each stroke gets a fresh touch id, so no two strokes share an id.
    TouchEventID id = 1;
    for (float s : strokes) {
        if (s < 0) {
            // Thirteen empty frames at 0.0625 s each give 0.8125 s in which nothing touches the
            // screen.
            frames.insert(frames.end(), 13, FrameTouches{});
            continue;
        }
        const auto more = strokeAt(s, id++);
        frames.insert(frames.end(), more.begin(), more.end());
    }
    // This trailing empty frame lets the caller see the frame after the last lift, where a fired
    // composite has already returned to 0.
    frames.push_back({});
    return f.run(frames, [&] { return c.getState(); });
}

int firedFrames(const std::vector<int>& states) {
    // Only state 1 counts; the holding state 2 and the idle state 0 do not.
    int n = 0;
    for (int s : states)
        n += s == 1;
    return n;
}

// One crossing scenario: ordered goes to setIsOrded, strokes uses the same encoding as play, and
// fires is the expected number of frames in state 1.
struct CrossCase {
    const char* name;
    bool ordered;
    std::vector<float> strokes;
    int fires;
};

class CrossCases : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossCases, Fires) {
    const CrossCase& c = GetParam();
    GestureFrames f;
    // The swipe covers the whole 480x320 area and is registered with the frames' touch manager, so
    // every replayed touch reaches it.
    CrossSwipe cross({0, 0, 480, 320}, 150, &f.tm);
    cross.setIsOrded(c.ordered);
    EXPECT_EQ(firedFrames(play(f, cross, c.strokes)), c.fires);
}

// With order enforced, 135 then 45 fires and 45 then 135 does not. In "ReversedThenRightOrder",
// the 135 that follows a stray 45 starts a pair that the last 45 completes. After an idle gap, a
// lone 45 does not complete the pair, but a fresh 135 starts again. Two clean pairs fire twice.
INSTANTIATE_TEST_SUITE_P(
    Cross, CrossCases,
    ::testing::Values(CrossCase{"OrderedCross", true, {135, 45}, 1},
                      CrossCase{"OrderedOppositeStrokes", true, {315, 225}, 1},
                      CrossCase{"OrderedReversedDoesNotFire", true, {45, 135}, 0},
                      CrossCase{"ReversedThenRightOrder", true, {45, 135, 45}, 1},
                      CrossCase{"AnyOrderReversed", false, {45, 135}, 1},
                      CrossCase{"AnyOrderCross", false, {135, 45}, 1},
                      CrossCase{"TooLateSecondStroke", true, {135, -1, 45}, 0},
                      CrossCase{"TooLateThenACross", true, {135, -1, 135, 45}, 1},
                      CrossCase{"NeitherMember", false, {90, 45}, 0},
                      CrossCase{"AnyOrderRepeatedMember", false, {135, 135, 45}, 0},
                      CrossCase{"TwoCrosses", true, {135, 45, 135, 45}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompositeSwipeTest, StateFromTheCompletingReplayToTheNextFrame) {
    GestureFrames f;
    CrossSwipe cross({0, 0, 480, 320}, 150, &f.tm);
    const std::vector<int> states = play(f, cross, {135, 45});
    // Stroke 1 (10 frames) and stroke 2 hold; the second lift fires; the next frame resets.
    std::vector<int> expected(20, 2);
    // 10 frames per stroke plus the trailing frame make 21 entries; index 19 is the second lift
    // and index 20 the trailing frame.
    expected.push_back(0);
    expected[19] = 1;
    EXPECT_EQ(states, expected);
    // Firing also clears the count of strokes completed so far.
    EXPECT_EQ(cross.completeCounter(), 0);
}

TEST(CompositeSwipeTest, ExpiredWaitShowsOnlyAtTheNextBegin) {
    GestureFrames f;
    CrossSwipe cross({0, 0, 480, 320}, 150, &f.tm);
    // The play is 10 stroke frames, 13 idle frames and the trailing frame; the wait expires during
    // the idle frames.
    const std::vector<int> states = play(f, cross, {135, -1});
    // Because no new touch has begun, the state still reads 2 even though the wait has already run
    // out.
    EXPECT_EQ(states.back(), 2);
    EXPECT_TRUE(cross.isTimeout());
}

TEST(CompositeSwipeTest, SingleMemberFiresOnItsFirstStroke) {
    GestureFrames f;
    CompositeSwipe composite({0, 0, 480, 320}, 150, &f.tm);
    // The member gets no touch manager, so it sees strokes only through the composite.
    BiDirectionSwipe member(150, 90, nullptr);
    composite.addSwipe(member);
    // The member then takes the composite's region, as the next check expects.
    composite.alignAllRegion();
    EXPECT_EQ(member.getRegion(), (platform::Rect{0, 0, 480, 320}));
    // A 270-degree stroke fires the 90-degree bi-directional member as its opposite direction, so
    // one stroke completes a composite of one member.
    EXPECT_EQ(firedFrames(play(f, composite, {270})), 1);
}

TEST(CompositeSwipeTest, TypeOneFiresAtTheMoveThatCompletes) {
    GestureFrames f;
    CompositeSwipe composite({0, 0, 480, 320}, 150, &f.tm);
    // Type 1 is set on both the composite and its member; firing is then read from the composite's
    // base swipe in every frame, not only at the lift.
    composite.setType(1);
    DirectionSwipe member(150, 90, nullptr);
    member.setType(1);
    composite.addSwipe(member);
    composite.alignAllRegion();
    bool recorderFired = false;
    f.run(strokeAt(90, 1), [&] {
        recorderFired = recorderFired || composite.getBaseSwipe().getState() == 1;
        return 0;
    });
    EXPECT_TRUE(recorderFired);
}

TEST(CompositeSwipeTest, WithoutMembersTouchesAreIgnored) {
    GestureFrames f;
    CompositeSwipe composite({0, 0, 480, 320}, 150, &f.tm);
    // A composite with no members never fires and stays idle after two strokes.
    EXPECT_EQ(firedFrames(play(f, composite, {90, 90})), 0);
    EXPECT_EQ(composite.getState(), 0);
}

}  // namespace

// Without member swipes the composite ignores touches and says so once.
TEST(CompositeSwipeTest, WithoutMembersTouchesAreIgnoredWithOneLogLine) {
    std::vector<std::string> lines;
    // The sink appends every log line to the local vector.
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    GestureFrames f;
    CompositeSwipe empty({0, 0, 480, 320}, 150, &f.tm);
    // Three strokes are replayed, yet the check below expects the message exactly once.
    EXPECT_EQ(firedFrames(play(f, empty, {90, 90, 0})), 0);
    // The sink is cleared before lines goes out of scope, so the lambda never refers to a
    // destroyed vector.
    platform::setLogSink(nullptr);
    int said = 0;
    for (const auto& line : lines)
        said += line.find("composite swipe without member swipes") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(empty.getState(), 0);
}
