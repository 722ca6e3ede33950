// The vehicle tick by tick on a scene of plain nodes, with the real car model and the real media
// player on the manual loopback device (nothing is mixed unless a test renders, so a looping
// track that was started reads "playing" until it is stopped).

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "../../tools/cartrace/CarTrace.h"
#include "SoundWriter.h"
#include "TempDir.h"
#include "engine3d/M3DNode.h"
#include "game/canvas/GameCanvas.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "game/car/Vehicle.h"
#include "game/scene/DriveArtEffect.h"
#include "kit/CarInfo.h"
#include "platform/AudioDevice.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundEngine.h"

namespace {

using cartrace::PlainCarScene;

constexpr const char* kCarFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<cars><car><id>0</id><profile_name>Roadster</profile_name><acceleration>7</acceleration>
<top_speed>253</top_speed><turning_sensitive>5</turning_sensitive><color>102</color></car></cars>
)";
constexpr int kPlaying = 1;
constexpr int kStopped = 3;

class VehicleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setAudioOutputMode(platform::AudioOutputMode::ManualLoopback);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        const auto tone =
            bundle::sineTone(220.0, 0.3, platform::AudioDevice::kLoopbackRate, 1, 0.3);
        for (const char* name : {Vehicle::kGasSound, Vehicle::kIdleSound, Vehicle::kSkidSound,
                                 Vehicle::kShiftSound, "tune.wav"}) {
            ASSERT_TRUE(bundle::writeWavFile(tone, dir.file(name)));
        }
        dir.write("carinfo_0.xml", kCarFile);
        canvas = std::make_unique<GameCanvas>();
        canvas->mediaPlayer = std::make_shared<MediaPlayer>();
        canvas->mediaPlayer->allocSoundEffectTrack("tune.wav");
        canvas->musicPathList = {"tune.wav"};
        canvas->backgroundMusicID = 0;
        car = Vehicle::createCar(0, "QOR", &scene, canvas.get(), A3IVector3(),
                                 A3IVector3(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(car);
    }
    void TearDown() override {
        car.reset();
        canvas.reset();
        SoundEngine_Teardown();
        platform::setBundleDir(m_oldBundle);
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            car->cycleCar();
            scene.traverse();
        }
    }
    int state(const char* key) { return canvas->mediaPlayer->getTrackMediaState(key); }
    int gear() { return car->getCarSimulation().getTransmission().gear(); }
    float speed() { return car->getVelocity().Magnitude(); }
    float rearLeftWheel() {
        return float(car->getCarSimulation().mainCar().getWheelWithDirection(23).rotationalSpeed());
    }
    // Drives forward with full gas for n ticks, then lets go.
    void driveForward(int n) {
        car->gas(1.0);
        tick(n);
        car->releaseGas();
    }

    TempDir dir;
    std::string m_oldBundle;
    PlainCarScene scene;
    std::unique_ptr<GameCanvas> canvas;
    std::shared_ptr<Vehicle> car;
};

TEST_F(VehicleTest, StartsHiddenWithLampsOffAndTheModelsPose) {
    EXPECT_FALSE(car->getNode()->getVisible());
    EXPECT_FALSE(car->brakeLightOn()->getVisible());
    EXPECT_FALSE(car->reverseLightOn()->getVisible());
    EXPECT_FALSE(car->brakeUpperLightOn()->getVisible());
    EXPECT_TRUE(car->brakeLightOff()->getVisible());
    EXPECT_TRUE(car->getIsControlEnabled());
    EXPECT_EQ(car->getCarInfo()->getTotalTopSpeed(), 253);
    EXPECT_EQ(car->getCarInfo()->getProperties().profileName, "Roadster");
    for (const char* key :
         {Vehicle::kGasSound, Vehicle::kIdleSound, Vehicle::kSkidSound, Vehicle::kShiftSound}) {
        EXPECT_EQ(state(key), 0) << key;
    }
    car->setCarVisible(true);
    EXPECT_TRUE(car->getNode()->getVisible());
    EXPECT_FALSE(car->brakeLightOn()->getVisible());  // lamps are the control's business
}

TEST_F(VehicleTest, MissingNodeRefusesTheCar) {
    PlainCarScene broken;
    M3DNode* shadow = broken.getSceneNode()->getChildbyName("Plane02", nullptr);
    shadow->getParent()->removeChild(shadow);
    std::vector<std::string> lines;
    platform::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
    platform::setLogToStderr(false);
    EXPECT_EQ(
        Vehicle::createCar(0, "QOR", &broken, canvas.get(), A3IVector3(), A3IVector3(0, 0, 1)),
        nullptr);
    platform::setLogSink(nullptr);
    platform::setLogToStderr(true);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Plane02"), std::string::npos);
}

