/*
 * Runs free and art driving over a driving scene inside the artwork panel framework. load builds
 * the scene, car, tyre painting, sprites and timer in percentage steps and ends in the row's state
 * after loading. Each frame, cyclePlaying watches the 600-second timer and switches to the time-up
 * menu once. dispatchMenu maps menu codes to preview, options, restart, finish, gallery and save.
 * Touches work the two paint-colour buttons, which call InGameRules::colourPress and pass the
 * result to the artwork. unload releases the artwork before the scene and vehicle it was built
 * from.
 */
#include "game/modes/RacePanel.h"

#include <algorithm>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/car/Vehicle.h"
#include "game/modes/SceneRaceArtwork.h"
#include "game/scene/Camera.h"
#include "game/scene/GameScene.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"

namespace {

}  // namespace

// RGB triples in 0..1, indexed by the colour a press returns. Entry 0 is put on both tyres at load
// step 50.
const std::array<std::array<float, 3>, RacePanel::kColourCount> RacePanel::kPaintColours = {{
    {0.0f, 0.208f, 0.678f},
    {0.863f, 0.141f, 0.122f},
    {0.533f, 0.49f, 0.459f},
    {1.0f, 0.807f, 0.0f},
    {0.49f, 0.216f, 0.698f},
    {0.337f, 0.552f, 0.29f},
}};

// Takes its screen row from the Driving screen for this mode, so the base panel branches as the
// free or art driving screen.
RacePanel::RacePanel(std::string name, int mode, std::string type, GameCanvas* canvas)
    : ArtworkPanel(std::move(name), canvas, Traits::of(ingame::Screen::Driving, mode)),
      gameMode(mode),
      carType(std::move(type)) {}

RacePanel::~RacePanel() = default;

// ---------------------------------------------------------------------------------------------
// Loading

