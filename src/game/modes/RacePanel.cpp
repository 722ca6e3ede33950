#include "game/modes/RacePanel.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/car/Vehicle.h"
#include "game/scene/Camera.h"
#include "game/scene/GameScene.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"

namespace {

std::unique_ptr<M2DSpriteMotion> atlas(int animation) {
    auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage("QOR_res_menu_v01.png",
                                                                          "QOR_menu.anu", true);
    if (s) {
        s->setAnimationWithIndex(animation);
        s->setFrameWithIndex(0);
    }
    return s;
}

std::unique_ptr<M2DOpenGLImage> picture(const char* name) {
    return M2DOpenGLImage::initWithPathRowColData(name, 1, 1, {});
}

InGamePanel::Traits raceTraits(int gameMode) {
    InGamePanel::Traits t;
    t.inGameMenu = gameMode == 1 ? RacePanel::kArtMenu : RacePanel::kFreeMenu;
    return t;
}

}  // namespace

const std::array<std::array<float, 3>, RacePanel::kColourCount> RacePanel::kPaintColours = {{
    {0.0f, 0.208f, 0.678f},
    {0.863f, 0.141f, 0.122f},
    {0.533f, 0.49f, 0.459f},
    {1.0f, 0.807f, 0.0f},
    {0.49f, 0.216f, 0.698f},
    {0.337f, 0.552f, 0.29f},
}};

RacePanel::RacePanel(std::string name, int mode, std::string type, GameCanvas* canvas)
    : InGamePanel(std::move(name), canvas, raceTraits(mode)),
      gameMode(mode),
      carType(std::move(type)),
      artwork(std::make_unique<RaceArtwork>()) {}

RacePanel::~RacePanel() = default;

std::string RacePanel::getDate() {
    const std::string base = InGameRules::pictureName(std::time(nullptr));
    std::string name = base;
    for (int n = 1; n < 1000; ++n) {
        auto path = platform::documentsPath(name + ".jpg");
        std::error_code ec;
        if (!path || !std::filesystem::exists(*path, ec))
            break;
        name = base + "_" + std::to_string(n);
    }
    return name;
}

// ---------------------------------------------------------------------------------------------
// Loading