// The configured car with a soft top keeps its roof hidden; paint names that are not plain file
// names are not used.
TEST_F(VehicleTest, SavedCarWithSoftTopKeepsItsRoofHidden) {
    struct Case {
        const char* type;
        const char* paint;
        bool softTop;
        bool roofShown;
    };
    const Case cases[] = {
        {"saved car", "j5_red_512.png", true, false},
        {"saved car", "j5_red_512.png", false, true},
        {"QOR", "j5_red_512.png", true, true},                   // only the configured car
        {"saved car", "../outside/j5_red_512.png", true, true},  // refused name: not configured
    };
    for (const Case& c : cases) {
        PlainCarScene own;
        canvas->carBodyTexture = c.paint;
        canvas->carSoftTop = c.softTop;
        auto saved =
            Vehicle::createCar(0, c.type, &own, canvas.get(), A3IVector3(), A3IVector3(0, 0, 1));
        ASSERT_TRUE(saved);
        saved->setCarVisible(true);
        M3DNode* roof = own.getSceneNode()->getChildbyName("objHood", nullptr);
        M3DNode* roofMirror = own.getSceneNode()->getChildbyName("sideandbackmirror", nullptr);
        EXPECT_EQ(roof->getVisible(), c.roofShown) << c.type << " " << c.paint << " " << c.softTop;
        EXPECT_EQ(roofMirror->getVisible(), c.roofShown);
        EXPECT_TRUE(saved->getNode()->getVisible());
        saved->setCarVisible(false);
        EXPECT_FALSE(roof->getVisible());
    }
}

// Request in tick N, gear engaged in N+1 with the rpm matched, shifting from N+1 through N+6.
TEST_F(VehicleTest, AutomaticUpshiftTiming) {
    car->gas(1.0);
    int requestTick = -1;
    for (int t = 1; t <= 200 && requestTick < 0; ++t) {
        tick();
        EXPECT_EQ(gear(), 1);
        EXPECT_EQ(state(Vehicle::kGasSound), kPlaying);
        if (car->getShouldShiftUp()) {
            requestTick = t;
            EXPECT_GT(car->getCarSimulation().getEngine().rotationalSpeed(), 5000.0);
        }
    }
    ASSERT_GT(requestTick, 0);
    EXPECT_FALSE(car->getIsShifting());
    tick();  // N+1
    EXPECT_EQ(gear(), 2);
    EXPECT_FALSE(car->getShouldShiftUp());
    EXPECT_TRUE(car->getIsShifting());
    EXPECT_LT(car->getCarSimulation().getEngine().rotationalSpeed(), 5000.0);
    EXPECT_EQ(state(Vehicle::kGasSound), kStopped);
    EXPECT_EQ(state(Vehicle::kShiftSound), kPlaying);
    for (int t = 2; t <= 6; ++t) {
        tick();
        EXPECT_TRUE(car->getIsShifting()) << "tick N+" << t;
    }
    tick();  // N+7
    EXPECT_FALSE(car->getIsShifting());
    EXPECT_EQ(state(Vehicle::kGasSound), kPlaying);  // the gas sound is back
}

// The gearbox rule at its edges, one control step each (the model is not stepped).
TEST_F(VehicleTest, AutomaticGearboxThresholds) {
    struct Case {
        double rpm;
        int gear;
        bool gas;
        bool up, down;
    };
    const Case cases[] = {
        {5000.0, 1, true, false, false},  // exactly 5000: no upshift
        {5000.5, 1, true, true, false},
        {5000.5, 6, true, false, false},   // top gear
        {5000.5, 3, false, false, false},  // no gas, no upshift
        {2600.0, 3, false, false, false},  // exactly 2600: no downshift
        {2599.5, 2, false, false, true},
        {2599.5, 1, true, false, false},  // first gear never shifts down
        {3500.0, 4, true, false, false},
    };
    for (const Case& c : cases) {
        car->resetCar();
        CSTransmission& gearbox = car->getCarSimulation().getTransmission();
        gearbox.setGear(c.gear);
        gearbox.setTargetGear(c.gear);
        car->getCarSimulation().getEngine().setRotationalSpeed(c.rpm);
        if (c.gas) {
            car->gas(1.0);
        }
        car->cycleCarControl();
        EXPECT_EQ(car->getShouldShiftUp(), c.up) << c.rpm << " rpm in gear " << c.gear;
        EXPECT_EQ(car->getShouldShiftDown(), c.down) << c.rpm << " rpm in gear " << c.gear;
    }
}

