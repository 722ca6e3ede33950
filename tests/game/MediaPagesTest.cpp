// The media page's films with a fake player (black fade, first film, the film in the player's
// language, the end restoring the page; a missing film counts as ended; resuming ends a film),
// its picture picks and fades, its photographs paged, dragged and pinched through the panel on
// the headless GL, and the making-of page's scroll, tap and zoom figures.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "FilmWriter.h"
#include "OddFiles.h"
#include "SoundWriter.h"
#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/FilmPlayer.h"
#include "game/screens/MakingOfPanel.h"
#include "game/screens/MediaPanel.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"
#include "platform/Touch.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundEngine.h"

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

// The films with the decoding player and the canvas's media player on the manual loopback
// device: each film's sound track is in the mixed output, the menu music is not while they play
// and comes back after them; a muted player, or the sound switched off, mixes no film sound.
class MediaPageSoundTest : public MediaPageTest {
  protected:
    void SetUp() override {
        MediaPageTest::SetUp();
        platform::setMoviePlayerFactory({});
        platform::setClock(clock);
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        std::string error;
        ASSERT_TRUE(bundle::writeMp3File(bundle::sineTone(kMusicHz, 2.0, 44100, 1, 0.9, true),
                                         bundle.file("DaR105_02_ErudezUrizoza.mp3"), 128, &error))
            << error;
        for (const auto& [name, hz] : {std::pair{"qor_j5.m4v", kFirstHz},
                                       std::pair{"full_lenght_eng.m4v", kSecondHz}}) {
            bundle::FilmRecipe film;
            film.frames = 10;  // half a second
            film.paint = [](int, platform::Image& p) { p.fill(40, 40, 40, 255); };
            film.sound = bundle::sineTone(hz, 0.5, 22050, 1, 0.8);
            ASSERT_TRUE(bundle::writeFilm(bundle.file(name), film, &error)) << error;
        }
        canvas.mediaPlayer = std::make_shared<MediaPlayer>();
        canvas.musicVolume = 100;
        canvas.soundVolume = 100;
        canvas.setSoundOnOff(true);
    }
    void TearDown() override {
        canvas.stopAndUnloadMenuBackgroundMusic();
        canvas.mediaPlayer.reset();
        SoundEngine_Teardown();
        MediaPageTest::TearDown();
        platform::setClock(nullptr);
    }
    // Runs the main queue and mixes the output for `seconds`; the left channel.
    std::vector<std::int16_t> mix(double seconds) {
        std::vector<std::int16_t> left, block(2 * 2205);
        for (double t = 0; t < seconds; t += 0.05) {
            platform::MainQueue::shared().runPending();
            clock->advance(0.05);
            if (auto device = platform::AudioDevice::current()) {
                device->render(2205, block.data());
                for (std::size_t i = 0; i < block.size(); i += 2) {
                    left.push_back(block[i]);
                }
            }
        }
        platform::MainQueue::shared().runPending();
        return left;
    }
    // The amplitude (0..32767) of one frequency in the signal.
    static double level(const std::vector<std::int16_t>& s, double hz) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double a = 2.0 * M_PI * hz * double(i) / platform::AudioDevice::kLoopbackRate;
            re += s[i] * std::cos(a);
            im += s[i] * std::sin(a);
        }
        return s.empty() ? 0 : 2.0 * std::hypot(re, im) / double(s.size());
    }
    // Starts the films from the page's menu; the output mixed while each plays and after them.
    struct Heard {
        std::vector<std::int16_t> before, first, second, after;
    };
    Heard playFilms() {
        Heard h;
        auto p = page();
        canvas.loadAndPlayMenuBackgroundMusic();
        h.before = mix(0.3);
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "mediaMenu.xml");
        fadeToBlack(*p);
        EXPECT_TRUE(p->isMoviePlaying());
        mix(0.1);
        h.first = mix(0.3);
        mix(0.3);  // the first film ends, the second starts
        EXPECT_TRUE(p->isDisplayingLink());
        h.second = mix(0.3);
        mix(0.4);  // the second film ends, the music comes back
        EXPECT_FALSE(p->isMoviePlaying());
        h.after = mix(0.3);
        return h;
    }
    static constexpr double kMusicHz = 300, kFirstHz = 1000, kSecondHz = 1500;
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
};

TEST_F(MediaPageSoundTest, FilmsAreHeardAndTheMenuMusicPausesForThem) {
    const Heard h = playFilms();
    EXPECT_GT(level(h.before, kMusicHz), 3000);
    EXPECT_GT(level(h.first, kFirstHz), 10000);
    EXPECT_LT(level(h.first, kMusicHz), 300);
    EXPECT_GT(level(h.second, kSecondHz), 10000);
    EXPECT_LT(level(h.second, kFirstHz), 300);
    EXPECT_LT(level(h.second, kMusicHz), 300);
    EXPECT_GT(level(h.after, kMusicHz), 3000);
    EXPECT_LT(level(h.after, kSecondHz), 300);
}