void RacePanel::load(int percentage) {
    switch (percentage) {
        case 10:
            UIBasePanel::load();
            setIsMenuBarEnableIsAnimated(false, false);
            setEnableFastMenu(false);
            scene = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
                0, "", {}, m_gCanvas);
            if (!scene)
                debuglog("race: no driving scene; the screen runs without it");
            break;
        case 20:
            loadDashboard();
            artworkImg = picture("artwork_pic.png");
            artBoardImage = picture("board2.png");
            if (artBoardImage)
                artBoardImage->setPositionWithXY(0, 0);
            cornerMapImage = picture("map.png");
            if (cornerMapImage) {
                cornerMapImage->setOrientation(90);
                cornerMapImage->setRatio(0.54f);
                cornerMapImage->setPositionWithXY(471, 57);
            }
            cornerSampleMapImage = picture("artwork_image04.png");
            if (cornerSampleMapImage) {
                cornerSampleMapImage->setRatio(0.29f);
                cornerSampleMapImage->setPositionWithXY(401, 100);
            }
            isDrawMap = gameMode == 1;
            break;
        case 30:
            metreMode = m_gCanvas && m_gCanvas->preferredLangCode() == "en" ? 1 : 0;
            isDSC = true;
            if (scene) {
                vehicle = Vehicle::createCar(0, carType, scene.get(), m_gCanvas, {0, 0.05f, 0},
                                             {0, 0, 1});
                if (vehicle)
                    scene->setCar(vehicle);
                scene->initCamera();
            }
            isSwitchIngameCamera = false;
            if (m_gCanvas) {
                savingString = m_gCanvas->getString("Saving artwork");
                saveCompleteString = m_gCanvas->getString("Save Complete");
                saveFailedString = m_gCanvas->getString("Save Failed");
                areYouSureExitString = m_gCanvas->getString("Are You Exit Game");
            }
            break;
        case 40:
            loadHud();
            paintColorRightMW = atlas(14);
            paintColorLeftMW = atlas(14);
            if (paintColorRightMW)
                paintColorRightMW->setPositionWithXY(
                    float(485 - paintColorRightMW->getFrameWidth()), 170);
            if (paintColorLeftMW)
                paintColorLeftMW->setPositionWithXY(15, 170);
            mapBgMW = atlas(18);
            mapArtworkBgMW = atlas(18);
            mapBgRingMW = atlas(32);
            if (mapBgMW && mapBgRingMW && mapArtworkBgMW) {
                const float barBottom =
                    rightTopBarMW ? rightTopBarMW->getPosition().y + rightTopBarMW->getFrameHeight()
                                  : 30;
                const int w = mapBgMW->getFrameWidth();
                mapBgMW->setPositionWithXY(float(480 - w - 1), barBottom);
                mapBgRingMW->setPositionWithXY(
                    float(480 - w + 2), mapBgMW->getPosition().y + mapBgMW->getFrameHeight() - 6);
                mapArtworkBgMW->setPositionWithXY(float(480 - w - 1), mapBgRingMW->getPosition().y);
            }
            artworkViewBoardMW = atlas(35);
            if (artworkViewBoardMW)
                artworkViewBoardMW->setPositionWithXY(207, 17);
            artworkFollowImage = picture("artwork_image04.png");
            if (artworkFollowImage)
                artworkFollowImage->setPositionWithXY(217, 164);
            bannerMW = atlas(UIBasePanel::kBannerAnim);
            if (bannerMW)
                bannerMW->setPositionWithXY(float(240 - bannerMW->getFrameWidth() / 2), 120);
            break;
        case 50:
            gameTimer = std::make_unique<Timer>(
                600, 1, m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(4) : nullptr, 305, 4);
            gameTimer->pause();
            paintColorRightIndex = paintColorLeftIndex = 1;
            for (int tyre = 0; tyre < 2; ++tyre)
                artwork->setColourWithIdx(tyre, kPaintColours[0][0], kPaintColours[0][1],
                                          kPaintColours[0][2]);
            break;
        case 70:
            loadSounds();
            setGameState(InGameRules::kStartUp);
            break;
        case 80:
            loadOptionsPage();
            if (vehicle)
                vehicle->setIsStablized(true);
            break;
        default:
            break;
    }
}

void RacePanel::unload() {
    paintColorRightMW.reset();
    paintColorLeftMW.reset();
    mapBgMW.reset();
    mapArtworkBgMW.reset();
    mapBgRingMW.reset();
    artworkViewBoardMW.reset();
    bannerMW.reset();
    cornerMapImage.reset();
    cornerSampleMapImage.reset();
    artworkImg.reset();
    artBoardImage.reset();
    artworkFollowImage.reset();
    artwork = std::make_unique<RaceArtwork>();
    InGamePanel::unload();
    if (scene)
        scene->removeCar();
    vehicle.reset();
    scene.reset();
}

// ---------------------------------------------------------------------------------------------
// Scene hooks

