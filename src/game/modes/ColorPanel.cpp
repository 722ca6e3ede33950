/*
 * Runs the colour-mode screen. load() builds it stage by stage: the scene first, then the car and
 * artwork on that scene, then the HUD sprites, the timer (which is handed to the rules), the
 * splash pools and the intro film. Each frame, cyclePlaying spawns balls and tests for the end of
 * the run; the scene's bubble events pass through the rules, and the splash they return is played.
 * At the end, the menu switches and the score is entered in the canvas record on the next cycle. A
 * picture save runs on a worker thread that cycleSave starts, polls and joins.
 */
#include "game/modes/ColorPanel.h"

#include <algorithm>
#include <cstdlib>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/car/Vehicle.h"
#include "game/modes/ColorSceneArtwork.h"
#include "game/scene/Camera.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "platform/GLES.h"
#include "sound/MediaPlayer.h"

namespace {

}  // namespace

// The rules start without a clock; stage 50 of load gives them the timer.
ColorPanel::ColorPanel(std::string name, int mode, int /*gameTime*/, std::string type,
                       GameCanvas* canvas)
    : ArtworkPanel(std::move(name), canvas, Traits::of(ingame::Screen::Colour)),
      gameMode(mode),
      carType(std::move(type)),
      rules(mode) {}

ColorPanel::~ColorPanel() {
    // The save worker's lambda uses this panel, so it must finish before the panel goes away.
    if (m_saveThread.joinable())
        m_saveThread.join();
}

// ---------------------------------------------------------------------------------------------
// Loading

