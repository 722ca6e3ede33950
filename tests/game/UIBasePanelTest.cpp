// The panel base: slides of the menu bar, taps that show and hide it, banner and popup timing,
// and a whole panel on the headless GL driven by touches from another thread.

#include <cmath>
#include <filesystem>
#include <thread>

#include "MenuTestSupport.h"
#include "engine2d/M2DOpenGLImage.h"
#include "game/canvas/GameCanvas.h"
#include "game/ui/UIBasePanel.h"
#include "kit/GCView.h"
#include "platform/Touch.h"

namespace {

class TestPanel : public UIBasePanel {
  public:
    TestPanel(std::optional<std::string> menu, GameCanvas* canvas)
        : UIBasePanel("test", nullptr, std::move(menu), canvas) {}
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int t, int j,
                                                        const std::string& name) override {
        delegate.selectedTitleIndexWithSubMenuIndexWithMenuName(t, j, name);
    }
    std::vector<std::string> sounds;
    RecordingDelegate delegate;

  protected:
    void playSound(const std::string& name) override { sounds.push_back(name); }
};

class HeadlessUIBasePanelTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        if (IsSkipped())
            return;
        view = GCView::initWithFrameDelegate(panel->frame(), nullptr);
        ASSERT_TRUE(view);
        panel->load();
        ASSERT_TRUE(panel->getMenuBar());
    }
    // One touch at a landscape screen point through the panel's view adapter (main-thread path).
    void touch(platform::TouchPhase phase, platform::Point p) {
        const platform::Point window{320 - p.y, p.x};
        if (phase == platform::TouchPhase::Began) {
            current = std::make_shared<platform::Touch>(++touchId, window, 1, 0.0, view->view());
        } else {
            current->update(phase, window, 0.0);
        }
        platform::TouchEventInfo info{0.0, {current}};
        switch (phase) {
            case platform::TouchPhase::Began:
                panel->adapterTouchesBegan(*view, {current}, info);
                break;
            case platform::TouchPhase::Moved:
                panel->adapterTouchesMoved(*view, {current}, info);
                break;
            default:
                panel->adapterTouchesEnded(*view, {current}, info);
                break;
        }
    }
    void tap(platform::Point p) {
        touch(platform::TouchPhase::Began, p);
        touch(platform::TouchPhase::Ended, p);
    }
    void frame() {
        panel->beforeDispatchTouches();
        panel->beforeCycle();
        panel->dispatchTouches();
        panel->cycle();
        panel->afterCycle();
        panel->afterDispatchTouches();
    }
    MenuBar& bar() { return *panel->getMenuBar(); }

    std::shared_ptr<TestPanel> panel = std::make_shared<TestPanel>("testMenu.xml", nullptr);
    std::shared_ptr<GCView> view;
    std::shared_ptr<platform::Touch> current;
    std::uint64_t touchId = 0;
};

TEST_F(HeadlessUIBasePanelTest, LoadingBuildsTheBarAndTheTab) {
    EXPECT_TRUE(panel->blocking());
    EXPECT_EQ(panel->loadingPercentageInterval(), 5);
    EXPECT_EQ(bar().getFrame().x, 10);
    EXPECT_EQ(bar().titleCount(), 5);
    EXPECT_EQ(bar().delegate(), panel.get());
    EXPECT_EQ(panel->menuSwitchRect(), (platform::Rect{0, 0, 40, 40}));  // the tab's hit area
    EXPECT_EQ(panel->leftTopBarMWAlpha(), 0);
    EXPECT_EQ(panel->effectIndex(), -1);

    auto plain = std::make_shared<TestPanel>(std::nullopt, nullptr);
    plain->load();
    EXPECT_EQ(plain->getMenuBar(), nullptr);
}

