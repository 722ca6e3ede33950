#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "FrameTestSupport.h"
#include "HangGuard.h"
#include "kit/GCEAGLPanel.h"
#include "kit/GCView.h"
#include "platform/Display.h"
#include "platform/GLContext.h"

using namespace frametest;

namespace {

// Clears its framebuffer to one colour.
class ClearPanel : public GCEAGLPanel {
public:
    explicit ClearPanel(std::shared_ptr<GCLoadingPanel> loading = nullptr)
        : GCEAGLPanel("clear", std::move(loading)) {
        setLoadingPercentageInterval(50);
    }
    void setupView(GCView&) override { setups.fetch_add(1); }
    void drawRectInView(platform::Rect, GCView&) override {
        glViewport(0, 0, backingWidth(), backingHeight());
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draws.fetch_add(1);
    }
    std::atomic<int> setups{0};
    std::atomic<int> draws{0};
};

class HeadlessEAGLPanelTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (!platform::Display::initialized() && !platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
    }
    // Serves the main queue until `done`.
    template <typename Pred>
    bool pumpUntil(Pred done) {
        auto& queue = platform::MainQueue::shared();
        return testing_wait::until(done, [&] {
            queue.runPending();
            queue.waitForWork(0.005);
        });
    }
    static const std::uint8_t* centre(const platform::Image& image) {
        return image.at(image.width / 2, image.height / 2);
    }
};

// The panel's framebuffer is the turned view's 480 x 320 with a depth buffer and complete;
// setupView runs once; what the panel draws on the game thread shows in the composed window.
TEST_F(HeadlessEAGLPanelTest, FramebufferSetupAndDrawingShowInTheWindow) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    auto controller = std::make_unique<GCCanvasController>(canvas);
    auto root = platform::Display::instance().rootView();
    root->addSubview(controller->mainView()->view());
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    auto panel = std::make_shared<ClearPanel>(loading);
    ASSERT_TRUE(controller->addPanel(panel));
    controller->start();
    ASSERT_TRUE(pumpUntil([&] { return panel->draws.load() >= 5; }));
    controller->stopAndJoin();
    platform::MainQueue::shared().runPending();

    EXPECT_TRUE(logged("init eagl panel"));
    EXPECT_FALSE(logged("failed to setup context"));
    EXPECT_FALSE(logged("Framebuffer incomplete"));
    EXPECT_EQ(panel->backingWidth(), 480);
    EXPECT_EQ(panel->backingHeight(), 320);
    EXPECT_NE(panel->viewFramebuffer(), 0u);
    EXPECT_NE(panel->depthRenderbuffer(), 0u);
    EXPECT_EQ(panel->setups.load(), 1);

    platform::Display::instance().compose(true);
    platform::Image window = platform::Display::instance().readWindow();
    ASSERT_FALSE(window.empty());
    const std::uint8_t* p = centre(window);
    EXPECT_LT(p[0], 30);
    EXPECT_GT(p[1], 225);
    EXPECT_LT(p[2], 30);

    controller.reset();
    panel.reset();
    EXPECT_TRUE(logged("eaglpanel dealloc, context retain count="));
    root->removeFromSuperview();
    for (auto& sub : std::vector(root->subviews())) sub->removeFromSuperview();
}

// A 2D first screen behind the loading screen posts its event; the canvas swaps in a 3D screen
// behind the same loading screen, whose view is set up once.
TEST_F(HeadlessEAGLPanelTest, CanvasSwitchesFromA2DScreenToA3DScreen) {
    auto canvas = std::make_shared<TestCanvas>(journal);
    auto loading = std::make_shared<RecordingLoadingPanel>(journal);
    std::shared_ptr<ClearPanel> scene;
    canvas->builders["scene"] = [&] {
        scene = std::make_shared<ClearPanel>(loading);
        return scene;
    };
    auto controller = std::make_unique<GCCanvasController>(canvas);
    auto root = platform::Display::instance().rootView();
    root->addSubview(controller->mainView()->view());
    auto splash = std::make_shared<RecordingPanel>(journal, "presplash", loading, 50);
    splash->onCycle = [](RecordingPanel& p, int n) {
        if (n == 3) p.postQueued("scene");
    };
    ASSERT_TRUE(controller->addPanel(splash));
    controller->start();
    ASSERT_TRUE(pumpUntil([&] { return scene && scene->draws.load() >= 2; }));
    controller->stopAndJoin();
    EXPECT_EQ(journal.select("canvas", "unknown:scene").size(), 1u);
    EXPECT_EQ(journal.select("loading", "load").size(), 2u);  // once per screen
    EXPECT_EQ(scene->setups.load(), 1);
    EXPECT_EQ(scene->backingWidth(), 480);
    controller.reset();
    splash.reset();
    scene.reset();
    for (auto& sub : std::vector(root->subviews())) sub->removeFromSuperview();
}

}  // namespace

TEST(GCEAGLPanelSurfaceWait, AStoppingGameReleasesPanelsWaitingForTheirSurface) {
    ClearPanel waiting;
    std::atomic<bool> ready{true};
    // A wait that only the abandon can end: were it ignored, the test would hang, not pass.
    constexpr double kForever = 1e9;
    std::thread loader([&] { ready = waiting.waitForSurface(kForever); });
    GCEAGLPanel::abandonSurfaceWaits();
    loader.join();
    EXPECT_FALSE(ready.load());
    // Later waits of that panel end at once; a panel made afterwards waits as usual.
    EXPECT_FALSE(waiting.waitForSurface(kForever));
    ClearPanel later;
    EXPECT_FALSE(later.waitForSurface(0.01));
}
