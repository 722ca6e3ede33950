#include "game/car/Vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine3d/M3DGeometryNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "game/canvas/GameCanvas.h"
#include "game/scene/BaseScene.h"
#include "game/scene/DriveArtEffect.h"
#include "kit/CarInfo.h"
#include "kit/GCDebugLog.h"
#include "sound/MediaPlayer.h"
#include "sound/SoundEffectTrackController.h"

namespace {

constexpr float kSpinDivisor = 3.14f;  // a tick spins the wheels by ground speed / this, degrees
constexpr double kSkidSpeed = 8.0;

A3IVector3 translationOf(const MATRIXf& m) {
    return A3IVector3(m.f[12], m.f[13], m.f[14]);
}

// A bare file name (no folder part): texture names come from the record store.
bool isBareFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

void putTexture(M3DNode* node, const std::string& file) {
    auto* mesh = dynamic_cast<M3DGeometryNode*>(node);
    if (!mesh || !mesh->getMaterialNode()) {
        return;
    }
    if (M3DTextureNode* texture =
            M3DRoot::Instance()->getSceneNodeFactory()->createTextureNode(file)) {
        mesh->getMaterialNode()->setTextureNode(texture);
    }
}

}  // namespace

std::shared_ptr<Vehicle> Vehicle::createCar(int /*id*/, const std::string& carType,
                                            BaseScene* scene, GameCanvas* canvas, A3IVector3 pos,
                                            A3IVector3 orientation) {
    std::shared_ptr<Vehicle> car(new Vehicle());
    // 1. Services and records.
    car->scene = scene;
    car->gCanvas = canvas;
    car->mediaPlayer = canvas ? canvas->getMediaPlayer() : nullptr;
    car->isAutomatic = true;
    car->carinfo = std::make_unique<CarInfo>(0);
    car->carRecorder = std::make_unique<CarRecorder>(0, 0);
    // 2. Nodes.
    if (!scene || !car->bindNodes()) {
        return nullptr;
    }
    // 3. The configured car's paint and rims.
    car->playingCarType = carType;
    if (carType == "saved car" && canvas && canvas->carBodyTexture &&
        isBareFileName(*canvas->carBodyTexture)) {
        putTexture(car->bodyNode, *canvas->carBodyTexture);
        putTexture(car->roofNode, *canvas->carBodyTexture);
        car->roofNode->setVisible(!canvas->carSoftTop);
        car->roofMirrorNode->setVisible(!canvas->carSoftTop);
        if (canvas->carRimTexture && isBareFileName(*canvas->carRimTexture)) {
            for (M3DNode* rim : {car->FRRimNode, car->FLRimNode, car->BRRimNode, car->BLRimNode}) {
                putTexture(rim, *canvas->carRimTexture);
            }
        }
    }
    // 4. The car model, bounded by the body's model-space box.
    A3IVector3 minPos(-1.0f, -1.0f, -1.0f), maxPos(1.0f, 1.0f, 1.0f);
    if (auto* body = dynamic_cast<M3DGeometryNode*>(car->bodyNode)) {
        const M3DAABB box = body->getAABBBoundingBox();
        minPos = box.mMin;
        maxPos = box.mMax;
    }
    std::shared_ptr<CSTrackInfo> surface =
        canvas && canvas->trackInfo ? canvas->trackInfo : std::make_shared<CSTrackInfo>();
    car->carSimulation =
        std::make_unique<CarSimulation>("QOR", pos, orientation, minPos, maxPos, surface);
    // 5. The body shows the model's heading and position.
    car->currentOrientation = scene->initCarModelOrientation();
    car->setCarModelOrientation(car->carSimulation->mainCar().orientation());
    car->bodyNode->setTranslation(car->carSimulation->mainCar().position());
    // 7. Start pose (the input flags of step 6 start cleared).
    car->origionalPos = car->bodyNode->getTranslation();
    car->origionalRot = car->bodyNode->getRotation();
    // 8. Sounds.
    if (MediaPlayer* player = car->mediaPlayer) {
        struct TrackSetUp {
            const char* key;
            int volume;
            int replay;
        };
        for (const TrackSetUp& t :
             {TrackSetUp{kGasSound, 40, -1}, TrackSetUp{kIdleSound, 15, -1},
              TrackSetUp{kSkidSound, 40, -1}, TrackSetUp{kShiftSound, 65, 1}}) {
            player->allocSoundEffectTrack(t.key);
            player->setTrackVolumeWithVolume(t.key, t.volume);
            player->setTrackReplayTimesWithReplayTimes(t.key, t.replay);
        }
        const float topRpm = float(car->carSimulation->getEngine().maxRotationalSpeed());
        auto follower = [player](const char* key, float p0, float p1, float v0, float v1, float i0,
                                 float i1) {
            auto c = std::make_unique<SoundEffectTrackController>(
                std::dynamic_pointer_cast<SoundEffectTrack>(player->getTrack(key)));
            c->setPitchRangeWithMinMaxIndexMinIndexMax(p0, p1, i0, i1);
            c->setVolumeRangeWithMinMaxIndexMinIndexMax(v0, v1, i0, i1);
            return c;
        };
        car->gasSoundController = follower(kGasSound, 0.6f, 1.6f, 25, 60, 0, topRpm);
        car->engineSoundController = follower(kIdleSound, 0.4f, 1.2f, 15, 60, 0, topRpm);
        car->driftSoundController = follower(kSkidSound, 0.9f, 1.3f, 20, 100, 8, 250);
    }
    // 9. The tyre-track painting.
    car->artWork = std::make_unique<DriveArtEffect>();
    car->artWork->addPainterGroupWithRootNodeSkidMarkTexSplashTexMaxW(
        scene->getCaptureNode(), kTrackTexture, kSplashTexture, 0.64f);
    car->artWork->setArtWorkCapture(scene->getArtWorkCaptureFloor());
    car->artWork->setSaveData(scene->isRecordDriving());
    // 10. The scene shows the car when it picks its camera.
    car->bodyNode->setVisible(false);
    return car;
}

