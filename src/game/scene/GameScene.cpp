#include "game/scene/GameScene.h"

#include <cmath>
#include <cstdio>

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DGeometryNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/car/Vehicle.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "game/scene/Camera.h"
#include "game/scene/SceneSetUp.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/GLES.h"

namespace {

const char* const kWho = "driving scene";

}  // namespace

std::shared_ptr<GameScene> GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
    int id, const std::string& name, const std::vector<int>& /*trackIds*/, GameCanvas* canvas) {
    std::shared_ptr<GameScene> scene(new GameScene());
    scene->gCanvas = canvas;
    scene->sceneId = id;
    scene->sceneName = name;
    scene->m_isRecordDriving = false;
    scene->projectionFOV = 0.2616667f;
    scene->isAutoSwitchCam = false;
    if (!scene->initScene()) {
        return nullptr;
    }
    scene->initSceneBoundary();
    if (canvas) {
        scene->replayTimer =
            std::make_shared<Timer>(8, 1, canvas->getTextDrawerWithIndex(0), 50, 0);
        scene->replayTimer->resume();
    }
    return scene;
}

bool GameScene::initScene() {
    // 1-4. Background, root, default camera looking straight down, layer.
    setUpTopNodeAndLayer(CameraModeFollow, 0.6105555f, 1000.0f, false);
    // 5-9. The model, the car body, its front-wheel pivots and lamp meshes.
    if (!loadModelWithCar(kModelFile, kWho)) {
        return false;
    }
    // 10-12. Floor and canvases under the capture node, with the captures over them; the
    // drivable area.
    if (!setUpPaintFloor(kWho, floorMinPos, floorMaxPos)) {
        return false;
    }
    // 13.
    outOfboundaryWarningOn = false;
    return true;
}

GameScene::~GameScene() {
    releaseCameras();
    replayTimer.reset();
    tearDownScene();
}

void GameScene::initCamera() {
    setUpSceneCameras({"3rd", CameraModeChase, kChaseStartUpOffset, 0.6977777f, 0.1f, 3000.0f,
                       std::nullopt, A3IVector3(), std::nullopt});
}

void GameScene::monitorCamZoomIn(int i) {
    if (Camera* c = getCamera(i)) {
        c->getNode()->addTranslation(A3IVector3(0.0f, -2.0f, 0.0f));
    }
}

void GameScene::monitorCamZoomOut(int i) {
    if (Camera* c = getCamera(i)) {
        c->getNode()->addTranslation(A3IVector3(0.0f, 2.0f, 0.0f));
    }
}

void GameScene::moveTo3rdCameraToPlayPosCycle(int total, int n) {
    moveCamera2(kChaseStartUpOffset, kChasePlayOffset, total, n);
}

void GameScene::camZoomWithAddFov(float d) {
    const float sum = projectionFOV + d;
    if (sum > 0.05f && sum < 0.6f) {
        projectionFOV = sum;
    }
}

// ---- tick

void GameScene::cycleScene() {
    if (car) {
        // A replay puts the car where the recording had it; the wall acted then.
        if (car->getMode() == 0) {
            cycleBoundaryCheck();
        }
        car->cycleCar();
    }
    cycleCamera();
    startTraversalAllLayers();
    if (car && car->getMode() == 0) {
        car->paintNoReplayArtWork();
    }
}

bool GameScene::boundaryContact(A3IVector3 p, A3IVector3 floorMin, A3IVector3 floorMax,
                                A3IVector3& c, A3IVector3& n) {
    const A3IVector3 lo(floorMin.x + 2.5f, 0.0f, floorMin.z + 2.5f);
    const A3IVector3 hi(floorMax.x - 3.0f, 0.0f, floorMax.z - 3.0f);
    // Each coordinate is compared with the bound on its own side of 0.
    auto clampSide = [](float v, float low, float high) {
        return v >= 0.0f ? std::min(v, high) : std::max(v, low);
    };
    c = A3IVector3(clampSide(p.x, lo.x, hi.x), 0.0f, clampSide(p.z, lo.z, hi.z));
    A3IVector3 e;
    if (c.z == lo.z && c.x == lo.x) {
        e = c - A3IVector3(lo.x, 0.0f, hi.z);
    } else if (c.z == hi.z && c.x == hi.x) {
        e = c - A3IVector3(hi.x, 0.0f, lo.z);
    } else if (c.z == lo.z || c.x == lo.x) {
        e = c - lo;
    } else if (c.z == hi.z || c.x == hi.x) {
        e = c - hi;
    }
    if (!((A3IVector3(p.x, 0.0f, p.z) - c).Magnitude() > 0.0f)) {
        return false;
    }
    n = e.CrossProduct(e + A3IVector3(0.0f, 1.0f, 0.0f));
    A3IVector3 v = c - p;
    v.y = 0.0f;
    if (n.DotProduct(v) < 0.0f) {
        n = -n;
    }
    n = n.Normalize();
    return true;
}

