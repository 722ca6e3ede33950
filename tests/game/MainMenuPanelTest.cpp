// The main menu on the headless GL with the built bundle: reopening the last game's sub-menu,
// the background cross-fade step, the options page's fixed bar, the tutorial film holding the
// menu picks, taps racing the game thread's page changes, and taps and layouts racing the
// unloading of the menu's pages and of the about screen's page.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "ScreenTap.h"
#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/AboutPanel.h"
#include "game/screens/MainMenuPanel.h"
#include "game/ui/MenuBar.h"
#include "kit/GCView.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "platform/MainQueue.h"
#include "sound/SoundEngine.h"

namespace {

// The main menu, noting the thread and page of every bar state report it handles.
class ReportCheckedMenu : public MainMenuPanel {
  public:
    using MainMenuPanel::MainMenuPanel;
    struct Handled {
        std::thread::id thread;
        int panelMode;
    };
    std::vector<Handled> handled() {
        std::lock_guard lock(m_mutex);
        return m_handled;
    }

  protected:
    void menuBarStateChanged(bool visible, bool enable) override {
        {
            std::lock_guard lock(m_mutex);
            m_handled.push_back({std::this_thread::get_id(), panelMode()});
        }
        MainMenuPanel::menuBarStateChanged(visible, enable);
    }

  private:
    std::mutex m_mutex;
    std::vector<Handled> m_handled;
};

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

