// The screen-differences table: each column of each screen's row, and the frame following its
// row (veil, camera while paused, full tilt in the options page, dropped touches, the banners'
// language, the state after the objective popup, the camera button's cycle).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tools/cartrace/CarTrace.h"
#include "InGameTap.h"
#include "SoundWriter.h"
#include "TempDir.h"
#include "game/canvas/GameCanvas.h"
#include "game/car/Vehicle.h"
#include "game/modes/InGamePanel.h"
#include "game/modes/InGameScreens.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Touch.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundEngine.h"

namespace {

using ingame::Screen;

struct Expected {
    Screen screen;
    const char* name;
    const char* menu0;
    const char* menu1;
    int lastLoadStep, stateAfterLoad;
    bool filmFirst, drivingControls;
    std::vector<int> cameraCycle;
    bool roll, fullTiltInOptions, cameraWhilePaused;
    float grey;
    unsigned ignored;
    bool baseLanguage;
    float veil;
    bool menuByTitle, tabFrames;
    int afterObjective;
    bool startUpPlace;
};

const Expected kTable[] = {
    {Screen::Driving, "free/art", "ingameMenu_Free.xml", "ingameMenu_Artwork.xml", 80, 0, false,
     true, {0, 1, 2}, false, true, true, 0.5f, ingame::kWhilePaused, false, 0.9f, false, true, -1,
     true},
    {Screen::Cone, "cone", "ingameConeChallenge.xml", "ingameConeChallenge.xml", 90, 13, false,
     true, {1, 2}, true, false, false, 0.0f, ingame::kWhilePaused | ingame::kWhileLeaving, true,
     0.9f, false, true, 0, true},
    {Screen::Colour, "colour", "ingameMenu_Color.xml", "ingameMenu_Color.xml", 80, 13, true, true,
     {0, 1, 2}, true, true, true, 0.5f,
     ingame::kWhilePaused | ingame::kWhileFilm | ingame::kWhileLoading, true, 0.9f, false, false,
     0, false},
    {Screen::Navigation, "navigation", "ingameMenu_TJM.xml", "ingameMenu_TJM.xml", 80, 13, true,
     false, {}, false, false, false, -1.0f,
     ingame::kWhilePaused | ingame::kWhileFilm | ingame::kWhileLoading |
         ingame::kWhileCountingTour,
     true, 0.8f, true, false, 1, false},
};

TEST(ScreenTable, EveryColumnOfEveryRow) {
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.name);
        const ingame::ScreenRow& r = ingame::screenRow(e.screen);
        EXPECT_EQ(r.screen, e.screen);
        EXPECT_STREQ(r.inGameMenu(0), e.menu0);
        EXPECT_STREQ(r.inGameMenu(1), e.menu1);
        EXPECT_EQ(r.lastLoadStep, e.lastLoadStep);
        EXPECT_EQ(r.stateAfterLoad, e.stateAfterLoad);
        EXPECT_EQ(r.filmFirst, e.filmFirst);
        EXPECT_EQ(r.drivingControls, e.drivingControls);
        // The camera button: the cycle as listed, from any camera in it; a camera outside the
        // cycle (the top view on the cone course) goes to its first.
        ASSERT_EQ(r.cameraCount, int(e.cameraCycle.size()));
        for (std::size_t i = 0; i < e.cameraCycle.size(); ++i)
            EXPECT_EQ(r.nextCamera(e.cameraCycle[i]),
                      e.cameraCycle[(i + 1) % e.cameraCycle.size()]);
        if (e.screen == Screen::Cone) {
            EXPECT_EQ(r.nextCamera(0), 1);
        }
        if (e.cameraCycle.empty()) {
            EXPECT_EQ(r.nextCamera(2), 2) << "no camera button";
        }
        EXPECT_EQ(r.cameraRoll, e.roll);
        EXPECT_EQ(r.fullTiltInOptions, e.fullTiltInOptions);
        EXPECT_EQ(r.cameraMovesWhilePaused, e.cameraWhilePaused);
        EXPECT_FLOAT_EQ(r.startUpGrey, e.grey);
        EXPECT_EQ(r.touchesIgnoredWhile, e.ignored);
        EXPECT_EQ(r.baseSwitchLanguage, e.baseLanguage);
        EXPECT_FLOAT_EQ(r.veilLimit, e.veil);
        EXPECT_EQ(r.menuByTitleIndex, e.menuByTitle);
        EXPECT_EQ(r.menuTabFrames, e.tabFrames);
        EXPECT_EQ(r.stateAfterObjective, e.afterObjective);
        EXPECT_EQ(r.startUpCameraPlace, e.startUpPlace);
    }
}

// A frame on a row, with a car on a scene of plain nodes; records what it asks of its scene.
class RowFrame : public InGamePanel {
  public:
    RowFrame(Screen screen, GameCanvas* canvas, Vehicle* c)
        : InGamePanel("frame", canvas, Traits::of(screen)), m_car(c) {
        setMenubarConfigPath(traits.inGameMenu);
    }
    using InGamePanel::loadSounds;
    using InGamePanel::openOptionsPage;
    using InGamePanel::setTouchGate;
    int cameraCycles = 0, startUpPlaces = 0, lifts = 0, camera = -1;

  protected:
    Vehicle* car() const override { return m_car; }
    void sceneCycleCamera() override { ++cameraCycles; }
    void sceneSetCurrentCamera(int i) override { camera = i; }
    void sceneSet3rdCameraToStartUpPos() override { ++startUpPlaces; }
    void touchUp(platform::Point) override { ++lifts; }
    void playSound(const std::string&) override {}