void GameScene::cycleBoundaryCheck() {
    if (car) {
        wallResponse(*car, floorMinPos, floorMaxPos);
    }
}

void GameScene::wallResponse(Vehicle& car, A3IVector3 floorMin, A3IVector3 floorMax) {
    const double steer = car.getShouldSteer() ? car.getSteer() : 0.0;
    const bool reversing = car.getCarSimulation().getTransmission().gear() == -1;
    A3IVector3 c, n;
    if (boundaryContact(car.getPosition(), floorMin, floorMax, c, n)) {
        CSRigidBody wall("Wall", c, A3IVector3(0.0f, 0.0f, 1.0f));
        wall.setVelocity(A3IVector3());
        wall.setMass(-1.0);
        wall.setMomentOfInertia(-1.0);
        const CSContactSurface contact(c, n);
        CarSimulation& simulation = car.getCarSimulation();
        simulation.calculateExternalImpulseAtWithExternalBodyWithElasticity(contact, wall, 0.3);
        simulation.mainCar().setPosition(car.getPosition() + n * 0.1);
    } else {
        // Between the wall's pushes a car held against it creeps back from standstill, and each
        // push stops it again: a steering driver (or one reversing into it) turns it at walking
        // pace only. While the car is that close to the wall, not moving away from it, the turn
        // goes on every tick.
        const A3IVector3 m(kNearWall, 0.0f, kNearWall);
        if ((steer == 0.0 && !reversing) ||
            !boundaryContact(car.getPosition(), floorMin + m, floorMax - m, c, n) ||
            car.getVelocity().DotProduct(n) > 0.0f) {
            return;
        }
    }
    turnAlongWall(car, n, steer, (floorMin + floorMax) * 0.5);
}

void GameScene::turnAlongWall(Vehicle& car, A3IVector3 n, double steer, A3IVector3 middle) {
    // The impulse acts through the car's centre and turns nothing: a car driving into the wall
    // would stand there as long as the accelerator is held. Turn it along the wall: towards the
    // side the driver steers to (turning it the other way would undo the steering and hold the
    // car there); without steering, towards the middle of the floor (out of a corner), or half
    // way along a wall towards the side it already leans to. A car in reverse meets the wall
    // with its rear: the rear turns along the wall, towards the middle of the floor.
    const bool reversing = car.getCarSimulation().getTransmission().gear() == -1;
    A3IVector3 h = car.getCarOrientation();
    h.y = 0.0f;
    if (reversing) {
        h = -h;
    }
    if (h.Magnitude() <= 0.0f || h.Normalize().DotProduct(n) > -0.05f) {
        return;
    }
    h = h.Normalize();
    // Three degrees about the vertical axis: r1 turns the heading right, as a positive steer
    // does, r2 left.
    const float cs = std::cos(3.0f * 3.14159265f / 180.0f), sn = std::sin(3.0f * 3.14159265f / 180.0f);
    const A3IVector3 r1(h.x * cs - h.z * sn, 0.0f, h.x * sn + h.z * cs);
    const A3IVector3 r2(h.x * cs + h.z * sn, 0.0f, -h.x * sn + h.z * cs);
    bool right;
    if (steer != 0.0 && !reversing) {
        right = steer > 0.0;
    } else {
        const A3IVector3 t(-n.z, 0.0f, n.x);
        A3IVector3 toMiddle = middle - car.getPosition();
        toMiddle.y = 0.0f;
        float side = t.DotProduct(toMiddle);
        if (std::fabs(side) < 1.0f) {
            side = h.DotProduct(t);
        }
        const A3IVector3 target = side > -0.05f ? t : -t;
        right = r1.DotProduct(target) >= r2.DotProduct(target);
    }
    const A3IVector3 turned = right ? r1 : r2;
    car.setOrientation(reversing ? -turned : turned);
}

// ---- drawing

