// The media page's films with a fake player (black fade, first film, the film in the player's
// language, the end restoring the page; a missing film counts as ended; resuming ends a film),
// its picture picks and fades, and the making-of page's scroll, tap and zoom figures.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "TempDir.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/MakingOfPanel.h"
#include "game/screens/MediaPanel.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"

namespace {

struct FakePlayer : platform::MoviePlayer {
    std::string path;
    int scaling = -1, control = -1;
    bool playing = false;
    std::function<void()> finished;
    void setScalingMode(int mode) override { scaling = mode; }
    void setMovieControlMode(int mode) override { control = mode; }
    void setFinishedHandler(std::function<void()> handler) override { finished = handler; }
    void play() override { playing = true; }
    void stop() override { end(); }
    bool isPlaying() const override { return playing; }
    // The notice comes later, on the main queue, as the real player's does.
    void end() {
        if (!playing) {
            return;
        }
        playing = false;
        auto handler = finished;
        platform::MainQueue::shared().post([handler] { handler(); });
    }
};

class MediaPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogSink([this](const std::string& line) { log.push_back(line); });
        platform::setLogToStderr(false);
        platform::MainQueue::shared().reopen();
        platform::MainQueue::shared().bindToCurrentThread();
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        platform::setMoviePlayerFactory([this](const std::string& path) {
            auto p = std::make_shared<FakePlayer>();
            p->path = path;
            players.push_back(p);
            return p;
        });
    }
    void TearDown() override {
        platform::MainQueue::shared().runPending();
        platform::setMoviePlayerFactory({});
        platform::setBundleDir(m_oldBundle);
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    void films(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            bundle.write(n, "film");
        }
    }
    std::shared_ptr<MediaPanel> page() {
        auto p = std::make_shared<MediaPanel>("media", &canvas);
        for (int step : {20, 40, 60, 80}) {
            p->load(step);
        }
        return p;
    }
    // Black fade frames until the first film is asked for; the alphas drawn.
    static std::vector<float> fadeToBlack(MediaPanel& p) {
        std::vector<float> alphas;
        for (int i = 0; i < 20 && !p.isMoviePlaying() && p.isGoingToPlayMovie(); ++i) {
            alphas.push_back(p.cycleBlackFade());
        }
        return alphas;
    }
    std::string fileOf(std::size_t i) const {
        return i < players.size() ? players[i]->path.substr(players[i]->path.rfind('/') + 1) : "";
    }
    TempDir bundle;
    GameCanvas canvas;
    std::vector<std::shared_ptr<FakePlayer>> players;
    std::vector<std::string> log;
    std::string m_oldBundle;
};

TEST_F(MediaPageTest, FilmsPlayInARowThenThePageComesBack) {
    films({"qor_j5.m4v", "full_lenght_eng.m4v", "full_lenght_ger.m4v"});
    for (const char* lang : {"de", "en", "fr"}) {
        players.clear();
        canvas.setPreferredLanguage(lang);
        auto p = page();
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "mediaMenu.xml");
        EXPECT_EQ(p->lastMenuIndex(), 100);
        const auto alphas = fadeToBlack(*p);
        // 0.08 a frame: the thirteenth frame is black and starts the first film.
        ASSERT_EQ(alphas.size(), 13u) << lang;
        EXPECT_NEAR(alphas[0], 0.08f, 1e-6);
        EXPECT_EQ(alphas.back(), 1.0f);
        ASSERT_EQ(players.size(), 1u);
        EXPECT_EQ(fileOf(0), "qor_j5.m4v");
        EXPECT_EQ(players[0]->control, platform::MoviePlayer::ControlDefault);
        EXPECT_EQ(players[0]->scaling, platform::MoviePlayer::ScalingAspectFill);
        EXPECT_TRUE(p->isMoviePlaying());
        // During the films picks are ignored and further black frames start nothing.
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(2, -1, "mediaMenu.xml");
        EXPECT_FALSE(p->isGoingToRelease());
        p->cycleBlackFade();
        EXPECT_EQ(players.size(), 1u);

        players[0]->end();
        platform::MainQueue::shared().runPending();
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(fileOf(1), std::string(lang) == "de" ? "full_lenght_ger.m4v"
                                                        : "full_lenght_eng.m4v");
        EXPECT_EQ(players[1]->control, platform::MoviePlayer::ControlHidden);
        EXPECT_TRUE(p->isMoviePlaying());
        EXPECT_TRUE(p->isDisplayingLink());

        players[1]->end();
        platform::MainQueue::shared().runPending();
        EXPECT_FALSE(p->isMoviePlaying());
        EXPECT_FALSE(p->isGoingToPlayMovie());
        // The black fades away, 0.08 a frame.
        EXPECT_EQ(p->cycleBlackFade(), 1.0f);
        EXPECT_NEAR(p->cycleBlackFade(), 0.92f, 1e-6);
        int frames = 2;
        while (p->cycleBlackFade() > 0 && frames < 30) {
            ++frames;
        }
        EXPECT_EQ(frames, 13);
        EXPECT_EQ(players.size(), 2u);
    }
}

