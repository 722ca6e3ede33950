/*
 * Provides the set-up, camera switching and teardown shared by the car scenes.
 * setUpTopNodeAndLayer must run first, because it creates the top node that the model, the cameras
 * and the paint floor attach to. The car must be set before setUpSceneCameras, which reads the
 * car's node. Each frame, the current camera is cycled, then the engine traverses and draws.
 * Teardown calls releaseCameras before tearDownScene.
 */
#include "game/scene/DrivingScene.h"

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "game/car/Vehicle.h"
#include "game/scene/Camera.h"
#include "game/scene/SceneSetUp.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"

// The previous car reference is dropped before the new one is taken.
void DrivingScene::setCar(std::shared_ptr<Vehicle> newCar) {
    removeCar();
    car = std::move(newCar);
}

void DrivingScene::resetCar() {
    if (car) {
        car->resetCar();
    }
}

// An out-of-range or empty index leaves the current camera unchanged. Switching cameras also
// clears the chase pose of the new camera.
void DrivingScene::setCurrentCamera(int i) {
    if (i < 0 || i >= kCameraCount || !cameraList[i]) {
        return;
    }
    if (car) {
        car->setCarVisible(i != 1);
    }
    m_curCameraIndex = i;
    currentUsingCamera = cameraList[i].get();
    currentUsingCamera->activeCamera();
}

Camera* DrivingScene::getCamera(int i) const {
    return i >= 0 && i < kCameraCount ? cameraList[i].get() : nullptr;
}

// Does nothing until the top node exists.
void DrivingScene::addCameraNode(Camera* camera) {
    if (camera && m_rootNode) {
        m_rootNode->addChild(camera->getNode());
    }
}

void DrivingScene::removeCameraNode(Camera* camera) {
    // Detaches only a node that sits directly under the top node.
    if (camera && m_rootNode && camera->getNode()->getParent() == m_rootNode) {
        m_rootNode->detachChild(camera->getNode());
    }
}

float DrivingScene::findDistanceWithCamera(int i) const {
    Camera* c = getCamera(i);
    if (!c || !car) {
        return 0.0f;
    }
    // Returns the distance between the two nodes' translations. A missing car or camera also
    // yields 0.
    return (car->getNode()->getTranslation() - c->getNode()->getTranslation()).Magnitude();
}

void DrivingScene::setUpTopNodeAndLayer(int defaultCameraMode, float fov, float fFar,
                                        bool culling) {
    M3DRoot* engine = M3DRoot::Instance();
    engine->getRenderManager()->setBackgroundColor(A3IVector3(1.0f, 1.0f, 1.0f));
    // The top node is created before the default camera, because the Camera constructor asks this
    // scene for its root node.
    m_rootNode = engine->getSceneNodeFactory()->createNode("topRoot");
    sceneLayerDefaultCamera = std::make_unique<Camera>("default", defaultCameraMode, this);
    sceneLayerDefaultCamera->getNode()->addRotationByDegree(0.0f, -90.0f, 0.0f);
    sceneLayerDefaultCamera->getNode()->addTranslation(A3IVector3(0.1f, 80.0f, 0.0f));
    sceneLayerDefaultCamera->setProjectionFOVNearFar(fov, 1.0f, fFar);
    mSceneLayer = engine->getSceneManager()->createSceneLayer(
        "scenelayer", m_rootNode, sceneLayerDefaultCamera->getNode(), M3DSLT_SCENE);
    mSceneLayer->setCulling(culling);
}

bool DrivingScene::loadModelWithCar(const char* modelFile, const std::string& who) {
    const std::optional<std::string> path = platform::bundlePath(modelFile);
    if (!path) {
        debuglog(who + ": no model file \"" + modelFile + "\"");
        return false;
    }
    // The path is stored and the car orientation reset before loading, so both stay set even when
    // the load fails.
    m_scenePODPath = *path;
    m_initCarModelOrientation = A3IVector3(0.0f, 0.0f, 1.0f);
    M3DSceneNodeFactory* factory = M3DRoot::Instance()->getSceneNodeFactory();
    m_SceneNode = factory->createAllNodesFromFile(m_scenePODPath, true);
    if (!m_SceneNode) {
        debuglog(who + ": cannot load \"" + modelFile + "\"");
        return false;
    }
    m_rootNode->addChild(m_SceneNode);
    m_SceneNode->setName("sceneRoot");
    carBodyNode = scenesetup::setUpCarNodes(factory, m_scenePODPath, m_SceneNode, who);
    // Success means the model loaded and a car body node was found in it.
    return carBodyNode != nullptr;
}