bool Vehicle::bindNodes() {
    M3DNode* root = scene->getSceneNode();
    if (!root) {
        debuglog("car: the scene has no model");
        return false;
    }
    struct Binding {
        const char* name;
        M3DNode** field;
        bool hidden;
    };
    const Binding bindings[] = {
        {"j5body", &bodyNode, false},
        {"Rightfrontwheel", &FRRimNode, false},
        {"Leftfrontwheel", &FLRimNode, false},
        {"Rightbackwheel", &BRRimNode, false},
        {"Leftbackwheel", &BLRimNode, false},
        {"objdefault", &mirrorNode, false},
        {"objHood", &roofNode, false},
        {"sideandbackmirror", &roofMirrorNode, false},
        {"brakelightOn", &brakeLightOnNode, true},
        {"objpolySurface42", &brakeLightOffNode, false},
        {"reverselightOn", &reverseLightOnNode, true},
        {"brakeupperlightOn", &brakeUpperLightOnNode, true},
        {"objpolySurface1", &brakeUpperLightOffNode, false},
        {"FRRNode1", &FRRtransformNode1, false},
        {"FLRNode1", &FLRtransformNode1, false},
        {"Plane02", &shadowNode, false},
        {"Plane01", &startEngNode, false},
    };
    for (const Binding& b : bindings) {
        *b.field = root->getChildbyName(b.name, nullptr);
        if (!*b.field) {
            debuglog(std::string("car: the model has no node \"") + b.name + "\"");
            return false;
        }
        if (b.hidden) {
            (*b.field)->setVisible(false);
        }
    }
    return true;
}

Vehicle::~Vehicle() {
    if (mediaPlayer) {
        for (const char* key : {kShiftSound, kSkidSound, kGasSound, kIdleSound}) {
            mediaPlayer->stopTrack(key);
        }
        gasSoundController.reset();
        engineSoundController.reset();
        driftSoundController.reset();
        for (const char* key : {kGasSound, kIdleSound, kSkidSound, kShiftSound}) {
            mediaPlayer->releaseSoundEffectTrack(key);
        }
    }
}

// ---- ticks

