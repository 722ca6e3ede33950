/*
 * Runs the car configurator screen. load() builds it in three steps (20, 40 and 60 percent): the
 * car choice, then the 3D scene with a chase camera and a capture camera, then the strings, the
 * banner and the reset flags. Menu picks on the game thread only set flags or the car choice, and
 * cycle() applies them, moves the camera with the menu bar and spends the turntable speed that
 * main-thread drags add through the atomic m_spin. A capture is split over frames: the pick sets
 * m_isCaptureImage, draw() shows the notice and sets m_isCapturingDrawn, and the next cycle
 * renders and saves. The yes/no question swaps menu files in menuBarStateChanged() each time the
 * bar has finished hiding.
 */
#include "game/screens/Configurator3D.h"

#include <algorithm>

#include "engine2d/M2DImageExporter.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMarkerNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/SaveRecovery.h"
#include "game/scene/Camera.h"
#include "game/scene/ImageCapExport.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/GLES.h"

namespace {

constexpr float kCaptureFov = 0.6105555f;

// A new texture node of that bundle picture on the mesh's material.
void putTexture(M3DMeshNode* mesh, const std::string& file) {
    // A missing mesh or material, or a file name that is not plain, leaves the mesh as it is, so a
    // model that lacks some meshes still loads.
    if (!mesh || !mesh->getMaterialNode() || !platform::isPlainFileName(file)) {
        return;
    }
    if (M3DTextureNode* texture =
            M3DRoot::Instance()->getSceneNodeFactory()->createTextureNode(file)) {
        mesh->getMaterialNode()->setTextureNode(texture);
    } else {
        debuglog("configurator: no texture \"" + file + "\"");
    }
}

}  // namespace

// m_car starts as the default car; load(20) replaces it with the canvas's stored choice.
Configurator3D::Configurator3D(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string(kMenuFile), canvas),
      m_car(configurator::defaultCar()) {
    // leave() and the web-page answer set this flag, and after that the menu and touch handlers
    // ignore all input.
    setIsGoingToRelease(false);
    setIsMultitouch(false);
}

// The scene goes in unload (game thread, GL current); the panel may outlive it on the main thread.
Configurator3D::~Configurator3D() = default;

// ---------------------------------------------------------------------------------------------
// Loading

void Configurator3D::load(int percentage) {
    // Only 20, 40 and 60 do work, and any other percentage is ignored, so the caller must pass
    // those three values.
    switch (percentage) {
        case 20:
            UIBasePanel::load();
            // The default is set first so that a canvas-less panel still has a car; startCar()
            // itself falls back to the default when any stored string is missing.
            m_car = configurator::defaultCar();
            if (m_gCanvas) {
                m_car = configurator::startCar(m_gCanvas->carBodyTexture, m_gCanvas->carRimTexture,
                                               m_gCanvas->bodyColorName, m_gCanvas->wheelName,
                                               m_gCanvas->carSoftTop);
            }
            break;
        case 40:
            // m_loaded is false when the model file is missing or any named mesh is absent; the
            // screen still cycles and draws.
            m_loaded = loadScene();
            if (!m_loaded) {
                debuglog("configurator: no car scene; the screen runs without it");
            }
            break;
        case 60:
            if (m_gCanvas) {
                m_gCanvas->loadTextDrawer();
                m_capturingCarString = m_gCanvas->getString("Capturing Car");
                m_captureCompleteString = m_gCanvas->getString("Capture Complete");
                m_captureFailedString = m_gCanvas->getString("Save Failed");
                m_webSiteString = m_gCanvas->getString("QOR website");
                m_areYouSureString = m_gCanvas->getString("are you sure");
            }
            m_resultBanner = atlasSprite(kBannerAnim);
            m_resultBanner->setAnimationOffsetWithIndex(0);
            m_resultBanner->setDurationRatio(2);
            // These resets run on every load, so a screen loaded again does not carry over an
            // earlier question, capture or veil.
            m_spin = 0.0f;
            m_isChangeBodyTex = m_isChangeWheelTex = false;
            m_isCaptureImage = m_isCapturingDrawn = false;
            m_isAskingQuit = m_isAskedQuit = false;
            m_linkTapped = false;
            m_enableZoom = true;
            // The link and the car's name take their places before the first frame is drawn.
            if (auto bar = getMenuBar()) {
                placeTexts(bar->getPosition().x, bar->getSize().width);
            } else {
                placeTexts(menuBarDefaultRect().x, menuBarDefaultRect().width);
            }
            // 1 means no white veil, because draw() paints the veil at 1 - m_backgroundAlpha.
            m_backgroundAlpha = 1.0f;
            m_isBackgroundFadingOut = m_isBackgroundFadingIn = false;
            break;
        default:
            break;
    }
}

