/*
 * Runs the cone challenge screen. A staged load builds the scene, car, timer, HUD and sprites, and
 * the scene hooks forward to the scene and its current camera. When the scene reports the game
 * finished, the result state scores the run once: penalties from missed cones, medal, opened
 * level, records, upload and social post. It then swaps the menu bar to the result choices. Menu
 * codes are routed by the menu file that sent them. A restart plays a veiled sequence that resets
 * the course before the clock resumes.
 */
#include "game/modes/ConeChallengePanel.h"

#include <algorithm>
#include <cstdio>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/car/CSTrackInfo.h"
#include "game/car/Vehicle.h"
#include "game/modes/ConeChallengeScene.h"
#include "game/scene/Camera.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"

namespace {

std::unique_ptr<M2DSpriteMotion> sprite(const char* image, const char* data, int animation,
                                        int frame) {
    // Returns null when the sprite cannot be made; every later use checks for it.
    auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(image, data, true);
    if (s) {
        s->setAnimationWithIndex(animation);
        s->setFrameWithIndex(frame);
    }
    return s;
}

int checkedLevel(int level) {
    // An invalid level falls back to 1 with a log line, so every later lookup uses a level that
    // cone::isValidLevel accepts.
    if (!cone::isValidLevel(level)) {
        debuglog("cone challenge: level " + std::to_string(level) + " does not exist; level 1");
        return 1;
    }
    return level;
}

// Whole seconds in the game clock's form (the hundredths read 00).
std::string clockText(int seconds) {
    return Timer::minutesText(seconds);
}

}  // namespace

ConeChallengePanel::ConeChallengePanel(std::string name, int lvl, std::string type,
                                       GameCanvas* canvas)
    : InGamePanel(std::move(name), canvas, Traits::of(ingame::Screen::Cone)),
      level(checkedLevel(lvl)),
      carType(std::move(type)) {}

ConeChallengePanel::~ConeChallengePanel() = default;

// ---- loading

void ConeChallengePanel::load(int percentage) {
    // The percentage picks one load step; others do nothing. Step 30 uses the scene from step 10,
    // and the result and objective drawing use the timer from step 50 and the sprites from step
    // 90.
    switch (percentage) {
        case 10:
            UIBasePanel::load();
            setIsMenuBarEnableIsAnimated(false, false);
            setEnableFastMenu(false);
            if (m_gCanvas) {
                // Track info is created on demand so the level's floor resistance can be applied.
                // leaveForMainMenu and the next-level choice set it back to 1.
                if (!m_gCanvas->trackInfo) {
                    m_gCanvas->trackInfo = std::make_shared<CSTrackInfo>(1.0f);
                }
                m_gCanvas->trackInfo->setResistanceFactor(cone::levelTable(level)->floorResistance);
            }
            loadNetworkRecource();
            scene = ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
                level, "", {}, m_gCanvas);
            // A missing scene is tolerated: every scene hook and later step checks scene before
            // use.
            if (!scene) {
                debuglog("cone challenge: level " + std::to_string(level) +
                         " cannot be loaded; the screen runs without it");
            }
            break;
        case 20:
            loadDashboard();
            objectiveBgImage =
                M2DOpenGLImage::initWithPathRowColData("objective_popup2.png", 1, 1, {});
            break;
        case 30: {
            metreMode = m_gCanvas && m_gCanvas->preferredLangCode() == "en" ? 1 : 0;
            isDSC = true;
            // Copied by value; the level's start point and heading place the car on the ground
            // plane at y 0.
            const cone::LevelTable t = *cone::levelTable(level);
            if (scene) {
                vehicle =
                    Vehicle::createCar(0, carType, scene.get(), m_gCanvas,
                                       {t.startX, 0.0f, t.startZ}, {t.headingX, 0.0f, t.headingZ});
                if (vehicle) {
                    // The car is attached only when it was made, but the camera is set up either
                    // way.
                    scene->setCar(vehicle);
                }
                scene->initCamera();
            }
            if (m_gCanvas) {
                areYouSureExitString = m_gCanvas->getString("Are You Exit Game");
            }
            break;
        }
        case 40:
            loadHud();
            break;
        case 50:
            // Counts up without limit.
            gameTimer = std::make_unique<Timer>(
                -1, 0, m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(4) : nullptr, 305, 4);
            gameTimer->pause();
            break;
        case 70:
            loadSounds();
            setGameState(row().stateAfterLoad);
            break;
        case 80:
            loadOptionsPage();
            if (vehicle) {
                // Applied only after the options page loads, and only when a car exists.
                vehicle->setIsStablized(true);
            }
            break;
        case 90:
            reloadTexts();
            resultBgAlpha = 0;
            // The result row backgrounds, the missed-cone thumbnails and the medal, each set to
            // its starting animation and frame.
            resultWordBg = sprite("QOR_res_menu_v01.png", "QOR_menu.anu", 42, 2);
            coneThumbNail = sprite("QOR_res_menu_v01.png", "QOR_menu.anu", 51, 1);
            mwMedal = sprite("tutorial.png", "tutorial_ingame.anu", 11, 0);
            break;
        default:
            break;
    }
}