void ColorPanel::load(int percentage) {
    // Only the listed percentages do work, and each stage builds on earlier ones: the car needs
    // the scene from 10, and stage 50 needs artwork for the tyre colours. Other values do nothing.
    switch (percentage) {
        case 10:
            isPanelLoading = true;
            setTouchGate(ingame::kWhileLoading, true);
            isSaveComplete = false;
            isGoingToSaveRecord = false;
            UIBasePanel::load();
            setIsMenuBarEnableIsAnimated(false, false);
            setEnableFastMenu(false);
            isNeedSendSocial = false;
            loadNetworkRecource();
            // The scene may be null; every later use checks it.
            scene = ColorScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvasWithPanel(
                0, "", {}, m_gCanvas, this);
            if (!scene)
                debuglog("colour: no colour scene; the screen runs without it");
            break;
        case 20:
            loadDashboard();
            loadArtworkPictures(472);
            objectiveBgImage = picture("objective_popup2.png");
            isDrawMap = true;
            break;
        case 30:
            // Metre mode is 1 only when the canvas language code is "en".
            metreMode = m_gCanvas && m_gCanvas->preferredLangCode() == "en" ? 1 : 0;
            isDSC = true;
            if (scene) {
                // The car, and the artwork that paints its tracks, exist only when the scene does.
                // The car is placed just above the origin, facing +z.
                vehicle = Vehicle::createCar(0, carType, scene.get(), m_gCanvas, {0, 0.05f, 0},
                                             {0, 0, 1});
                if (vehicle) {
                    vehicle->setFadeOutTrack(true);
                    scene->setCar(vehicle);
                    setArtwork(std::make_unique<ColorSceneArtwork>(scene.get(), vehicle.get()));
                }
                scene->initCamera();
            }
            if (!artwork->paints())
                debuglog("colour: no tyre painting: pictures cannot be saved");
            loadTexts();
            isSwitchIngameCamera = false;
            rules.isGameOverByExplode = false;
            break;
        case 40: {
            loadHud();
            scoreBgMW = atlas(40);
            if (scoreBgMW)
                scoreBgMW->setPositionWithXY(11, 0);
            ballCountBgMW = atlas(47);
            if (ballCountBgMW)
                ballCountBgMW->setPositionWithXY(float(237 - ballCountBgMW->getFrameWidth() / 2),
                                                 22);
            mapBgMW = atlas(18);
            if (mapBgMW) {
                // The map sits under the right top bar, or at y 30 without a bar, right-aligned
                // with one pixel to spare from x 480. A 100-wide frame goes to x 379.
                const float barBottom =
                    rightTopBarMW ? rightTopBarMW->getPosition().y + rightTopBarMW->getFrameHeight()
                                  : 30;
                mapBgMW->setPositionWithXY(float(480 - mapBgMW->getFrameWidth() - 1), barBottom);
            }
            loadArtworkSprites();
            // The four result rows all use frame 2 of atlas 42 at x 200, at these heights.
            const float rows[4] = {57, 94, 129, 162};
            std::unique_ptr<M2DSpriteMotion>* rowSprites[4] = {
                &resultScoreBgMW, &resultCircledBgMW, &resultExplodedBgMW, &resultTimeBgMW};
            for (int i = 0; i < 4; ++i) {
                *rowSprites[i] = atlas(42, 2);
                if (*rowSprites[i])
                    (*rowSprites[i])->setPositionWithXY(200, rows[i]);
            }
            break;
        }
        case 50:
            // Mode 3 gets -1 and 0 where the other modes get 180 and 1. The timer stays paused
            // here and is shared with the rules for penalties, bonuses and the end test.
            gameTimer = std::make_unique<Timer>(
                gameMode == 3 ? -1 : 180, gameMode == 3 ? 0 : 1,
                m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(4) : nullptr, 305, 4);
            gameTimer->pause();
            rules.setClock(gameTimer.get());
            for (int tyre = 0; tyre < 2; ++tyre)
                artwork->setColourWithIdx(tyre, 0.0f, 0.208f, 0.678f);
            break;
        case 70:
            loadSounds();
            // The distinct prefixes keep the ten sub-keys apart, since each pool uses five.
            failPool = std::make_unique<ColorSplashPool>(mediaPlayer, "splash_fail.wav",
                                                         "failSoundSubkey");
            successPool = std::make_unique<ColorSplashPool>(mediaPlayer, "splash_success.wav",
                                                            "successSoundSubkey");
            if (m_gCanvas)
                m_gCanvas->stopAndUnloadMenuBackgroundMusic();
            break;
        case 80:
            loadOptionsPage();
            if (vehicle)
                vehicle->setIsStablized(true);
            setTouchGate(ingame::kWhileFilm, true);
            // Both touch gates set during loading stay on until afterFilm clears them together.
            startFilm(kFilm);
            break;
        default:
            break;
    }
}

// After a language switch (the frame renews its own texts and the banners' words first).
void ColorPanel::reloadTexts() {
    loadTexts();
}

void ColorPanel::loadTexts() {
    if (!m_gCanvas)
        return;
    gameNameString = m_gCanvas->getString("Art experience");
    // Normal mode shows no objective text.
    gameObjectiveString = gameMode == 2   ? m_gCanvas->getString("Time Attack Objective")
                          : gameMode == 3 ? m_gCanvas->getString("Survival Objective")
                                          : std::string();
    areYouSureRetryString = m_gCanvas->getString("Are You Retry");
    areYouSureExitString = m_gCanvas->getString("Are You Exit Game");
    resultString = m_gCanvas->getString("Result Title");
    resultScoreString = m_gCanvas->getString("Result Score");
    resultCircledString = m_gCanvas->getString("Result Circle");
    resultExplodedString = m_gCanvas->getString("Result Exploded");
    resultTimeString = m_gCanvas->getString("Result Time");
    loadArtworkTexts();
}

