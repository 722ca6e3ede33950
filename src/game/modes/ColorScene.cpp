/*
 * Builds and runs the colour mode's 3D scene. The full factory loads the model and car, strips the
 * ball templates, and sets up the paint floor, the puddle painter, the track bands and the burst
 * pictures; the bare factory makes only two nodes and the bands. Each tick pushes the car back
 * from the walls, steps the car, camera and traversal, then steps and removes balls, feeds the
 * bands and bursts every ball inside a closed loop, and finally paints the puddles queued since
 * the last drain. Ball events bump a per-kind count and forward it to the listener.
 */
#include "game/modes/ColorScene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine2d/M2DOpenGLImage.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/VECTOR4f.h"
#include "game/car/CSContactSurface.h"
#include "game/car/CSRigidBody.h"
#include "game/car/Vehicle.h"
#include "game/scene/AEffectPainter.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "game/scene/Camera.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/GameScene.h"
#include "game/scene/InkPuddleArtEffect.h"
#include "game/scene/SceneSetUp.h"
#include "platform/Clock.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "platform/GLES.h"

namespace {

// The bird camera starts at kBirdStart (set in initCamera) and is moved towards kBirdPlay by
// moveTo3rdCameraToPlayPosCycle.
const A3IVector3 kBirdStart(0.2f, 0.85f, -0.11f);
const A3IVector3 kBirdPlay(0.0f, 4.0f, -12.0f);

// Label handed to the shared model-loading and floor-setup calls.
const char* const kWho = "colour scene";

}  // namespace

// The fields are set before initScene because it reads them, for example m_isRecordDriving for the
// puddle painter's save flag. On any failure the half-built scene is released with its shared_ptr
// and null is returned.
std::shared_ptr<ColorScene>
ColorScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvasWithPanel(
    int id, const std::string& name, const std::vector<int>&, GameCanvas* canvas,
    ColorSceneListener* panel) {
    std::shared_ptr<ColorScene> scene(new ColorScene());
    // The frame clock: a virtual clock (a scripted run) gives the same seed every time.
    scene->seedRandom(std::uint32_t(std::fmod(platform::clock().now() * 1000.0, 4294967296.0)));
    scene->m_isRecordDriving = false;
    scene->gCanvas = canvas;
    scene->currentPanel = panel;
    scene->sceneId = id;
    scene->sceneName = name;
    if (!scene->initScene()) {
        return nullptr;
    }
    return scene;
}

// No layer, model, puddle painter or burst pictures: the root holds only the scene node, and the
// band depth comes straight from carLength.
std::shared_ptr<ColorScene> ColorScene::createBareScene(A3IVector3 groundMin,
                                                        A3IVector3 groundMax, float carLength,
                                                        ColorSceneListener* panel) {
    std::shared_ptr<ColorScene> scene(new ColorScene());
    scene->currentPanel = panel;
    scene->groundMinPos = groundMin;
    scene->groundMaxPos = groundMax;
    scene->m_rootNode = M3DRoot::Instance()->getSceneNodeFactory()->createNode("topRoot");
    scene->m_SceneNode = M3DRoot::Instance()->getSceneNodeFactory()->createNode("sceneRoot");
    scene->m_rootNode->addChild(scene->m_SceneNode);
    scene->initTrack(carLength);
    return scene;
}

// Stops at the first failed step and returns false, so later members may stay unset.
bool ColorScene::initScene() {
    // 1-4. Background, top node, the layer's camera looking straight down, the layer.
    setUpTopNodeAndLayer(CameraModeLayerDefault, 573.2484f, 1000.0f, false);
    // 5-8. The model, the car body, its front-wheel pivots and lamp meshes.
    const std::optional<std::string> burst = platform::bundlePath(kBurstFile);
    // The burst model is checked before the world model loads, so a missing file fails early.
    if (!burst) {
        debuglog(std::string("colour scene: no model file \"") + kBurstFile + "\"");
        return false;
    }
    explodeName = *burst;
    if (!loadModelWithCar(kModelFile, kWho)) {
        return false;
    }
    // 9. The ball templates leave the world (the balls build their own copies).
    for (int i = 1; i <= 12; ++i) {
        char name[24];
        if (i <= 11) {
            std::snprintf(name, sizeof name, "blob%03d", i);
        } else {
            std::snprintf(name, sizeof name, "objloftedSurface1");
        }
        if (M3DNode* t = m_SceneNode->getChildbyName(name, nullptr)) {
            t->getParent()->detachChild(t);
            delete t;  // detached nodes are ours
        }
    }
    // 10-11. Floor and canvases under the capture node, with the captures over them, and the
    // ground's box; then the car body's box.
    if (!setUpPaintFloor(kWho, groundMinPos, groundMaxPos)) {
        return false;
    }
    // The car body's box is read after the floor setup and gives the band depth below.
    const M3DAABB body = carBodyNode->getAABBBoundingBox();
    carMinPos = body.mMin;
    carMaxPos = body.mMax;
    // 12. Ink puddles: painter 0 small ones, painter 1 big ones, baked into the floor when full.
    inkPuddle = std::make_unique<InkPuddleArtEffect>();
    inkPuddle->addPainterGroupWithRootNodeSkidMarkTexSplatterTexMaxW(
        m_captureNode, "sprite128v2.png", "bust_white_02.png", 0.64f);
    inkPuddle->setArtWorkCapture(artWorkCaptureFloor.get());
    inkPuddle->setSaveData(m_isRecordDriving);
    // 13. Bands one car length deep.
    initTrack(carMaxPos.z - carMinPos.z);
    // 14. The burst pictures stay loaded for the scene's life.
    for (const char* colour : {"", "red_", "blue_", "green_", "brown_", "yellow_"}) {
        for (int k = 1; k <= 4; ++k) {
            const std::string file = std::string("bust_") + colour + "0" + std::to_string(k) + ".png";
            if (auto image = M2DOpenGLImage::initWithPathRowColData(file, 1, 1, {})) {
                burstImages.push_back(std::move(image));
            }
        }
    }
    return true;
}

