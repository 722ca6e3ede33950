#pragma once
// The player's car as scenes and screens see it: binds the car model to the car's nodes, turns
// the driver's input into commands once per tick, moves and turns body and wheels, lights the
// lamps, plays the engine, shift and skid sounds and records the drive when the scene asks.
//
// Threads: everything runs on the game thread except the input setters (gas, releaseGas, brake,
// releaseBrake, forceBrakeWithSteer, steer, releaseSteer, setIsControlEnabled, startUp), which
// the screens' touch handlers call on the main thread. Those write atomics only; releaseBrake
// asks for the model's brake release, which the next tick performs.

#include <atomic>
#include <memory>
#include <string>

#include "engine3d/A3IVector3.h"
#include "engine3d/MATRIXf.h"
#include "game/car/CarRecorder.h"
#include "game/car/CarSimulation.h"

class BaseScene;
class CarInfo;
class DriveArtEffect;
class GameCanvas;
class M3DNode;
class MediaPlayer;
class SoundEffectTrackController;

class Vehicle {
  public:
    // Sound tracks, keyed by file name in the media player.
    static constexpr const char* kGasSound = "drive_loop1.wav";
    static constexpr const char* kIdleSound = "drive_loop2.wav";
    static constexpr const char* kSkidSound = "skid4.wav";
    static constexpr const char* kShiftSound = "shift01.wav";
    // Textures of the painted tracks and splashes.
    static constexpr const char* kTrackTexture = "tire256.png";
    static constexpr const char* kSplashTexture = "sprite128v2.png";

    // createCar:CarType:Scene:Canvas:withPos:withOrientation:. The car's nodes are looked up
    // under the scene's getSceneNode; none (with a console line) when one is missing. The canvas
    // may be null (no sounds, no music, a surface of its own).
    static std::shared_ptr<Vehicle> createCar(int id, const std::string& carType, BaseScene* scene,
                                              GameCanvas* canvas, A3IVector3 pos,
                                              A3IVector3 orientation);
    ~Vehicle();
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;

    // One tick (game thread).
    void cycleCar();
    void paintNoReplayArtWork();
    // The painting's replay up to a recorded frame (vehicle mode 1).
    void paintReplayArtWork(int step);

    M3DNode* getNode() const { return bodyNode; }
    void setCarVisible(bool visible);
    void setMode(int mode);
    int getMode() const { return vehicleMode; }
    void setPosition(A3IVector3 pos) { carSimulation->mainCar().setPosition(pos); }
    void setOrientation(A3IVector3 heading);
    void setCarModelOrientation(A3IVector3 heading);
    A3IVector3 getPosition() const { return carSimulation->mainCar().position(); }
    A3IVector3 getLastPosition() const { return carSimulation->mainCar().lastPosition(); }
    A3IVector3 getCarOrientation() const { return carSimulation->mainCar().orientation(); }
    A3IVector3 getVelocity() const { return carSimulation->mainCar().velocity(); }
    double getRotation() const;  // heading the body shows, radians
    A3IVector3 getDisp() const { return lastPos; }
    A3IVector3 getFrontRightRimPos() const;
    A3IVector3 getFrontLeftRimPos() const;
    A3IVector3 getBackRightRimPos() const;
    A3IVector3 getBackLeftRimPos() const;
    MATRIXf getFrontRimRotation() const;
    MATRIXf getBackRimRotation() const;
    int getRimState() const { return 0; }
    CarInfo* getCarInfo() const { return carinfo.get(); }
    void setCarState(int state) { carState = state; }
    CarRecorder* getCarRecorder() const { return carRecorder.get(); }
    CarSimulation& getCarSimulation() { return *carSimulation; }
    DriveArtEffect* getArtWork() const { return artWork.get(); }
    // Any thread. Fading tracks also stop the splashes.
    void setFadeOutTrack(bool fade);
    void resetCar();
    void resetArtwork();
    void stopCar();
    void startUp() { isStartedUp = true; }
    void setIsStablized(bool on) { carSimulation->setIsStablized(on); }
    bool getIsStablized() const { return carSimulation->getIsStablized(); }
    void updateFPS(int fps) { gameFPS = fps; }
    void setPolygonOffsetFactorUnit(bool on, float factor, float unit);
    void stopAllCarSound();
    void pauseAllVehicleSoundEffect();
    void resumeAllVehicleSoundEffect();
    float getWheelAngle() const { return wheelAngle; }

    // Driver input.
    void gas(double ratio);
    void releaseGas();
    void brake(double ratio);
    void releaseBrake();
    void forceBrakeWithSteer(double ratio, double angle);
    void steer(double degrees);
    void releaseSteer();
    double getSteer() const { return steerAngle; }
    // Game thread: they call the model.
    void shiftUp();
    void shiftDown();
    void switchReverseGear();
    void setIsControlEnabled(bool on) { isControlEnabled = on; }
    bool getIsControlEnabled() const { return isControlEnabled; }
    bool getIsReverseGearOn() const { return isReverseGearOn; }
    bool getIsReverseBrakeOn() const { return isReverseBrakeOn; }
    bool getShouldShiftDown() const { return shouldShiftDown; }
    bool getShouldShiftUp() const { return shouldShiftUp; }
    bool getShouldSteer() const { return shouldSteer; }
    bool getShouldBrake() const { return shouldBrake; }
    bool getShouldGas() const { return shouldGas; }
    bool getIsShifting() const { return isShifting; }
    bool getIsForceBrake() const { return isForceBrake; }
    // The per-tick control step (first step of a live tick).
    void cycleCarControl();

