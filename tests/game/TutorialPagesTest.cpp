// The main menu's tutorial lists: the momentum and clamp figures, the scroll bar's range, the
// drag line right of the menu bar, the lists' items with and without the bonus text, and the
// lists rebuilt after a language change.

#include <gtest/gtest.h>

#include <thread>

#include "game/canvas/GameCanvas.h"
#include "game/modes/TutorialObject.h"
#include "platform/Log.h"

namespace {

TEST(MomentumScroll, DragMomentumAndTheSixtyFivePointCap) {
    // A 10-point drag downwards gives speed 6: one frame moves 6 and leaves 6 - 6 x 20 / 65.
    float y = -100, speed = 10 * 3.0f / 5;
    MomentumScroll::step(y, speed, 2000);
    EXPECT_FLOAT_EQ(y, -94);
    EXPECT_NEAR(speed, 4.1538, 1e-3);
    // Speed 200 moves 65 a frame and loses 20 a frame until it is below 65.
    y = -1000, speed = 200;
    const float moves[] = {65, 65, 65, 65, 65, 65, 65, 60};
    for (float m : moves) {
        const float before = y, s = speed;
        MomentumScroll::step(y, speed, 5000);
        EXPECT_FLOAT_EQ(y - before, m) << s;
        if (s >= 65) {
            EXPECT_FLOAT_EQ(speed, s - 20);
        }
    }
    // Upwards the same, and a speed within 1 of rest stops.
    y = -1000, speed = -1.2f;
    MomentumScroll::step(y, speed, 5000);
    EXPECT_FLOAT_EQ(y, -1001.2f);
    EXPECT_EQ(speed, 0);
    // A long flick comes to rest after some frames.
    speed = -300;
    int frames = 0;
    while (speed != 0 && frames < 100) {
        MomentumScroll::step(y, speed, 50000);
        ++frames;
    }
    EXPECT_LT(frames, 40);
}

TEST(MomentumScroll, ClampAndScrollBarStayInsideTheListForAnyHeight) {
    const struct {
        float height, y, speed, y1, bar;
    } cases[] = {
        {1000, -5, 30, 0, 0},       // past the top stops at 0
        {1000, -670, -30, -680, 300},  // past the end stops at -(height - 320), bar at 300
        {1000, -340, 0, -340, 150},
        {320, -5, -30, 0, 0},       // as tall as the view: no division by zero
        {200, 0, -40, 0, 0},        // shorter than the view: stays at the top
        {0, 10, -40, 0, 0},         // before the first mode is chosen
        {0, 0, 40, 0, 0},
    };
    for (const auto& c : cases) {
        float y = c.y, speed = c.speed;
        MomentumScroll::step(y, speed, c.height);
        EXPECT_FLOAT_EQ(y, c.y1) << c.height << " " << c.y;
        const float bar = MomentumScroll::barY(y, c.height, 300);
        EXPECT_FLOAT_EQ(bar, c.bar) << c.height;
        EXPECT_TRUE(bar >= 0 && bar <= 300);
    }
}

class TutorialObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogSink([](const std::string&) {});
        platform::setLogToStderr(false);
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    static std::vector<int> types(const TutorialObject& t, int mode) {
        std::vector<int> out;
        for (const auto& item : t.list(mode)) {
            out.push_back(item->type() == TutorialItem::Image ? item->animation() : -1);
        }
        return out;
    }
    GameCanvas canvas;
};