TEST_F(VehicleTest, FullGasRunThroughTheGearsAndDownAgain) {
    car->gas(1.0);
    tick(400);
    EXPECT_EQ(gear(), 6);
    EXPECT_GT(speed(), 200.0f);
    car->releaseGas();
    int lowest = 6;
    for (int t = 0; t < 600 && lowest > 1; ++t) {
        tick();
        lowest = std::min(lowest, gear());
    }
    EXPECT_EQ(lowest, 1);
}

// Braking to rest lights the brake lamps; held at rest, the brake selects reverse and drives
// backwards with the reverse lamp on.
TEST_F(VehicleTest, BrakeToRestThenHeldBrakeReverses) {
    driveForward(20);
    ASSERT_GT(speed(), 5.0f);
    car->brake(1.0);
    tick();
    EXPECT_TRUE(car->brakeLightOn()->getVisible());
    EXPECT_TRUE(car->brakeUpperLightOn()->getVisible());
    EXPECT_FALSE(car->brakeLightOff()->getVisible());
    int restTick = -1;
    for (int t = 0; t < 300 && restTick < 0; ++t) {
        tick();
        if (speed() == 0.0f) {
            restTick = t;
        }
    }
    ASSERT_GE(restTick, 0) << "the brake never stopped the car";
    EXPECT_EQ(gear(), 1);
    EXPECT_FALSE(car->getIsReverseGearOn());
    tick();  // at rest: reverse is selected and engaged by the model's step
    EXPECT_TRUE(car->getIsReverseGearOn());
    EXPECT_EQ(gear(), -1);
    EXPECT_FALSE(car->brakeLightOn()->getVisible());
    tick();  // in reverse the held brake drives backwards
    EXPECT_TRUE(car->reverseLightOn()->getVisible());
    EXPECT_FALSE(car->brakeLightOn()->getVisible());
    EXPECT_FALSE(car->brakeLightOff()->getVisible());
    tick(10);
    EXPECT_LT(car->getVelocity().z, -1.0f);
    EXPECT_LT(car->getPosition().z, car->getLastPosition().z);
}

// Reverse, let go (the reverse brake arms), brake while rolling back until the rear wheels stop,
// then the held brake drives backwards again; the gas pedal brakes at speed and selects first
// gear below speed 1, and the reverse lamp goes out with reverse.
TEST_F(VehicleTest, ReverseCycle) {
    car->brake(1.0);
    tick(2);
    ASSERT_EQ(gear(), -1);
    tick(15);
    const float reverseSpeed = speed();
    ASSERT_GT(reverseSpeed, 3.0f);
    car->releaseBrake();
    tick();
    EXPECT_TRUE(car->getIsReverseBrakeOn());
    EXPECT_FALSE(car->brakeLightOn()->getVisible());
    ASSERT_LT(rearLeftWheel(), 0.0f);

    car->brake(1.0);
    tick();
    EXPECT_TRUE(car->brakeLightOn()->getVisible());
    EXPECT_LT(speed(), reverseSpeed);
    int stopped = -1;
    for (int t = 0; t < 200 && stopped < 0; ++t) {
        tick();
        if (!car->getIsReverseBrakeOn()) {
            stopped = t;
        }
    }
    ASSERT_GE(stopped, 0) << "the reverse brake never released";
    EXPECT_GE(rearLeftWheel(), 0.0f);
    tick(12);
    EXPECT_LT(car->getVelocity().z, -1.0f);  // backwards again under the held brake
    EXPECT_TRUE(car->reverseLightOn()->getVisible());

    car->releaseBrake();
    car->gas(1.0);
    const float before = speed();
    ASSERT_GE(before, 1.0f);
    tick();
    EXPECT_EQ(gear(), -1);
    EXPECT_LT(speed(), before);  // the gas pedal brakes a car rolling backwards
    int forward = -1;
    for (int t = 0; t < 200 && forward < 0; ++t) {
        tick();
        if (gear() == 1) {
            forward = t;
        }
    }
    ASSERT_GE(forward, 0);
    EXPECT_FALSE(car->getIsReverseGearOn());
    EXPECT_FALSE(car->reverseLightOn()->getVisible());
    tick(10);
    EXPECT_GT(car->getVelocity().z, 0.5f);
}