void RacePanel::load(int percentage) {
    // Each percentage runs one slice of setup, and later slices rely on earlier ones, such as the
    // scene from 10 being used at 30. Percentages with no case here do nothing.
    switch (percentage) {
        case 10:
            UIBasePanel::load();
            setIsMenuBarEnableIsAnimated(false, false);
            setEnableFastMenu(false);
            scene = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(0, "", {},
                                                                                        m_gCanvas);
            // The screen goes on without a scene; every scene hook below checks for one.
            if (!scene)
                debuglog("race: no driving scene; the screen runs without it");
            break;
        case 20:
            loadDashboard();
            loadArtworkPictures(471);
            cornerSampleMapImage = picture("artwork_image04.png");
            if (cornerSampleMapImage) {
                // The sample map is shown at 0.29 scale near the right edge. It is drawn only when
                // isDrawMap is set, which happens in art driving alone.
                cornerSampleMapImage->setRatio(0.29f);
                cornerSampleMapImage->setPositionWithXY(401, 100);
            }
            isDrawMap = gameMode == 1;
            break;
        case 30:
            // An English preferred language gives metreMode 1, which makes
            // InGameRules::speedDigits show miles per hour.
            metreMode = m_gCanvas && m_gCanvas->preferredLangCode() == "en" ? 1 : 0;
            isDSC = true;
            if (scene) {
                // The car and its tyre painting exist only when a scene was made. Without a
                // vehicle, artwork stays as it was before this step.
                vehicle = Vehicle::createCar(0, carType, scene.get(), m_gCanvas, {0, 0.05f, 0},
                                             {0, 0, 1});
                if (vehicle) {
                    scene->setCar(vehicle);
                    setArtwork(std::make_unique<SceneRaceArtwork>(scene.get(), vehicle.get()));
                }
                scene->initCamera();
            }
            isSwitchIngameCamera = false;
            if (!artwork->paints())
                debuglog("race: no tyre painting in this build: pictures cannot be saved");
            reloadTexts();
            break;
        case 40:
            loadHud();
            paintColorRightMW = atlas(14);
            paintColorLeftMW = atlas(14);
            // The right button's right edge ends at x = 485 and the left button starts at 15, both
            // at y 170.
            if (paintColorRightMW)
                paintColorRightMW->setPositionWithXY(
                    float(485 - paintColorRightMW->getFrameWidth()), 170);
            if (paintColorLeftMW)
                paintColorLeftMW->setPositionWithXY(15, 170);
            mapBgMW = atlas(18);
            mapArtworkBgMW = atlas(18);
            mapBgRingMW = atlas(32);
            if (mapBgMW && mapBgRingMW && mapArtworkBgMW) {
                // The map background hangs from the right top bar's bottom, or from y 30 when
                // there is no bar. It ends 1 point short of the 480-wide screen's edge. The ring
                // sits 3 points further right and overlaps the background's last 6 points, and the
                // artwork background takes the ring's y.
                const float barBottom =
                    rightTopBarMW ? rightTopBarMW->getPosition().y + rightTopBarMW->getFrameHeight()
                                  : 30;
                const int w = mapBgMW->getFrameWidth();
                mapBgMW->setPositionWithXY(float(480 - w - 1), barBottom);
                mapBgRingMW->setPositionWithXY(
                    float(480 - w + 2), mapBgMW->getPosition().y + mapBgMW->getFrameHeight() - 6);
                mapArtworkBgMW->setPositionWithXY(float(480 - w - 1), mapBgRingMW->getPosition().y);
            }
            loadArtworkSprites();
            break;
        case 50:
            // The timer is paused until play begins.
            gameTimer = std::make_unique<Timer>(
                600, 1, m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(4) : nullptr, 305, 4);
            gameTimer->pause();
            // Both indexes start at 1 while colour 0 is applied, so the first press on either
            // button moves the tyre on to colour 1.
            paintColorRightIndex = paintColorLeftIndex = 1;
            for (int tyre = 0; tyre < 2; ++tyre)
                artwork->setColourWithIdx(tyre, kPaintColours[0][0], kPaintColours[0][1],
                                          kPaintColours[0][2]);
            break;
        case 70:
            loadSounds();
            // For the Driving row this is state 0, the start-up.
            setGameState(row().stateAfterLoad);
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

void RacePanel::reloadTexts() {
    // Without a canvas there are no strings to fetch, so the current texts stay.
    if (!m_gCanvas)
        return;
    loadArtworkTexts();
    areYouSureExitString = m_gCanvas->getString("Are You Exit Game");
}

void RacePanel::unload() {
    paintColorRightMW.reset();
    paintColorLeftMW.reset();
    mapBgMW.reset();
    mapArtworkBgMW.reset();
    mapBgRingMW.reset();
    cornerSampleMapImage.reset();
    // The artwork is unloaded while the scene and vehicle it was built with still exist. The car
    // is then taken out of the scene before both shared pointers are dropped.
    unloadArtwork();
    InGamePanel::unload();
    if (scene)
        scene->removeCar();
    vehicle.reset();
    scene.reset();
}

// ---------------------------------------------------------------------------------------------
// Scene hooks

Vehicle* RacePanel::car() const {
    return vehicle.get();
}
// Each hook forwards to the scene and does nothing when there is none. The queries then answer
// camera index 0, mode -1 or false.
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
int RacePanel::sceneCurCameraIndex() const {
    return scene ? scene->curCameraIndex() : 0;
}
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
bool RacePanel::sceneIsBackgroundFadingIn() const {
    return scene && scene->isBackgroundFadingIn;
}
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
    // The shared artwork state logic runs first. The end screen then also shows the menu bar
    // control and makes it usable.
    enterArtworkState(state);
    if (state == InGameRules::kEndScreen) {
        setIsMenuBarControlVisible(true);
        setIsMenuBarControlEnable(true);
    }
}

void RacePanel::finish() {
    // The menu bar is closed without animation before the end screen is entered.
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarControlEnable(true);
    setGameState(InGameRules::kEndScreen);
}

void RacePanel::restart() {
    if (vehicle)
        vehicle->resetCar();
    // The new timer draws with text drawer 0 at (411, 37), unlike the one made at load step 50.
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
    // Codes are multiples of 100, which InGameRules::menuCode gives for a title with item -1. Each
    // comparison therefore picks one title; for example, 200 is title 2.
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
        // Saving starts only on the end screen and never while a save is already running, so
        // repeated presses cannot start a second save.
        if (code == 0 && gameState == InGameRules::kEndScreen && !isSaving) {
            pickSave();
            if (leftTopBarMW())
                leftTopBarMW()->setFrameWithIndex(0);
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
    // isTimeUp makes the switch happen once. The menu file follows the mode, and the bar is
    // allowed to hide, closed, opened with animation, then kept from hiding, so the time-up menu
    // stays open.
    if (gameTimer && gameTimer->isTimeOver() && !isTimeUp) {
        isTimeUp = true;
        setMenubarConfigPath(std::string(gameMode == 1 ? kTimeUpArt : kTimeUpFree));
        reloadMenuBar();
        setCanMenuBarHide(true);
        setIsMenuBarEnableIsAnimated(false, false);
        setIsMenuBarEnableIsAnimated(true, true);
        setCanMenuBarHide(false);
    }
    // cycleCount runs 0..100 and wraps, so the corner map refreshes at 0, 15, … 90: seven times
    // every 101 frames.
    if (isDrawMap && InGameRules::cornerMapRefresh(cycleCount))
        refreshCornerMap();
}

void RacePanel::cycleState() {
    // After time-up, the warning box fades in by 0.1 a frame and reaches full in about ten frames.
    if (isTimeUp && warningBoxAlpha < 1)
        warningBoxAlpha = std::min(warningBoxAlpha + 0.1f, 1.0f);
    cycleArtworkState();
}

void RacePanel::cycleSave() {
    // save runs on the frame cycleCount reaches 2 while isSaving is set.
    if (isSaving && cycleCount == 2)
        save();
}

// The picture is indexed only after its file was written; a save missing any of its copies is
// reported on the saved screen, which then leaves for the gallery.
void RacePanel::save() {
    setEnableFastMenu(true);
    const std::string name = getDate();
    // The date string names the files. savedName changes only when writing succeeded, and
    // showSaveResult receives the failure flag.
    const bool ok = writeArtwork(*artwork, name, "race");
    if (ok)
        savedName = name;
    showSaveResult(!ok);
}

// ---------------------------------------------------------------------------------------------
// Touches (game thread)

void RacePanel::pressColour(int& index, int tyre, M2DSpriteMotion* button) {
    // The button frame, the tyre's visibility and its colour all follow the single press result.
    const auto press = InGameRules::colourPress(index, kColourCount);
    if (button)
        button->setFrameWithIndex(press.frame);
    artwork->setVisibleWithIdx(tyre, press.visible);
    // When the paint is switched off, the tyre's last colour is left as it was.
    if (press.visible) {
        const auto& c = kPaintColours[std::size_t(press.colour)];
        artwork->setColourWithIdx(tyre, c[0], c[1], c[2]);
    }
}

void RacePanel::pressRightColour() {
    pressColour(paintColorRightIndex, 0, paintColorRightMW.get());
}
void RacePanel::pressLeftColour() {
    pressColour(paintColorLeftIndex, 1, paintColorLeftMW.get());
}

void RacePanel::touchDownPlaying(platform::Point p) {
    // The two button checks are independent, so a point on both presses both.
    if (on(paintColorRightMW.get(), p))
        pressRightColour();
    if (on(paintColorLeftMW.get(), p))
        pressLeftColour();
    // The 40-point debug square at the top right works only in debug mode, which the free menu's
    // title 3 toggles.
    if (isDebug && platform::Rect{440, 50, 40, 40}.contains(p))
        artwork->setCaptureToGallery();
}

void RacePanel::touchUp(platform::Point p) {
    // In the preview, a tap in the screen's right part (x from 200) returns to play. This works
    // only before the time is up.
    if (gameState == InGameRules::kPreview && !isTimeUp &&
        platform::Rect{200, 0, 280, 320}.contains(p)) {
        setIsMenuBarEnableIsAnimated(false, true);
        setGameState(InGameRules::kPlaying);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void RacePanel::drawHudOwn() {
    // The colour buttons are drawn first. In art driving the map backgrounds come next, then the
    // corner map, with the sample map on top.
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
