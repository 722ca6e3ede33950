// The navigation puzzle's screen without GL: touches reach the tour only through the game
// thread, a closed tour is counted up and judged, records, progress (codes 9, 27, 29), the bonus
// and the social post land in the canvas, the result menu moves on, pinches zoom the map view,
// level codes are clamped, a refused level file leads back to the main menu, and a missing film
// counts as ended.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/modes/TSPLevel.h"
#include "game/modes/TravelingSalesmanPanel.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Touch.h"

namespace {

using Input = TravelingSalesmanPanel::TouchInput;

// Cities are hit by tapping x = 1000 + index; the undo button at x = 2000.
class TestPanel : public TravelingSalesmanPanel {
  public:
    using TravelingSalesmanPanel::TravelingSalesmanPanel;
    bool cityHit(int i, platform::Point p) const override { return int(p.x) == 1000 + i; }
    bool undoAt(platform::Point p) const override { return int(p.x) == 2000; }
    void tap(int city) {
        applyTouch({Input::Began, {float(1000 + city), 0}, 1, {}});
        applyTouch({Input::Ended, {float(1000 + city), 0}, 1, {}});
    }
    // Frames until the result shows (the meter and the selection effect), at most `limit`.
    int cyclesToResult(int limit = 500) {
        int n = 0;
        while (!isShowResult && n < limit) {
            cycle();
            ++n;
        }
        return n;
    }
};

// A square of four cities, side 100: the shortest tour is 400.
std::string squareLevel(double optimum = 400.5) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
        "<integer>4</integer>"
        "<real>100</real><real>100</real><real>200</real><real>100</real>"
        "<real>200</real><real>200</real><real>100</real><real>200</real>"
        "<integer>0</integer><integer>1</integer><integer>2</integer><integer>3</integer>";
    xml += "<real>" + std::to_string(optimum) + "</real></array></plist>\n";
    return xml;
}

class NavigationScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock moves only when a test moves it: the times played do not depend on how
        // long the frames take.
        platform::setClock(std::make_shared<platform::VirtualClock>());
        platform::setLogSink([this](const std::string& line) { log += line + "\n"; });
        platform::setLogToStderr(false);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        for (int code = 0; code < TSPLevel::kLevelCount; ++code)
            bundle.write(TSPLevel::fileName(code / 10, code % 10), squareLevel());
    }
    void TearDown() override {
        platform::setClock(nullptr);
        platform::setBundleDir(m_oldBundle);
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    // A screen on that level, loaded as far as the game needs without GL, playing.
    std::shared_ptr<TestPanel> playing(int code) {
        auto p = std::make_shared<TestPanel>("tjm", 1, "default car", &canvas, code);
        p->socialPost = [this](int level, const std::string& time) {
            posts.push_back(std::to_string(level) + " " + time);
        };
        p->load(20);
        p->load(50);
        p->setGameState(InGameRules::kPlaying);
        return p;
    }
    void playTour(TestPanel& p, const std::vector<int>& order) {
        for (int c : order)
            p.tap(c);
    }

    TempDir bundle;
    std::string m_oldBundle;
    std::string log;
    GameCanvas canvas;
    std::vector<std::string> posts;
};

TEST_F(NavigationScreenTest, LevelCodesAreClampedAndGivenToTheCanvas) {
    const struct {
        int code, stage, level;
    } cases[] = {{27, 2, 7}, {0, 0, 0}, {9, 0, 9}, {30, 2, 9}, {-4, 0, 0}, {1000, 2, 9}};
    for (const auto& c : cases) {
        TestPanel p("tjm", 1, "default car", &canvas, c.code);
        EXPECT_EQ(p.stage, c.stage) << c.code;
        EXPECT_EQ(p.level, c.level) << c.code;
        EXPECT_EQ(canvas.tjmStage, c.stage);
        EXPECT_EQ(canvas.tjmLevel, c.level);
    }
    auto p = playing(27);
    EXPECT_EQ(p->strLevel, "28");
    EXPECT_TRUE(log.find("level 2_7.ts loaded: 4 cities") != std::string::npos) << log;
}

TEST_F(NavigationScreenTest, TouchesReachTheTourOnlyThroughTheGameThread) {
    auto p = playing(0);
    p->cycle();  // the frame's thread is this one
    // Window (portrait) point of the landscape point x = 1002: (320 - y, x).
    auto touch = std::make_shared<platform::Touch>(1, platform::Point{320, 1002}, 1, 0.0,
                                                   std::weak_ptr<platform::View>());
    std::thread main([&] {
        platform::TouchEventInfo event;
        event.allTouches = {touch};
        p->touchesBegan({touch}, event);
        touch->update(platform::TouchPhase::Ended, {320, 1002}, 0.1);
        p->touchesEnded({touch}, event);
    });
    main.join();
    EXPECT_TRUE(p->tour.playerSelectedList.empty()) << "changed on the main thread";
    p->cycle();
    EXPECT_EQ(p->tour.playerSelectedList, std::vector<int>{2});
    EXPECT_TRUE(p->tour.cityCoor[2].isSelected);
}

