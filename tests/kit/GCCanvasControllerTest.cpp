#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "FrameTestSupport.h"
#include "HangGuard.h"
#include "kit/GCBasePanel.h"
#include "kit/GCCanvasController.h"
#include "kit/GCEventManager.h"
#include "kit/GCPanelManager.h"
#include "kit/GCView.h"
#include "kit/TouchableInterface.h"
#include "kit/TouchesManager.h"
#include "platform/Touch.h"

using namespace frametest;

namespace {

class GCCanvasControllerTest : public FrameTest {
  protected:
    // Runs frames first..last, stamping the journal; `after` sees each frame's end.
    void runFrames(GCCanvasController& controller, long first, long last,
                   const std::function<void(long)>& after = {}) {
        for (long f = first; f <= last; ++f) {
            journal.setFrame(f);
            ASSERT_TRUE(controller.runFrame());
            if (after)
                after(f);
        }
    }
};

// A panel that posts a named event in frame N: its successor loads 0 at N+3 and 100 at N+23, the
// views swap at N+24 and the successor's first cycle is at N+25 (interval 5).
TEST_F(GCCanvasControllerTest, ScreenSwitchTimeline) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    canvas->builders["next"] = [&] {
        return std::make_shared<RecordingPanel>(journal, "B", loading, 5);
    };
    GCCanvasController controller(canvas);
    auto first = std::make_shared<RecordingPanel>(journal, "A");
    const long N = 3;  // A runs from frame 1 (loaded in its start) and posts in its third cycle
    first->onCycle = [](RecordingPanel& p, int cycle) {
        if (cycle == 3)
            p.postQueued("next");
    };
    ASSERT_TRUE(controller.addPanel(first));
    first.reset();

    long swapFrame = -1;
    runFrames(controller, 1, N + 26, [&](long f) {
        auto b = controller.panelManager().getBasePanel("B");
        if (swapFrame < 0 && b && b->view()->subnodes().size() == 1 &&
            b->view()->subnodes()[0] == b->runningView()) {
            swapFrame = f;
        }
    });

    auto unknown = journal.select("canvas", "unknown:next");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].frame, N + 1);
    auto aUnload = journal.select("A", "unload");
    ASSERT_EQ(aUnload.size(), 1u);
    EXPECT_EQ(aUnload[0].frame, N + 2);
    ASSERT_EQ(journal.select("A", "destroyed").size(), 1u);
    EXPECT_EQ(journal.select("A", "destroyed")[0].frame, N + 2);

    auto loads = journal.select("B", "load");
    ASSERT_EQ(loads.size(), 21u);
    for (std::size_t k = 0; k < loads.size(); ++k) {
        EXPECT_EQ(loads[k].value, static_cast<int>(5 * k));
        EXPECT_EQ(loads[k].frame, N + 3 + static_cast<long>(k));
    }
    EXPECT_EQ(loads.front().frame, N + 3);
    EXPECT_EQ(loads.back().frame, N + 23);
    EXPECT_EQ(swapFrame, N + 24);
    auto unloadLoading = journal.select("loading", "unload");
    ASSERT_EQ(unloadLoading.size(), 1u);
    EXPECT_EQ(unloadLoading[0].frame, N + 24);
    auto cycles = journal.select("B", "cycle");
    ASSERT_FALSE(cycles.empty());
    EXPECT_EQ(cycles.front().frame, N + 25);
    EXPECT_EQ(cycles.front().value, 1);
    // The old panel was unloaded before the new one's loading panel was loaded.
    EXPECT_LT(journal.indexOf("A", "unload"), journal.indexOf("loading", "load"));
}

TEST_F(GCCanvasControllerTest, RefusedPanelIsReportedAndKeepsTheOldScreen) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    GCCanvasController controller(canvas);
    ASSERT_TRUE(controller.addPanel(std::make_shared<RecordingPanel>(journal, "A")));
    auto twin = std::make_shared<RecordingPanel>(journal, "A");
    EXPECT_FALSE(controller.addPanel(twin));
    EXPECT_EQ(twin->node(), nullptr);  // never wrapped
    EXPECT_EQ(controller.getCurrentPanels(), std::vector<std::string>{"A"});
    EXPECT_NE(controller.getPanel("A"), twin);
}