  private:
    Vehicle* m_car;
};


class ScreenFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogSink([](const std::string&) {});
        platform::setLogToStderr(false);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        for (const char* lang : {"en", "de"})
            std::filesystem::create_directories(bundle.file(lang));
        bundle.write("en/Localizable.strings", "\"Cone Success\" = \"Well done\";\n");
        bundle.write("de/Localizable.strings", "\"Cone Success\" = \"Gut gemacht\";\n");
        canvas.setPreferredLanguage("en");
        car = Vehicle::createCar(0, "QOR", &scene, &canvas, A3IVector3(),
                                 A3IVector3(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(car);
        car->setIsControlEnabled(true);
    }
    void TearDown() override {
        car.reset();
        platform::setBundleDir(m_oldBundle);
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    // Full tilt: does a tilt far from the rest position work a pedal in the frame's state?
    bool tiltWorksPedal(RowFrame& f) {
        car->releaseGas();
        car->releaseBrake();
        f.isSecondaryCtrlOn = true;
        f.handleAccelerations({GCAcceleration(0, -0.5, 0, -0.9)});  // 0.13 past the rest
        return car->getShouldGas() || car->getShouldBrake();
    }
    TempDir bundle;
    std::string m_oldBundle;
    GameCanvas canvas;
    cartrace::PlainCarScene scene;
    std::shared_ptr<Vehicle> car;
};

TEST_F(ScreenFrameTest, FrameFollowsItsRow) {
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.name);
        canvas.setPreferredLanguage("en");
        RowFrame f(e.screen, &canvas, car.get());
        EXPECT_EQ(f.traits.inGameMenu, e.menu0);

        // Camera in the paused, preview and question states.
        for (int s : {InGameRules::kPaused, InGameRules::kPreview}) {
            f.cameraCycles = 0;
            f.setGameState(s);
            f.cycle();
            EXPECT_EQ(f.cameraCycles, e.cameraWhilePaused ? 1 : 0) << "state " << s;
        }
        // Entering the start-up places the chase camera on the screens that have the place.
        f.setGameState(InGameRules::kStartUp);
        EXPECT_EQ(f.startUpPlaces, e.startUpPlace ? 1 : 0);
        EXPECT_EQ(f.camera, 2);

        // Full tilt: in play on every screen with driving controls; in the options page only
        // where the row says so.
        f.setGameState(InGameRules::kPlaying);
        EXPECT_EQ(tiltWorksPedal(f), e.drivingControls);
        f.openOptionsPage();
        EXPECT_EQ(tiltWorksPedal(f), e.fullTiltInOptions);
        // The veil stops at the row's limit.
        for (int i = 0; i < 20; ++i)
            f.cycle();
        EXPECT_NEAR(f.optionPanelAlpha, e.veil, 0.011f);

        // The objective popup hands over to the row's state once faded.
        f.setGameState(InGameRules::kObjective);
        f.isObjectiveFading = true;
        for (int i = 0; i < 12; ++i)
            f.cycle();
        EXPECT_EQ(f.getGameState(), std::max(e.afterObjective, 0));

        // Dropped touches: each gate the row lists drops a tap, the others do not.
        f.setGameState(InGameRules::kPlaying);
        for (unsigned gate : {ingame::kWhileFilm, ingame::kWhileLoading,
                              ingame::kWhileCountingTour, ingame::kWhileLeaving}) {
            f.lifts = 0;
            if (gate == ingame::kWhileLeaving)
                f.setIsGoingToRelease(true);
            else
                f.setTouchGate(gate, true);
            tap(f, {240, 160});
            f.cycle();
            EXPECT_EQ(f.lifts, (e.ignored & gate) ? 0 : 1) << "gate " << gate;
            f.setTouchGate(gate, false);
            f.setIsGoingToRelease(false);
        }

        // A language switch renews the banners' words on the rows that call the base switch.
        f.UIBasePanel::switchLanguage("en");
        f.switchLanguage("de");
        EXPECT_EQ(f.effectString(4), e.baseLanguage ? "Gut gemacht" : "Well done");
    }
}

// Leaving the screen stops and releases the start sound and the in-game music.
TEST_F(ScreenFrameTest, UnloadReleasesTheStartSoundAndTheMusic) {
    platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
    const auto tone = bundle::sineTone(220.0, 0.3, platform::AudioDevice::kLoopbackRate, 1, 0.3);
    for (const char* name : {InGamePanel::kStartSound, "tune.wav"})
        ASSERT_TRUE(bundle::writeWavFile(tone, bundle.file(name)));
    canvas.mediaPlayer = std::make_shared<MediaPlayer>();
    canvas.musicPathList = {"tune.wav"};
    canvas.backgroundMusicID = 0;
    {
        RowFrame f(Screen::Cone, &canvas, car.get());
        f.loadSounds();
        ASSERT_NE(canvas.mediaPlayer->getTrack(InGamePanel::kStartSound), nullptr);
        ASSERT_NE(canvas.mediaPlayer->getTrack("tune.wav"), nullptr);
        canvas.mediaPlayer->playTrack(InGamePanel::kStartSound);
        f.unload();
        EXPECT_EQ(canvas.mediaPlayer->getTrack(InGamePanel::kStartSound), nullptr);
        EXPECT_EQ(canvas.mediaPlayer->getTrack("tune.wav"), nullptr);
    }
    car.reset();
    canvas.mediaPlayer.reset();
    SoundEngine_Teardown();
}

}  // namespace