TEST_F(TutorialObjectTest, ListsHoldTheirSectionsAndPicturesInOrder) {
    TutorialObject t(&canvas, nullptr);
    // -1 a text item, otherwise the picture's animation.
    EXPECT_EQ(types(t, 0), (std::vector<int>{-1, -1, -1, -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1,
                                             3, -1, -1, -1}));
    EXPECT_EQ(types(t, 1),
              (std::vector<int>{-1, -1, -1, -1, -1, 4, -1, -1, 5, -1, -1, 6, -1, -1, 7, -1}));
    EXPECT_EQ(types(t, 2), (std::vector<int>{-1, -1, -1, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1}));
    EXPECT_EQ(types(t, 5), types(t, 2)) << "any other mode is colour";
    // Gaps: top spacer 10, title 4, first content 10, the rest 4, bottom spacer 50.
    const auto& cone = t.list(0);
    EXPECT_EQ(cone.front()->space(), 10);
    EXPECT_EQ(cone[1]->space(), 4);
    EXPECT_EQ(cone[2]->space(), 10);
    EXPECT_EQ(cone[4]->space(), 4);
    EXPECT_EQ(cone.back()->space(), 50);
    EXPECT_TRUE(cone.back()->lines().empty());

    canvas.setIsBonusClaimed(true);
    TutorialObject bonus(&canvas, nullptr);
    ASSERT_EQ(bonus.list(1).size(), 17u);
    EXPECT_EQ(bonus.list(1).front()->space(), 10);
    EXPECT_EQ(bonus.list(1)[1]->space(), 10) << "then the top spacer";
}

TEST_F(TutorialObjectTest, ModePositionAndTheDragLineRightOfTheBar) {
    TutorialObject t(nullptr, nullptr);
    EXPECT_EQ(t.currentHeight(), 0) << "until a mode is set";
    EXPECT_EQ(t.masterPos().x, 220);
    EXPECT_EQ(t.masterPos().y, 10);
    t.setMode(1);
    EXPECT_EQ(t.currentHeight(), t.listHeight(1));
    t.setMenuBarPosX(10);
    EXPECT_EQ(t.masterPos().x, 210);
    t.setMenuBarPosX(-130);
    EXPECT_EQ(t.masterPos().x, 140) << "half as far as the bar";
    t.setMenuBarPosX(10);
    t.setMasterPosY(-50);
    t.resetTutorial();
    EXPECT_EQ(t.masterPos().y, 10);

    // The line is at the bar's x + 190: touches on it or left of it do nothing.
    t.dragBegan({200, 100});
    t.dragMoved({200, 150});
    EXPECT_EQ(t.playerScrollSpeed(), 0);
    t.dragBegan({201, 100});
    t.dragMoved({201, 110});
    EXPECT_FLOAT_EQ(t.playerScrollSpeed(), 6);
    t.dragMoved({300, 100});
    EXPECT_FLOAT_EQ(t.playerScrollSpeed(), 0);
}

TEST_F(TutorialObjectTest, ReloadEndsListsWithTheShortSpacerAndFollowsTheNewHeight) {
    TutorialObject t(&canvas, nullptr);
    const float before[3] = {t.listHeight(0), t.listHeight(1), t.listHeight(2)};
    // Before any mode the reload leaves the range alone.
    t.reloadText();
    EXPECT_EQ(t.currentHeight(), 0);
    for (int mode = 0; mode < 3; ++mode) {
        EXPECT_FLOAT_EQ(t.listHeight(mode), before[mode] - 40) << mode;
        EXPECT_EQ(t.list(mode).back()->space(), 10);
    }
    // Once a mode is set, a page past the list's end comes back to the end of the new list
    // (without fonts the list fits the view: the end is the top).
    t.setMode(2);
    t.setMasterPosY(-5000);
    t.reloadText();
    EXPECT_FLOAT_EQ(t.currentHeight(), t.listHeight(2));
    EXPECT_FLOAT_EQ(t.masterPos().y, MomentumScroll::lowestY(t.currentHeight()));
}

}  // namespace

// With the built bundle's fonts, pictures and texts.
#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "engine2d/M2DTextDrawer.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"

namespace {

class HeadlessTutorialBundleTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/tutorial.png")) {
            GTEST_SKIP() << "the bundle is not built";
        }
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setDocumentsDir(docs.path());
        // No sound device thread left running after the test.
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
    }
    TempDir docs;
};