TEST_F(VehicleTest, ControlDisabledIgnoresInputAndKeepsAPendingShift) {
    car->setIsControlEnabled(false);
    car->gas(1.0);
    car->steer(60.0);
    car->brake(1.0);
    EXPECT_FALSE(car->getShouldGas());
    EXPECT_FALSE(car->getShouldSteer());
    EXPECT_FALSE(car->getShouldBrake());
    tick(10);
    EXPECT_EQ(speed(), 0.0f);
    EXPECT_EQ(car->getCarSimulation().getEngine().gas(), 0.0);

    car->setIsControlEnabled(true);
    car->gas(1.0);
    for (int t = 0; t < 200 && !car->getShouldShiftUp(); ++t) {
        tick();
    }
    ASSERT_TRUE(car->getShouldShiftUp());
    car->setIsControlEnabled(false);
    tick(3);
    EXPECT_EQ(gear(), 1);
    EXPECT_TRUE(car->getShouldShiftUp());  // waits in its flag
    car->setIsControlEnabled(true);
    tick();
    EXPECT_EQ(gear(), 2);
}

TEST_F(VehicleTest, SteeringTurnsTheFrontPivotsAndTheyKeepTheirLastTurn) {
    car->gas(1.0);
    car->steer(60.0);
    tick(20);
    const double steered =
        car->getCarSimulation().mainCar().getWheelWithDirection(12).steeredDegreeAngle();
    ASSERT_NE(steered, 0.0);
    MATRIXf expected;
    M3DNode probe(std::string("probe"));
    probe.setRotationByDegree(float(steered * -0.5), 0.0f, 0.0f);
    M3DNode probeParent(std::string("probeParent"));
    probeParent.addChild(&probe);
    probe.Update(0);
    expected = probe.getRotation();
    probeParent.detachChild(&probe);
    EXPECT_NE(expected.f[0], 1.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(car->frontRightPivot()->getRotation().f[i], expected.f[i]);
    }
    const MATRIXf held = car->frontLeftPivot()->getRotation();
    car->releaseSteer();
    tick(5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(car->frontLeftPivot()->getRotation().f[i], held.f[i]);
    }
    // The car turned right (positive steering): its heading moved towards -x.
    EXPECT_LT(car->getCarOrientation().x, -0.05f);
    EXPECT_NE(car->getRotation(), CarSimulation::getVectorAngleXZ360(A3IVector3(0, 0, 1)));
}

TEST_F(VehicleTest, WheelsSpinForwardAndBackAndStayWhileStill) {
    tick(5);
    EXPECT_EQ(car->getWheelAngle(), 0.0f);
    driveForward(10);
    const float forward = car->getWheelAngle();
    EXPECT_GT(forward, 0.0f);
    car->brake(1.0);
    for (int t = 0; t < 400 && car->getWheelAngle() >= forward - 1.0f; ++t) {
        tick();
    }
    EXPECT_LT(car->getWheelAngle(), forward - 1.0f);  // reversing spins them the other way
}

TEST_F(VehicleTest, ModelOrientationTurnsTheBodyByTheChangeOfHeading) {
    const MATRIXf start = car->getNode()->getRotation();
    car->setCarModelOrientation(A3IVector3(0.0f, 0.0f, 1.0f));  // the heading shown
    scene.traverse();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(car->getNode()->getRotation().f[i], start.f[i]);
    }
    car->setOrientation(A3IVector3(-1.0f, 0.0f, 0.0f));  // a quarter turn
    scene.traverse();
    MATRIXf turn;
    MatrixRotationYF(turn, float(-3.1415927410125732 / 2));
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(car->getNode()->getRotation().f[i], turn.f[i], 1e-6f);
    }
    EXPECT_EQ(car->getCarOrientation(), A3IVector3(-1.0f, 0.0f, 0.0f));
}

// The idle sound and the music start on the 16th tick after the engine start.
TEST_F(VehicleTest, IdleSoundAndMusicStartOnThe16thTickAfterStartUp) {
    tick(30);
    EXPECT_EQ(state(Vehicle::kIdleSound), 0);
    car->startUp();
    tick(15);
    EXPECT_EQ(state(Vehicle::kIdleSound), 0);
    EXPECT_EQ(state("tune.wav"), 0);
    tick();
    EXPECT_EQ(state(Vehicle::kIdleSound), kPlaying);
    EXPECT_EQ(state("tune.wav"), kPlaying);
    EXPECT_EQ(canvas->mediaPlayer->getTrack("tune.wav")->volume(), 30);
}