TEST_F(NavigationScreenTest, ClosedTourIsCountedUpJudgedAndStored) {
    const struct {
        int code;
        double optimum;
        bool win;
        int nextStage, nextLevel;
        const char* menu;
        const char* post;  // "" for none
    } cases[] = {
        {0, 400.5, true, 0, 1, TravelingSalesmanPanel::kWinMenu, ""},
        {4, 400.99, true, 0, 5, TravelingSalesmanPanel::kWinMenu, "5 00:01:02"},
        {9, 400.1, true, 1, 0, TravelingSalesmanPanel::kWinMenu, "10 00:01:02"},
        {27, 400.0, true, 2, 8, TravelingSalesmanPanel::kWinMenu, ""},
        {29, 400.5, true, 2, 10, TravelingSalesmanPanel::kFinalMenu, "10 00:01:02"},
        {14, 399.9, false, 1, 4, TravelingSalesmanPanel::kLoseMenu, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        bundle.write(TSPLevel::fileName(c.code / 10, c.code % 10), squareLevel(c.optimum));
        posts.clear();
        auto p = playing(c.code);
        p->gameTimer->setCurrentTime(62.2f);
        playTour(*p, {0, 1, 2, 3, 0});
        EXPECT_EQ(p->tour.playerSelectedList.size(), 5u);
        // The meter rises 23 per frame to 400 (18 frames), the selection effect ends at once
        // without its sprite.
        const int frames = p->cyclesToResult();
        EXPECT_EQ(frames, 18);
        EXPECT_FLOAT_EQ(p->tour.playerTravelledDistance, 400.0f);
        EXPECT_EQ(p->isGameWin, c.win);
        EXPECT_EQ(p->menubarConfigPath().value_or(""), c.menu);
        EXPECT_EQ(canvas.tjmStage, c.nextStage);
        EXPECT_EQ(canvas.tjmLevel, c.nextLevel);
        EXPECT_EQ(canvas.tjmTimeRecords[c.code], c.win ? 62 : 0);
        EXPECT_EQ(posts.empty() ? std::string() : posts.front(), c.post);
        EXPECT_LE(posts.size(), 1u);
        if (!c.win) {
            EXPECT_EQ(p->result.loseBy, 1);
        }
        // Touches are ignored once the result shows.
        p->tap(1);
        EXPECT_EQ(p->tour.playerSelectedList.size(), 5u);
    }
}

TEST_F(NavigationScreenTest, RecordIsKeptOnlyWhenBeaten) {
    const struct {
        double played;
        bool newRecord;
        const char* best;  // shown as the previous best
        int stored;
    } games[] = {{3725.4, true, "--------", 3725},
                 {3725.9, false, "01:02:05", 3725},
                 {3700.2, true, "01:02:05", 3700}};
    for (const auto& g : games) {
        auto p = playing(3);
        p->gameTimer->setCurrentTime(float(g.played));
        playTour(*p, {3, 2, 1, 0, 3});
        p->cyclesToResult();
        ASSERT_TRUE(p->isGameWin);
        EXPECT_EQ(p->isNewRecord, g.newRecord) << g.played;
        EXPECT_EQ(p->result.strBestTimeDraw, g.best);
        EXPECT_EQ(canvas.tjmTimeRecords[3], g.stored);
        EXPECT_EQ(canvas.tjmTime, int(g.played));
    }
    EXPECT_EQ(TSPResult::timeText(3725), "01:02:05");
    // The next level is played on the same screen.
    auto p = playing(3);
    playTour(*p, {0, 1, 2, 3, 0});
    p->cyclesToResult();
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "next");
    EXPECT_FALSE(p->isShowResult);
    EXPECT_FALSE(p->isGoingToRelease());
    EXPECT_EQ(p->level, 4);
    EXPECT_EQ(p->strLevel, "5");
    EXPECT_TRUE(p->tour.playerSelectedList.empty());
}

TEST_F(NavigationScreenTest, ResultMenuLeadsOnByStage) {
    {  // Code 9 won: the next stage is a new screen with code 10.
        auto p = playing(9);
        playTour(*p, {0, 1, 2, 3, 0});
        p->cyclesToResult();
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "next");
        EXPECT_TRUE(p->isGoingToRelease());
        EXPECT_EQ(p->stage, 1);
        EXPECT_EQ(p->level, 0);
    }
    {  // Code 29 won: the bonus once, the mode ends and its progress is reset.
        canvas.setIsBonusClaimed(false);
        auto p = playing(29);
        playTour(*p, {0, 1, 2, 3, 0});
        p->cyclesToResult();
        EXPECT_TRUE(canvas.isBonusClaimed());
        EXPECT_FLOAT_EQ(p->finishGameTextRatio, 0.8f);
        EXPECT_EQ(canvas.tjmLevel, 10);
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "end");
        EXPECT_TRUE(p->isGoingToRelease());
        EXPECT_EQ(canvas.tjmStage, 0);
        EXPECT_EQ(canvas.tjmLevel, 0);
        EXPECT_EQ(canvas.tjmTime, 0);
        // The level opened after the last one (code 30) is played as the last one.
        auto again = playing(30);
        EXPECT_EQ(again->stage * 10 + again->level, 29);
    }
    {  // Lost: title 0 retries the same level.
        bundle.write(TSPLevel::fileName(0, 2), squareLevel(390.5));
        auto p = playing(2);
        playTour(*p, {0, 2, 1, 3, 0});
        p->cyclesToResult();
        EXPECT_FALSE(p->isGameWin);
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "retry");
        EXPECT_FALSE(p->isGoingToRelease());
        EXPECT_EQ(p->level, 2);
        EXPECT_FALSE(p->isShowResult);
        EXPECT_EQ(p->menubarConfigPath().value_or(""), TravelingSalesmanPanel::kInGameMenu);
    }
}