Vehicle* RacePanel::car() const { return vehicle.get(); }
void RacePanel::sceneCycle() {
    if (scene)
        scene->cycleScene();
}
void RacePanel::sceneCycleCamera() {
    if (scene)
        scene->cycleCamera();
}
void RacePanel::sceneDraw() {
    if (scene)
        scene->drawScene();
}
void RacePanel::sceneSetCurrentCamera(int i) {
    if (scene)
        scene->setCurrentCamera(i);
}
int RacePanel::sceneCurCameraIndex() const { return scene ? scene->curCameraIndex() : 0; }
int RacePanel::sceneCurrentCameraMode() const {
    Camera* c = scene ? scene->getCurrentCamera() : nullptr;
    return c ? c->getCamMode() : -1;
}
void RacePanel::sceneSet3rdCameraToStartUpPos() {
    if (scene)
        scene->set3rdCameraToStartUpPos();
}
void RacePanel::sceneMoveTo3rdCameraToPlayPos(int total, int n) {
    if (scene)
        scene->moveTo3rdCameraToPlayPosCycle(total, n);
}
void RacePanel::sceneMonitorZoom(bool in) {
    if (!scene)
        return;
    if (in)
        scene->monitorCamZoomIn(0);
    else
        scene->monitorCamZoomOut(0);
}
bool RacePanel::sceneOutOfBoundaryWarningOn() const {
    return scene && scene->outOfboundaryWarningOn;
}
bool RacePanel::sceneIsBackgroundFadingIn() const { return scene && scene->isBackgroundFadingIn; }
bool RacePanel::sceneIsBackgroundFadingOut() const {
    return scene && scene->isBackgroundFadingOut;
}
void RacePanel::sceneSetIsBackgroundFadingIn(bool v) {
    if (scene)
        scene->isBackgroundFadingIn = v;
}

// ---------------------------------------------------------------------------------------------
// States

void RacePanel::enterState(int state) {
    if (state == InGameRules::kEndScreen) {
        if (vehicle)
            vehicle->pauseAllVehicleSoundEffect();
        setMenubarConfigPath(std::string(kEndMenu));
        setCanMenuBarHide(true);
        reloadMenuBar();
        if (leftTopBarMW()) {
            leftTopBarMW()->setAnimationWithIndex(UIBasePanel::kMenuTabAnim);
            leftTopBarMW()->setFrameWithIndex(0);
            leftTopBarMW()->setAlpha(1);
        }
        if (artworkImg) {
            artworkImg->setOrientation(90);
            artworkImg->setRatio(0.8f);
            artworkImg->setAlpha(1);
            const float w = artworkImg->getFrameWidth() * 0.8f;
            const float h = artworkImg->getFrameHeight() * 0.8f;
            artworkImg->setPositionWithXY(int(h + (480 - h) * 0.5f), int((320 - w) * 0.5f));
        }
        isSaving = false;
        m_savingForTouches.store(false);
        cycleCount = 0;
        isPerpareArtComplete = false;
        if (gameTimer)
            gameTimer->setIsVisible(false);
        setIsMenuBarEnableIsAnimated(false, false);
        setIsMenuBarControlVisible(true);
        setIsMenuBarControlEnable(true);
    } else if (state == InGameRules::kPreview) {
        isPerpareArtComplete = false;
        if (artworkImg) {
            artworkImg->setOrientation(90);
            artworkImg->setRatio(0.48f);
            const float h = artworkImg->getFrameHeight() * 0.48f;
            artworkImg->setPositionWithXY(int(h + 217), 26);
            artworkImg->setAlpha(0);
        }
        imageAlphaValue = 0;
        if (gameTimer)
            gameTimer->setIsVisible(false);
    }
}

void RacePanel::finish() {
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarControlEnable(true);
    setGameState(InGameRules::kEndScreen);
}

void RacePanel::restart() {
    if (vehicle)
        vehicle->resetCar();
    gameTimer = std::make_unique<Timer>(
        600, 1, m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(0) : nullptr, 411, 37);
    gameTimer->pause();
    setIsMenuBarEnableIsAnimated(false, true);
    setIsMenuBarControlEnable(true);
    if (leftTopBarMW())
        leftTopBarMW()->setFrameWithIndex(0);
    // The engine-start sound plays at full volume again.
    startEngineVolume = 1000;
    setStartSoundVolume(100);
    setGameState(InGameRules::kStartUp);
}

