#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "HangGuard.h"
#include "kit/GCBasePanel.h"
#include "kit/GCPanelManager.h"

using namespace frametest;

namespace {

class GCBasePanelTest : public FrameTest {
  protected:
    void frames(GCPanelManager& pm, long first, long last) {
        for (long f = first; f <= last; ++f) {
            journal.setFrame(f);
            pm.flushPanels();
            pm.cyclePanels();
        }
    }
};

// Load steps of a blocking panel with a loading panel: one per frame from the frame after its
// start, 0, i, 2i, ... and always a last step of 100; views swap the frame after, first cycle the
// frame after that.
TEST_F(GCBasePanelTest, LoadSequencesByInterval) {
    for (int interval : {5, 20, 30}) {
        SCOPED_TRACE(interval);
        Journal local;
        GCViewManager::sharedInstance().reset();
        GCPanelManager pm;
        auto loading = std::make_shared<RecordingLoadingPanel>(local);
        auto panel = std::make_shared<RecordingPanel>(local, "P", loading, interval);
        ASSERT_TRUE(pm.addPanel(panel));

        std::vector<int> expectedLoads;
        for (int d = 0;; d += interval) {
            if (d > 99) {
                expectedLoads.push_back(100);
                break;
            }
            expectedLoads.push_back(d);
        }
        const long start = 1;
        const long steps = static_cast<long>(expectedLoads.size());
        std::vector<int> shown;  // what the loading panel shows after each loading frame
        for (long f = start; f <= start + steps + 2; ++f) {
            local.setFrame(f);
            pm.flushPanels();
            pm.cyclePanels();
            if (f <= start + steps)
                shown.push_back(loading->loadingPercentage());
        }
        auto loads = local.select("P", "load");
        ASSERT_EQ(loads.size(), expectedLoads.size());
        for (std::size_t k = 0; k < loads.size(); ++k) {
            EXPECT_EQ(loads[k].value, expectedLoads[k]);
            EXPECT_EQ(loads[k].frame, start + 1 + static_cast<long>(k));
        }
        // The loading panel is one step ahead of the step being loaded.
        EXPECT_EQ(shown.front(), 0);
        for (std::size_t k = 0; k + 1 < expectedLoads.size(); ++k) {
            EXPECT_EQ(shown[k + 1], expectedLoads[k + 1]);
        }
        EXPECT_EQ(local.select("loading", "unload").at(0).frame, start + steps + 1);
        EXPECT_EQ(local.select("P", "cycle").at(0).frame, start + steps + 2);
        pm.removePanel("P");
        pm.flushPanels();
        GCViewManager::sharedInstance().reset();
    }
}

TEST_F(GCBasePanelTest, BlockingPanelWithoutLoadingPanelLoadsOnceInStartAndShowsItsView) {
    GCPanelManager pm;
    auto panel = std::make_shared<RecordingPanel>(journal, "P");
    pm.addPanel(panel);
    auto wrapper = pm.getBasePanel("P");
    ASSERT_EQ(wrapper->view()->subnodes().size(), 1u);
    EXPECT_EQ(wrapper->view()->subnodes()[0], wrapper->runningView());
    frames(pm, 1, 2);
    auto loads = journal.select("P", "load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].value, 0);
    EXPECT_EQ(loads[0].frame, 1);
    EXPECT_EQ(journal.select("P", "cycle").size(), 2u);  // runs from its first cycle
    EXPECT_EQ(wrapper->getLoadingPercentage(), 100);
    EXPECT_TRUE(wrapper->isLoadingFinished());
}

// Removing a panel that is still loading hands its loading panel back: the next panel can wrap it.
TEST_F(GCBasePanelTest, RemovingALoadingPanelUnloadsItsLoadingPanel) {
    GCPanelManager pm;
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    pm.addPanel(std::make_shared<RecordingPanel>(journal, "A", loading, 5));
    frames(pm, 1, 4);
    ASSERT_EQ(pm.getBasePanel("A")->getState(), GCPanelStateLoading);
    pm.removePanel("A");
    frames(pm, 5, 5);
    EXPECT_EQ(journal.select("loading", "unload").size(), 1u);
    EXPECT_EQ(journal.select("A", "unload").size(), 1u);
    EXPECT_EQ(loading->node(), nullptr);
    ASSERT_TRUE(pm.addPanel(std::make_shared<RecordingPanel>(journal, "B", loading, 50)));
    frames(pm, 6, 10);
    EXPECT_EQ(journal.select("B", "load").size(), 3u);  // 0, 50, 100
}

// A non-blocking panel loads on its own thread: 0, i, 2i, ... up to the last value not above 99,
// and is marked finished at 100 without a step for 100.
TEST_F(GCBasePanelTest, NonBlockingPanelLoadsOnItsOwnThread) {
    GCPanelManager pm;
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    auto panel = std::make_shared<RecordingPanel>(journal, "P", loading, 30);
    panel->setBlocking(false);
    pm.addPanel(panel);
    auto wrapper = pm.getBasePanel("P");
    journal.setFrame(1);
    pm.flushPanels();
    // Wait for the loader through the wrapper's own join, then let the frames see the result.
    long f = 2;
    testing_wait::until([&] { return wrapper->getState() == GCPanelStateRunning; },
                        [&] {
                            journal.setFrame(f++);
                            pm.cyclePanels();
                            std::this_thread::yield();
                        });
    ASSERT_EQ(wrapper->getState(), GCPanelStateRunning);
    std::vector<int> values;
    for (const auto& e : journal.select("P", "load"))
        values.push_back(e.value);
    EXPECT_EQ(values, (std::vector<int>{0, 30, 60, 90}));
    EXPECT_EQ(wrapper->displayLoadingPercentage(), 100);
    EXPECT_EQ(wrapper->view()->subnodes().at(0), wrapper->runningView());
}

TEST_F(GCBasePanelTest, TiltSamplesReachALoadingPanel) {
    GCPanelManager pm;
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    pm.addPanel(std::make_shared<RecordingPanel>(journal, "P", loading, 5));
    frames(pm, 1, 2);
    pm.dispatchAccelerationsToPanels({GCAcceleration(7.0, 0, 0, -1)});
    EXPECT_EQ(journal.select("P", "tilt").size(), 1u);
}

}  // namespace

namespace {

// A blocking panel whose loading interval is 0 or below still finishes loading, in steps of 20.
TEST_F(GCBasePanelTest, BlockingPanelWithoutAPositiveIntervalFinishesLoading) {
    for (int interval : {0, -5}) {
        SCOPED_TRACE(interval);
        Journal local;
        GCPanelManager pm;
        auto loading = std::make_shared<RecordingLoadingPanel>(local);
        pm.addPanel(std::make_shared<RecordingPanel>(local, "P", loading, interval));
        for (long f = 1; f <= 10; ++f) {
            local.setFrame(f);
            pm.flushPanels();
            pm.cyclePanels();
        }
        std::vector<int> loads;
        for (const auto& e : local.select("P", "load"))
            loads.push_back(e.value);
        EXPECT_EQ(loads, (std::vector<int>{0, 20, 40, 60, 80, 100}));
        EXPECT_EQ(pm.getBasePanel("P")->getState(), GCPanelStateRunning);
        pm.removePanel("P");
        pm.flushPanels();
        GCViewManager::sharedInstance().reset();  // the panel goes before its journal
    }
}

// The screen changes while the current panel still loads behind the shared loading panel: its
// removal and the next panel's addition come in one frame. The next panel takes the loading
// panel over once the removal has handed it back, even when its unload forgets to.
TEST_F(GCBasePanelTest, ScreenChangeWhileTheCurrentPanelLoads) {
    class ForgetfulLoadingPanel : public GCLoadingPanel {
      public:
        void unload() override { ++unloads; }
        int unloads = 0;
    };
    for (bool forgetful : {false, true}) {
        SCOPED_TRACE(forgetful);
        Journal local;
        GCPanelManager pm;
        std::shared_ptr<GCLoadingPanel> loading;
        if (forgetful)
            loading = std::make_shared<ForgetfulLoadingPanel>();
        else
            loading = std::make_shared<RecordingLoadingPanel>(local);
        pm.addPanel(std::make_shared<RecordingPanel>(local, "A", loading, 5));
        for (long f = 1; f <= 4; ++f) {
            pm.flushPanels();
            pm.cyclePanels();
        }
        ASSERT_EQ(pm.getBasePanel("A")->getState(), GCPanelStateLoading);
        pm.removePanel("A");
        ASSERT_TRUE(pm.addPanel(std::make_shared<RecordingPanel>(local, "B", loading, 50)));
        for (long f = 5; f <= 10; ++f) {
            local.setFrame(f);
            pm.flushPanels();
            pm.cyclePanels();
        }
        std::vector<int> loads;
        for (const auto& e : local.select("B", "load"))
            loads.push_back(e.value);
        EXPECT_EQ(loads, (std::vector<int>{0, 50, 100}));
        auto b = pm.getBasePanel("B");
        EXPECT_EQ(b->getState(), GCPanelStateRunning);
        EXPECT_EQ(b->view()->subnodes().at(0), b->runningView());
        EXPECT_EQ(loading->node(), nullptr);
        EXPECT_EQ(local.select("A", "unload").size(), 1u);
        pm.removePanel("B");
        pm.flushPanels();
        GCViewManager::sharedInstance().reset();
    }
}

}  // namespace