TEST_F(HeadlessTutorialBundleTest, TextsFitTheColumnInBothLanguagesAndOnlyVisibleItemsDraw) {
    auto canvas = GameCanvas::init();
    canvas->preLoad();
    for (const char* lang : {"en", "de"}) {
        canvas->setPreferredLanguage(lang);
        TutorialObject t(canvas.get(), nullptr);
        for (int mode = 0; mode < 3; ++mode) {
            int pictures = 0;
            for (const auto& item : t.list(mode)) {
                if (item->type() == TutorialItem::Image) {
                    EXPECT_GT(item->height(), 50) << lang << " picture " << item->animation();
                    ++pictures;
                }
            }
            EXPECT_EQ(pictures, mode == 2 ? 3 : 4);
            EXPECT_GT(t.listHeight(mode), 320) << lang << " " << mode;
        }
        auto body = canvas->getTextDrawerWithIndex(1);
        ASSERT_TRUE(body);
        for (const auto& item : t.list(0)) {
            for (const auto& line : item->lines()) {
                EXPECT_LE(body->getFontWidthRatio(line, 1), 250) << lang << ": " << line;
                EXPECT_EQ(line.find('"'), std::string::npos);
            }
        }
        // Items whose span lies outside 0..320 are skipped.
        t.setMode(0);
        t.setMasterPosY(-400);
        t.drawWithAlpha(1);
        float y = -400;
        std::vector<const TutorialItem*> visible;
        for (const auto& item : t.list(0)) {
            if (y + item->height() > 0 && y < 320) {
                visible.push_back(item.get());
            }
            y += item->height();
        }
        EXPECT_EQ(t.drawnItems(), visible);
        EXPECT_LT(visible.size(), t.list(0).size());
    }
}

// A reload keeps the page inside the rebuilt list: past either end it comes back to that end.
TEST_F(HeadlessTutorialBundleTest, ReloadBringsAPagePastAnEndBackToThatEnd) {
    auto canvas = GameCanvas::init();
    canvas->preLoad();
    canvas->setPreferredLanguage("en");
    TutorialObject t(canvas.get(), nullptr);
    t.setMode(2);
    t.reloadText();  // the rebuilt list ends with the short spacer
    const float end = MomentumScroll::lowestY(t.listHeight(2));
    ASSERT_LT(end, -100) << "a list taller than the view";
    const struct {
        float y, after;
    } cases[] = {{-5000, end}, {5, 0}, {-50, -50}};
    for (const auto& c : cases) {
        t.setMasterPosY(c.y);
        t.reloadText();
        EXPECT_FLOAT_EQ(t.currentHeight(), t.listHeight(2));
        EXPECT_FLOAT_EQ(t.masterPos().y, c.after) << c.y;
    }
}

}  // namespace

namespace {

// The drag from the touch thread while the frame moves the bar and scrolls: the shared drag
// state is guarded. Each drag of 10 points down adds 6 to the speed.
TEST(TutorialObjectThreads, DragAndFrameOnTwoThreads) {
    TutorialObject t(nullptr, nullptr);
    t.setMode(0);
    t.setMenuBarPosX(10);
    auto drags = [&] {
        for (int i = 0; i < 500; ++i) {
            t.dragBegan({400, 100});
            t.dragMoved({400, 110});
        }
    };
    // While the frame only moves the bar and reads the speed, every drag counts.
    std::thread touches(drags);
    for (int i = 0; i < 500; ++i) {
        t.setMenuBarPosX(i % 2 ? 10.0f : -130.0f);
        (void)t.playerScrollSpeed();
    }
    touches.join();
    EXPECT_FLOAT_EQ(t.playerScrollSpeed(), 500 * 6);

    // While the frame scrolls, the speed only falls between drags, and the page stays at its top
    // (a list without fonts fits the view); once the drags end the frames bring it to rest.
    std::thread more(drags);
    for (int i = 0; i < 500; ++i)
        t.cycle();
    more.join();
    int frames = 0;
    while (t.playerScrollSpeed() != 0 && frames < 1000) {
        t.cycle();
        ++frames;
    }
    EXPECT_EQ(t.playerScrollSpeed(), 0);
    EXPECT_FLOAT_EQ(t.masterPos().y, 0);
}

}  // namespace