// Load step 90, and again after a language switch.
void ConeChallengePanel::reloadTexts() {
    if (!m_gCanvas) {
        return;
    }
    resultTitle = m_gCanvas->getString("Result Title");
    resultTimeUsed = m_gCanvas->getString("Result Time Used");
    resultPenalty = m_gCanvas->getString("Result Penalty");
    resultTimeTotal = m_gCanvas->getString("Result Time Total");
    areYouSureRetryString = m_gCanvas->getString("Are You Retry");
    gameNameString = m_gCanvas->getString("Driving experience");
    gameObjectiveFirstString = m_gCanvas->getString("Cone Objective");
    gameObjectiveWinString = m_gCanvas->getString("Cone Win Objective");
    winningContent = m_gCanvas->getString("Cone Winning content");
}

const std::string& ConeChallengePanel::questionString() const {
    const auto file = menubarConfigPath();
    // The retry text is shown only while the retry question's menu file is active; any other file,
    // or none, gets the exit text.
    return file && *file == kRetryQuestion ? areYouSureRetryString : areYouSureExitString;
}

void ConeChallengePanel::unload() {
    // The car is removed from the scene before the car and the scene are released.
    resultWordBg.reset();
    coneThumbNail.reset();
    mwMedal.reset();
    InGamePanel::unload();
    if (scene) {
        scene->removeCar();
    }
    vehicle.reset();
    scene.reset();
}

// ---- scene hooks

Vehicle* ConeChallengePanel::car() const {
    return vehicle.get();
}
void ConeChallengePanel::sceneCycle() {
    // The scene is cycled only while a car exists.
    if (scene && vehicle) {
        scene->cycleScene();
    }
}
void ConeChallengePanel::sceneCycleCamera() {
    if (scene) {
        if (Camera* c = scene->getCurrentCamera()) {
            c->cycleCamera();
        }
    }
}
void ConeChallengePanel::sceneDraw() {
    if (scene) {
        scene->drawScene();
    }
}
void ConeChallengePanel::sceneSetCurrentCamera(int i) {
    if (scene) {
        scene->setCurrentCamera(i);
    }
}
int ConeChallengePanel::sceneCurCameraIndex() const {
    // 0 without a scene, and -1 for the mode without a camera.
    return scene ? scene->curCameraIndex() : 0;
}
int ConeChallengePanel::sceneCurrentCameraMode() const {
    Camera* c = scene ? scene->getCurrentCamera() : nullptr;
    return c ? c->getCamMode() : -1;
}
void ConeChallengePanel::sceneSetCameraTile(float angle) {
    if (Camera* c = scene ? scene->getCurrentCamera() : nullptr) {
        c->setTile(angle);
    }
}
void ConeChallengePanel::sceneSet3rdCameraToStartUpPos() {
    if (scene) {
        scene->set3rdCameraToStartUpPos();
    }
}
void ConeChallengePanel::sceneMoveTo3rdCameraToPlayPos(int total, int n) {
    if (scene) {
        scene->moveTo3rdCameraToPlayPosCycle(total, n);
    }
}