void Vehicle::cycleCar() {
    if (vehicleMode == 0) {
        cycleNonReplayDrive();
    } else if (vehicleMode == 1) {
        cycleReplayDrive();
    }
}

void Vehicle::cycleReplayDrive() {
    const CarData* frame = carRecorder->popCarData();
    if (!frame) {
        return;
    }
    setPosition(frame->getCarPosition());
    lastPos = bodyNode->getTranslation();
    bodyNode->setTranslation(frame->getCarPosition());
    bodyNode->setRotation(frame->getCarRotation());
    BRRimNode->setRotation(frame->getAxleRotation());
    BLRimNode->setRotation(frame->getAxleRotation());
    const float speed = float(frame->speedkmh);
    if (speed != 0.0f) {
        wheelAngle = wheelAngle + speed / kSpinDivisor;
        if (wheelAngle >= 360.0f) {
            wheelAngle = 0.0f;
        }
        for (M3DNode* rim : {BRRimNode, BLRimNode, FRRimNode, FLRimNode}) {
            rim->setRotationByDegree(0.0f, wheelAngle, 0.0f);
        }
    }
    FRRtransformNode1->setRotationByDegree(-frame->steerAngle, 0.0f, 0.0f);
    FLRtransformNode1->setRotationByDegree(-frame->steerAngle, 0.0f, 0.0f);
    setBrakeLights(frame->isBrake);
    paintReplayArtWork(frame->getDataId());
    if (mediaPlayer) {
        const float rpm = float(frame->rotationalSpeed);
        gasSoundController->updatePitchIndex(rpm);
        gasSoundController->updateVolumeIndex(rpm);
        engineSoundController->updatePitchIndex(rpm);
        engineSoundController->updateVolumeIndex(rpm);
        driftSoundController->updateVolumeIndex(float(frame->driftingRatio));
        if (trackState(kIdleSound) != 1) {
            mediaPlayer->playTrack(kIdleSound);
        }
        playPedalSounds(frame->shouldGas, frame->isShifting, frame->isBrake, true, speed);
    }
    scene->setResetCarOrientation(frame->isCarHitBoundary);
}

void Vehicle::paintReplayArtWork(int step) {
    if (artWork) {
        artWork->replayWithStep(step);
    }
}

void Vehicle::cycleNonReplayDrive() {
    CSCar& model = carSimulation->mainCar();
    // A brake release asked for by a touch handler since the last tick.
    if (releaseBrakePending.exchange(false)) {
        carSimulation->releaseBrake();
    }
    // 1-2. Control, then the model's step.
    if (isControlEnabled) {
        cycleCarControl();
    }
    carSimulation->cycle(1.0 / std::max(gameFPS, 1));
    // The reverse light goes out once the gearbox has left reverse.
    if (carSimulation->getTransmission().gear() != -1) {
        reverseLightOnNode->setVisible(false);
    }
    // 3. Body follows the model.
    lastPos = bodyNode->getTranslation();
    bodyNode->setTranslation(model.position());
    setCarModelOrientation(model.orientation());
    // 4-5. Wheel spin.
    const A3IVector3& v = model.velocity();
    const float speed = std::sqrt(v.z * v.z + v.x * v.x);
    if (speed != 0.0f) {
        const float divisor =
            carSimulation->getTransmission().gear() == -1 ? -kSpinDivisor : kSpinDivisor;
        wheelAngle = wheelAngle + speed / divisor;
        for (M3DNode* rim : {BRRimNode, BLRimNode, FRRimNode, FLRimNode}) {
            rim->setRotationByDegree(0.0f, wheelAngle, 0.0f);
        }
    }
    // 6. Front wheels turn about their pivots while steering.
    if (shouldSteer) {
        FRRtransformNode1->setRotationByDegree(
            float(model.getWheelWithDirection(12).steeredDegreeAngle() * -0.5), 0.0f, 0.0f);
        FLRtransformNode1->setRotationByDegree(
            float(model.getWheelWithDirection(11).steeredDegreeAngle() * -0.5), 0.0f, 0.0f);
    }
    // 7. Recording.
    if (scene->isRecordDriving()) {
        auto data = std::make_unique<CarData>();
        data->setCarPosition(model.position());
        data->setAxleRotation(BRRimNode->getRotation());
        // The body's turn too, so that a replay shows the car turned as it was.
        data->setCarRotation(bodyNode->getRotation());
        data->rotationalSpeed = carSimulation->getEngine().rotationalSpeed();
        data->driftingRatio = model.getDriftingRatio();
        data->isShifting = isShifting;
        data->shouldGas = shouldGas;
        data->isBrake = shouldBrake;
        data->speedkmh = speed;
        data->steerAngle = float(model.getWheelWithDirection(12).steeredDegreeAngle());
        data->isCarHitBoundary = scene->isResetCarOrientation();
        carRecorder->addInputSequenceWithCarData(std::move(data));
    }
    // 8-11. Sounds.
    playCarSounds(speed);
    // 12. Fading tracks.
    if (isFadeOutTrack && artWork) {
        artWork->fadeoutMarksWithIdxLength(0, 120);
        artWork->fadeoutMarksWithIdxLength(1, 120);
    }
    ++artWorkStep;
}