void ColorPanel::unload() {
    // The worker is joined first, because it reads the artwork that unloadArtwork releases below.
    if (m_saveThread.joinable())
        m_saveThread.join();
    failPool.reset();
    successPool.reset();
    for (auto* s : {&scoreBgMW, &ballCountBgMW, &mapBgMW, &resultScoreBgMW, &resultCircledBgMW,
                    &resultExplodedBgMW, &resultTimeBgMW})
        s->reset();
    unloadArtwork();
    // The rules drop the clock before the base unload, so they no longer read the timer.
    rules.setClock(nullptr);
    InGamePanel::unload();
    // The car leaves the scene before both are released.
    if (scene)
        scene->removeCar();
    vehicle.reset();
    scene.reset();
}

// ---------------------------------------------------------------------------------------------
// The intro film

void ColorPanel::afterFilm() {
    endFilm(false);
    setTouchGate(ingame::kWhileLoading | ingame::kWhileFilm, false);
}

// ---------------------------------------------------------------------------------------------
// Frame

void ColorPanel::cycle() {
    if (filmHoldsFrame())
        return;
    InGamePanel::cycle();
    // The record and the post once the run has ended.
    if (isGoingToSaveRecord && !isSaveComplete) {
        saveRecord();
        isGoingToSaveRecord = false;
        isSaveComplete = true;
    }
    // saveRecord just above sets this when the score found a place, so the post goes out in the
    // same frame.
    if (isNeedSendSocial) {
        if (m_gCanvas)
            m_gCanvas->sendArtExperimentDataToSNRequest(gameMode, rules.playerScore);
        isNeedSendSocial = false;
    }
}

void ColorPanel::cycleFirst() {
    // Outside play the combo waits, and its points build up until play resumes.
    if (gameState != InGameRules::kPlaying)
        return;
    if (auto banner = rules.cycleCombo()) {
        addEffectWithIndex(banner->index);
        appendEffectWithStr(banner->text);
    }
}

void ColorPanel::cyclePlaying() {
    if (scene) {
        ColorScene* s = scene.get();
        // The ball count is read before any spawn, and the scene's own random source drives the
        // test.
        auto spawn = rules.cycleAddRandomColorBall(int(s->getColorBallList().size()),
                                                   [s] { return s->nextRandom(); });
        if (spawn)
            scene->addColorBall(*spawn);
    }
    // This is true in one frame only, so the end screen is set up once.
    if (rules.cycleCheckWinLose())
        endRunScreen();
    // The corner map is redrawn every 15th cycle.
    if (isDrawMap && cycleCount % 15 == 0)
        refreshCornerMap();
}

void ColorPanel::endRunScreen() {
    debuglog("colour: run over: score " + std::to_string(rules.playerScore) + ", circled " +
             std::to_string(rules.circledBubble) + ", failures " +
             std::to_string(rules.hitBubble + rules.selfExplodeBubble));
    // After this, the end-of-run menu replaces the in-game one and the bar can no longer be
    // hidden.
    setMenubarConfigPath(std::string(kEndOfRunMenu));
    reloadMenuBar();
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarEnableIsAnimated(true, true);
    setCanMenuBarHide(false);
    // cycle() picks this up on its next call.
    isGoingToSaveRecord = true;
}

void ColorPanel::saveRecord() {
    if (!m_gCanvas)
        return;
    // Mode 2 uses the advanced list, mode 3 the survival list, and any other mode the normal list.
    // Only survival also records a time, taken from the timer, or 0 without one.
    std::vector<int>& list = gameMode == 2   ? m_gCanvas->advancedScoreRecord
                             : gameMode == 3 ? m_gCanvas->survivalScoreRecord
                                             : m_gCanvas->normalScoreRecord;
    recordPlace = ColorModeRules::insertRecord(
        list, rules.playerScore, gameMode == 3 ? &m_gCanvas->survivalTimeRecord : nullptr,
        gameTimer ? gameTimer->remainTime() : 0.0);
    debuglog(recordPlace >= 0 ? "colour: score entered at place " + std::to_string(recordPlace)
                              : std::string("colour: score entered nowhere"));
    if (recordPlace >= 0)
        isNeedSendSocial = true;
    m_gCanvas->saveColorYourWorldRecord();
}