TEST_F(MediaPageSoundTest, MutedPlayerOrSoundOffMixesNoFilmSound) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"muted player", [this] { canvas.mediaPlayer->setIsAllTrackMute(true); }},
        {"sound off", [this] { canvas.setSoundOnOff(false); }},
    };
    for (const auto& [what, silence] : cases) {
        SCOPED_TRACE(what);
        canvas.mediaPlayer->setIsAllTrackMute(false);
        canvas.setSoundOnOff(true);
        silence();
        const Heard h = playFilms();
        EXPECT_LT(level(h.first, kFirstHz), 100);
        EXPECT_LT(level(h.second, kSecondHz), 100);
        canvas.stopAndUnloadMenuBackgroundMusic();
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

// A film that is there but is no file is not played: its line says what is there, and the chain
// ends as for a missing film. Every panel's film line uses the same words.
TEST_F(MediaPageTest, FilmsThatAreNoFilesAreNamedAsWhatTheyAre) {
    const auto told = [&](const std::string& part) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    for (const OddFile& odd : oddFiles()) {
        SCOPED_TRACE(odd.kind);
        log.clear();
        const std::string at = bundle.file("qor_j5.m4v");
        ASSERT_TRUE(odd.make(at));
        auto p = page();
        p->selectedTitleIndexWithSubMenuIndexWithMenuName(1, -1, "mediaMenu.xml");
        fadeToBlack(*p);
        EXPECT_TRUE(players.empty());
        EXPECT_FALSE(p->isMoviePlaying());
        EXPECT_TRUE(told("media: film qor_j5.m4v is " + std::string(odd.kind) + " ("));
        EXPECT_EQ(screens::filmProblem("qor_j5.m4v").rfind("is " + std::string(odd.kind) + " (", 0),
                  0u);
        EXPECT_FALSE(told("qor_j5.m4v missing"));
        std::error_code ec;
        std::filesystem::remove_all(at, ec);
        std::filesystem::remove_all(at + "-target", ec);
    }
    EXPECT_EQ(screens::filmProblem("qor_j5.m4v"), "missing");
    EXPECT_EQ(screens::filmProblem("../qor_j5.m4v"), "missing");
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

namespace {

// The photographs paged, dragged and pinched through the panel's handlers and cycle, on the
// headless GL with the built bundle (eleven pages).
class HeadlessMediaPhotographsTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/media_picture.anu"))
            GTEST_SKIP() << "the bundle is not built";
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setLogToStderr(false);
        platform::setLogSink([](const std::string&) {});
    }
    void TearDown() override {
        panel.reset();
        if (!m_oldBundle.empty())
            platform::setBundleDir(m_oldBundle);
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
        Headless2DDrawTest::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            panel->beforeCycle();
            panel->cycle();
        }
    }
    // A page showing photograph `index` at rest, the bar put away.
    void open(int index) {
        panel = std::make_shared<MediaPanel>("media", &canvas);
        for (int step : {20, 40, 60, 80})
            panel->load(step);
        ASSERT_EQ(panel->pageCount(), 11);
        panel->setIsMenuBarEnableIsAnimated(false, false);
        panel->selectedTitleIndexWithSubMenuIndexWithMenuName(0, index, "mediaMenu.xml");
        frames(40);
        ASSERT_EQ(panel->backgroundState(), MediaPanel::BackgroundPicture);
        ASSERT_EQ(panel->currentPictureIndex(), index);
    }
    std::shared_ptr<platform::Touch> touch(platform::Point p, int taps = 1) {
        return std::make_shared<platform::Touch>(++touchId, portrait(p), taps, 0.0,
                                                 std::weak_ptr<platform::View>());
    }
    static platform::Point portrait(platform::Point p) { return {320 - p.y, p.x}; }
    // One finger at x 240: down at ys[0], moved through the middle ones, up at the last; a
    // cycle after each event, as the frame interleaves them.
    void drag(const std::vector<float>& ys) {
        auto t = touch({240, ys.front()});
        platform::TouchEventInfo info{0.0, {t}};
        panel->touchesBegan({t}, info);
        frames(1);
        for (std::size_t i = 1; i < ys.size(); ++i) {
            const bool last = i + 1 == ys.size();
            t->update(last ? platform::TouchPhase::Ended : platform::TouchPhase::Moved,
                      portrait({240, ys[i]}), 0.0);
            if (last)
                panel->touchesEnded({t}, info);
            else
                panel->touchesMoved({t}, info);
            frames(1);
        }
    }

    GameCanvas canvas;
    std::shared_ptr<MediaPanel> panel;
    std::uint64_t touchId = 0;
    std::string m_oldBundle;
};