// A slide-in from -140 towards 10 moves by 50, 33.3, 22.2, ... and stops on the first cycle at
// x >= 10, enabled; a slide-out moves at least 2 per cycle and ends invisible at x <= -140.
TEST_F(HeadlessUIBasePanelTest, SlidesInAndOut) {
    panel->setIsMenuBarEnableIsAnimated(false, false);
    EXPECT_EQ(bar().getPosition().x, -140);
    EXPECT_FALSE(bar().isVisible());
    panel->setIsMenuBarEnableIsAnimated(true, true);
    EXPECT_EQ(panel->sounds, std::vector<std::string>{"popup.wav"});
    EXPECT_TRUE(bar().isVisible());
    EXPECT_FALSE(bar().isEnabled());
    std::vector<float> steps;
    float x = bar().getPosition().x;
    while (panel->isShowingMenuBar() && steps.size() < 100) {
        frame();
        steps.push_back(bar().getPosition().x - x);
        x = bar().getPosition().x;
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_NEAR(steps[0], 50, 0.01);
    EXPECT_NEAR(steps[1], 33.33, 0.01);
    EXPECT_NEAR(steps[2], 22.22, 0.01);
    EXPECT_EQ(steps.back(), 0);  // the cycle that finds x >= 10 does not move
    EXPECT_GE(x, 10);
    EXPECT_LT(x, 30);  // it may stop beyond by part of a step
    EXPECT_TRUE(bar().isEnabled());

    panel->setIsMenuBarEnableIsAnimated(false, true);
    EXPECT_FALSE(bar().isEnabled());
    int cycles = 0;
    while (panel->isHidingMenuBar() && cycles < 200) {
        const float before = bar().getPosition().x;
        frame();
        ++cycles;
        if (panel->isHidingMenuBar()) {
            EXPECT_GE(before - bar().getPosition().x, 2);
        }
        EXPECT_EQ(bar().isVisible(), panel->isHidingMenuBar());
    }
    EXPECT_LE(bar().getPosition().x, -140);
    EXPECT_FALSE(bar().isVisible());
    // The tab fades in by 0.1 per cycle while the bar is hidden.
    frame();
    EXPECT_NEAR(panel->leftTopBarMWAlpha(), 0.2, 1e-4);
}

// Fast menu: a tap anywhere shows the hidden bar, a drag does not; with the bar shown, a tap
// outside hides it and a tap on it does not; without fast menu only the tab's zone opens it.
TEST_F(HeadlessUIBasePanelTest, TapsShowAndHideTheBar) {
    auto runSlide = [&] {
        for (int i = 0; i < 200 && (panel->isShowingMenuBar() || panel->isHidingMenuBar()); ++i)
            frame();
    };
    panel->setIsMenuBarEnableIsAnimated(false, false);
    touch(platform::TouchPhase::Began, {300, 200});
    touch(platform::TouchPhase::Moved, {310, 210});
    touch(platform::TouchPhase::Ended, {310, 210});
    EXPECT_FALSE(panel->isShowingMenuBar());
    tap({300, 200});
    EXPECT_TRUE(panel->isShowingMenuBar());
    EXPECT_EQ(panel->sounds, std::vector<std::string>{"popup.wav"});
    EXPECT_FALSE(panel->isMenuBarControlEnable());
    runSlide();
    ASSERT_TRUE(bar().isEnabled());

    tap({50, 75});  // a title of the bar
    EXPECT_FALSE(panel->isHidingMenuBar());
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_EQ(panel->delegate.taken(), (std::vector<Pick>{{1, -1, "Gallery"}}));
    tap({300, 200});
    EXPECT_TRUE(panel->isHidingMenuBar());
    EXPECT_TRUE(panel->isMenuBarControlEnable());
    runSlide();

    panel->setEnableFastMenu(false);
    tap({300, 200});
    EXPECT_FALSE(panel->isShowingMenuBar());
    tap({20, 20});
    EXPECT_TRUE(panel->isShowingMenuBar());
    runSlide();

    // Refused while hiding is forbidden or while the bar's list moves.
    panel->setCanMenuBarHide(false);
    tap({300, 200});
    EXPECT_FALSE(panel->isHidingMenuBar());
    panel->setCanMenuBarHide(true);
    bar().selectMenuTitle(0);
    panel->setIsMenuBarEnableIsAnimated(false, true);
    EXPECT_FALSE(panel->isHidingMenuBar());
}

// A banner rises for 9 cycles, is full for 10, falls for 9 and is gone after its 29th cycle.
TEST_F(HeadlessUIBasePanelTest, BannerTiming) {
    panel->addEffectWithIndex(PanelEffectGood);
    panel->appendEffectWithStr(" 120");
    std::vector<char> shape;  // r rising, f full, d falling
    float last = 0;
    int cycles = 0;
    while (panel->effectIndex() != -1 && cycles < 100) {
        frame();
        ++cycles;
        const float a = panel->effectAlpha();
        shape.push_back(a == 1 ? 'f' : a > last ? 'r' : 'd');
        last = a;
    }
    EXPECT_EQ(cycles, 29);
    EXPECT_EQ(std::string(shape.begin(), shape.end()),
              std::string(9, 'r') + std::string(10, 'f') + std::string(10, 'd'));
    panel->addEffectWithIndex(PanelEffectAwesome);
    frame();
    frame();
    panel->addEffectWithIndex(PanelEffectPoor);  // starts again from 0
    EXPECT_EQ(panel->effectAlpha(), 0);
    frame();
    EXPECT_NEAR(panel->effectAlpha(), 0.1, 1e-4);
}

// A popup is full on its 5th cycle, holds for 501 cycles, then fades by 0.2; a tap fades it.
TEST_F(HeadlessUIBasePanelTest, PopupTiming) {
    panel->showPopupContent("Objective", "Drive through every gate.");
    int fullFrom = 0, fullCycles = 0, cycle = 0;
    while (panel->isPopup() && cycle < 1000) {
        frame();
        ++cycle;
        if (panel->objectiveAlpha() == 1) {
            if (!fullFrom)
                fullFrom = cycle;
            ++fullCycles;
        }
    }
    EXPECT_EQ(fullFrom, 5);
    EXPECT_EQ(fullCycles, 502);  // the 5th cycle reaches 1, then 501 held
    EXPECT_EQ(cycle, 5 + 501 + 5);

    panel->showPopupContent("Objective", "Again");
    frame();
    tap({300, 200});  // taken by the popup only
    EXPECT_FALSE(panel->isShowingMenuBar());
    frame();
    EXPECT_FALSE(panel->isPopup());
}

// A whole panel on the headless GL with the bundle's menu file and fonts: the bar is opened by
// touches from another thread, read back as laid out, and the pick reaches the panel on the
// thread that runs the frames.
class HeadlessMenuPanelTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        if (IsSkipped())
            return;
        namespace fs = std::filesystem;
        const std::string built = std::string(QORJ5_BUILD_DIR) + "/bundle";
        if (!platform::fileExists(built + "/mainMenuFULL.xml") ||
            !platform::fileExists(built + "/qor_Fonts_Result.png")) {
            GTEST_SKIP() << "the bundle is not built";
        }
        // The built bundle, with the stand-in atlas where the bundle has none.
        for (const auto& entry : fs::directory_iterator(built)) {
            const fs::path target = fs::path(bundle.path()) / entry.path().filename();
            if (!fs::exists(target))
                fs::create_symlink(entry.path(), target);
        }
        canvas->setPreferredLanguage("en");
        // A 480 x 320 target with the screens' projection.
        glGenTextures(1, &m_target480);
        glBindTexture(GL_TEXTURE_2D, m_target480);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        platform::gl::GenFramebuffersOES(1, &m_fbo480);
        platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, m_fbo480);
        platform::gl::FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_TEXTURE_2D, m_target480, 0);
        view = GCView::initWithFrameDelegate(platform::Rect{0, 0, 320, 480}, nullptr);
    }
    void TearDown() override {
        panel.reset();
        if (m_fbo480) {
            platform::gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer);
            platform::gl::DeleteFramebuffersOES(1, &m_fbo480);
            glDeleteTextures(1, &m_target480);
        }
        MenuTest::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            panel->beforeDispatchTouches();
            panel->beforeCycle();
            panel->dispatchTouches();
            panel->cycle();
            panel->afterCycle();
            panel->afterDispatchTouches();
        }
    }
    void drawFrame() {
        glViewport(0, 0, 480, 320);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        panel->drawBaseBackground();
        panel->drawRectInView({0, 0, 480, 320}, *view);
        glFinish();
    }
    std::array<int, 3> pixel(int x, int y) {
        std::uint8_t p[4] = {};
        glReadPixels(x, 319 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::array<int, 3>{p[0], p[1], p[2]};
    }
    static bool near(std::array<int, 3> p, std::array<int, 3> q, int tol = 40) {
        return std::abs(p[0] - q[0]) <= tol && std::abs(p[1] - q[1]) <= tol &&
               std::abs(p[2] - q[2]) <= tol;
    }
    void capture(const std::string& name) {
        platform::Image shot(480, 320);
        for (int y = 0; y < 320; ++y)
            glReadPixels(0, 319 - y, 480, 1, GL_RGBA, GL_UNSIGNED_BYTE, shot.at(0, y));
        platform::writePng(shot, std::string(QORJ5_BUILD_DIR) + "/" + name);
    }

    std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
    std::shared_ptr<TestPanel> panel;
    std::shared_ptr<GCView> view;
    GLuint m_target480 = 0, m_fbo480 = 0;
};