// ---------------------------------------------------------------------------------------------
// Bubble events

void ColorPanel::splash(ColorModeRules::Splash kind) {
    // kNoSplash, or a missing pool, plays nothing.
    if (kind == ColorModeRules::kFailSplash && failPool)
        failPool->play();
    else if (kind == ColorModeRules::kSuccessSplash && successPool)
        successPool->play();
}

void ColorPanel::hitBubbleEventWithBubbleSizeBubbleNum(float size, int num) {
    splash(rules.hitBubbleEventWithBubbleSizeBubbleNum(size, num));
    // A hit adds the Poor banner once.
    if (rules.takeHitBanner())
        addEffectWithIndex(ColorModeRules::kBannerPoor);
}

void ColorPanel::selfExplodeBubbleEventWithBubbleSizeBubbleNum(float size, int num) {
    splash(rules.selfExplodeBubbleEventWithBubbleSizeBubbleNum(size, num));
}

void ColorPanel::circledBubbleEventWithBubbleSizeBubbleNum(float size, int num) {
    splash(rules.circledBubbleEventWithBubbleSizeBubbleNum(size, num));
}

// ---------------------------------------------------------------------------------------------
// Scene hooks

Vehicle* ColorPanel::car() const { return vehicle.get(); }
void ColorPanel::sceneCycle() {
    if (scene)
        scene->cycleScene(float(deltaTime()));
}
void ColorPanel::sceneCycleCamera() {
    if (scene)
        scene->cycleCamera();
}
void ColorPanel::sceneDraw() {
    // On the objective screen before start-up, only a grey clear is drawn and the scene is not.
    if (gameState == InGameRules::kObjective && !isStartUp) {
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    if (scene)
        scene->drawScene();
}
void ColorPanel::sceneSetCurrentCamera(int i) {
    if (scene)
        scene->setCurrentCamera(i);
}
int ColorPanel::sceneCurCameraIndex() const { return scene ? scene->curCameraIndex() : 0; }
int ColorPanel::sceneCurrentCameraMode() const {
    Camera* c = scene ? scene->getCurrentCamera() : nullptr;
    return c ? c->getCamMode() : -1;
}
void ColorPanel::sceneSetCameraTile(float t) {
    if (Camera* c = scene ? scene->getCurrentCamera() : nullptr)
        c->setTile(t);
}
void ColorPanel::sceneMoveTo3rdCameraToPlayPos(int total, int n) {
    if (scene)
        scene->moveTo3rdCameraToPlayPosCycle(total, n);
}

// ---------------------------------------------------------------------------------------------
// States and menus

void ColorPanel::enterState(int state) {
    if (state == InGameRules::kStartUp) {
        // Start-up switches to camera 2 before the shared state handling runs.
        if (scene)
            scene->setCurrentCamera(2);
    }
    enterArtworkState(state);
}

void ColorPanel::dispatchMenu(const std::string& file, int code) {
    auto toEndScreen = [this] {
        if (auto bar = getMenuBar()) {
            bar->setIsVisible(false);
            bar->setIsEnable(false);
        }
        setIsMenuBarControlEnable(true);
        setGameState(InGameRules::kEndScreen);
    };
    // The codes mean different things in each menu file; 300 and 400 appear in both play menus.
    if (file == kInGameMenu) {
        if (code == 0)
            openOptionsPage();
        else if (code == 100)
            askQuestion(kRetryQuestion);
        else if (code == 200)
            askQuestion(kExitQuestion);
        else if (code == 300 && vehicle)
            vehicle->resetCar();
        else if (code == 400)
            postEvent("gallery", {}, false);
    } else if (file == kEndOfRunMenu) {
        if (code == 0)
            toEndScreen();
        else if (code == 300 && vehicle)
            vehicle->resetCar();
        else if (code == 400)
            postEvent("gallery", {}, false);
        else if (code == 500)
            setGameState(InGameRules::kPreview);
    } else if (file == kEndMenu) {
        // Saving starts only from the end screen and not while a save is running.
        if (code == 0 && gameState == InGameRules::kEndScreen && !isSaving) {
            pickSave();
        } else if (code == 100) {
            postEvent("gallery", {}, true);
        } else if (code == 200) {
            postEvent("mainMenu", {}, true);
        }
    } else if (file == kExitQuestion) {
        if (code == 0)
            toEndScreen();
    } else if (file == kRetryQuestion) {
        if (code == 0) {
            // Modes 2 and 3 pass their own digit; any other mode retries as "0".
            const std::string mode = gameMode == 2 ? "2" : gameMode == 3 ? "3" : "0";
            postEvent("color", std::vector<std::any>{std::any(carType), std::any(mode)}, true);
        }
    }
}

void ColorPanel::cycleState() { cycleArtworkState(); }

void ColorPanel::cycleSave() {
    // The worker starts on cycle 2 of the saving state, and only if none is running. After that
    // the done flag is polled every frame.
    if (isSaving && cycleCount == 2 && !m_saveThread.joinable())
        startSave();
    if (m_saveDone.load())
        finishSave();
}

// The file, its album copy and its index entry on a worker; the picture is indexed only after
// its file was written, and a save missing any of its copies is reported on the saved screen.
void ColorPanel::startSave() {
    setEnableFastMenu(true);
    savedName = getDate();
    m_saveDone.store(false);
    RaceArtwork* art = artwork.get();
    const std::string name = savedName;
    // The name and artwork pointer are copied in. m_saveOk is written before the done flag is
    // stored, so the game thread reads a finished result after the flag's load.
    m_saveThread = std::thread([this, art, name] {
        m_saveOk = writeArtwork(*art, name, "colour");
        m_saveDone.store(true);
    });
}

void ColorPanel::finishSave() {
    // The worker has already set the flag, so this join only collects the finished thread.
    m_saveThread.join();
    m_saveDone.store(false);
    // The argument is true when the write failed.
    showSaveResult(!m_saveOk);
}

// Pedals, stability and camera are dead once the run has ended.
bool ColorPanel::playButtonsReact() const {
    // In modes other than survival, an expired timer also disables play, even before the rules
    // latch the end.
    return !rules.hasEnded() && !rules.isGameOverByExplode &&
           !(gameMode != 3 && gameTimer && gameTimer->isTimeOver());
}

bool ColorPanel::showsSurvivalCounter() const {
    return gameMode == 3 && !rules.hasEnded();
}

const std::string& ColorPanel::questionString() const {
    const auto& file = menubarConfigPath();
    // The Retry text appears only while the retry question's menu file is loaded; any other file
    // shows the Exit text.
    return file && *file == kRetryQuestion ? areYouSureRetryString : areYouSureExitString;
}

void ColorPanel::touchUp(platform::Point) {
    if (gameState == InGameRules::kObjective)
        isObjectiveFading = true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

// The survival counter and the score box lie under the speed bar.
void ColorPanel::drawHudUnder() {
    M2DTextDrawer* numbers =
        m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(4).get() : nullptr;
    if (showsSurvivalCounter() && ballCountBgMW) {
        ballCountBgMW->draw();
        if (numbers) {
            const std::string text = std::to_string(rules.hitBubble + rules.selfExplodeBubble);
            const platform::Point at = ballCountBgMW->getPosition();
            // The failure count is centred on the box: the left edge plus half the frame width,
            // minus half the text width.
            const int x = int(at.x) + ballCountBgMW->getFrameWidth() / 2 -
                          numbers->getFontWidthRatio(text, 1) / 2;
            numbers->drawStringWithStringXYRatioAlpha(text, x, int(at.y) + 10, 1, 1);
        }
    }
    if (scoreBgMW) {
        scoreBgMW->draw();
        if (numbers) {
            const std::string text = std::to_string(rules.playerScore);
            // The score is centred in a 246-pixel span from the box's left edge, 4 pixels from the
            // top.
            const int x = int(scoreBgMW->getPosition().x) +
                          (246 - numbers->getFontWidthRatio(text, 1)) / 2;
            numbers->drawStringWithStringXYRatioAlpha(text, x, 4, 1, 1);
        }
    }
}

void ColorPanel::drawHudOwn() {
    if (isDrawMap) {
        if (mapBgMW)
            mapBgMW->draw();
        if (cornerMapImage)
            cornerMapImage->draw();
    }
}

void ColorPanel::drawOverlay() {
    const int s = gameState;
    if (s == InGameRules::kObjective) {
        if (startUpImage)
            startUpImage->draw();
        drawObjectiveStrip(gameNameString, gameObjectiveString);
    }
    // The result page covers these states only after the run has ended.
    if (rules.hasEnded() && (s == InGameRules::kPlaying || s == InGameRules::kOptions ||
                             s == InGameRules::kPaused || s == InGameRules::kConfirm))
        drawResultPage();
}

void ColorPanel::drawResultPage() {
    // The timer is made visible for this one draw and hidden again, so it shows only on the result
    // page.
    if (gameTimer) {
        gameTimer->setIsVisible(true);
        gameTimer->draw();
        gameTimer->setIsVisible(false);
    }
    drawWhiteSurfaceWithAlpha(0.8f);
    // The time row's background is drawn only in survival, below.
    for (M2DSpriteMotion* row :
         {resultScoreBgMW.get(), resultCircledBgMW.get(), resultExplodedBgMW.get()})
        if (row)
            row->draw();
    if (!m_gCanvas)
        return;
    M2DTextDrawer* title = m_gCanvas->getTextDrawerWithIndex(0).get();
    M2DTextDrawer* result = m_gCanvas->getTextDrawerWithIndex(3).get();
    M2DTextDrawer* numbers = m_gCanvas->getTextDrawerWithIndex(4).get();
    if (title) {
        title->setFontRGB(0, 0, 0);
        title->drawStringWithStringXYRatioAlpha(resultString, 230, 22, 1, 1);
        title->setFontRGB(1, 1, 1);
    }
    // Labels start at x 230 and values end at x right, both centred vertically in the row. A
    // 30-pixel frame with a 14-pixel font puts the text 8 below the row's top.
    auto row = [&](M2DSpriteMotion* bg, const std::string& label, const std::string& value,
                   int right) {
        if (!bg)
            return;
        const platform::Point at = bg->getPosition();
        if (result) {
            const int y = int(at.y) + (bg->getFrameHeight() - result->getFontHeightWithRatio(1)) / 2;
            result->setFontRGB(0, 0, 0);
            result->drawStringWithStringXYRatioAlpha(label, 230, y, 1, 1);
        }
        if (numbers) {
            const int y =
                int(at.y) + (bg->getFrameHeight() - numbers->getFontHeightWithRatio(1)) / 2;
            numbers->setFontRGB(1, 1, 1);
            numbers->drawStringWithStringXYRatioAlpha(
                value, right - numbers->getFontWidthRatio(value, 1), y, 1, 1);
        }
    };
    row(resultScoreBgMW.get(), resultScoreString, std::to_string(rules.playerScore), 400);
    row(resultCircledBgMW.get(), resultCircledString, std::to_string(rules.circledBubble), 400);
    row(resultExplodedBgMW.get(), resultExplodedString,
        std::to_string(rules.hitBubble + rules.selfExplodeBubble), 400);
    if (gameMode == 3) {
        if (resultTimeBgMW)
            resultTimeBgMW->draw();
        // The survival time ends further right, at 430 rather than 400.
        row(resultTimeBgMW.get(), resultTimeString,
            gameTimer ? gameTimer->getRemainTimeString() : std::string(), 430);
    }
    m_gCanvas->drawQORSlogan();
}