// The loop sleeps to a fixed deadline; a late frame is followed at once by the next, and the
// schedule restarts from the end of the late frame.
TEST_F(GCCanvasControllerTest, PacingDoesNotCatchUpALateFrame) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    GCCanvasController controller(canvas);
    auto panel = std::make_shared<RecordingPanel>(journal, "A");
    std::vector<double> starts;
    GCCanvasController* c = &controller;
    panel->onCycle = [&starts, c, this](RecordingPanel&, int cycle) {
        starts.push_back(m_clock->now());
        if (cycle == 3)
            m_clock->advance(0.12);  // this frame takes 0.12 s
        if (cycle == 6)
            c->signalStop();
    };
    controller.addPanel(panel);
    const double t0 = m_clock->now();
    controller.run();

    ASSERT_EQ(starts.size(), 6u);
    const double expected[] = {t0, t0 + 0.05, t0 + 0.10, t0 + 0.22, t0 + 0.27, t0 + 0.32};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(starts[i], expected[i], 1e-9) << "frame " << i + 1;
    }
    EXPECT_EQ(journal.select("canvas", "didStarted").size(), 1u);
    EXPECT_EQ(journal.select("canvas", "willStop").size(), 1u);
    // Stopped at the start of frame 7: nothing was flushed, dispatched or cycled.
    EXPECT_EQ(controller.frameCount(), 6);
}

TEST_F(GCCanvasControllerTest, DidStartedRunsAfterTheFirstCycleAndStopSkipsTheFrame) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    GCCanvasController controller(canvas);
    controller.addPanel(std::make_shared<RecordingPanel>(journal, "A"));
    runFrames(controller, 1, 2);
    auto all = journal.entries();
    int cycle1 = journal.indexOf("A", "cycle");
    int started = journal.indexOf("canvas", "didStarted");
    EXPECT_LT(cycle1, started);
    EXPECT_EQ(journal.select("canvas", "didStarted").size(), 1u);

    controller.pause();  // the stop flag
    auto before = journal.entries().size();
    EXPECT_FALSE(controller.runFrame());
    EXPECT_EQ(journal.entries().size(), before);
}

TEST_F(GCCanvasControllerTest, RemovePanelDropsEventsQueuedForIt) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    GCCanvasController controller(canvas);
    controller.addPanel(std::make_shared<RecordingPanel>(journal, "A"));
    runFrames(controller, 1, 1);
    auto& events = controller.eventManager();
    events.addLocalEventIntoLocalQueue(GCEvent::initWithSenderImmediateTypeNameDataTargets(
        "x", false, std::nullopt, "forA", {}, {"A"}));
    events.addLocalEventIntoLocalQueue(GCEvent::initWithSenderImmediateTypeNameDataTargets(
        "x", false, std::nullopt, "untargeted"));
    controller.removePanel("A");
    runFrames(controller, 2, 2);
    EXPECT_TRUE(journal.select("A", "event:forA").empty());
    EXPECT_EQ(journal.select("canvas", "unknown:untargeted").size(), 1u);
    EXPECT_TRUE(controller.getCurrentPanels().empty());
}

}  // namespace

namespace {

// Counts what the touch queue replays to it (game thread).
class CountingTouchable : public TouchableInterface {
  public:
    bool isTouchWithinRegion(const TouchEvent&) override { return true; }
    std::optional<TouchEventID> lastEventID() const override { return std::nullopt; }
    void beginTouch(const TouchEvent& e) override {
        began.fetch_add(1);
        lastX.store(e.location().x);
    }
    void moveTouch(const TouchEvent&) override {}
    void endTouch(const TouchEvent&) override {}
    void cancelTouch(const TouchEvent&) override {}
    void resetState() override {}
    int getState() const override { return 0; }
    void beforeCycle() override {}
    void touchBeingDelloc() override {}
    std::atomic<int> began{0};
    std::atomic<float> lastX{0};
};

class TouchTiltPanel : public RecordingPanel {
  public:
    TouchTiltPanel(Journal& journal, std::shared_ptr<GCLoadingPanel> loading)
        : RecordingPanel(journal, "B", std::move(loading), 50) {}
    ~TouchTiltPanel() override { touchesManager().unregisterTouchable(&touchable); }
    void load(int p) override {
        RecordingPanel::load(p);
        if (p == 0)
            touchesManager().registerTouchable(&touchable);
    }
    void cycle() override {
        RecordingPanel::cycle();
        running.store(true);
    }
    void handleAccelerations(const std::vector<GCAcceleration>& samples) override {
        tilts.fetch_add(static_cast<int>(samples.size()));
    }
    CountingTouchable touchable;
    std::atomic<bool> running{false};
    std::atomic<int> tilts{0};
};

// The game thread runs the loop while the main thread replays view commands and delivers touches
// and tilt samples; a screen switch happens on the way. Stopping leaves the loop and joins.
TEST_F(GCCanvasControllerTest, GameThreadWithMainThreadReplayTouchesAndTilt) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    std::shared_ptr<TouchTiltPanel> second;
    std::mutex secondMutex;
    canvas->builders["next"] = [&] {
        auto panel = std::make_shared<TouchTiltPanel>(journal, loading);
        std::lock_guard<std::mutex> lock(secondMutex);
        second = panel;
        return panel;
    };
    auto controller = std::make_unique<GCCanvasController>(canvas);
    auto first = std::make_shared<RecordingPanel>(journal, "A");
    first->onCycle = [](RecordingPanel& p, int cycle) {
        if (cycle == 2)
            p.postQueued("next");
    };
    controller->addPanel(first);
    first.reset();
    controller->start();