TEST_F(HeadlessMediaPhotographsTest, ReleaseRulePagesOrSnapsBackThroughThePanel) {
    struct Case {
        const char* what;
        int from;
        std::vector<float> ys;
        int page;        // after the pictures came to rest
        int motionAfter;  // right after the release
    };
    const Case cases[] = {
        {"up, moving up: next", 0, {220, 190, 160, 130, 100}, 1, ViewerMotionNext},
        {"down, moving down: previous", 5, {100, 130, 160, 190, 220}, 4, ViewerMotionPrevious},
        {"down on the first page: back", 0, {100, 130, 160, 190, 220}, 0, ViewerMotionPrevious},
        {"up on the last page: back", 10, {220, 190, 160, 130, 100}, 10, ViewerMotionNext},
        {"up, last moving down: back", 3, {220, 150, 100, 90, 95, 110}, 3, ViewerMotionSnapBack},
        {"down, last moving up: back", 3, {100, 160, 200, 210, 205, 190}, 3,
         ViewerMotionSnapBack},
        {"down by under ten: back", 3, {150, 154, 158}, 3, ViewerMotionSnapBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.from);
        drag(c.ys);
        // The release decides; the step after it may already have turned a refused page into
        // a snap back.
        const int motion = panel->viewer().fadeOutMode();
        EXPECT_TRUE(motion == c.motionAfter || motion == ViewerMotionSnapBack ||
                    motion == ViewerMotionIdle)
            << motion;
        frames(30);
        EXPECT_EQ(panel->currentPictureIndex(), c.page);
        EXPECT_EQ(panel->viewer().fadeOutMode(), ViewerMotionIdle);
        // The pages placed anew around the shown one.
        EXPECT_EQ(panel->picturePosition(0), (platform::Point{0, 0}));
        EXPECT_EQ(panel->picturePosition(1), (platform::Point{0, 320}));
        EXPECT_EQ(panel->picturePosition(-1), (platform::Point{0, -320}));
    }
}

TEST_F(HeadlessMediaPhotographsTest, TenPointsStayInTheDragAndTheBarOutLeavesTheViewerAlone) {
    open(2);
    // A release exactly 10 points below the start leaves the drag on; the next finger drags on.
    drag({150, 155, 160});
    EXPECT_EQ(panel->viewer().fadeOutMode(), ViewerMotionDrag);
    frames(5);
    EXPECT_EQ(panel->currentPictureIndex(), 2);

    // With the bar out the handlers leave the viewer alone.
    open(2);
    panel->setIsMenuBarEnableIsAnimated(true, false);
    drag({220, 190, 160, 130, 100});
    frames(30);
    EXPECT_EQ(panel->currentPictureIndex(), 2);
    EXPECT_EQ(panel->viewer().fadeOutMode(), ViewerMotionIdle);
    EXPECT_EQ(panel->picturePosition(0), (platform::Point{0, 0}));
}

TEST_F(HeadlessMediaPhotographsTest, PinchMagnifiesAroundTheCentreAndADoubleTapReturnsToRest) {
    open(4);
    auto a = touch({200, 160}), b = touch({280, 160});
    platform::TouchEventInfo info{0.0, {a, b}};
    panel->touchesBegan({a, b}, info);
    EXPECT_EQ(panel->viewer().zoomMode(), ViewerZoomZooming);
    for (int i = 1; i <= 30; ++i) {
        a->update(platform::TouchPhase::Moved, portrait({200.0f - i, 160}), 0.0);
        b->update(platform::TouchPhase::Moved, portrait({280.0f + i, 160}), 0.0);
        panel->touchesMoved({a, b}, info);
        frames(1);
    }
    EXPECT_NEAR(panel->viewer().zoomRatio(), 1.3f, 1e-3);
    // Grown about its centre: the corner went up and left by about half the growth (144 x 96;
    // each step's halves are whole points, rounded down).
    const platform::Point corner = panel->picturePosition(0);
    EXPECT_LE(corner.x, -55);
    EXPECT_GE(corner.x, -72);
    EXPECT_LE(corner.y, -30);
    EXPECT_GE(corner.y, -48);
    // A drag while zoomed pans; it never pages.
    a->update(platform::TouchPhase::Ended, portrait({170, 160}), 0.0);
    b->update(platform::TouchPhase::Ended, portrait({310, 160}), 0.0);
    panel->touchesEnded({a, b}, info);
    drag({220, 190, 160, 130, 100});
    frames(20);
    EXPECT_EQ(panel->currentPictureIndex(), 4);
    // A double tap glides back to rest.
    auto t = touch({240, 160}, 2);
    platform::TouchEventInfo tap{0.0, {t}};
    panel->touchesBegan({t}, tap);
    frames(10);
    EXPECT_EQ(panel->viewer().zoomMode(), ViewerZoomRest);
    EXPECT_EQ(panel->picturePosition(0), (platform::Point{0, 0}));
    EXPECT_EQ(panel->currentPictureIndex(), 4);
}

}  // namespace