TEST_F(HeadlessMenuPanelTest, TouchesOpenTheMenuAndThePickReachesTheGameThread) {
    panel = std::make_shared<TestPanel>("mainMenuFULL.xml", canvas.get());
    panel->load();
    auto bar = panel->getMenuBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->titleCount(), 6);
    panel->setIsMenuBarEnableIsAnimated(false, false);  // as a screen starts

    const std::thread::id gameThread = std::this_thread::get_id();
    std::uint64_t id = 0;
    auto tapFromMainThread = [&](platform::Point p) {
        std::thread mainThread([&] {
            const platform::Point window{320 - p.y, p.x};
            auto t = std::make_shared<platform::Touch>(++id, window, 1, 0.0, view->view());
            platform::TouchEventInfo info{0.0, {t}};
            panel->adapterTouchesBegan(*view, {t}, info);
            t->update(platform::TouchPhase::Ended, window, 0.0);
            panel->adapterTouchesEnded(*view, {t}, info);
        });
        mainThread.join();
    };

    tapFromMainThread({300, 160});  // the fast menu shows the bar
    frames(12);
    ASSERT_TRUE(bar->isEnabled());
    tapFromMainThread({60, 20});  // title 0, "Play"
    frames(25);
    ASSERT_TRUE(bar->isSubMenuOpened());
    ASSERT_EQ(bar->currentSubmenuDisplayHeight(), 270);
    EXPECT_EQ(panel->delegate.taken(), (std::vector<Pick>{{0, -1, canvas->getString("Play")}}));
    tapFromMainThread({60, 50 + 2 + 92 + 45});  // item 1, highlighted until reported
    drawFrame();

    capture("menu_panel_capture.png");  // for a look

    // Layout: the selected title at the top over the bar background, the open list, the
    // highlighted item, the separators, and nothing right of the bar.
    const auto selectedTitle = pixel(140, 5);  // orange at 0.8 over the light bar
    EXPECT_TRUE(near(selectedTitle, {251, 149, 47}, 12))
        << selectedTitle[0] << " " << selectedTitle[1] << " " << selectedTitle[2];
    const auto separator = pixel(80, 50 + 0);
    EXPECT_TRUE(near(separator, {150, 150, 150}, 12));
    const auto highlighted = pixel(140, 52 + 92 + 5);  // (154, 180, 185) at 0.6 over the bar
    EXPECT_TRUE(near(highlighted, {186, 204, 214}, 12))
        << highlighted[0] << " " << highlighted[1] << " " << highlighted[2];
    const auto plainItem = pixel(140, 52 + 5);
    EXPECT_TRUE(near(plainItem, {235, 235, 235}, 12));
    // The list fills the screen below its title (title 1 lies just below); the scroll knob
    // sits at the bar's right edge under the title.
    const float barRight = bar->getPosition().x + 140;
    EXPECT_TRUE(near(pixel(int(barRight) - 4, 60), {0, 255, 0}));
    EXPECT_TRUE(near(pixel(int(barRight) - 4, 100), {235, 235, 235}, 12));
    const auto outside = pixel(300, 160);
    EXPECT_FALSE(near(outside, {235, 235, 235}, 10));
    // The selected title's text in white from x + 13, on the title's middle line.
    int white = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = int(barRight) - 140 + 13; x < int(barRight) - 60; ++x) {
            const auto p = pixel(x, y);
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
        }
    EXPECT_GT(white, 30);
    // Some dark item text on item 0's row.
    int dark = 0;
    for (int y = 52; y < 52 + 90; ++y)
        for (int x = 25; x < 140; ++x)
            dark += pixel(x, y)[2] < 60;
    EXPECT_GT(dark, 30);

    frames(6);
    const auto picks = panel->delegate.taken();
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1], (Pick{0, 1, canvas->getString("Art Driving")}));
    for (auto t : panel->delegate.pickThreads)
        EXPECT_EQ(t, gameThread);
}