int Vehicle::trackState(const char* key) const {
    return mediaPlayer->getTrackMediaState(key);
}

void Vehicle::playCarSounds(float speed) {
    if (!mediaPlayer) {
        return;
    }
    // Followers.
    const float rpm = float(carSimulation->getEngine().rotationalSpeed());
    gasSoundController->updatePitchIndex(rpm);
    gasSoundController->updateVolumeIndex(rpm);
    engineSoundController->updatePitchIndex(rpm);
    engineSoundController->updateVolumeIndex(rpm);
    driftSoundController->updatePitchIndex(speed);
    driftSoundController->updateVolumeIndex(speed);
    // Idle sound and the in-game music, on the 16th tick after the engine start.
    const int idle = trackState(kIdleSound);
    if ((idle == 0 || idle == 3) && isStartedUp) {
        if (startupCounter < startupDelay) {
            ++startupCounter;
        } else {
            mediaPlayer->playTrack(kIdleSound);
            if (gCanvas && gCanvas->backgroundMusicID >= 0 &&
                gCanvas->backgroundMusicID < int(gCanvas->musicPathList.size())) {
                const std::string& music = gCanvas->musicPathList[gCanvas->backgroundMusicID];
                mediaPlayer->setTrackVolumeWithVolume(music, 30);
                mediaPlayer->playTrack(music);
            }
        }
    }
    playPedalSounds(shouldGas, isShifting, shouldBrake,
                    carSimulation->getTransmission().gear() != -1, speed);
}

void Vehicle::playPedalSounds(bool gas, bool shifting, bool brake, bool forwardGear,
                              float speed) {
    // Gas and shift sounds.
    const int gasState = trackState(kGasSound);
    if (!shifting && gas) {
        if (gasState == 0 || gasState == 3) {
            mediaPlayer->playTrack(kGasSound);
        }
    } else if (gasState == 1) {
        mediaPlayer->stopTrack(kGasSound);
        if (shifting && trackState(kShiftSound) != 1) {
            mediaPlayer->playTrack(kShiftSound);
        }
    }
    // Skid sound.
    const bool braking = brake;
    const int skid = trackState(kSkidSound);
    if (braking && forwardGear && speed > kSkidSpeed && skid != 1) {
        mediaPlayer->playTrack(kSkidSound);
    } else if (!(braking && speed >= kSkidSpeed) && skid == 1) {
        mediaPlayer->stopTrack(kSkidSound);
    }
}