TEST_F(NavigationScreenTest, UndoAndTapRules) {
    auto p = playing(0);
    p->tap(0);
    p->tap(0);  // selected already: nothing
    p->tap(1);
    EXPECT_EQ(p->tour.playerSelectedList, (std::vector<int>{0, 1}));
    p->applyTouch({Input::Ended, {2000, 0}, 1, {}});  // undo
    EXPECT_EQ(p->tour.playerSelectedList, std::vector<int>{0});
    EXPECT_FALSE(p->tour.cityCoor[1].isSelected);
    EXPECT_FLOAT_EQ(p->tour.playerTravelledDistance, 0.0f);
    // A finger lifted while another stays on the screen selects nothing.
    p->applyTouch({Input::Ended, {1002, 0}, 2, {0, 0}});
    EXPECT_EQ(p->tour.playerSelectedList, std::vector<int>{0});
    // Not playing (paused): touches do nothing.
    p->setGameState(InGameRules::kPaused);
    p->tap(2);
    EXPECT_EQ(p->tour.playerSelectedList, std::vector<int>{0});
}

TEST_F(NavigationScreenTest, PinchZoomsInStepsOfFiftyPoints) {
    auto p = playing(0);
    Scene2D& view = *p->scene2d;
    p->applyTouch({Input::Began, {100, 100}, 2, {200, 100}});
    EXPECT_FLOAT_EQ(p->touchesDistance, 100.0f);
    p->applyTouch({Input::Moved, {100, 100}, 2, {250, 100}});  // +50: not more than 50
    EXPECT_FALSE(view.isZooming());
    EXPECT_FLOAT_EQ(p->touchesDistance, 100.0f);
    p->applyTouch({Input::Moved, {100, 100}, 2, {251, 100}});  // +51: zoom in
    EXPECT_TRUE(view.isZooming());
    EXPECT_EQ(view.zoomMode(), 0);
    EXPECT_FLOAT_EQ(p->touchesDistance, 151.0f);
    for (int i = 0; i < 12; ++i)
        p->cycle();
    EXPECT_FALSE(view.isZooming());
    EXPECT_FLOAT_EQ(view.mapRatio(), 1.0f);
    p->applyTouch({Input::Moved, {100, 100}, 2, {150, 100}});  // -101: zoom out
    EXPECT_EQ(view.zoomMode(), 1);
    EXPECT_FLOAT_EQ(p->touchesDistance, 50.0f);
}

TEST_F(NavigationScreenTest, RefusedLevelFileLeadsBackToTheMainMenu) {
    const std::string bad[] = {
        "<plist version=\"1.0\"><array><integer>5</integer><real>1</real></array></plist>",
        "<plist version=\"1.0\"><array><integer>1</integer><string>x</string><real>1</real>"
        "<integer>0</integer><real>0</real></array></plist>",
        "<plist version=\"1.0\"><array><integer>1</integer><real>1</real><real>1</real>"
        "<integer>3</integer><real>0</real></array></plist>",
        "",
    };
    for (const std::string& file : bad) {
        SCOPED_TRACE(file);
        bundle.write("0_5.ts", file);
        log.clear();
        auto p = playing(5);
        EXPECT_TRUE(p->levelRefused);
        EXPECT_EQ(p->tour.cityCount(), 0);
        EXPECT_NE(log.find("level file 0_5.ts refused"), std::string::npos) << log;
        EXPECT_FALSE(p->isGoingToRelease());
        p->cycle();
        EXPECT_TRUE(p->isGoingToRelease());
        EXPECT_NE(log.find("back to the main menu"), std::string::npos);
    }
    std::filesystem::remove(bundle.file("0_5.ts"));
    auto missing = playing(5);
    EXPECT_TRUE(missing->levelRefused);
}

TEST_F(NavigationScreenTest, MissingFilmCountsAsEnded) {
    auto p = std::make_shared<TestPanel>("tjm", 1, "default car", &canvas, 0);
    p->load(20);
    p->load(50);
    p->isMoviePlaying = true;
    p->isPanelLoading = true;
    p->playMovie("no_such_film.m4v");
    EXPECT_TRUE(p->isMoviePlaying) << "only the game thread clears it";
    p->cycle();
    EXPECT_FALSE(p->isMoviePlaying);
    EXPECT_FALSE(p->isPanelLoading);
    EXPECT_EQ(p->getGameState(), InGameRules::kObjective);
}

}  // namespace
