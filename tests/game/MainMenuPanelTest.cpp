// The main menu on the headless GL with the built bundle: reopening the last game's sub-menu,
// the background cross-fade step, the options page's fixed bar, the tutorial film holding the
// menu picks, and touches racing the game thread's page changes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/MainMenuPanel.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "sound/SoundEngine.h"

namespace {

class MainMenuPanelTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/mainMenuBg.anu") ||
            !platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/QOR_menu.anu")) {
            GTEST_SKIP() << "the bundle is not built";
        }
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setDocumentsDir(docs.path());
        canvas = GameCanvas::init();
        canvas->setPreferredLanguage("en");
        canvas->loadTextDrawer();
    }
    void TearDown() override {
        if (menu)
            menu->unload();
        menu.reset();
        canvas.reset();
        SoundEngine_Teardown();
        Headless2DDrawTest::TearDown();
    }

    void loadMenu() {
        menu = std::make_shared<MainMenuPanel>("mainMenu", canvas.get());
        for (int p = 0; p <= 100; p += 5)
            menu->load(p);
    }
    // Cycles until the test holds or the limit is reached.
    template <class Test>
    bool cycleUntil(Test test, int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            if (test())
                return true;
            menu->cycle();
        }
        return test();
    }

    TempDir docs;
    std::shared_ptr<GameCanvas> canvas;
    std::shared_ptr<MainMenuPanel> menu;
};

TEST_F(MainMenuPanelTest, ReopensTheLastGamesSubMenuOnce) {
    const struct {
        int game;
        const char* file;
        int mode;
    } cases[] = {
        {GameRecordCone, MainMenuChoices::kConeFile, 2},
        {GameRecordColor, MainMenuChoices::kColorFile, 4},
        {GameRecordNavigation, MainMenuChoices::kNavigationFile, 3},
        {GameRecordNone, MainMenuChoices::kMainFile, 0},
    };
    for (const auto& c : cases) {
        canvas->setPreviousGame(c.game);
        loadMenu();
        EXPECT_EQ(menu->choices().menuFile, c.file) << c.game;
        EXPECT_EQ(menu->choices().mode, c.mode) << c.game;
        EXPECT_EQ(menu->choices().isDrawTutorial, c.game != GameRecordNone) << c.game;
        EXPECT_EQ(canvas->previousGame(), GameRecordNone) << "reopened once";
        menu->unload();
        menu.reset();
    }
}

TEST_F(MainMenuPanelTest, BackgroundCrossFadeStepsATenthPerCycle) {
    loadMenu();
    ASSERT_TRUE(cycleUntil([&] { return menu->backgroundAlphaForTest() >= 1.0f; }));
    menu->setNextBackgroundImage(menu->choices().nextBackgroundIndex + 1);
    float previous = menu->backgroundAlphaForTest();
    for (int i = 0; i < 10; ++i) {
        menu->cycle();
        const float a = menu->backgroundAlphaForTest();
        // max(2 a / 20, 0.1) is 0.1 for every a <= 1.
        EXPECT_NEAR(previous - a, 0.1f, 1e-4f) << i;
        previous = a;
    }
    EXPECT_NEAR(previous, 0.0f, 1e-4f);
    // Then back in, a tenth per cycle as well.
    menu->cycle();
    EXPECT_NEAR(menu->backgroundAlphaForTest(), 0.1f, 1e-4f);
}

TEST_F(MainMenuPanelTest, TheOptionsPageKeepsTheBarUntilItLeaves) {
    loadMenu();
    EXPECT_TRUE(menu->canMenuBarHide());
    menu->goOptionMenu();
    ASSERT_TRUE(cycleUntil([&] { return menu->panelMode() == 2; }));
    EXPECT_FALSE(menu->canMenuBarHide());
    menu->backMainMenu();
    EXPECT_TRUE(menu->canMenuBarHide());
    ASSERT_TRUE(cycleUntil([&] { return menu->panelMode() == 0; }));
    EXPECT_EQ(menu->choices().menuFile, MainMenuChoices::kMainFile);
}

TEST_F(MainMenuPanelTest, TheTutorialFilmHoldsTheMenuPicksUntilItEnds) {
    loadMenu();
    menu->playMovie("qorEN_tutorial.m4v");
    // The cone pick (title 0, item 3) is dropped while the film plays.
    menu->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 3, "Cones");
    EXPECT_EQ(menu->choices().mode, 0);
    menu->myMovieFinishedCallBack();
    menu->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 3, "Cones");
    EXPECT_EQ(menu->choices().mode, 2);
}

// Touches on the main thread while the game thread opens and leaves pages: the touch handlers
// read only the game thread's published page (TSan checks the rest).
TEST_F(MainMenuPanelTest, TouchesDuringPageChangesReadOnlyThePublishedPage) {
    loadMenu();
    std::atomic<bool> done{false};
    std::thread touches([&] {
        platform::TouchSet set;
        platform::TouchEventInfo info;
        while (!done.load()) {
            menu->touchesBegan(set, info);
            menu->touchesMoved(set, info);
            menu->touchesEnded(set, info);
        }
    });
    for (int round = 0; round < 3; ++round) {
        menu->goOptionMenu();
        cycleUntil([&] { return menu->panelMode() == 2; });
        menu->backMainMenu();
        cycleUntil([&] { return menu->panelMode() == 0; });
    }
    done = true;
    touches.join();
    EXPECT_EQ(menu->panelMode(), 0);
}

}  // namespace