    auto& queue = platform::MainQueue::shared();
    bool touched = false;
    bool done = false;
    const auto guard = std::chrono::steady_clock::now() + testing_wait::kHangGuard;
    while (!done && std::chrono::steady_clock::now() < guard) {
        queue.runPending();
        std::shared_ptr<TouchTiltPanel> b;
        {
            std::lock_guard<std::mutex> lock(secondMutex);
            b = second;
        }
        if (b && b->running.load()) {
            auto node = b->node();
            auto view = node ? node->view() : nullptr;
            if (view && !touched) {
                auto touch = std::make_shared<platform::Touch>(7, platform::Point{300, 40}, 1, 0.0,
                                                               view->view());
                view->view()->touchesBegan({touch}, {0.0, {touch}});
                touched = true;
            }
            controller->accelerometerDidAccelerate({1.0, 0.1, 0.2, -0.9});
            done = b->touchable.began.load() > 0 && b->tilts.load() > 0;
        }
        queue.waitForWork(0.001);
    }
    controller->stopAndJoin();
    queue.runPending();
    ASSERT_TRUE(done);
    EXPECT_FLOAT_EQ(second->touchable.lastX.load(), 40.0f);  // landscape x = portrait y
    EXPECT_EQ(journal.select("canvas", "didStarted").size(), 1u);
    EXPECT_EQ(journal.select("canvas", "willStop").size(), 1u);
    EXPECT_EQ(journal.select("A", "destroyed").size(), 1u);
    controller.reset();
}

}  // namespace

namespace {

// The canvas tells when it is finally released.
class EndingCanvas : public TestCanvas {
  public:
    EndingCanvas(Journal& journal, std::atomic<bool>& gone) : TestCanvas(journal), m_gone(gone) {}
    ~EndingCanvas() override { m_gone.store(true); }

  private:
    std::atomic<bool>& m_gone;
};

// Stopping the controller from the game thread ends the loop (the main thread joins later), and
// destroying it there ends the loop after that step: the canvas hears willStop once, nothing
// cycles afterwards, and the program goes on.
TEST_F(GCCanvasControllerTest, StoppedOrDestroyedFromTheGameThread) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        Journal local;
        std::atomic<bool> canvasGone{false};
        auto canvas = std::make_shared<EndingCanvas>(local, canvasGone);
        auto* controller = new GCCanvasController(canvas);
        auto panel = std::make_shared<RecordingPanel>(local, "A");
        panel->onCycle = [controller, destroy](RecordingPanel&, int n) {
            if (n != 3)
                return;
            if (destroy)
                delete controller;
            else
                controller->stopAndJoin();
        };
        controller->addPanel(panel);
        panel.reset();
        controller->start();
        if (destroy)
            canvas.reset();  // the loop frees it once the controller is gone
        auto& queue = platform::MainQueue::shared();
        auto ended = [&] {
            return destroy ? canvasGone.load() : !local.select("canvas", "willStop").empty();
        };
        ASSERT_TRUE(testing_wait::until(ended, [&] {
            queue.runPending();
            queue.waitForWork(0.001);
        }));
        if (!destroy) {
            canvas.reset();
            delete controller;  // joins the ended thread
        }
        queue.runPending();
        EXPECT_EQ(local.select("canvas", "willStop").size(), 1u);
        EXPECT_EQ(local.select("A", "cycle").size(), 3u);
        if (destroy) {
            EXPECT_TRUE(logged("canvas controller destroyed on the game thread"));
        }
        GCViewManager::sharedInstance().reset();
    }
}

}  // namespace
