#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kit/TouchableInterface.h"
#include "kit/TouchesManager.h"

namespace {

// A rectangle that records what the queue tells it; it follows the touch it began with.
class RecordingTouchable : public TouchableInterface {
  public:
    RecordingTouchable(std::string tag, platform::Rect region, std::vector<std::string>& log)
        : m_tag(std::move(tag)), m_region(region), m_log(log) {}
    bool isTouchWithinRegion(const TouchEvent& e) override {
        auto p = e.location();
        return p.x >= m_region.x && p.x <= m_region.x + m_region.width && p.y >= m_region.y &&
               p.y <= m_region.y + m_region.height;
    }
    std::optional<TouchEventID> lastEventID() const override { return m_last; }
    void beginTouch(const TouchEvent& e) override {
        note("begin", e);
        m_last = e.eventID();
    }
    void moveTouch(const TouchEvent& e) override { note("move", e); }
    void endTouch(const TouchEvent& e) override { note("end", e); }
    void cancelTouch(const TouchEvent& e) override { note("cancel", e); }
    void resetState() override {
        m_log.push_back(m_tag + ":reset");
        m_last.reset();
        state = 0;
    }
    int getState() const override { return state; }
    void beforeCycle() override { m_log.push_back(m_tag + ":before"); }
    void touchBeingDelloc() override { handlerGone = true; }

    int state = 0;
    bool handlerGone = false;

  private:
    void note(const char* what, const TouchEvent& e) {
        m_log.push_back(m_tag + ":" + what + ":" + std::to_string(e.eventID()));
    }
    std::string m_tag;
    platform::Rect m_region;
    std::vector<std::string>& m_log;
    std::optional<TouchEventID> m_last;
};

TouchEventPtr at(TouchEventID id, float x, float y) {
    return std::make_shared<TouchEvent>(0.0, platform::Point{x, y}, platform::Point{x, y}, id);
}

class TouchesManagerTest : public ::testing::Test {
  protected:
    // The panel's per-frame steps.
    void frame() {
        tm.doBeforeCycleAllTouchable();
        tm.dispatchToTouchable();
        tm.resetAllFiredTouchable();
        tm.clearAllActiveTouchesQueueAndSwitch();
    }
    std::vector<std::string> replayed() {
        std::vector<std::string> out;
        for (const auto& line : log) {
            if (line.find(":before") == std::string::npos)
                out.push_back(line);
        }
        log.clear();
        return out;
    }
    RecordingTouchable& make(const std::string& tag, platform::Rect region) {
        touchables.emplace_back(tag, region, log);
        return touchables.back();
    }
    std::vector<std::string> log;
    std::deque<RecordingTouchable> touchables;  // outlive the queue, which tells them it goes
    TouchesManager tm;
};

// Kinds are replayed began, moved, ended, cancelled whatever their arrival order; a touch queued
// before a switch is replayed in the next frame.
TEST_F(TouchesManagerTest, ReplayOrderAndFrameOfReplay) {
    tm.registerTouchable(&make("T", {0, 0, 480, 320}));
    frame();
    EXPECT_TRUE(replayed().empty());

    // Converted during the next frame, before its switch.
    tm.addIntoTouchesMovedQueue(at(1, 10, 10));  // touch 1 was already down
    tm.addIntoTouchesBeganQueue(at(2, 20, 20));
    tm.addIntoTouchesEndedQueue(at(2, 21, 21));  // touch 2 begins and ends between two switches
    tm.addIntoTouchesCancelledQueue(at(3, 30, 30));
    EXPECT_EQ(tm.collectingCount(), 4u);
    frame();
    EXPECT_TRUE(replayed().empty());
    frame();
    // T follows touch 2 from its begin on: touches 1 and 3 do not reach it.
    EXPECT_EQ(replayed(), (std::vector<std::string>{"T:begin:2", "T:end:2"}));
    frame();
    EXPECT_TRUE(replayed().empty());  // dropped after their replay
}

TEST_F(TouchesManagerTest, AFollowingTouchableIgnoresOtherTouchesAndIsResetWhenItsTouchLeaves) {
    tm.registerTouchable(&make("B", {0, 0, 100, 100}));
    tm.addIntoTouchesBeganQueue(at(1, 50, 50));
    frame();
    frame();
    EXPECT_EQ(replayed(), std::vector<std::string>{"B:begin:1"});

    tm.addIntoTouchesBeganQueue(at(2, 60, 60));  // another finger inside: ignored
    tm.addIntoTouchesMovedQueue(at(2, 61, 61));
    tm.addIntoTouchesMovedQueue(at(1, 70, 70));    // own finger inside: delivered
    tm.addIntoTouchesMovedQueue(at(1, 200, 70));   // own finger leaves: reset
    tm.addIntoTouchesEndedQueue(at(2, 300, 300));  // a stranger outside: nothing
    frame();
    frame();
    EXPECT_EQ(replayed(), (std::vector<std::string>{"B:move:1", "B:reset"}));
}

TEST_F(TouchesManagerTest, OnlyFiredTouchablesAreResetAfterTheCycle) {
    auto& idle = make("I", {0, 0, 1, 1});
    auto& fired = make("F", {0, 0, 1, 1});
    auto& holding = make("H", {0, 0, 1, 1});
    fired.state = 1;
    holding.state = 2;
    tm.registerTouchable(&idle);
    tm.registerTouchable(&fired);
    tm.registerTouchable(&holding);
    frame();
    EXPECT_EQ(replayed(), std::vector<std::string>{"F:reset"});
    EXPECT_EQ(holding.getState(), 2);
    tm.unregisterTouchable(&fired);
    EXPECT_EQ(tm.touchableList().size(), 2u);
}

TEST_F(TouchesManagerTest, NoTouchablesDropsTheFrameAndDestructionTellsTheTouchables) {
    tm.addIntoTouchesBeganQueue(at(1, 1, 1));
    frame();
    frame();
    EXPECT_EQ(tm.collectingCount(), 0u);
    auto& t = make("T", {0, 0, 1, 1});
    {
        TouchesManager local;
        local.registerTouchable(&t);
    }
    EXPECT_TRUE(t.handlerGone);
}

}  // namespace

namespace {

// A touchable's callback may queue a touch (as a handler on the game thread would): it lands in
// the collecting buffer for the next frame instead of blocking on the queue's lock.
TEST_F(TouchesManagerTest, ACallbackThatQueuesATouchDoesNotBlock) {
    class Reposting : public RecordingTouchable {
      public:
        Reposting(TouchesManager& tm, std::vector<std::string>& log)
            : RecordingTouchable("R", {0, 0, 480, 320}, log), m_tm(tm) {}
        void beginTouch(const TouchEvent& e) override {
            RecordingTouchable::beginTouch(e);
            m_tm.addIntoTouchesEndedQueue(at(e.eventID(), 5, 5));
        }

      private:
        TouchesManager& m_tm;
    };
    Reposting r(tm, log);
    tm.registerTouchable(&r);
    frame();
    tm.addIntoTouchesBeganQueue(at(4, 10, 10));
    frame();
    frame();
    EXPECT_EQ(replayed(), (std::vector<std::string>{"R:begin:4"}));
    frame();
    EXPECT_EQ(replayed(), (std::vector<std::string>{"R:end:4"}));
    tm.unregisterTouchable(&r);
}

}  // namespace