    template <class Panel = MainMenuPanel>
    std::shared_ptr<Panel> loadMenu() {
        auto panel = std::make_shared<Panel>("mainMenu", canvas.get());
        menu = panel;
        for (int p = 0; p <= 100; p += 5)
            menu->load(p);
        return panel;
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

// A tap right of the bar: it slides the bar in when hidden and out when shown, and reaches the
// shown page (the about page queues it; its links ask first, the bar's "yes" is never tapped).
constexpr platform::Point kBesideTheBar{440, 300};

// A tap on the main thread slides the bar: its state reports wait for the game thread's next
// cycle instead of running the screen's handler on the tapping thread.
TEST_F(MainMenuPanelTest, BarReportsOfATapWaitForTheGameThread) {
    auto checked = loadMenu<ReportCheckedMenu>();
    auto shown = [&] {
        auto bar = menu->getMenuBar();
        return bar && bar->isVisible() && bar->isEnabled();
    };
    ASSERT_TRUE(cycleUntil(shown));
    const std::size_t before = checked->handled().size();
    std::thread([&] { tap(*menu, kBesideTheBar); }).join();
    EXPECT_TRUE(menu->isHidingMenuBar()) << "the tap slid the bar out";
    EXPECT_EQ(checked->handled().size(), before) << "no report handled on the tapping thread";
    menu->cycle();
    const auto handled = checked->handled();
    ASSERT_GT(handled.size(), before);
    for (std::size_t i = before; i < handled.size(); ++i)
        EXPECT_EQ(handled[i].thread, std::this_thread::get_id()) << i;
}

// Taps on the main thread, one a frame, while the game thread opens and leaves the about and
// options pages: every report is handled on the game thread, the about page's among them, and
// the touch handlers read only the game thread's published page (TSan checks the rest). The
// pacing counters are relaxed, so they order nothing TSan would otherwise see.
TEST_F(MainMenuPanelTest, TapsDuringPageChangesReportOnTheGameThread) {
    auto checked = loadMenu<ReportCheckedMenu>();
    const auto game = std::this_thread::get_id();
    constexpr auto relaxed = std::memory_order_relaxed;
    std::atomic<int> frames{0}, taps{0};
    std::atomic<bool> done{false};
    std::thread tapper([&] {
        int seen = -1;
        while (!done.load(relaxed)) {
            const int now = frames.load(relaxed);
            if (now == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = now;
            tap(*menu, kBesideTheBar);
            taps.fetch_add(1, relaxed);
        }
    });
    // Each page change starts after a tap of its own.
    auto afterATap = [&](auto change) {
        const int before = taps.load(relaxed);
        frames.fetch_add(1, relaxed);
        while (taps.load(relaxed) == before)
            std::this_thread::yield();
        change();
    };
    auto cycleTo = [&](int mode) {
        for (int i = 0; i < 5000 && menu->panelMode() != mode; ++i) {
            menu->cycle();
            frames.fetch_add(1, relaxed);
        }
        return menu->panelMode() == mode;
    };
    bool reached = true;
    for (int round = 0; round < 3 && reached; ++round) {
        afterATap([&] { menu->goAboutMenu(); });
        reached = cycleTo(1);
        afterATap([&] { menu->backMainMenu(); });
        reached = reached && cycleTo(0);
        afterATap([&] { menu->goOptionMenu(); });
        reached = reached && cycleTo(2);
        afterATap([&] { menu->backMainMenu(); });
        reached = reached && cycleTo(0);
    }
    done = true;
    tapper.join();
    menu->cycle();
    ASSERT_TRUE(reached);

    const auto handled = checked->handled();
    int onAboutPage = 0;
    for (std::size_t i = 0; i < handled.size(); ++i) {
        EXPECT_EQ(handled[i].thread, game) << "report " << i << " of " << handled.size();
        onAboutPage += handled[i].panelMode == 1;
    }
    EXPECT_GT(onAboutPage, 0);
}

// A second thread stands for the main thread: it taps and lays the screen out without pause
// until told to stop, from before the game thread's unload to after it.
class MainThreadTapper {
  public:
    template <class Screen>
    explicit MainThreadTapper(Screen& screen, bool layout) {
        m_thread = std::thread([this, &screen, layout] {
            auto view = GCView::initWithFrameDelegate(platform::Rect{0, 0, 320, 480}, nullptr);
            while (!m_stop.load()) {
                tap(screen, kBesideTheBar);
                if (layout && view)
                    screen.layoutSubviews(*view);
                m_rounds.fetch_add(1);
            }
        });
    }
    ~MainThreadTapper() { stop(); }
    // True once the thread has gone round n more times.
    bool waitRounds(int n) {
        const int target = m_rounds.load() + n;
        return testing_wait::until([&] { return m_rounds.load() >= target; },
                                   [] { std::this_thread::yield(); });
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};

// Each hosted page that takes touches (and the options page its layouts) is shown while the
// game thread unloads the menu and a main thread taps and lays out: no touch or layout reaches
// a page after the game thread has freed it (ASan), nor reads a page pointer the game thread
// writes (TSan). Several rounds each, as the overlap differs from round to round.
TEST_F(MainMenuPanelTest, TapsAndLayoutsDuringUnloadNeverReachAFreedPage) {
    const struct {
        const char* page;
        int previousGame;
        std::function<void(MainMenuPanel&)> open;
        std::function<bool(const MainMenuPanel&)> shown;
    } cases[] = {
        {"about", GameRecordNone, [](MainMenuPanel& m) { m.goAboutMenu(); },
         [](const MainMenuPanel& m) { return m.panelMode() == 1; }},
        {"options", GameRecordNone, [](MainMenuPanel& m) { m.goOptionMenu(); },
         [](const MainMenuPanel& m) { return m.panelMode() == 2; }},
        {"leaderboard", GameRecordNone, [](MainMenuPanel& m) { m.goLeaderboardMenu(); },
         [](const MainMenuPanel& m) { return m.panelMode() == 5; }},
        {"tutorial list", GameRecordCone, [](MainMenuPanel&) {},
         [](const MainMenuPanel& m) { return m.choices().isDrawTutorial; }},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(c.page) + ", round " + std::to_string(round));
            canvas->setPreviousGame(c.previousGame);
            loadMenu();
            c.open(*menu);
            ASSERT_TRUE(cycleUntil([&] { return c.shown(*menu); }));
            menu->cycle();  // publishes the page for the touch handlers
            {
                MainThreadTapper tapper(*menu, true);
                EXPECT_TRUE(tapper.waitRounds(2));
                menu->unload();
                EXPECT_TRUE(tapper.waitRounds(2));
            }
            menu.reset();
            platform::MainQueue::shared().runPending();  // what the pages left for the main thread
        }
    }
}

// The stand-alone about screen the same way: its page is freed by unload while taps come in.
TEST_F(MainMenuPanelTest, TapsDuringUnloadNeverReachTheAboutScreensFreedPage) {
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        auto about = std::make_shared<AboutPanel>("about", canvas.get());
        for (int p = 0; p <= 100; p += 5)
            about->load(p);
        ASSERT_NE(about->page(), nullptr);
        about->cycle();
        {
            MainThreadTapper tapper(*about, false);
            EXPECT_TRUE(tapper.waitRounds(2));
            about->unload();
            EXPECT_TRUE(tapper.waitRounds(2));
        }
        EXPECT_EQ(about->page(), nullptr);
    }
}

}  // namespace