void Vehicle::paintNoReplayArtWork() {
    if (!artWork) {
        return;
    }
    const int step = scene->isRecordDriving() ? carRecorder->getSequenceIndex() : artWorkStep;
    if (artWork->isReset()) {
        artWork->resetProcess();
        return;
    }
    const A3IVector3 v = carSimulation->mainCar().velocity();
    if (!(v.Magnitude() > 0.0f) || !artWork->isPaintSkidMark()) {
        return;
    }
    // Opacity: the faster the front-left wheel turns, the thinner the paint; steering shifts
    // 0.2 from the inner to the outer track at the full button angle.
    const double w = carSimulation->mainCar().getWheel(0).rotationalSpeed();
    float base = float((w / -400.0) * 0.95 + 0.95);
    base = std::clamp(base, 0.25f, 0.95f);
    const double angle = steerAngle;
    const double shift = std::fabs(angle) * 0.2 / (angle > 0.0 ? 60.0 : -60.0);
    artWork->setOpacityWithIdxOpac(0, float(base + shift));
    artWork->setOpacityWithIdxOpac(1, float(base - shift));
    A3IVector3 right = getBackRightRimPos();
    A3IVector3 left = getBackLeftRimPos();
    right.y = 0.05f;
    left.y = 0.05f;
    artWork->paintSkidMarksWithIdxPosWidthFrameStep(0, &right, 0.3f, step);
    artWork->paintSkidMarksWithIdxPosWidthFrameStep(1, &left, 0.3f, step);
    if (!artWork->isPaintSplash()) {
        return;
    }
    A3IVector3 dir;
    MatrixVec3TransposeMultipleF(dir, A3IVector3(-1.0f, 0.0f, 0.0f).Normalize(),
                                 getBackRimRotation());
    const float t = std::min(float(std::fabs(carSimulation->mainCar().getAngleOfTurning())) / 6.28f,
                             1.0f);
    const float high = float((double(t) + 0.08) * double(0.7f));
    const A3IVector3 back = A3IVector3() - dir;
    if (angle < 0.0) {
        artWork->paintSplashWithIdxPosDirHeightFrameStep(0, &right, &dir, high, step);
        artWork->paintSplashWithIdxPosDirHeightFrameStep(1, &left, &back, 0.056f, step);
    } else {
        artWork->paintSplashWithIdxPosDirHeightFrameStep(0, &right, &dir, 0.056f, step);
        artWork->paintSplashWithIdxPosDirHeightFrameStep(1, &left, &back, high, step);
    }
}

// ---- pose

void Vehicle::setCarModelOrientation(A3IVector3 heading) {
    const double a = CarSimulation::getVectorAngleXZ360(heading);
    const double b = CarSimulation::getVectorAngleXZ360(currentOrientation);
    if (a != b) {
        currentOrientation = heading;
        MATRIXf turn, rotated;
        MatrixRotationYF(turn, float(a - b));
        MatrixMultiplyF(rotated, turn, bodyNode->getRotation());
        bodyNode->setRotation(rotated);
    }
}

void Vehicle::setOrientation(A3IVector3 heading) {
    carSimulation->mainCar().setOrientation(heading);
    setCarModelOrientation(heading);
}

double Vehicle::getRotation() const {
    return CarSimulation::getVectorAngleXZ360(currentOrientation);
}

A3IVector3 Vehicle::getFrontRightRimPos() const {
    return translationOf(FRRimNode->getWorldTransform());
}
A3IVector3 Vehicle::getFrontLeftRimPos() const {
    return translationOf(FLRimNode->getWorldTransform());
}
A3IVector3 Vehicle::getBackRightRimPos() const {
    return translationOf(BRRimNode->getWorldTransform());
}
A3IVector3 Vehicle::getBackLeftRimPos() const {
    return translationOf(BLRimNode->getWorldTransform());
}

MATRIXf Vehicle::getFrontRimRotation() const {
    MATRIXf m = FRRimNode->getWorldTransform();
    m.f[12] = m.f[13] = m.f[14] = 0.0f;
    return m;
}

MATRIXf Vehicle::getBackRimRotation() const {
    MATRIXf m = BRRimNode->getWorldTransform();
    m.f[12] = m.f[13] = m.f[14] = 0.0f;
    return m;
}

void Vehicle::setCarVisible(bool visible) {
    for (M3DNode* n : {bodyNode, FRRimNode, FLRimNode, BRRimNode, BLRimNode, mirrorNode,
                       brakeLightOffNode, brakeUpperLightOffNode, shadowNode, startEngNode}) {
        n->setVisible(visible);
    }
    const bool softTop = visible && playingCarType == "saved car" && gCanvas && gCanvas->carSoftTop;
    if (!softTop) {
        roofNode->setVisible(visible);
        roofMirrorNode->setVisible(visible);
    }
}