// ---- states

void ConeChallengePanel::enterState(int state) {
    if (state == InGameRules::kResult) {
        enterResult();
    } else if (state == InGameRules::kPlaying && restartSequence.running() && gameTimer) {
        // The clock stays at 0 until the restart veil has cleared.
        gameTimer->pause();
    }
}

void ConeChallengePanel::calculatePenaltyTime() {
    // Missed-cone counts are indexed by ConeType: 0 and 1 slalom, 2 and 3 donut, 4 hitting. All
    // counts are zero without a scene.
    const std::array<int, 5> miss = scene ? scene->getMissConeNum() : std::array<int, 5>{};
    slalomConeMissNum = miss[0] + miss[1];
    donutConeMissNum = miss[2] + miss[3];
    hittingConeMissNum = miss[4];
    penaltyTime = cone::penaltyTime(slalomConeMissNum, donutConeMissNum, hittingConeMissNum);
}

void ConeChallengePanel::enterResult() {
    // The popup state resets on every entry. The scoring below runs only on the first entry after
    // a load or a restart, since restartGame clears m_runScored.
    cycleCount = 0;
    objectiveAlphaValue = 1;
    isObjectiveFading = false;
    // A run is evaluated, stored, uploaded and posted once, whatever re-enters the state.
    if (!m_runScored) {
        m_runScored = true;
        calculatePenaltyTime();
        // The count-up timer's remaining time is read as elapsed seconds, and finalTime adds the
        // penalty seconds to it.
        const double elapsed = gameTimer ? gameTimer->remainTime() : 0.0;
        finalTime = penaltyTime + elapsed;
        medal = cone::medalFor(level, finalTime);
        if (mwMedal && medal > 0) {
            // 14 - medal maps medal 3 to animation 11, the one drawn beside the par limit in the
            // objective popup, and medal 1 to 13, beside the bronze limit.
            mwMedal->setAnimationWithIndex(14 - medal);
        }
        if (m_gCanvas) {
            // The opened level is recomputed from the best level so far, this level and this run's
            // medal.
            m_gCanvas->coneChallengeCurLevel =
                cone::openedLevelAfter(m_gCanvas->coneChallengeCurLevel, level, medal);
        }
        if (mwMedal) {
            mwMedal->setAlpha(1);
            mwMedal->setScaleXScaleY(1, 1);
        }
        saveRecord();
    }
    // Without a canvas the played level is used as the opened level.
    const int opened = m_gCanvas ? m_gCanvas->coneChallengeCurLevel : level;
    setMenubarConfigPath(
        std::string(cone::offersNextLevel(level, medal, opened) ? kResultMenu : kResultFailMenu));
    reloadMenuBar();
    // Turned off without animation and back on animated, so the result bar enters afresh.
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarEnableIsAnimated(true, true);
    setCanMenuBarHide(false);
    if (vehicle) {
        vehicle->pauseAllVehicleSoundEffect();
    }
    if (leftTopBarMW()) {
        leftTopBarMW()->setFrameWithIndex(1);
    }
}

void ConeChallengePanel::saveRecord() {
    std::array<double, cone::kRecordPlaces> places;
    places.fill(cone::kEmptyRecord);
    // Each level owns kRecordPlaces consecutive record slots; with 3 places, level 3 starts at
    // slot 6.
    const int base = (level - 1) * cone::kRecordPlaces;
    if (m_gCanvas) {
        for (int i = 0; i < cone::kRecordPlaces; ++i) {
            places[std::size_t(i)] = m_gCanvas->getConeRecord(base + i);
        }
    }
    // insertRecord works on places in place, and the returned place 0, the top, marks the level
    // for upload.
    const int place = cone::insertRecord(places, medal, finalTime);
    if (m_gCanvas) {
        for (int i = 0; i < cone::kRecordPlaces; ++i) {
            m_gCanvas->setConeRecordValue(base + i, places[std::size_t(i)]);
        }
        if (place == 0) {
            m_gCanvas->setIsUploadRecord(level - 1);
        }
    }
    feedSocialMessage();
    if (m_gCanvas) {
        m_gCanvas->saveGameRecord(GameRecordCone);
        if (m_gCanvas->isAutoUploadScore()) {
            // A background request: the client answers through the canvas later.
            m_gCanvas->sendSHRRequestLevelBlocking("cone", level - 1, false);
        }
    }
}