TEST_F(VehicleTest, MusicIndexOutOfRangeStartsOnlyTheIdleSound) {
    canvas->backgroundMusicID = 7;
    car->startUp();
    tick(16);
    EXPECT_EQ(state(Vehicle::kIdleSound), kPlaying);
    EXPECT_EQ(state("tune.wav"), 0);
}

TEST_F(VehicleTest, SkidSoundAboveItsSpeedInForwardGearsOnly) {
    driveForward(25);
    ASSERT_GT(speed(), 8.0f);
    car->brake(1.0);
    tick();
    EXPECT_EQ(state(Vehicle::kSkidSound), kPlaying);
    while (speed() > 8.0f) {
        tick();
    }
    tick();
    EXPECT_EQ(state(Vehicle::kSkidSound), kStopped);
    // Fast in reverse with the brake held: no skid.
    for (int t = 0; t < 60; ++t) {
        tick();
    }
    ASSERT_EQ(gear(), -1);
    ASSERT_GT(speed(), 8.0f);
    EXPECT_NE(state(Vehicle::kSkidSound), kPlaying);
}

TEST_F(VehicleTest, PauseAndResumeTheCarSounds) {
    // Before the engine start a resume does not start the idle sound.
    car->pauseAllVehicleSoundEffect();
    car->resumeAllVehicleSoundEffect();
    EXPECT_EQ(state(Vehicle::kIdleSound), 0);
    car->startUp();
    car->gas(1.0);
    tick(16);
    ASSERT_EQ(state(Vehicle::kGasSound), kPlaying);
    ASSERT_EQ(state(Vehicle::kIdleSound), kPlaying);
    car->pauseAllVehicleSoundEffect();
    EXPECT_EQ(state(Vehicle::kGasSound), 2);
    EXPECT_EQ(state(Vehicle::kIdleSound), 2);
    car->resumeAllVehicleSoundEffect();
    EXPECT_EQ(state(Vehicle::kGasSound), kPlaying);
    EXPECT_EQ(state(Vehicle::kIdleSound), kPlaying);
    car->stopAllCarSound();
    EXPECT_EQ(state(Vehicle::kGasSound), kStopped);
    EXPECT_EQ(state(Vehicle::kIdleSound), kStopped);
}

TEST_F(VehicleTest, ResetClearsInputAndTheRecording) {
    scene.setRecordDriving(true);
    car->gas(1.0);
    car->steer(-30.0);
    car->brake(0.5);
    tick(5);
    EXPECT_EQ(car->getCarRecorder()->getSequenceIndex(), 5);
    EXPECT_EQ(car->getCarRecorder()->getRecorderState(), CarRecorderRecording);
    const CarData* last = car->getCarRecorder()->frame(4);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getDataId(), 4);
    EXPECT_TRUE(last->shouldGas);
    EXPECT_TRUE(last->isBrake);
    EXPECT_EQ(last->getCarPosition(), car->getPosition());
    car->resetCar();
    EXPECT_FALSE(car->getShouldGas());
    EXPECT_FALSE(car->getShouldSteer());
    EXPECT_FALSE(car->getShouldBrake());
    EXPECT_EQ(car->getCarRecorder()->getSequenceIndex(), 0);
    EXPECT_EQ(car->getCarRecorder()->getRecorderState(), CarRecorderIdle);
    EXPECT_EQ(car->getPosition(), A3IVector3());
}

// Touch handlers write the input from another thread while the game thread ticks.
TEST_F(VehicleTest, InputFromAnotherThreadWhileTicking) {
    std::atomic<bool> done{false};
    std::thread touches([&] {
        for (int i = 0; i < 2000 && !done; ++i) {
            car->gas(1.0);
            car->steer(i % 2 ? 50.0 : -50.0);
            car->brake(1.0);
            car->releaseBrake();
            car->releaseSteer();
        }
    });
    tick(200);
    done = true;
    touches.join();
    tick();
    EXPECT_FALSE(car->getShouldBrake());
    EXPECT_TRUE(std::isfinite(car->getPosition().x));
}