bool Configurator3D::loadScene() {
    M3DRoot* engine = M3DRoot::Instance();
    M3DSceneNodeFactory* factory = engine->getSceneNodeFactory();
    // This is the same colour draw() clears to when there is no root node.
    engine->getRenderManager()->setBackgroundColor(A3IVector3(0.95f, 0.96f, 0.97f));  // near white under grey texts
    m_rootNode = factory->createNode("root");
    defaultCamera = std::make_unique<Camera>("front", CameraModeChase, this);
    captureCamera = std::make_unique<Camera>("captureCam", CameraModeLookAt, this);
    // The layer takes the default camera's node, so the cameras must exist before this call.
    mSceneLayer = engine->getSceneManager()->createSceneLayer(
        "scenelayer", m_rootNode, defaultCamera->getNode(), M3DSLT_SCENE);
    if (mSceneLayer) {
        mSceneLayer->setCulling(false);
    }
    const std::optional<std::string> path = platform::bundlePath(kModelFile);
    if (path) {
        m_SceneNode = factory->createAllNodesFromFile(*path, cameraList, markerList, true);
    }
    // An early false here leaves the cameras out of the graph and imageExporter unset, so every
    // captureImage() call then fails with a console line.
    if (!m_SceneNode) {
        debuglog(std::string("configurator: cannot load \"") + kModelFile + "\"");
        return false;
    }
    m_rootNode->addChild(m_SceneNode);
    bool complete = true;
    // A missing mesh is logged and marks the load incomplete, but the search goes on, so every
    // absent name appears in the log and the null members stay safe for putTexture() and
    // setRoofVisible().
    auto find = [&](const char* name) {
        auto* mesh = dynamic_cast<M3DMeshNode*>(m_SceneNode->getChildbyName(name, nullptr));
        if (!mesh) {
            debuglog(std::string("configurator: the model has no mesh \"") + name + "\"");
            complete = false;
        }
        return mesh;
    };
    m_bodyNode = find("j5body");
    m_FRRimNode = find("Rightfrontwheel");
    m_FLRimNode = find("Leftfrontwheel");
    m_BRRimNode = find("Rightbackwheel");
    m_BLRimNode = find("Leftbackwheel");
    m_roofNode = find("objHood");
    m_roofMirror = find("sideandbackmirror");
    if (m_bodyNode) {
        m_bodyNode->setRotationByDegree(-45.0f, 0.0f, 0.0f);
    }
    defaultCamera->setPosition(configurator::kCameraRest);
    defaultCamera->rotateCameraOnAxisXWithAngleOnAxisYWithAngle(configurator::kCameraPitch, 0.0f);
    addCameraNode(defaultCamera.get());
    defaultCamera->activeCamera();
    // The projection uses the capture size, so pictures come out at 1024 by 512.
    captureCamera->setProjectionFOVWidthHeightNearFar(kCaptureFov, float(kCaptureWidth),
                                                      float(kCaptureHeight), 0.1f, 1000.0f);
    captureCamera->setPosition(configurator::kCameraRest);
    captureCamera->rotateCameraOnAxisXWithAngleOnAxisYWithAngle(configurator::kCameraPitch, 0.0f);
    addCameraNode(captureCamera.get());
    // The loaded car is applied here; an open roof hides the roof and its mirror.
    putBodyTexture();
    putWheelTexture();
    setRoofVisible(!m_car.roofOpen);
    engine->startTraversalAllLayers();
    // The exporter is bound once to the capture camera and the layer; captureImage() renders
    // through it again for each picture.
    imageExporter = std::make_unique<ImageCapExport>(kCaptureWidth, kCaptureHeight);
    imageExporter->captureFromCameraSceneLayer(captureCamera->getNode(), mSceneLayer);
    return complete;
}