std::string ConeChallengePanel::resultElapsedText() const {
    return gameTimer ? cone::timeText(gameTimer->remainTime()) : "";
}

std::string ConeChallengePanel::resultTotalText() const {
    return cone::timeText(finalTime);
}

void ConeChallengePanel::feedSocialMessage() {
    const auto post = cone::socialPost(medal, finalTime);
    if (!post) {
        return;
    }
    // The medal key becomes text through the canvas; without a canvas the key itself is logged.
    const std::string medalText = m_gCanvas ? m_gCanvas->getPlainString(post->medalKey) : post->medalKey;
    debuglog("cone challenge: social post (" + medalText + ", level " + std::to_string(level) +
             ", " + post->timeText + ")");
    // Queued: the canvas sends it off the game thread.
    if (m_gCanvas) {
        m_gCanvas->sendDrivingExperimentDataToSNRequest(medalText, level, post->timeText);
    }
}

void ConeChallengePanel::leaveForMainMenu() {
    // Restores the default floor resistance that load step 10 changed for this level.
    if (m_gCanvas && m_gCanvas->trackInfo) {
        m_gCanvas->trackInfo->setResistanceFactor(1.0f);
    }
    postEvent("mainMenu", std::any(), true);
}

void ConeChallengePanel::restartGame() {
    // The sequence starts and the screen goes dark before the state returns to playing. A
    // playing-state entry then finds the sequence running and keeps the clock paused. The timer is
    // reset, and the next result scores the run again.
    restartSequence.start();
    screenAlpha = 0;
    setCanMenuBarHide(true);
    setIsMenuBarEnableIsAnimated(false, true);
    setGameState(InGameRules::kPlaying);
    if (scene) {
        scene->beforeRestart();
    }
    if (gameTimer) {
        gameTimer->resetTimer();
    }
    m_runScored = false;
}

void ConeChallengePanel::cycleRestart() {
    if (!restartSequence.running()) {
        return;
    }
    // The step that resets the course also restores the in-game menu bar. The step that resumes
    // restarts the clock and tells the scene the restart is over. The veil alpha follows the
    // sequence on every tick.
    const cone::RestartSequence::Step step = restartSequence.cycle();
    if (step.resetCourse) {
        if (scene) {
            scene->restart();
        }
        setMenubarConfigPath(std::string(kInGameMenu));
        reloadMenuBar();
        setIsMenuBarEnableIsAnimated(false, false);
    }
    if (step.resume) {
        if (gameTimer) {
            gameTimer->resume();
        }
        if (scene) {
            scene->restartDone();
        }
    }
    screenAlpha = restartSequence.veil();
}