TEST_F(MediaPageTest, MissingFilmsCountAsEndedAndResumeEndsAFilm) {
    // Neither film: the chain ends at once and the page is usable again.
    auto p = page();
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "mediaMenu.xml");
    EXPECT_EQ(fadeToBlack(*p).size(), 13u);
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(p->isMoviePlaying());
    EXPECT_FALSE(p->isGoingToPlayMovie());
    EXPECT_GT(p->cycleBlackFade(), 0);
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(2, -1, "mediaMenu.xml");
    EXPECT_TRUE(p->isGoingToRelease());

    // Only the first film: the missing second one ends the chain after it.
    films({"qor_j5.m4v"});
    p = page();
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "mediaMenu.xml");
    fadeToBlack(*p);
    ASSERT_EQ(players.size(), 1u);
    // Resuming the application stops the film, which then ends as if it had run out.
    p->resumeApp();
    platform::MainQueue::shared().runPending();
    EXPECT_FALSE(p->isMoviePlaying());
    EXPECT_TRUE(p->isDisplayingLink());
    EXPECT_EQ(players.size(), 1u);
}

TEST_F(MediaPageTest, PicturePicksFadeAndOutOfRangePicksAreRefused) {
    auto p = page();
    p->setPageCountForTest(11);
    // Opening fades the background in: +max(2 (1 - a) / 20, 0.1) a frame.
    std::vector<float> in;
    while (p->isBackgroundFadingIn() && in.size() < 30) {
        p->cycleBackgroundFade();
        in.push_back(p->backgroundAlpha());
    }
    ASSERT_GE(in.size(), 3u);
    EXPECT_NEAR(in[0], 0.1f, 1e-6);
    EXPECT_NEAR(in[1], 0.2f, 1e-6);
    EXPECT_EQ(in.back(), 1.0f);

    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 3, "mediaMenu.xml");
    EXPECT_EQ(p->lastMenuIndex(), 4);
    EXPECT_EQ(p->currentPictureIndex(), 3);
    int frames = 0;
    while (p->isBackgroundFadingOut() && frames < 40) {
        p->cycleBackgroundFade();
        ++frames;
    }
    EXPECT_EQ(p->backgroundState(), MediaPanel::BackgroundPicture);
    EXPECT_EQ(p->backgroundAlpha(), 0);
    EXPECT_GT(frames, 5);
    while (p->isBackgroundFadingIn() && frames < 80) {
        p->cycleBackgroundFade();
        ++frames;
    }
    EXPECT_EQ(p->backgroundAlpha(), 1);
    // The picture shown again, or one beyond the pages, changes nothing.
    for (int item : {3, 11, 40}) {
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, item, "mediaMenu.xml");
        EXPECT_FALSE(p->isBackgroundFadingOut()) << item;
        EXPECT_EQ(p->currentPictureIndex(), 3);
    }
    // Title 0 alone goes back to the background.
    p->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "mediaMenu.xml");
    while (p->isBackgroundFadingOut() && frames < 120) {
        p->cycleBackgroundFade();
        ++frames;
    }
    EXPECT_EQ(p->backgroundState(), MediaPanel::BackgroundAnimation);
    EXPECT_EQ(p->currentPictureIndex(), -1);
}