TEST(CarRecorderTest, CapacityAndReplayEnd) {
    CarRecorder recorder(0, 0);
    EXPECT_EQ(recorder.getRecorderState(), CarRecorderIdle);
    for (int i = 0; i < CarRecorder::kCapacity; ++i) {
        recorder.addInputSequenceWithCarData(std::make_unique<CarData>());
    }
    EXPECT_EQ(recorder.getRecorderState(), CarRecorderRecording);
    EXPECT_EQ(recorder.frame(CarRecorder::kCapacity - 1)->getDataId(), 149999);
    recorder.addInputSequenceWithCarData(std::make_unique<CarData>());
    EXPECT_EQ(recorder.getRecorderState(), CarRecorderFull);
    EXPECT_EQ(recorder.getSequenceIndex(), CarRecorder::kCapacity);
    recorder.resetRecorder();
    EXPECT_EQ(recorder.getSequenceIndex(), 0);
    EXPECT_EQ(recorder.getRecorderState(), CarRecorderIdle);

    // n frames replay as 0 .. n-3; the end is sticky across a rewind.
    for (int i = 0; i < 5; ++i) {
        recorder.addInputSequenceWithCarData(std::make_unique<CarData>());
    }
    EXPECT_EQ(recorder.popCarData(), nullptr);  // not playing
    recorder.setRecorderState(CarRecorderPlaying);
    for (int i = 0; i < 3; ++i) {
        const CarData* frame = recorder.popCarData();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getDataId(), i);
    }
    EXPECT_EQ(recorder.popCarData(), nullptr);
    EXPECT_EQ(recorder.getRecorderState(), CarRecorderEnded);
    recorder.resetPlayBackCounter();
    EXPECT_EQ(recorder.getPlayBackCount(), 0);
    EXPECT_EQ(recorder.getRecorderState(), CarRecorderEnded);

    CarRecorder small(0, 0);
    small.addInputSequenceWithCarData(std::make_unique<CarData>());
    EXPECT_EQ(small.popCarData(), nullptr);
    EXPECT_EQ(small.getRecorderState(), CarRecorderEnded);
}

}  // namespace

namespace {

class VehiclePaintingTest : public VehicleTest {
  protected:
    void paintTick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tick();
            car->paintNoReplayArtWork();
        }
    }
    int points(int i) {
        return int(car->getArtWork()->getPainter(i)->getSkidMarksNode()->getMarks().size());
    }
    int splashes(int i) { return car->getArtWork()->getPainter(i)->getSplashNode()->getNumPlanes(); }
};

TEST_F(VehiclePaintingTest, TracksWhileMovingSplashesWhileSteeringAndAPendingReset) {
    DriveArtEffect* art = car->getArtWork();
    ASSERT_TRUE(art);
    ASSERT_TRUE(art->getPainter(0));
    // Standing still: no paint.
    paintTick(3);
    EXPECT_EQ(points(0) + points(1), 0);
    // Moving straight: one point per rear wheel per tick, no splashes.
    car->gas(1.0);
    paintTick(10);
    EXPECT_GT(points(0), 3);
    EXPECT_EQ(points(0), points(1));
    EXPECT_EQ(splashes(0) + splashes(1), 0);
    // Steering switches splashes on, letting go switches them off again.
    car->steer(-60.0);
    EXPECT_TRUE(art->isPaintSplash());
    paintTick(5);
    EXPECT_GT(splashes(0), 0);
    EXPECT_GT(splashes(1), 0);
    // Full left: the rear-right track 0.2 below the base, the rear-left one 0.2 above (at
    // most 1).
    const float spread = art->getColour(1).w - art->getColour(0).w;
    EXPECT_GT(spread, 0.2f - 1e-4f);
    EXPECT_LT(spread, 0.4f + 1e-4f);
    car->releaseSteer();
    EXPECT_FALSE(art->isPaintSplash());
    // Fading tracks keep splashes off even while steering.
    car->setFadeOutTrack(true);
    car->steer(30.0);
    EXPECT_FALSE(art->isPaintSplash());
    car->setFadeOutTrack(false);
    // A reset waits for the next paint tick, which does nothing else.
    const int before = points(0);
    car->resetArtwork();
    EXPECT_EQ(points(0), before);
    paintTick();
    EXPECT_FALSE(art->isReset());
    EXPECT_EQ(points(0) + points(1) + splashes(0) + splashes(1), 0);
    paintTick();
    EXPECT_EQ(points(0), 1);
}

}  // namespace