void DrivingScene::setUpSceneCameras(const SceneCameraSetUp (&setUps)[kCameraCount]) {
    // With no car set, every camera gets null for its parent and look-at target.
    M3DNode* carNode = car ? car->getNode() : nullptr;
    for (int i = 0; i < kCameraCount; ++i) {
        const SceneCameraSetUp& s = setUps[i];
        auto camera = std::make_shared<Camera>(s.name, s.mode, this);
        camera->setParentOffset(carNode, s.offset);
        if (s.turn) {
            camera->getNode()->addRotationByDegree(s.turn->x, s.turn->y, s.turn->z);
        }
        if (s.position) {
            camera->setPosition(*s.position);
        }
        if (s.lookAt) {
            camera->setLookAtTargetOffset(carNode, *s.lookAt);
        }
        camera->setProjectionFOVNearFar(s.fov, s.fNear, s.fFar);
        addCameraNode(camera.get());
        cameraList[i] = std::move(camera);
    }
    // Camera 2 becomes current, which also shows the car.
    setCurrentCamera(2);
}

void DrivingScene::setUpSceneCameras(const SceneCameraSetUp& camera2) {
    // Cameras 0 and 1 are fixed here; only camera 2 varies by scene.
    const SceneCameraSetUp setUps[kCameraCount] = {
        {"top", CameraModeFollow, A3IVector3(0.0f, 200.0f, 0.0f), 0.1744444f, 1.0f, 3000.0f,
         A3IVector3(0.0f, -90.0f, 90.0f), std::nullopt, std::nullopt},
        {"1st", CameraModeDriver, A3IVector3(0.0f, 1.5f, 0.0f), 0.6105555f, 0.1f, 3000.0f,
         std::nullopt, A3IVector3(0.0f, 0.0f, 2.765f), std::nullopt},
        camera2,
    };
    setUpSceneCameras(setUps);
}

bool DrivingScene::setUpPaintFloor(const std::string& who, A3IVector3& groundMin,
                                   A3IVector3& groundMax) {
    std::optional<scenesetup::PaintFloor> floor = scenesetup::setUpPaintFloor(
        M3DRoot::Instance()->getSceneNodeFactory(), mSceneLayer, m_rootNode, m_SceneNode,
        m_scenePODPath, who);
    if (!floor) {
        return false;
    }
    // On failure, the outputs and members are left untouched.
    m_captureNode = floor->captureNode;
    floorNode = floor->floor;
    groundNode = floor->ground;
    artWorkCaptureFloor = std::move(floor->floorCapture);
    artWorkCaptureCorner = std::move(floor->cornerCapture);
    artWorkCaptureGallery = std::move(floor->gallery);
    const M3DAABB box = groundNode->getAABBBoundingBox();
    groundMin = box.mMin;
    groundMax = box.mMax;
    return true;
}

void DrivingScene::followCarWithCamera2(A3IVector3 offset) {
    if (Camera* c = getCamera(2)) {
        c->setParentOffset(car ? car->getNode() : nullptr, offset);
    }
}

// Linear interpolation. Example: start (0,0,0), play (0,2,-6), total 4 and n 1 give (0,0.5,-1.5).
A3IVector3 DrivingScene::cameraPathOffset(A3IVector3 start, A3IVector3 play, int total, int n) {
    return start + (play - start) * (double(n) / total);
}

void DrivingScene::moveCamera2(A3IVector3 start, A3IVector3 play, int total, int n) {
    if (total != 0) {
        followCarWithCamera2(cameraPathOffset(start, play, total, n));
    }
}

void DrivingScene::releaseCameras() {
    currentUsingCamera = nullptr;
    for (auto& camera : cameraList) {
        camera.reset();
    }
    if (mSceneLayer) {
        // The layer's active camera is cleared before the default camera, whose node the layer was
        // created with, is released.
        mSceneLayer->setActiveCamera(nullptr);
    }
    sceneLayerDefaultCamera.reset();
}

void DrivingScene::tearDownScene() {
    // The captures and the car are released before the engine is cleaned.
    artWorkCaptureGallery.reset();
    artWorkCaptureFloor.reset();
    artWorkCaptureCorner.reset();
    car.reset();
    if (mSceneLayer) {
        M3DRoot::Instance()->clean();
    } else {
        // Without a layer, the tree was never handed to the engine, so it is deleted directly.
        delete m_rootNode;
    }
    m_rootNode = nullptr;
    m_SceneNode = nullptr;
}

void DrivingScene::cycleCamera() {
    // Does nothing until a camera has been made current.
    if (currentUsingCamera) {
        currentUsingCamera->cycleCamera();
    }
}

void DrivingScene::startTraversalAllLayers() {
    M3DRoot::Instance()->startTraversalAllLayers();
}

void DrivingScene::drawScene() {
    scenesetup::renderThen2D();
}

void DrivingScene::printSceneGraph() {
    scenesetup::printSceneGraph(m_rootNode);
}