void Configurator3D::addCameraNode(Camera* camera) {
    // A node that already has a parent is not added again, so a second call for the same camera
    // does nothing.
    if (camera && m_rootNode && camera->getNode() && !camera->getNode()->getParent()) {
        m_rootNode->addChild(camera->getNode());
    }
}

void Configurator3D::putBodyTexture() {
    putTexture(m_bodyNode, m_car.bodyTexture);
    putTexture(m_roofNode, m_car.bodyTexture);
}

void Configurator3D::putWheelTexture() {
    for (M3DMeshNode* rim : {m_FRRimNode, m_FLRimNode, m_BRRimNode, m_BLRimNode}) {
        putTexture(rim, m_car.wheelTexture);
    }
}

void Configurator3D::setRoofVisible(bool visible) {
    if (m_roofNode) {
        m_roofNode->setVisible(visible);
    }
    if (m_roofMirror) {
        m_roofMirror->setVisible(visible);
    }
}

// Returns at once when no scene was built or it was already torn down, so a second unload is
// harmless.
void Configurator3D::unload() {
    if (!m_rootNode) {
        return;
    }
    // Cameras first: their nodes live in the scene graph the clean deletes.
    if (mSceneLayer) {
        mSceneLayer->setActiveCamera(nullptr);
    }
    defaultCamera.reset();
    captureCamera.reset();
    imageExporter.reset();
    m_resultBanner.reset();
    cameraList.clear();
    markerList.clear();
    // The engine clean removes the scene graph, so every raw node pointer below is cleared because
    // it would otherwise point into freed nodes.
    M3DRoot::Instance()->clean();
    m_rootNode = m_SceneNode = nullptr;
    m_bodyNode = m_FRRimNode = m_FLRimNode = m_BRRimNode = m_BLRimNode = nullptr;
    m_roofNode = m_roofMirror = nullptr;
    mSceneLayer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cycle

void Configurator3D::cycle() {
    UIBasePanel::cycle();
    // exchange() consumes the tap even when it is not acted on, so a tap made during a question or
    // while leaving is dropped and never replayed later.
    if (m_linkTapped.exchange(false) && !m_isAskingQuit && !m_isAskedQuit && !isGoingToRelease()) {
        startQuestion();
    }
    auto bar = getMenuBar();
    const float d = menuBarDefaultRect().x;
    const float barX = bar ? bar->getPosition().x : d;
    const float barW = bar ? bar->getSize().width : menuBarDefaultRect().width;
    // t is 0 while the bar sits at its rest x and grows as the bar slides left, so the camera
    // moves from kCameraRest towards kCameraClose.
    if (m_enableZoom && defaultCamera) {
        const float t = configurator::cameraT(d, barX, barW);
        defaultCamera->setPosition(configurator::cameraPosition(t));
        defaultCamera->rotateCameraOnAxisXWithAngleOnAxisYWithAngle(configurator::kCameraPitch,
                                                                    0.0f);
    }
    // While the question is up, zoom is off, so the link and the car name stay where they were.
    if (m_enableZoom) {
        placeTexts(barX, barW);
    }
    // The capture camera is reset to the close position each cycle, so pictures do not depend on
    // where the chase camera is.
    if (captureCamera) {
        captureCamera->setPosition(configurator::kCameraClose);
        captureCamera->rotateCameraOnAxisXWithAngleOnAxisYWithAngle(configurator::kCameraPitch,
                                                                    0.0f);
    }
    // The turntable: the touch handler adds speed, the cycle spends it.
    float s = m_spin.load();
    if (s != 0.0f) {
        if (m_bodyNode) {
            m_bodyNode->addRotationByDegree(s, 0.0f, 0.0f);
        }
        float next = configurator::spinAfterFrame(s);
        while (!m_spin.compare_exchange_weak(s, next)) {
            next = configurator::spinAfterFrame(s);
        }
    }
    startTraversalAllLayers();
    if (m_isChangeBodyTex) {
        putBodyTexture();
        m_isChangeBodyTex = false;
    }
    if (m_isChangeWheelTex) {
        putWheelTexture();
        m_isChangeWheelTex = false;
    }
    // The capture waits until draw() has shown the notice at least once, so the "Capturing" text
    // is on screen before the blocking render and save, and the result then stays up for 40
    // frames.
    if (m_isCaptureImage && m_isCapturingDrawn) {
        m_captureFailed = !captureImage();
        m_isCaptureImage = m_isCapturingDrawn = false;
        m_captureCompleteShowCycle = kCaptureMessageCycles;
    }
    // The banner animates only while a capture notice is showing.
    if (m_resultBanner && (m_isCaptureImage || m_captureCompleteShowCycle > 0)) {
        m_resultBanner->cycle();
    }
    cycleVeil();
}

// Example: a bar at x 0 that is 100 wide, a title height of 20 and an item height of 16 put the
// link at (105, 300) and the car name at (105, 284) on the 320-high screen. The link's values are
// atomics because touchesEnded() reads them on the main thread.
void Configurator3D::placeTexts(float barX, float barW) {
    const float titleH = titleTextDrawer ? float(titleTextDrawer->getFontHeightWithRatio(1.0f)) : 0;
    const float itemH = resultTextDrawer ? float(resultTextDrawer->getFontHeightWithRatio(1.0f)) : 0;
    const float titleW =
        titleTextDrawer ? float(titleTextDrawer->getFontWidthRatio(m_webSiteString, 1.0f)) : 0;
    m_linkX = barX + barW + 5;
    m_linkY = 320 - titleH;
    m_linkW = titleW;
    m_linkH = titleH;
    m_carInfoCorner = {barX + barW + 5, 320 - titleH - itemH};
}

// The veil changes by 0.1 per cycle, so a full fade takes 10 cycles. Fading out wins when both
// flags are set, and each end is snapped exactly to 0 or 1.
void Configurator3D::cycleVeil() {
    if (m_isBackgroundFadingOut) {
        m_backgroundAlpha = std::max(0.0f, m_backgroundAlpha - 0.1f);
        if (m_backgroundAlpha <= 0.001f) {
            m_backgroundAlpha = 0.0f;
            m_isBackgroundFadingOut = false;
        }
    } else if (m_isBackgroundFadingIn) {
        m_backgroundAlpha = std::min(1.0f, m_backgroundAlpha + 0.1f);
        if (m_backgroundAlpha >= 0.999f) {
            m_backgroundAlpha = 1.0f;
            m_isBackgroundFadingIn = false;
        }
    }
}

void Configurator3D::startTraversalAllLayers() {
    if (m_rootNode) {
        M3DRoot::Instance()->startTraversalAllLayers();
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void Configurator3D::draw() {
    // With no scene, the screen is cleared to the scene's background colour so the 2D pass draws
    // on the same ground.
    if (m_rootNode) {
        M3DRoot::Instance()->startRender();
    } else {
        glClearColor(0.95f, 0.96f, 0.97f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    screens::setup2DPass();
    if (titleTextDrawer) {
        titleTextDrawer->setFontRGB(0.5f, 0.5f, 0.5f);
        titleTextDrawer->drawStringWithStringXYRatio(m_webSiteString, int(m_linkX.load()),
                                                     int(m_linkY.load()), 1.0f);
    }
    if (resultTextDrawer && m_gCanvas) {
        resultTextDrawer->setFontRGB(0, 0, 0);
        resultTextDrawer->drawStringWithStringXYRatio(
            m_gCanvas->getString(m_car.bodyColorName) + ", " +
                m_gCanvas->getString(m_car.wheelName),
            int(m_carInfoCorner.x), int(m_carInfoCorner.y), 1.0f);
    }
    // Setting m_isCapturingDrawn here is what lets the next cycle() run the capture.
    if (m_isCaptureImage) {
        drawCentred(m_capturingCarString);
        m_isCapturingDrawn = true;
    }
    // The countdown runs per drawn frame, not per cycle.
    if (m_captureCompleteShowCycle > 0) {
        --m_captureCompleteShowCycle;
        drawCentred(m_captureFailed ? m_captureFailedString : m_captureCompleteString);
    }
    drawWhiteSurfaceWithAlpha(1.0f - m_backgroundAlpha);
    if ((m_isAskingQuit || m_isAskedQuit) && titleTextDrawer) {
        auto bar = getMenuBar();
        const float d = menuBarDefaultRect().x;
        const float barW = bar ? bar->getSize().width : menuBarDefaultRect().width;
        const auto lines = titleTextDrawer->wrapStringWidthRatio(m_areYouSureString,
                                                                 int(480 - d - barW - 10), 1.0f);
        const int h = titleTextDrawer->getFontHeightWithRatio(1.0f);
        titleTextDrawer->setFontRGB(0.5f, 0.5f, 0.5f);
        titleTextDrawer->drawStringWithArrayXYRatioAlpha(lines, int(d + barW + 10),
                                                         (320 - int(lines.size()) * h) / 2, 1.0f,
                                                         1.0f - m_backgroundAlpha);
    }
}

void Configurator3D::drawCentred(const std::string& text) {
    if (!titleTextDrawer) {
        return;
    }
    auto bar = getMenuBar();
    const float barX = bar ? bar->getPosition().x : menuBarDefaultRect().x;
    const float barW = bar ? bar->getSize().width : menuBarDefaultRect().width;
    const int w = titleTextDrawer->getFontWidthRatio(text, 1.0f);
    const int h = titleTextDrawer->getFontHeightWithRatio(1.0f);
    // The centre is that of the space right of the bar; for example, x 0 and width 100 give 290.
    // The text sits 30 above the vertical middle.
    const float centre = barX + barW + (480 - barX - barW) / 2;
    const int y = (320 - h) / 2 - 30;
    // Light text on the banner, as the other screens show a save's result: it reads over the
    // car wherever the camera has brought it.
    if (m_resultBanner) {
        // The banner is centred on the same point and, vertically, on the text line.
        m_resultBanner->setPositionWithXY(centre - float(m_resultBanner->getFrameWidth()) / 2,
                                          float(y - (m_resultBanner->getFrameHeight() - h) / 2));
        m_resultBanner->draw();
    }
    titleTextDrawer->setFontRGB(1, 1, 1);
    titleTextDrawer->drawStringWithStringXYRatio(text, int(centre - float(w) / 2), y, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Capture

bool Configurator3D::captureImage() {
    // The next number comes from the largest "carImageN" in the gallery index's "Captured Car"
    // submenu, and then skips past any matching .jpg already in the documents folder.
    const std::vector<std::string> cars =
        XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kGalleryIndex, "Captured Car");
    const int n = configurator::nextCaptureNumber(cars, [](int k) {
        auto path = platform::documentsPath(configurator::captureName(k) + ".jpg");
        return path && platform::pathExists(*path);
    });
    const std::string name = configurator::captureName(n);
    // The render must succeed first, so a missing exporter, camera or layer writes nothing and
    // leaves the index unchanged.
    if (!imageExporter || !captureCamera || !mSceneLayer ||
        !imageExporter->captureFromCameraSceneLayer(captureCamera->getNode(), mSceneLayer)) {
        debuglog("configurator: " + name + ": nothing was rendered; no picture");
        return false;
    }
    ImageCapExport& exporter = *imageExporter;
    // savePicture() is given two writers: one for the .jpg under the chosen name and one for the
    // album copy at the file path it passes in. Its result reports the picture, the album copy and
    // the index entry separately.
    const saverecovery::SaveResult saved = saverecovery::savePicture(
        kGalleryIndex, M2DImageExporter::photoAlbumDir(), name, true,
        [&exporter, &name] {
            return exporter.saveToJPGWithNameRotateAntiClockwiseRightAngle(name + ".jpg", false);
        },
        [&exporter](const std::string& albumFile) { return exporter.saveToGalleryAt(albumFile); });
    if (!saved.picture) {
        debuglog("configurator: " + name + ".jpg not written; the gallery index is unchanged");
        return false;
    }
    // A written picture that is missing its album copy or its index entry still counts as a
    // failure, and the screen shows the "Save Failed" string.
    if (!saved.album || !saved.indexed) {
        debuglog("configurator: " + name + ".jpg written, but " +
                 saverecovery::missedCopies(saved.album, saved.indexed, kGalleryIndex) +
                 ": save failed");
        return false;
    }
    debuglog("configurator: captured " + name + ".jpg");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Menu

void Configurator3D::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                    const std::string&) {
    if (isGoingToRelease()) {
        return;
    }
    // Example: title 2 with item 3 gives 204, and a title picked with item -1 gives title times
    // 100, so title 3 gives 300.
    const int code = title * 100 + item + 1;
    debuglog("configurator: menu code " + std::to_string(code));
    // While the question is up, only code 0 (title 0, item -1) and code 100 act: 0 opens the page
    // and ends the game, and 100 fades the veil back in and lets menuBarStateChanged() restore the
    // main menu.
    if (m_isAskingQuit) {
        if (code == 0) {
            debuglog("configurator: opens the car's web page and ends the game");
            setIsGoingToRelease(true);
            openWebPageAndQuit(kCarWebPage);
        } else if (code == 100) {
            setCanMenuBarHide(true);
            m_isAskingQuit = false;
            m_isAskedQuit = true;
            m_isBackgroundFadingIn = true;
            m_isBackgroundFadingOut = false;
            setIsMenuBarNeedReload(true);
            setIsMenuBarEnableIsAnimated(false, true);
        }
        return;
    }
    // Picks are ignored until the main menu has finished coming back.
    if (m_isAskedQuit) {
        return;
    }
    // An item past the table keeps the current paint but still asks the cycle to apply the texture
    // again; the wheel branch below does the same.
    if (title == 1 && item >= 0) {
        if (item < int(configurator::kPaints.size())) {
            m_car.bodyTexture = configurator::kPaints[std::size_t(item)].texture;
            m_car.bodyColorName = configurator::kPaints[std::size_t(item)].nameKey;
        }
        m_isChangeBodyTex = true;
        return;
    }
    if (title == 2 && item >= 0) {
        if (item < int(configurator::kWheels.size())) {
            m_car.wheelTexture = configurator::kWheels[std::size_t(item)].texture;
            m_car.wheelName = configurator::kWheels[std::size_t(item)].nameKey;
        }
        m_isChangeWheelTex = true;
        return;
    }
    // Codes 1 and 2 come from title 0 with items 0 and 1. Code 300 is the capture, codes 400 and
    // 600 go to art driving with the saved car, and code 500 goes to the main menu.
    switch (code) {
        case 1:
            setRoofVisible(false);
            m_car.roofOpen = true;
            break;
        case 2:
            setRoofVisible(true);
            m_car.roofOpen = false;
            break;
        case 300:
            m_isCaptureImage = true;
            m_isCapturingDrawn = false;
            m_captureCompleteShowCycle = 0;  // the last result gives way to the new capture
            break;
        case 400:
        case 600:
            leave("artworkdrive", std::string("saved car"));
            break;
        case 500:
            leave("mainMenu", {});
            break;
        default:
            break;
    }
}

// A failed store does not stop the screen from leaving. The release flag is set last, after the
// event is posted, and from then on all input is ignored.
void Configurator3D::leave(const std::string& event, std::any data) {
    if (m_gCanvas && !configurator::storeCar(*m_gCanvas, m_car)) {
        debuglog("configurator: the record store was not written; the car is kept for this run");
    }
    debuglog("configurator: posts " + event);
    screens::postScreenEvent(*this, event, std::move(data));
    setIsGoingToRelease(true);
}

void Configurator3D::startQuestion() {
    // Zoom is frozen only when the bar is showing. The bar then hides with animation, and
    // menuBarStateChanged() loads the question once it is hidden.
    m_isAskingQuit = true;
    m_isAskedQuit = false;
    auto bar = getMenuBar();
    if (bar && bar->isVisible()) {
        m_enableZoom = false;
    }
    m_isBackgroundFadingOut = true;
    m_isBackgroundFadingIn = false;
    setIsMenuBarNeedReload(true);
    setIsMenuBarEnableIsAnimated(false, true);
}

// Each swap takes two calls: the bar reports hidden with a reload pending, the new file is loaded
// and the bar is animated back in, then the bar reports shown. For the question, the bar is then
// kept from hiding; on the way back, m_isAskedQuit is cleared and zoom resumes.
void Configurator3D::menuBarStateChanged(bool visible, bool enabled) {
    if (m_isAskingQuit) {
        if (!visible && !enabled && isMenuBarNeedReload()) {
            setMenubarConfigPath(std::string(kQuestionFile));
            reloadMenuBar();
            setIsMenuBarEnableIsAnimated(false, false);
            setIsMenuBarEnableIsAnimated(true, true);
        } else if (visible && enabled) {
            setCanMenuBarHide(false);
            m_enableZoom = false;
        }
    } else if (m_isAskedQuit) {
        if (!visible && !enabled && isMenuBarNeedReload()) {
            setMenubarConfigPath(std::string(kMenuFile));
            reloadMenuBar();
            setIsMenuBarEnableIsAnimated(false, false);
            setIsMenuBarEnableIsAnimated(true, true);
        } else if (visible && enabled) {
            m_isAskedQuit = false;
            m_enableZoom = true;
        }
    }
}

void Configurator3D::openWebPageAndQuit(const std::string& url) {
    debuglog("configurator: web page " + url);
    if (m_gCanvas) {
        m_gCanvas->openWebPageAndQuit(url);
    }
}

// ---------------------------------------------------------------------------------------------
// Touches (main thread)

bool Configurator3D::insideBar(platform::Point p) const {
    auto bar = getMenuBar();
    return bar && bar->getFrame().contains(p);
}

void Configurator3D::touchesBegan(const platform::TouchSet& touches,
                                  const platform::TouchEventInfo& event) {
    UIBasePanel::touchesBegan(touches, event);
    if (isGoingToRelease() || touches.empty() || !touches.front()) {
        return;
    }
    // The drag is measured from the touch-down point, so the first move gives a proper delta.
    m_lastLocation = landscapePoint(touches.front()->locationInView(nullptr));
}

void Configurator3D::touchesMoved(const platform::TouchSet& touches,
                                  const platform::TouchEventInfo& event) {
    UIBasePanel::touchesMoved(touches, event);
    if (isGoingToRelease() || touches.empty() || !touches.front()) {
        return;
    }
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    // Moves over the bar neither spin the car nor update m_lastLocation, so the next move outside
    // the bar is measured from the last point outside it.
    if (insideBar(p)) {
        return;
    }
    const float dx = p.x - m_lastLocation.x, dy = p.y - m_lastLocation.y;
    float s = m_spin.load();
    // If the cycle decayed m_spin in between, s is reloaded and the drag is added to the fresh
    // value.
    while (!m_spin.compare_exchange_weak(s, configurator::spinAfterDrag(s, dx, dy))) {
    }
    m_lastLocation = p;
}

void Configurator3D::touchesEnded(const platform::TouchSet& touches,
                                  const platform::TouchEventInfo& event) {
    UIBasePanel::touchesEnded(touches, event);
    if (isGoingToRelease() || touches.empty() || !touches.front()) {
        return;
    }
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    // The rectangle comes from the atomics that placeTexts() writes on the game thread.
    const platform::Rect link{m_linkX.load(), m_linkY.load(), m_linkW.load(), m_linkH.load()};
    if (!insideBar(p) && link.contains(p)) {
        m_linkTapped = true;  // the question starts in the next cycle, on the game thread
    }
}