void Vehicle::setMode(int mode) {
    vehicleMode = mode;
    wheelAngle = 0.0f;
    steerAngle = 0.0;
}

void Vehicle::resetCar() {
    carSimulation->resetCar();
    vehicleMode = 0;
    carRecorder->resetRecorder();
    if (artWork) {
        artWork->reset();
    }
    isControlEnabled = true;
    isReverseGearOn = false;
    shouldSteer = false;
    shouldShiftUp = false;
    shouldShiftDown = false;
    shouldGas = false;
    shouldBrake = false;
}

void Vehicle::setFadeOutTrack(bool fade) {
    isFadeOutTrack = fade;
    if (fade && artWork) {
        artWork->paintSplashOff();
    }
}

void Vehicle::resetArtwork() {
    if (artWork) {
        artWork->reset();
    }
}

void Vehicle::stopCar() {
    carSimulation->stopCar();
    isControlEnabled = true;
    isReverseGearOn = false;
    shouldSteer = false;
    shouldShiftUp = false;
    shouldShiftDown = false;
    shouldGas = false;
    shouldBrake = false;
}

void Vehicle::setPolygonOffsetFactorUnit(bool on, float factor, float unit) {
    for (M3DNode* n :
         {bodyNode, FRRimNode, FLRimNode, BRRimNode, BLRimNode, roofNode, mirrorNode,
          roofMirrorNode, brakeLightOnNode, brakeLightOffNode, shadowNode, startEngNode}) {
        if (auto* mesh = dynamic_cast<M3DMeshNode*>(n)) {
            mesh->setRenderPolygonOffset(on, on ? factor : 1.0f, on ? unit : -1.0f);
        }
    }
}

// ---- sounds

void Vehicle::stopAllCarSound() {
    if (mediaPlayer) {
        for (const char* key : {kIdleSound, kGasSound, kSkidSound}) {
            mediaPlayer->stopTrack(key);
        }
    }
}

void Vehicle::pauseAllVehicleSoundEffect() {
    if (mediaPlayer) {
        for (const char* key : {kGasSound, kShiftSound, kIdleSound, kSkidSound}) {
            if (trackState(key) == 1) {
                mediaPlayer->pauseTrack(key);
            }
        }
    }
}

void Vehicle::resumeAllVehicleSoundEffect() {
    if (!mediaPlayer) {
        return;
    }
    for (const char* key : {kGasSound, kShiftSound}) {
        if (trackState(key) == 2) {
            mediaPlayer->resumeTrack(key);
        }
    }
    // The idle sound restarts only once the engine has been started.
    if (isStartedUp) {
        mediaPlayer->playTrack(kIdleSound);
    }
    if (trackState(kSkidSound) == 2) {
        mediaPlayer->resumeTrack(kSkidSound);
    }
}

// ---- driver input

void Vehicle::gas(double ratio) {
    if (isControlEnabled) {
        gasRatio = ratio;
        shouldGas = true;
    }
}

void Vehicle::releaseGas() {
    if (isControlEnabled) {
        shouldGas = false;
    }
}

void Vehicle::brake(double ratio) {
    if (isControlEnabled) {
        brakeRatio = ratio;
        shouldBrake = true;
    }
}

void Vehicle::releaseBrake() {
    if (isControlEnabled) {
        releaseBrakePending = true;
        shouldBrake = false;
    }
}

void Vehicle::forceBrakeWithSteer(double ratio, double angle) {
    brakeRatio = ratio;
    forceSteerAngle = angle;
    isForceBrake = true;
    shouldBrake = true;
}

void Vehicle::steer(double degrees) {
    if (isControlEnabled) {
        steerAngle = degrees;
        shouldSteer = true;
        if (!isFadeOutTrack && artWork) {
            artWork->paintSplashOn();
        }
    }
}

void Vehicle::releaseSteer() {
    if (isControlEnabled) {
        shouldSteer = false;
        if (artWork) {
            artWork->paintSplashOff();
        }
    }
}