void ColorScene::initTrack(float carLength) {
    trackLoop = std::make_unique<ColorTrackLoop>(groundMinPos, groundMaxPos, carLength);
}

// Order matters: cameras first, then balls while the model node still exists, then bands, pictures
// and puddle painter, and the engine tree last.
ColorScene::~ColorScene() {
    releaseCameras();
    // Balls before the engine: unloading takes their nodes out of the model node.
    for (auto& ball : colorBallList) {
        ball->unload();
    }
    colorBallList.clear();
    trackLoop.reset();
    burstImages.clear();
    inkPuddle.reset();
    tearDownScene();  // a bare scene, without a layer, deletes its own tree
}

void ColorScene::initCamera() {
    setUpSceneCameras({"bird", CameraModeSwingChase, kBirdStart, 0.6977777f, 0.1f, 3000.0f,
                       std::nullopt, A3IVector3(0.0f, 10.0f, 0.0f), A3IVector3(0.1f, 0.1f, 0.1f)});
}

void ColorScene::moveTo3rdCameraToPlayPosCycle(int n, int i) {
    moveCamera2(kBirdStart, kBirdPlay, n, i);
}

// ---- tick

void ColorScene::cycleScene(float t) {
    if (car) {
        cycleBoundaryCheck();
        car->cycleCar();
    }
    cycleCamera();
    if (mSceneLayer) {
        M3DRoot::Instance()->startTraversalAllLayers(double(t));
    }
    if (car && car->getMode() == 0) {
        car->paintNoReplayArtWork();
    }
    // Balls test against the body node's position if there is one, else the car's, else the
    // origin. The heading is 0 without a car.
    const A3IVector3 body = carBodyNode ? carBodyNode->getTranslation()
                                        : (car ? car->getPosition() : A3IVector3());
    cycleBallsAndTrack(body, car ? car->getRotation() : 0.0);
}

// The camera gets the car's steer and speed magnitude before its own step, so it follows this
// tick's car state.
void ColorScene::cycleCamera() {
    if (!currentUsingCamera) {
        return;
    }
    if (car) {
        currentUsingCamera->setCarSteerAngle(car->getSteer());
        currentUsingCamera->setCarSpeed(car->getVelocity().Magnitude());
    }
    currentUsingCamera->cycleCamera();
}

// A set source, for example a test drawing its own strip, replaces the car's tyre marks.
ColorTrackStrip ColorScene::trackStrip() const {
    return trackStripSource ? trackStripSource() : carTrackStrip();
}

// Any missing link in car, art, painter or mark node gives an empty strip with stamp 0.
ColorTrackStrip ColorScene::carTrackStrip() const {
    ColorTrackStrip strip;
    DriveArtEffect* art = car ? car->getArtWork() : nullptr;
    AEffectPainter* painter = art ? art->getPainter(0) : nullptr;
    M3DSkidMarksNode* marks = painter ? painter->getSkidMarksNode() : nullptr;
    if (!marks) {
        return strip;
    }
    // The stamp comes from the current painter group's lastStep, while the marks come from painter
    // 0.
    strip.stamp = art->getCurrPainterGroup()->lastStep;
    strip.marks.reserve(marks->getMarks().size());
    for (const M3DASkidMark* mark : marks->getMarks()) {
        strip.marks.push_back(mark->pos);
    }
    return strip;
}

// The index advances only when no ball is erased, so the ball that slides into slot i is not
// skipped.
void ColorScene::cycleBallsAndTrack(A3IVector3 p, double h) {
    // 5. Balls in list order; a ball that asks for removal goes in the same pass.
    for (std::size_t i = 0; i < colorBallList.size();) {
        ColorBall& ball = *colorBallList[i];
        ball.checkCollisionRotation(p, h);
        ball.cycleBall();
        if (ball.shouldRemove()) {
            ball.unload();
            colorBallList.erase(colorBallList.begin() + long(i));
        } else {
            ++i;
        }
    }
    if (trackLoop) {
        // 6-8. Bands: trim, feed, loop.
        const ColorTrackStrip strip = trackStrip();
        // Old points are trimmed before new ones are fed. A closed loop yields s, which selects
        // what isInside tests each ball against.
        trackLoop->trim();
        trackLoop->feed(strip.marks, strip.stamp);
        if (const std::optional<int> s = trackLoop->closedLoop(strip.marks)) {
            for (std::size_t i = 0; i < colorBallList.size(); ++i) {
                ColorBall& ball = *colorBallList[i];
                if (trackLoop->isInside(ball.getPosition(), *s)) {
                    ball.successfulExplode();
                }
            }
        }
    }
    // 9. Puddles.
    drainPuddles();
}