void ConeChallengePanel::dispatchMenu(const std::string& file, int code) {
    // Codes are matched per menu file, and unknown files or codes are ignored. The two result
    // menus answer only in the result state.
    if (file == kInGameMenu) {
        if (code == 0) {
            openOptionsPage();
        } else if (code == 100) {
            askQuestion(kRetryQuestion);
        } else if (code == 200) {
            askQuestion(kExitQuestion);
        }
    } else if (file == kExitQuestion) {
        if (code == 0) {
            leaveForMainMenu();
        } else if (code == 100) {
            answerNo();
        }
    } else if (file == kRetryQuestion) {
        if (code == 0) {
            restartGame();
        } else if (code == 100) {
            answerNo();
        }
    } else if (getGameState() == InGameRules::kResult && file == kResultMenu) {
        if (code == 0) {
            // The resistance is reset before moving on; the next screen's load step 10 sets its
            // own.
            if (m_gCanvas && m_gCanvas->trackInfo) {
                m_gCanvas->trackInfo->setResistanceFactor(1.0f);
            }
            // The next level is played with the same car type.
            postEvent("cone",
                      std::any(std::vector<std::any>{std::any(cone::nextLevel(level)),
                                                     std::any(carType)}),
                      true);
        } else if (code == 100) {
            restartGame();
        } else if (code == 200) {
            leaveForMainMenu();
        }
    } else if (getGameState() == InGameRules::kResult && file == kResultFailMenu) {
        if (code == 0) {
            restartGame();
        } else if (code == 100) {
            leaveForMainMenu();
        }
    }
}

void ConeChallengePanel::cycleFirst() {
    cycleRestart();
}

void ConeChallengePanel::cyclePlaying() {
    // No result is entered while the restart sequence runs, even if the scene still reports the
    // game finished.
    if (scene && scene->isGameFinished() && !restartSequence.running()) {
        setGameState(InGameRules::kResult);
    }
}

void ConeChallengePanel::cycleState() {
    if (scene) {
        // Effects 4 and 5 play once per pass or fail, since the scene's flags are cleared after
        // reading.
        if (scene->conePassed()) {
            addEffectWithIndex(4);
            scene->setConePassed(false);
        }
        if (scene->coneFailed()) {
            addEffectWithIndex(5);
            scene->setConeFailed(false);
        }
    }
    if (m_gCanvas && m_gCanvas->isSaveUploadFlag()) {
        m_gCanvas->saveUploadFlag();
    }
    if (getGameState() == InGameRules::kResult) {
        // The white veil grows by 0.03 per tick and stops once it reaches 0.6, after about 20
        // ticks.
        if (double(resultBgAlpha) < 0.6) {
            resultBgAlpha += 0.03f;
        }
        // After 500 counted cycles, or a touch, the popup fades by 0.1 per tick; from 1 it is gone
        // after 10 ticks.
        if (cycleCount >= 500) {
            isObjectiveFading = true;
        }
        if (isObjectiveFading) {
            objectiveAlphaValue = std::max(0.0f, objectiveAlphaValue - 0.1f);
            if (objectiveAlphaValue <= 0.0f) {
                isObjectiveFading = false;
            }
        }
    }
}

// ---- drawing

void ConeChallengePanel::drawOverlay() {
    if (getGameState() == InGameRules::kObjective) {
        drawConeObjectivePopup();
    }
}

bool ConeChallengePanel::drawOwnClosing() {
    if (getGameState() != InGameRules::kResult) {
        return false;
    }
    drawWhiteSurfaceWithAlpha(resultBgAlpha);
    drawResultPage();
    afterDraw();
    // The win popup shows only on level 5 with at least medal 2, until it has faded.
    if (level == 5 && medal >= 2 && objectiveAlphaValue > 0) {
        drawObjectivePopupWithTitleObjective("", winningContent);
    }
    return true;
}

// A lift closes the objective popup and the result page's popup.
void ConeChallengePanel::touchUp(platform::Point) {
    if (gameState == InGameRules::kObjective || gameState == InGameRules::kResult)
        isObjectiveFading = true;
}