void RacePanel::dispatchMenu(const std::string& file, int code) {
    if (file == kArtMenu) {
        if (code == 0)
            setGameState(InGameRules::kPreview);
        else if (code == 100)
            openOptionsPage();
        else if (code == 200)
            askQuestion(kExitQuestion);
    } else if (file == kFreeMenu) {
        if (code == 0)
            finish();
        else if (code == 100)
            openOptionsPage();
        else if (code == 200)
            restart();
        else if (code == 300)
            isDebug = !isDebug;
        else if (code == 400)
            postEvent("gallery", {}, false);
    } else if (file == kTimeUpFree || file == kTimeUpArt) {
        if (code == 0)
            setGameState(InGameRules::kPreview);
        else if (code == 100)
            finish();
        else if (code == 300 && vehicle)
            vehicle->resetCar();
        else if (code == 400)
            postEvent("gallery", {}, false);
    } else if (file == kEndMenu) {
        if (code == 0 && gameState == InGameRules::kEndScreen && !isSaving) {
            setIsMenuBarEnableIsAnimated(false, false);
            isSaving = true;
            m_savingForTouches.store(true);
            cycleCount = 0;
        } else if (code == 100) {
            postEvent("gallery", {}, true);
        } else if (code == 200) {
            postEvent("mainMenu", {}, true);
        }
    } else if (file == kExitQuestion) {
        if (code == 0)
            finish();
    }
}

void RacePanel::cyclePlaying() {
    if (gameTimer && gameTimer->isTimeOver() && !isTimeUp) {
        isTimeUp = true;
        setMenubarConfigPath(std::string(gameMode == 1 ? kTimeUpArt : kTimeUpFree));
        reloadMenuBar();
        setCanMenuBarHide(true);
        setIsMenuBarEnableIsAnimated(false, false);
        setIsMenuBarEnableIsAnimated(true, true);
        setCanMenuBarHide(false);
    }
    if (isDrawMap && InGameRules::cornerMapRefresh(cycleCount))
        refreshCornerMap();
}

void RacePanel::refreshCornerMap() {
    const bool hidden = sceneCurrentCameraMode() == 0;
    if (hidden && vehicle)
        vehicle->setCarVisible(true);
    artwork->captureCornerTo(cornerMapImage ? cornerMapImage->textureID() : 0);
    if (hidden && vehicle)
        vehicle->setCarVisible(false);
}

void RacePanel::cycleState() {
    if (isTimeUp && warningBoxAlpha < 1)
        warningBoxAlpha = std::min(warningBoxAlpha + 0.1f, 1.0f);
    if (gameState == InGameRules::kEndScreen) {
        if (!isPerpareArtComplete) {
            artwork->captureFloorTo(artworkImg ? artworkImg->textureID() : 0);
            isPerpareArtComplete = true;
            if (bannerMW)
                bannerMW->setAlpha(1);
        }
        if (bannerMW)
            bannerMW->cycle();
        if (isSaving && cycleCount == 2)
            save();
    } else if (gameState == InGameRules::kPreview) {
        if (!isPerpareArtComplete) {
            artwork->capturePreviewTo(artworkImg ? artworkImg->textureID() : 0);
            isPerpareArtComplete = true;
        } else {
            imageAlphaValue = std::min(imageAlphaValue + 0.1f, 1.0f);
            if (artworkImg)
                artworkImg->setAlpha(imageAlphaValue);
            if (artworkFollowImage)
                artworkFollowImage->setAlpha(imageAlphaValue);
        }
    }
}

// The picture is indexed only after its file was written; a failed write is reported on the
// saved screen and leaves the index as it was.
void RacePanel::save() {
    setEnableFastMenu(true);
    const std::string name = getDate();
    saveFailed = !artwork->saveToJPGWithName(name + ".jpg");
    if (!saveFailed && !XmlRWer::writeArtWorkNameToXMLWithAddFileName(kGalleryIndex, name)) {
        debuglog("race: " + name + ".jpg written but not added to " + kGalleryIndex);
    }
    if (saveFailed) {
        debuglog("race: picture " + name + ".jpg not written: save failed");
    } else {
        savedName = name;
        debuglog("race: picture " + name + ".jpg saved");
        artwork->saveToGallery(0);
    }
    isSaving = false;
    setGameState(InGameRules::kSaved);
    postEvent("gallery", {}, true);
}