// Walls are the ground box from groundMinPos to groundMaxPos.
void ColorScene::cycleBoundaryCheck() {
    if (!car) {
        return;
    }
    GameScene::wallResponse(*car, groundMinPos, groundMaxPos);
}

// ---- balls and events

void ColorScene::addColorBall(A3IVector3 pos) {
    // Colour index is 0 to 4, drawn from the seeded generator so runs repeat with the seed.
    const int colour = nextRandom() % 5;
    colorBallList.push_back(std::make_unique<ColorBall>(m_scenePODPath, explodeName, m_SceneNode,
                                                        pos, this, colour));
}

void ColorScene::addRandomColorBall() {
    // nextRandom is non-negative, so x is an integer from -15 to 14 and z from -35 to 34, with y
    // 0.
    const float x = float(nextRandom() % 30 - 15);
    const float z = float(nextRandom() % 70 - 35);
    addColorBall(A3IVector3(x, 0.0f, z));
}

// The count rises even without a listener, so num is the 1-based total for that kind; the third
// hit passes 3. The other two events work the same way.
void ColorScene::hitBubbleEventWithBubbleSize(float size) {
    ++m_hitBubble;
    if (currentPanel) {
        currentPanel->hitBubbleEventWithBubbleSizeBubbleNum(size, m_hitBubble);
    }
}

void ColorScene::selfExplodeBubbleEventWithBubbleSize(float size) {
    ++m_selfExplodeBubble;
    if (currentPanel) {
        currentPanel->selfExplodeBubbleEventWithBubbleSizeBubbleNum(size, m_selfExplodeBubble);
    }
}

void ColorScene::circledBubbleEventWithBubbleSize(float size) {
    ++m_circledBubble;
    if (currentPanel) {
        currentPanel->circledBubbleEventWithBubbleSizeBubbleNum(size, m_circledBubble);
    }
}

// ---- puddles

void ColorScene::addBigInkPuddleToListWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour,
                                                               float width, float height) {
    // Queues only; painting waits for drainPuddles on the tick. The lock is recursive, so a caller
    // already holding it on this thread does not block.
    std::lock_guard<std::recursive_mutex> lock(monitor);
    bufferBigPuddle.push_back({pos, colour, width, height});
}

void ColorScene::addInkPuddleToListWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour,
                                                            float width, float height) {
    std::lock_guard<std::recursive_mutex> lock(monitor);
    bufferPuddle.push_back({pos, colour, width, height});
}

// Small puddles are painted before big ones within a drain, each in arrival order.
void ColorScene::drainPuddles() {
    // Painting a puddle can bake the floor, which renders the emitters, which queue new puddles
    // on this thread: take the queues first, and leave what arrives meanwhile for the next cycle.
    std::vector<InkPuddleData> small, big;
    {
        std::lock_guard<std::recursive_mutex> lock(monitor);
        small.swap(bufferPuddle);
        big.swap(bufferBigPuddle);
    }
    for (const InkPuddleData& p : small) {
        addInkPuddleWithPosColorWidthHeight(p.pos, p.color, p.width, p.height);
    }
    for (const InkPuddleData& p : big) {
        addBigInkPuddleWithPosColorWidthHeight(p.pos, p.color, p.width, p.height);
    }
}

namespace {

// Without a painter, as in a bare scene, nothing is drawn. Otherwise the painter's opacity and
// colour are set before the single mark, because they apply to the painter, not to the mark.
void lay(InkPuddleArtEffect* ink, int painter, A3IVector3 pos, A3IVector3 colour, float width,
         float height, float opacity) {
    if (!ink) {
        return;
    }
    ink->setOpacityWithIdxOpac(painter, opacity);
    ink->setColourWithIdxRGB(painter, colour.x, colour.y, colour.z);
    ink->paintSkidMarksWithIdxPosWidthHeightFrameStep(painter, &pos, width, height, 0);
}

}  // namespace

void ColorScene::addInkPuddleWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour,
                                                     float width, float height) {
    lay(inkPuddle.get(), 0, pos, colour, width, height, 0.9f);
    // The count rises even when lay drew nothing, so in a bare scene it counts drained puddles.
    ++painted[0];
}

void ColorScene::addBigInkPuddleWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour,
                                                        float width, float height) {
    lay(inkPuddle.get(), 1, pos, colour, width, height, 0.5f);
    ++painted[1];
}

// ---- drawing