void ConeChallengePanel::drawConeObjectivePopup() {
    const float alpha = objectiveAlphaValue;
    auto title = m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(0) : nullptr;
    auto body = m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(1) : nullptr;
    // Placement used when the background image is missing.
    int y0 = 100, stripH = 120;
    if (objectiveBgImage) {
        stripH = int(objectiveBgImage->getFrameHeight());
        // Centred on a 320-pixel-high screen; for example, a strip 120 high gives y0 100. The
        // strip is tiled across 480 pixels by its frame width, at least 1, so the loop always
        // advances.
        y0 = int((320 - stripH) * 0.5);
        objectiveBgImage->setAlpha(alpha);
        const int w = std::max(1, int(objectiveBgImage->getFrameWidth()));
        for (int x = 0; x <= 479; x += w) {
            objectiveBgImage->setPositionWithXY(x, y0);
            objectiveBgImage->draw();
        }
    }
    if (title) {
        title->setFontRGB(0, 0, 0);
        // Centred on the 480-pixel width by the text's own width.
        title->drawStringWithStringXYRatioAlpha(
            gameNameString, (480 - title->getFontWidthRatio(gameNameString, 1)) / 2, y0 + 10, 1,
            alpha);
    }
    if (body) {
        body->setFontRGB(0, 0, 0);
        body->drawStringWithStringXYRatioAlpha(
            gameObjectiveFirstString,
            (480 - body->getFontWidthRatio(gameObjectiveFirstString, 1)) / 2, y0 + 40, 1, alpha);
        // The win line appears only on levels 1 to 4.
        if (level <= 4) {
            body->drawStringWithStringXYRatioAlpha(
                gameObjectiveWinString,
                (480 - body->getFontWidthRatio(gameObjectiveWinString, 1)) / 2,
                y0 + stripH - 10 - body->fontHeight(), 1, alpha);
        }
        // Limits for par, silver and bronze, matching medal animations 11, 12 and 13 drawn below.
        const int limits[3] = {cone::levelTable(level)->par, cone::silverLimit(level),
                               cone::bronzeLimit(level)};
        // The limits follow the medals as drawn, at half size.
        if (mwMedal)
            mwMedal->setScaleXScaleY(0.5f, 0.5f);
        const int medalW = mwMedal ? mwMedal->getFrameWidth() : 0;
        for (int i = 0; i < 3; ++i) {
            // Each label sits one medal width right of its medal, which is drawn at 100, 200 and
            // 300.
            body->drawStringWithStringXYRatioAlpha("- " + clockText(limits[i]),
                                                   medalW + 100 * (i + 1), y0 + 75, 1, alpha);
        }
    }
    if (mwMedal) {
        for (int i = 0; i < 3; ++i) {
            mwMedal->setAnimationWithIndex(11 + i);
            mwMedal->setScaleXScaleY(0.5f, 0.5f);
            mwMedal->setAlpha(alpha);
            mwMedal->setPositionWithXY(float(100 * (i + 1)), float(y0 + 50));
            mwMedal->draw();
        }
    }
}