// ---------------------------------------------------------------------------------------------
// Touches (game thread)

void RacePanel::pressColour(int& index, int tyre, M2DSpriteMotion* button) {
    const auto press = InGameRules::colourPress(index, kColourCount);
    if (button)
        button->setFrameWithIndex(press.frame);
    artwork->setVisibleWithIdx(tyre, press.visible);
    if (press.visible) {
        const auto& c = kPaintColours[std::size_t(press.colour)];
        artwork->setColourWithIdx(tyre, c[0], c[1], c[2]);
    }
}

void RacePanel::pressRightColour() { pressColour(paintColorRightIndex, 0, paintColorRightMW.get()); }
void RacePanel::pressLeftColour() { pressColour(paintColorLeftIndex, 1, paintColorLeftMW.get()); }

void RacePanel::touchDownPlaying(platform::Point p) {
    if (on(paintColorRightMW.get(), p))
        pressRightColour();
    if (on(paintColorLeftMW.get(), p))
        pressLeftColour();
    if (isDebug && platform::Rect{440, 50, 40, 40}.contains(p))
        artwork->setCaptureToGallery();
}

void RacePanel::touchUp(platform::Point p) {
    if (gameState == InGameRules::kPreview && !isTimeUp &&
        platform::Rect{200, 0, 280, 320}.contains(p)) {
        setIsMenuBarEnableIsAnimated(false, true);
        setGameState(InGameRules::kPlaying);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void RacePanel::drawHudOwn() {
    if (paintColorRightMW)
        paintColorRightMW->draw();
    if (paintColorLeftMW)
        paintColorLeftMW->draw();
    if (isDrawMap) {
        for (M2DSpriteMotion* s : {mapBgMW.get(), mapArtworkBgMW.get(), mapBgRingMW.get()})
            if (s)
                s->draw();
        if (cornerMapImage)
            cornerMapImage->draw();
        if (cornerSampleMapImage)
            cornerSampleMapImage->draw();
    }
}

void RacePanel::drawEndScreen(const std::string* banner) {
    drawWhiteSurfaceWithAlpha(1);
    if (artBoardImage)
        artBoardImage->draw();
    if (m_gCanvas)
        m_gCanvas->drawQORSlogan();
    if (artworkImg)
        artworkImg->draw();
    if (banner && textDrawer) {
        if (bannerMW)
            bannerMW->draw();
        const int w = textDrawer->getFontWidthRatio(*banner, 1);
        const int y = bannerMW ? int(bannerMW->getPosition().y) + 3 : 123;
        textDrawer->setFontRGB(0, 0, 0);
        textDrawer->drawStringWithStringXYRatioAlpha(*banner, (480 - w) / 2, y, 1, 1);
        textDrawer->setFontRGB(1, 1, 1);
    }
    afterDraw();
}

bool RacePanel::drawOwnClosing() {
    switch (gameState) {
        case InGameRules::kEndScreen:
            drawEndScreen(isSaving ? &savingString : nullptr);
            return true;
        case InGameRules::kSaved:
            drawEndScreen(saveFailed ? &saveFailedString : &saveCompleteString);
            return true;
        case InGameRules::kPreview:
            if (isPerpareArtComplete) {
                if (artworkViewBoardMW)
                    artworkViewBoardMW->draw();
                if (artworkFollowImage)
                    artworkFollowImage->draw();
                if (artworkImg)
                    artworkImg->draw();
            }
            afterDraw();
            return true;
        default:
            return false;
    }
}