    // The car's lamps (for the screens and tests).
    M3DNode* brakeLightOn() const { return brakeLightOnNode; }
    M3DNode* brakeLightOff() const { return brakeLightOffNode; }
    M3DNode* brakeUpperLightOn() const { return brakeUpperLightOnNode; }
    M3DNode* brakeUpperLightOff() const { return brakeUpperLightOffNode; }
    M3DNode* reverseLightOn() const { return reverseLightOnNode; }
    M3DNode* frontRightPivot() const { return FRRtransformNode1; }
    M3DNode* frontLeftPivot() const { return FLRtransformNode1; }

  private:
    Vehicle() = default;
    bool bindNodes();
    void cycleNonReplayDrive();
    // One replayed tick: the recorder's next frame puts the car, its wheels, lights, sounds and
    // paint where the recorded tick had them.
    void cycleReplayDrive();
    void setBrakeLights(bool on);
    void playCarSounds(float speed);
    // Gas, shift and skid sounds for the pedal flags; the skid needs a forward gear.
    void playPedalSounds(bool gas, bool shifting, bool brake, bool forwardGear, float speed);
    int trackState(const char* key) const;

    // Car nodes (owned by the scene graph).
    M3DNode* bodyNode = nullptr;  // "j5body", parent of the others
    M3DNode* FRRimNode = nullptr;
    M3DNode* FLRimNode = nullptr;
    M3DNode* BRRimNode = nullptr;
    M3DNode* BLRimNode = nullptr;
    M3DNode* mirrorNode = nullptr;
    M3DNode* roofNode = nullptr;
    M3DNode* roofMirrorNode = nullptr;
    M3DNode* brakeLightOnNode = nullptr;
    M3DNode* brakeLightOffNode = nullptr;
    M3DNode* reverseLightOnNode = nullptr;
    M3DNode* brakeUpperLightOnNode = nullptr;
    M3DNode* brakeUpperLightOffNode = nullptr;
    M3DNode* FRRtransformNode1 = nullptr;  // front-wheel steering pivots
    M3DNode* FLRtransformNode1 = nullptr;
    M3DNode* shadowNode = nullptr;
    M3DNode* startEngNode = nullptr;

    BaseScene* scene = nullptr;          // not owned
    GameCanvas* gCanvas = nullptr;       // not owned; may be null
    MediaPlayer* mediaPlayer = nullptr;  // the canvas's; may be null
    std::unique_ptr<SoundEffectTrackController> gasSoundController;
    std::unique_ptr<SoundEffectTrackController> engineSoundController;
    std::unique_ptr<SoundEffectTrackController> driftSoundController;

    A3IVector3 origionalPos;
    MATRIXf origionalRot{};
    A3IVector3 lastPos;             // body translation before the last drive tick
    A3IVector3 currentOrientation;  // heading the body node shows
    std::unique_ptr<CarRecorder> carRecorder;
    std::string playingCarType;
    int vehicleMode = 0;  // 0 live driving, 1 replay (not built)
    std::unique_ptr<CarInfo> carinfo;
    int carState = 0;
    float wheelAngle = 0.0f;  // wheel spin, degrees, not wrapped

    // Driver input: written by the screens on any thread, read by the tick.
    std::atomic<bool> shouldBrake{false};
    std::atomic<bool> isForceBrake{false};
    std::atomic<double> forceSteerAngle{0.0};
    std::atomic<bool> shouldGas{false};
    std::atomic<bool> shouldSteer{false};
    bool isAutomatic = true;
    std::atomic<bool> shouldShiftUp{false};
    std::atomic<bool> shouldShiftDown{false};
    std::atomic<bool> isShifting{false};
    int gearShiftDelay = 4;
    int gearShiftDelayCounter = 0;
    std::atomic<double> brakeRatio{0.0};
    std::atomic<double> gasRatio{0.0};
    std::atomic<double> steerAngle{0.0};
    std::atomic<bool> releaseBrakePending{false};  // the model's brake release, for the next tick

    int gameFPS = 15;  // model steps per second of game time
    std::atomic<bool> isStartedUp{false};
    int startupDelay = 15;
    int startupCounter = 0;
    std::atomic<bool> isControlEnabled{true};
    std::atomic<bool> isReverseGearOn{false};
    std::atomic<bool> isReverseBrakeOn{false};
    std::atomic<bool> isFadeOutTrack{false};
    std::unique_ptr<CarSimulation> carSimulation;
    std::unique_ptr<DriveArtEffect> artWork;  // the tyre-track painting
    int artWorkStep = 0;  // drive ticks since construction
};