// The banner "Good" plus a score is centred on x 240 over its sprite at y 120; the popup's
// picture is tiled across the screen with its title on top; the surfaces blend over the frame.
TEST_F(HeadlessMenuPanelTest, BannerPopupAndSurfaces) {
    platform::Image paper(200, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            std::uint8_t* p = paper.at(x, y);
            p[0] = 250, p[1] = 240, p[2] = 200, p[3] = 255;
        }
    ASSERT_TRUE(platform::writePng(paper, bundle.file("popup_paper.png")));
    panel = std::make_shared<TestPanel>(std::nullopt, canvas.get());
    panel->load();

    panel->addEffectWithIndex(PanelEffectGood);
    panel->appendEffectWithStr(" 120");
    frames(12);
    ASSERT_EQ(panel->effectAlpha(), 1);
    drawFrame();
    capture("menu_banner_capture.png");
    // The banner sprite (300 x 60, magenta) at (90, 120); the text is what differs inside it.
    EXPECT_TRUE(near(pixel(95, 125), {255, 0, 255}, 12));
    int left = 480, right = -1;
    for (int y = 120; y < 180; ++y)
        for (int x = 90; x < 390; ++x)
            if (!near(pixel(x, y), {255, 0, 255}, 30)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(right, left);
    EXPECT_NEAR((left + right) / 2.0, 240, 3);
    EXPECT_GT(right - left, 60);  // "GOOD 120"

    panel->objectiveBgImage = M2DOpenGLImage::initWithPathRowColData("popup_paper.png", 1, 1, {});
    ASSERT_TRUE(panel->objectiveBgImage);
    panel->showPopupContent("Objective", "Drive through every gate.");
    frames(30);  // the banner is gone, the popup full
    ASSERT_EQ(panel->effectIndex(), -1);
    ASSERT_EQ(panel->objectiveAlpha(), 1);
    drawFrame();
    capture("menu_popup_capture.png");
    for (int x : {5, 150, 250, 475})
        EXPECT_TRUE(near(pixel(x, 105), {250, 240, 200}, 12)) << x;
    // Above the picture: the panel's own background, not the paper.
    EXPECT_FALSE(near(pixel(240, 95), {250, 240, 200}, 12));
    int ink = 0;                                       // the title in black from y0 + 18 = 118
    for (int y = 118; y < 140; ++y)
        for (int x = 180; x < 300; ++x)
            ink += pixel(x, y)[0] < 100;
    EXPECT_GT(ink, 30);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UIBasePanel::drawWhiteSurfaceWithAlpha(0.5f);
    EXPECT_TRUE(near(pixel(240, 160), {128, 128, 128}, 6));
    UIBasePanel::drawBlackSurfaceWithAlpha(1.0f);
    EXPECT_TRUE(near(pixel(10, 310), {0, 0, 0}, 2));
}

}  // namespace