// The making-of page with pictures of a known size: the photographs 480 x 320 and the page
// images 400 x 250 at scale 1.
struct QuietLog {
    QuietLog() {
        platform::setLogSink([](const std::string&) {});
        platform::setLogToStderr(false);
    }
    ~QuietLog() {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
};

class SizedMakingOf : public MakingOfPanel {
  public:
    using MakingOfPanel::MakingOfPanel;
    platform::Size pictureSize(int slot, float scale) const override {
        return kPictureIDs[std::size_t(slot)] < 100 ? platform::Size{480 * scale, 320 * scale}
                                                    : platform::Size{400 * scale, 250 * scale};
    }
};

TEST(MakingOfPage, ScrollStaysOnThePageAndGuardsShortPages) {
    QuietLog quiet;
    SizedMakingOf p("makingof", nullptr);
    p.load(10);
    p.setPageHeight(2000);
    // A flick of 65 or more moves exactly 65, and it slows to a stop within the page.
    p.dragBegan({300, 250});
    p.dragMoved({300, 100});
    EXPECT_FLOAT_EQ(p.playerScrollSpeed(), -90);
    p.calculateContentOffsetY();
    EXPECT_FLOAT_EQ(p.contentOffsetY(), -65);
    for (int i = 0; i < 60; ++i) {
        p.calculateContentOffsetY();
    }
    EXPECT_EQ(p.playerScrollSpeed(), 0);
    const float rest = p.contentOffsetY();
    EXPECT_LT(rest, -65);
    EXPECT_GT(rest, -1680);
    EXPECT_NEAR(p.scrollBarY(), -rest * 320 / 1680, 1e-3);
    p.setPlayerScrollSpeed(-5000);
    for (int i = 0; i < 100; ++i) {
        p.calculateContentOffsetY();
    }
    EXPECT_EQ(p.contentOffsetY(), -1680) << "never past its end";
    EXPECT_NEAR(p.scrollBarY(), 320, 1e-3);
    p.setPlayerScrollSpeed(5000);
    for (int i = 0; i < 100; ++i) {
        p.calculateContentOffsetY();
    }
    EXPECT_EQ(p.contentOffsetY(), 0) << "never above its head";
    // A page no taller than the screen stays at its head with the bar at the top.
    for (float h : {320.0f, 200.0f, 0.0f}) {
        p.setPageHeight(h);
        p.setPlayerScrollSpeed(-40);
        p.calculateContentOffsetY();
        EXPECT_EQ(p.contentOffsetY(), 0) << h;
        EXPECT_EQ(p.scrollBarY(), 0) << h;
    }
}

TEST(MakingOfPage, TapsAreRecordedByTheHandlerAndEnlargedByTheCycle) {
    EXPECT_FLOAT_EQ(MakingOfPanel::maxZoomFor(240, 160, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(MakingOfPanel::maxZoomFor(320, 200, 0.8f), 1.2f);
    EXPECT_FLOAT_EQ(MakingOfPanel::growZoom(0.5f, 1.0f), 0.6f);
    EXPECT_FLOAT_EQ(MakingOfPanel::growZoom(0.9f, 1.0f), 0.92f);
    EXPECT_FLOAT_EQ(MakingOfPanel::growZoom(0.999f, 1.0f), 1.0f) << "not above the end";

    QuietLog quiet;
    SizedMakingOf p("makingof", nullptr);
    p.load(10);
    p.setIsMenuBarEnableIsAnimated(false, false);  // as after loading: the bar hidden
    p.setPictureRect(2, {35, 100, 240, 160});
    // A drag is no tap.
    p.dragBegan({100, 150});
    p.dragMoved({100, 151});
    EXPECT_TRUE(p.tapEnded({100, 151}));
    p.checkIsImageTapped();
    EXPECT_FALSE(p.isZoomed());
    // A tap off the pictures goes to the bar's handling.
    p.dragBegan({400, 50});
    EXPECT_TRUE(p.tapEnded({400, 50}));
    // With the bar shown a tap on a picture enlarges nothing.
    p.setIsMenuBarEnableIsAnimated(true, false);
    p.dragBegan({100, 150});
    EXPECT_TRUE(p.tapEnded({100, 150}));
    p.checkIsImageTapped();
    EXPECT_FALSE(p.isZoomed());
    p.setIsMenuBarEnableIsAnimated(false, false);
    // A tap on slot 2 is kept from the bar and waits for the cycle.
    p.dragBegan({100, 150});
    EXPECT_FALSE(p.tapEnded({100, 150}));
    EXPECT_FALSE(p.isZoomed());
    p.checkIsImageTapped();
    EXPECT_TRUE(p.isZoomed());
    EXPECT_TRUE(p.isZooming());
    EXPECT_EQ(p.zoomedImageIndex(), 2);
    EXPECT_FLOAT_EQ(p.maxZoomLevel(), 1.0f);
    EXPECT_FLOAT_EQ(p.zoomLevel(), 0.6f);
    // Taps while it grows are ignored; it grows to fill the screen on one side.
    p.dragBegan({10, 10});
    EXPECT_FALSE(p.tapEnded({10, 10}));
    int frames = 0;
    while (p.isZooming() && frames < 100) {
        p.checkIsImageTapped();
        ++frames;
    }
    EXPECT_FLOAT_EQ(p.zoomLevel(), 1.0f);
    EXPECT_LT(frames, 40);
    EXPECT_TRUE(p.isZoomed());
    // A tap anywhere closes it on the next cycle.
    p.dragBegan({470, 300});
    EXPECT_FALSE(p.tapEnded({470, 300}));
    p.checkIsImageTapped();
    EXPECT_FALSE(p.isZoomed());
    // Slot 5 (page image 2) starts at 0.8.
    p.setPictureRect(5, {35, 300, 320, 200});
    p.dragBegan({50, 310});
    p.tapEnded({50, 310});
    p.checkIsImageTapped();
    EXPECT_EQ(p.zoomedImageIndex(), 5);
    EXPECT_FLOAT_EQ(p.maxZoomLevel(), std::min(480 / 320.0f * 0.8f, 320 / 200.0f * 0.8f));
}

TEST(MakingOfPage, TextPicturesFollowTheLanguage) {
    EXPECT_EQ(MakingOfPanel::textPictureNames("en"),
              (std::vector<std::string>{"text01.png", "text02.png", "text03.png", "text04.png",
                                        "text05.png", "text06.png"}));
    EXPECT_EQ(MakingOfPanel::textPictureNames("de").front(), "text001.png");
    EXPECT_EQ(MakingOfPanel::textPictureNames("de").back(), "text006.png");
}

}  // namespace

namespace {

// Touch handlers on one thread, the frame on another: the shared drag and tap state is guarded.
TEST(MakingOfPage, TouchHandlersAndTheFrameRunOnTwoThreads) {
    QuietLog quiet;
    SizedMakingOf p("makingof", nullptr);
    p.load(10);
    p.setIsMenuBarEnableIsAnimated(false, false);
    p.setPageHeight(3000);
    p.setPictureRect(0, {35, 100, 240, 160});
    std::thread touches([&] {
        for (int i = 0; i < 300; ++i) {
            p.dragBegan({300, 200});
            p.dragMoved({300, float(150 + i % 50)});
            p.tapEnded({100, 150});
        }
    });
    for (int i = 0; i < 300; ++i) {
        p.calculateContentOffsetY();
        p.checkIsImageTapped();
    }
    touches.join();
    EXPECT_LE(p.contentOffsetY(), 0);
    EXPECT_GE(p.contentOffsetY(), -2680);
}

}  // namespace