void Vehicle::shiftUp() {
    if (isControlEnabled) {
        carSimulation->shiftUp();
    }
}

void Vehicle::shiftDown() {
    if (isControlEnabled) {
        carSimulation->shiftDown();
    }
}

void Vehicle::switchReverseGear() {
    isReverseGearOn = !isReverseGearOn;
    carSimulation->getTransmission().setTargetGear(isReverseGearOn ? -1 : 1);
}

void Vehicle::setBrakeLights(bool on) {
    brakeLightOnNode->setVisible(on);
    brakeUpperLightOnNode->setVisible(on);
    brakeLightOffNode->setVisible(!on);
    brakeUpperLightOffNode->setVisible(!on);
}

void Vehicle::cycleCarControl() {
    CSTransmission& gearbox = carSimulation->getTransmission();
    const int gear = gearbox.gear();
    const double speed = carSimulation->mainCar().velocity().Magnitude();
    const bool forced = isForceBrake;

    // 1. Gas pedal; it brakes a car rolling backwards.
    if (shouldGas && !forced) {
        if (gear == -1 && speed < 1.0) {
            carSimulation->releaseBrake();
            isReverseGearOn = false;
            isReverseBrakeOn = false;
            gearbox.setTargetGear(1);
            carSimulation->gas(gasRatio);
        } else if (gear != -1) {
            carSimulation->gas(gasRatio);
            isReverseGearOn = false;
            isReverseBrakeOn = false;
        } else {
            carSimulation->brake(3.0);
        }
    }
    // 2. Brake pedal; at rest it selects reverse and drives backwards.
    if (!shouldBrake && !forced) {
        if (!isReverseBrakeOn && gear == -1 && isReverseGearOn) {
            isReverseBrakeOn = true;
        }
        setBrakeLights(false);
    } else if (!isReverseBrakeOn) {
        if (gear == -1) {
            carSimulation->gas(1.0);
            brakeLightOnNode->setVisible(false);
            brakeLightOffNode->setVisible(false);
            reverseLightOnNode->setVisible(true);
        } else if (speed == 0.0) {
            carSimulation->releaseBrake();
            gearbox.setTargetGear(-1);
            carSimulation->gas(1.0);
            isReverseGearOn = true;
            setBrakeLights(false);
        } else {
            carSimulation->brake(brakeRatio);
            setBrakeLights(true);
        }
    } else {
        const double rearLeft =
            carSimulation->mainCar().getWheelWithDirection(23).rotationalSpeed();
        if (gear != -1 || rearLeft < 0.0) {
            carSimulation->brake(brakeRatio);
            setBrakeLights(true);
        } else {
            isReverseBrakeOn = false;
            carSimulation->releaseBrake();
        }
    }
    // 3. A forced stop ends at rest.
    if (isForceBrake && speed == 0.0) {
        isForceBrake = false;
        carSimulation->releaseBrake();
    }
    // 4. Steering.
    if (isForceBrake) {
        carSimulation->forceSteer(forceSteerAngle);
    } else {
        carSimulation->steer(shouldSteer ? steerAngle.load() : 0.0);
    }
    // 5. A shift asked for in the last tick.
    if (shouldShiftUp) {
        shiftUp();
        shouldShiftUp = false;
        isShifting = true;
        return;
    }
    if (shouldShiftDown) {
        shiftDown();
        shouldShiftDown = false;
        isShifting = true;
        return;
    }
    // 6. No automatic shifting in reverse.
    if (isReverseGearOn) {
        return;
    }
    // 7. Automatic gearbox.
    if (isAutomatic) {
        const double rpm = carSimulation->getEngine().rotationalSpeed();
        if (rpm > 5000.0 && gear < gearbox.maxGear() && shouldGas) {
            shouldShiftUp = true;
        } else if (rpm < 2600.0 && gear >= 2) {
            shouldShiftDown = true;
        }
    }
    // 8. Shift delay.
    if (isShifting) {
        if (gearShiftDelayCounter <= gearShiftDelay) {
            ++gearShiftDelayCounter;
        } else {
            gearShiftDelayCounter = 0;
            isShifting = false;
        }
    }
}
