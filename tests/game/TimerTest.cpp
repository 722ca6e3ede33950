/*
 * Checks Timer against a virtual clock installed for each test: the remaining time moves by the
 * clock's gaps between cycles, paused time is left out, a count-down stops at zero and a limited
 * count-up stops at its limit. It also checks the minute and hour texts. The tests use 1 as the
 * second constructor argument to count down and 0 to count up.
 */
#include <gtest/gtest.h>

#include "game/canvas/Timer.h"
#include "platform/Clock.h"

namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::setClock(clock); }
    // Clears the installed clock so the next test does not read this one's virtual clock.
    void TearDown() override { platform::setClock(nullptr); }
    // The virtual clock starts at 500 s and moves only when the test calls advance, so every gap
    // between cycles is exact.
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(500.0);
};

TEST_F(TimerTest, CountDownByFramesAndAStallCountsOneSecond) {
    Timer t(180, 1, nullptr, 10, 10);
    EXPECT_EQ(t.remainTime(), 180.0);
    t.cycle();  // created paused
    EXPECT_EQ(t.remainTime(), 180.0);
    t.resume();
    for (int i = 0; i < 3; ++i) {
        clock->advance(0.05);
        t.cycle();
    }
    // Three 0.05 s gaps: 180 - 0.15 = 179.85.
    EXPECT_NEAR(t.remainTime(), 179.85, 1e-9);
    // A 5 s stall counts as one second: 179.85 - 1 = 178.85.
    clock->advance(5.0);
    t.cycle();
    EXPECT_NEAR(t.remainTime(), 178.85, 1e-9);
    EXPECT_FALSE(t.isTimeOver());
}

TEST_F(TimerTest, CountDownStopsAtZero) {
    Timer t(1, 1, nullptr, 0, 0);
    t.resume();
    // Two 0.6 s gaps total 1.2 s, more than the 1 s set, so the time stops at 0 instead of going
    // negative.
    clock->advance(0.6);
    t.cycle();
    clock->advance(0.6);
    t.cycle();
    EXPECT_EQ(t.remainTime(), 0.0);
    EXPECT_TRUE(t.isTimeOver());
    clock->advance(0.5);
    t.cycle();
    EXPECT_EQ(t.remainTime(), 0.0);
}

TEST_F(TimerTest, CountUpWithAndWithoutLimit) {
    Timer unlimited(-1, 0, nullptr, 0, 0);
    Timer limited(60, 0, nullptr, 0, 0);
    unlimited.resume();
    limited.resume();
    for (int i = 0; i < 70; ++i) {
        clock->advance(0.95);
        unlimited.cycle();
        limited.cycle();
    }
    EXPECT_NEAR(unlimited.remainTime(), 70 * 0.95, 1e-6);
    EXPECT_FALSE(unlimited.isTimeOver());
    // Stops once at or past the limit, past it by at most one frame's gap.
    EXPECT_GE(limited.remainTime(), 60.0);
    EXPECT_LT(limited.remainTime(), 60.95);
    EXPECT_TRUE(limited.isTimeOver());
}

TEST_F(TimerTest, PausedTimeIsNotCountedAndResetPauses) {
    Timer t(100, 1, nullptr, 0, 0);
    t.resume();
    clock->advance(0.5);
    t.cycle();
    t.pause();
    clock->advance(10.0);
    t.cycle();
    t.resume();
    clock->advance(0.25);
    t.cycle();
    // 100 - 0.5 - 0.25 = 99.25; the 10 s that passed while paused is left out.
    EXPECT_NEAR(t.remainTime(), 99.25, 1e-9);
    t.resetTimer();
    EXPECT_EQ(t.remainTime(), 100.0);
    EXPECT_TRUE(t.isPause());
    t.resetTimerWithTime(30);
    EXPECT_EQ(t.remainTime(), 30.0);
    EXPECT_EQ(t.initTime(), 30);
}

TEST_F(TimerTest, Texts) {
    // 75.5 s reads as minutes, seconds and hundredths; hoursText(3725) reads as hours, minutes and
    // seconds.
    EXPECT_EQ(Timer::minutesText(75.5), "01:15:50");
    EXPECT_EQ(Timer::hoursText(3725.0), "01:02:05");
    EXPECT_EQ(Timer::minutesText(0.0), "00:00:00");
    Timer t(0, 1, nullptr, 0, 0);
    EXPECT_EQ(t.getRemainTimeString(), "00:00:00");
    t.setCurrentTime(75.5f);
    EXPECT_EQ(t.getRemainTimeString(), "01:15:50");
    t.draw();  // no drawer: draws nothing, and does not fail
}

}  // namespace