void ConeChallengePanel::drawResultPage() {
    if (!m_gCanvas) {
        return;
    }
    auto titleFont = m_gCanvas->getTextDrawerWithIndex(0);
    auto bodyFont = m_gCanvas->getTextDrawerWithIndex(1);
    auto resultFont = m_gCanvas->getTextDrawerWithIndex(3);
    auto numberFont = m_gCanvas->getTextDrawerWithIndex(4);
    auto bar = getMenuBar();
    // Text starts just right of the menu bar, or at 160 without it. The row backgrounds begin 44
    // pixels left of the text.
    const float left = bar ? bar->getPosition().x + bar->getSize().width : 160;
    const int textX = int(left) + 10, rowX = int(left) - 44;
    const int H = rightTopBarMW ? rightTopBarMW->getFrameHeight() : 30;
    const int R = resultWordBg ? resultWordBg->getFrameHeight() : 30;
    const int rowW = resultWordBg ? resultWordBg->getFrameWidth() : 240;
    const int thumbH = coneThumbNail ? coneThumbNail->getFrameHeight() : 20;
    const int thumbW = coneThumbNail ? coneThumbNail->getFrameWidth() : 20;
    // All four fonts are needed; otherwise nothing is drawn.
    if (!titleFont || !resultFont || !numberFont || !bodyFont) {
        return;
    }
    auto centred = [](int rowY, int rowH, const M2DTextDrawer& f) {
        // Example: a row 30 high and a font 20 high put the text 5 below the row's top.
        return rowY + (rowH - f.fontHeight()) / 2;
    };
    titleFont->setFontRGB(0, 0, 0);
    titleFont->drawStringWithStringXYRatio(resultTitle, textX, H / 2, 1);
    // The value column is where the right-aligned elapsed time starts; the penalty lines and
    // the total line up with it.
    const std::string elapsed = resultElapsedText();
    // Example: rowX 200, rowW 240 and an elapsed text 60 wide give valueX 340, ending 40 before
    // the row's end.
    const int valueX = rowX + rowW - numberFont->getFontWidthRatio(elapsed, 1) - 40;
    auto row = [&](int y, int frame, const std::string& label, const std::string& value) {
        if (resultWordBg) {
            resultWordBg->setFrameWithIndex(frame);
            resultWordBg->setPositionWithXY(float(rowX), float(y));
            resultWordBg->draw();
            // Frame 2 is restored after each row, whatever frame the row used.
            resultWordBg->setFrameWithIndex(2);
        }
        resultFont->setFontRGB(0, 0, 0);
        resultFont->drawStringWithStringXYRatio(label, textX, centred(y, R, *resultFont), 1);
        if (!value.empty()) {
            numberFont->setFontRGB(1, 1, 1);
            numberFont->drawStringWithStringXYRatio(value, valueX, centred(y, R, *numberFont), 1);
        }
    };
    const int row1 = H / 2 + 3 * titleFont->fontHeight() / 2;
    row(row1, 2, resultTimeUsed, elapsed);
    const int row2 = row1 + 3 * R / 2;
    row(row2, 3, resultPenalty, "");
    const int zeroW = bodyFont->getFontWidthRatio("0", 1);
    // The miss counts start eight zero-widths left of the value column.
    const int column = valueX - 8 * zeroW;
    const int counts[3] = {slalomConeMissNum, donutConeMissNum, hittingConeMissNum};
    // Seconds per missed cone as shown: slalom 15, donut 20, hitting 10. For example, 2 donut
    // misses read x02 and + 40 seconds in clock form.
    const int each[3] = {15, 20, 10};
    for (int k = 0; k < 3; ++k) {
        const int y = row2 + R + k * (thumbH + 10);
        if (coneThumbNail) {
            // Thumbnail animations 51, 52 and 53 stand for slalom, donut and hitting cones.
            coneThumbNail->setAnimationWithIndex(51 + k);
            coneThumbNail->setFrameWithIndex(1);
            // c lies half a thumbnail left of the column, and the drawing starts half a width
            // further left, so the thumbnail ends where the count text begins.
            const int c = column - thumbW / 2;
            coneThumbNail->setPositionWithXY(float(c - thumbW / 2), float(y));
            coneThumbNail->draw();
        }
        char count[16];
        // Pads the count to two digits; larger counts still fit the 16-character buffer.
        std::snprintf(count, sizeof count, "x%02d", counts[k]);
        resultFont->setFontRGB(1, 0, 0);
        resultFont->drawStringWithStringXYRatio(count, column, y, 1);
        const int seconds = counts[k] * each[k];
        const std::string penalty = "+ " + clockText(seconds);
        numberFont->setFontRGB(1, 0, 0);
        numberFont->drawStringWithStringXYRatio(
            penalty, valueX - numberFont->getFontWidthRatio("+ ", 1), y, 1);
    }
    // The total row sits below three thumbnail rows of thumbH + 10 each.
    const int row3 = row2 + R + 3 * thumbH + 30;
    row(row3, 2, resultTimeTotal, resultTotalText());
    m_gCanvas->drawQORSlogan();
    if (medal > 0 && mwMedal) {
        mwMedal->setAnimationWithIndex(14 - medal);
        mwMedal->setScaleXScaleY(1, 1);
        mwMedal->setAlpha(1);
        // The earned medal is drawn at full size past the row's right end, three rows above the
        // total.
        mwMedal->setPositionWithXY(float(rowX + rowW), float(row3 - 3 * R));
        mwMedal->draw();
    }
}
