/*
 * Runs the navigation mode's screen. Loading happens in steps through load(percentage). Touches
 * are queued on the main thread under m_inputMutex and applied on the game thread in cycleFirst.
 * The screen draws the map, the chosen route, the cities, the distance meter, the clock and the
 * result. Rules and distances live in the tour object; the panel reacts to its flags to press
 * cities, run effects, gate touches and call finishGame. finishGame scores the run through
 * TSPResult and swaps the menu bar to the result menu. Menu picks are then routed by title index,
 * or by the menu file for the questions.
 */
#include "game/modes/TravelingSalesmanPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/modes/TSPLevel.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "platform/GLES.h"
#include "platform/Touch.h"
#include "sound/MediaPlayer.h"

namespace {

// Builds a sprite from a split image and selects the given animation and frame. A failed build
// comes back null, and every caller checks for that before use.
std::unique_ptr<M2DSpriteMotion> sprite(const char* image, const char* data, int animation,
                                        int frame = 0) {
    auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(image, data, true);
    if (s) {
        s->setAnimationWithIndex(animation);
        s->setFrameWithIndex(frame);
    }
    return s;
}

// Shortcut for sprites cut from the shared menu sheet.
std::unique_ptr<M2DSpriteMotion> atlas(int animation, int frame = 0) {
    return sprite("QOR_res_menu_v01.png", "QOR_menu.anu", animation, frame);
}

// Finger spacing for the pinch, measured with the tour's own point distance.
float fingerDistance(platform::Point a, platform::Point b) {
    return TSPTour::distance(a, b);
}

constexpr platform::Color kRouteColour{1.0f, 0.35f, 0.13f, 1.0f};
// 480 - 210 - 10 = 260, the room right of the result text's x of 210 on a 480-wide screen, less a
// 10 margin.
constexpr int kResultTextWidth = 480 - 210 - 10;

}  // namespace

TravelingSalesmanPanel::TravelingSalesmanPanel(std::string name, int /*gameMode*/,
                                               std::string /*carType*/, GameCanvas* canvas,
                                               int levelCode)
    : InGamePanel(std::move(name), canvas, Traits::of(ingame::Screen::Navigation)) {
    // Touches stay gated from construction until updateTouchGate recomputes the gates at the last
    // load step.
    setTouchGate(ingame::kWhileLoading, true);
    // A clamped code splits into stage and level, so code = stage * kLevelsPerStage + level;
    // finishGame rebuilds the same code. Example: 2 * kLevelsPerStage + 3 gives stage 2, level 3.
    const int code = TSPLevel::clampLevelCode(levelCode);
    if (code != levelCode)
        debuglog("navigation: level code " + std::to_string(levelCode) + " clamped to " +
                 std::to_string(code));
    stage = code / TSPLevel::kLevelsPerStage;
    level = code % TSPLevel::kLevelsPerStage;
    if (canvas) {
        canvas->tjmStage = stage;
        canvas->tjmLevel = level;
        // Set only when a canvas exists; finishGame checks it before posting a won time.
        socialPost = [canvas](int lvl, const std::string& time) {
            canvas->sendNatvigationExperimentDataToSNRequest(lvl, time);
        };
    }
}

TravelingSalesmanPanel::~TravelingSalesmanPanel() = default;

// ---------------------------------------------------------------------------------------------
// Loading

void TravelingSalesmanPanel::load(int percentage) {
    // The loader calls this with steps of 10 to 80, and steps without a case do nothing. Later
    // steps use what earlier ones made: step 50 resets the timer built at 20 and creates icons,
    // and step 80 starts play or the film.
    switch (percentage) {
        case 10:
            isPanelLoading = true;
            setTouchGate(ingame::kWhileLoading, true);
            UIBasePanel::load();
            setIsMenuBarEnableIsAnimated(false, false);
            // An empty level keeps the tour from holding stale cities until step 50 loads the real
            // one.
            tour.load({});
            isMoviePlaying = false;
            setEnableFastMenu(false);
            loadNetworkRecource();
            break;
        case 20:
            imgMap = M2DOpenGLImage::initWithPathRowColData(TSPLevel::mapName(stage), 1, 1, {});
            if (!imgMap)
                debuglog("navigation: map " + TSPLevel::mapName(stage) + " missing");
            scene2d = Scene2D::initScene2D();
            if (imgMap)
                scene2d->addMapImage(imgMap.get());
            scene2d->selectMapWithIndex(0);
            // Placeholder pinch spacing; a two-finger Began replaces it before any pinch is
            // measured.
            touchesDistance = 500;
            gameTimer = std::make_unique<Timer>(
                -1, 0, m_gCanvas ? m_gCanvas->getTextDrawerWithIndex(4) : nullptr, 300, 4);
            // The clock starts paused.
            gameTimer->pause();
            break;
        case 30:
            imgDotOn = M2DOpenGLImage::initWithPathRowColData("tsp_dot.png", 2, 1, {});
            imgNum = M2DOpenGLImage::initWithPathRowColData("tsp_num.png", 1, 10, {});
            objectiveBgImage = M2DOpenGLImage::initWithPathRowColData("objective_popup2.png", 1,
                                                                      1, {});
            break;
        case 40:
            if (m_gCanvas)
                textDrawer = m_gCanvas->getTextDrawerWithIndex(0).get();
            mwUndo = atlas(45);
            if (mwUndo)
                mwUndo->setPositionWithXY(423, 12);
            mwMeter = atlas(46);
            if (mwMeter)
                mwMeter->setPositionWithXY(175, 0);
            // The clock's plate, centred under its 72-point text at (300, 4).
            mwClock = atlas(48);
            if (mwClock)
                mwClock->setPositionWithXY(291, 0);
            mwTouchEffect = sprite("tsp_effect.png", "tsp_effect.anu", 0);
            if (mwTouchEffect) {
                mwTouchEffect->setAnimationOffsetWithIndex(-1);
                mwTouchEffect->setDurationRatio(2);
            }
            mwLastPointEffect = sprite("tsp_effect.png", "tsp_effect.anu", 1);
            if (mwLastPointEffect) {
                mwLastPointEffect->setAnimationOffsetWithIndex(0);
                mwLastPointEffect->setDurationRatio(2);
            }
            break;
        case 50:
            loadLevelIndex(stage, level);
            reloadText();
            isReturnInGameMenu = false;
            resultWordBg = atlas(42, 2);
            break;
        case 70:
            if (!m_gCanvas)
                break;
            mediaPlayer = m_gCanvas->getMediaPlayer();
            m_gCanvas->stopAndUnloadMenuBackgroundMusic();
            if (mediaPlayer) {
                // The same four effects are stopped again in unload.
                for (const char* s : {kSelectSound, kPassSound, kFailSound, kBackSound})
                    mediaPlayer->allocSoundEffectTrackWithSubKeyWithVolumeWithReplayTimes(s, "",
                                                                                          100, 1);
                const auto& list = m_gCanvas->musicPathList;
                const int id = m_gCanvas->backgroundMusicID;
                // An id outside the music list plays no background track rather than indexing past
                // it.
                if (id >= 0 && std::size_t(id) < list.size()) {
                    musicTrack = list[std::size_t(id)];
                    mediaPlayer->allocBackgroundMusicTrackWithSubKeyWithVolumeWithReplayTimes(
                        musicTrack, "", 30, -1);
                    mediaPlayer->playTrack(musicTrack);
                }
            }
            break;
        case 80:
            loadOptionsPage();
            // The canvas's film request is cleared before the film starts, so it plays once.
            // Otherwise loading ends here and the state moves to the row's after-load state.
            if (m_gCanvas && m_gCanvas->tjmIsPlayMovie) {
                m_gCanvas->tjmIsPlayMovie = false;
                startFilm(kFilm);
            } else {
                isMoviePlaying = false;
                isPanelLoading = false;
                setGameState(row().stateAfterLoad);
            }
            updateTouchGate();
            break;
        default:
            break;
    }
}

// Clears icons, tour, flags and clock first, so a level that fails to read leaves an empty board.
// levelRefused then makes cycle leave for the main menu.
bool TravelingSalesmanPanel::loadLevelIndex(int newStage, int newLevel) {
    icons.clear();
    iconAnimationIndex.clear();
    tour.load({});
    isGameWin = isShowResult = isNewRecord = false;
    if (gameTimer)
        gameTimer->resetTimer();
    stage = newStage;
    level = newLevel;
    // One-based display number: stage 0, level 4 shows "5".
    strLevel = std::to_string(stage * TSPLevel::kLevelsPerStage + level + 1);
    auto data = TSPLevel::load(stage, level);
    if (!data) {
        levelRefused = true;
        return false;
    }
    levelRefused = false;
    tour.load(*data);
    // One icon per city, pushed even when it is null, so icons, iconAnimationIndex and the cities
    // keep the same indices.
    for (std::size_t k = 0; k < data->cities.size(); ++k) {
        auto icon = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
            "sign_icon.png", "tsp_icon.anu", true);
        const int count = icon ? icon->getAnimationCount() : 0;
        // Each city sign gets a random animation; a null icon or one with no animations records
        // index 0.
        const int index = count > 0 ? std::abs(std::rand() % count) : 0;
        if (icon)
            icon->setAnimationWithIndex(index);
        icons.push_back(std::move(icon));
        iconAnimationIndex.push_back(index);
    }
    debuglog("navigation: level " + TSPLevel::fileName(stage, level) + " loaded: " +
             std::to_string(tour.cityCount()) + " cities");
    return true;
}

void TravelingSalesmanPanel::reloadText() {
    if (!m_gCanvas)
        return;
    strGameWin = m_gCanvas->getString("TSP Win");
    strGameLoseTemplate = m_gCanvas->getString("TSP Lose");
    strFinishTime = m_gCanvas->getString("Finishing time");
    strBestTime = m_gCanvas->getString("Best time");
    strNewRecord = m_gCanvas->getString("New record");
    areYouSureExitString = m_gCanvas->getString("Are You Exit Game");
    areYouSureRetryString = m_gCanvas->getString("Are You Retry");
    gameNameString = m_gCanvas->getString("Navigation experience");
    gameObjectiveString = m_gCanvas->getString("Traveling Objective");
    strWinningContent = m_gCanvas->getString("Winning content");
}

void TravelingSalesmanPanel::unload() {
    // Sprites and images are released before the base unload, and sounds are stopped while the
    // player is still held.
    for (auto* s : {&mwUndo, &mwMeter, &mwClock, &mwTouchEffect, &mwLastPointEffect, &resultWordBg})
        s->reset();
    icons.clear();
    iconAnimationIndex.clear();
    tour.load({});
    scene2d.reset();
    for (auto* p : {&imgMap, &imgDotOn, &imgNum})
        p->reset();
    if (mediaPlayer) {
        for (const char* s : {kSelectSound, kPassSound, kFailSound, kBackSound})
            mediaPlayer->stopTrack(s);
    }
    InGamePanel::unload();
}

// ---------------------------------------------------------------------------------------------
// The intro film

void TravelingSalesmanPanel::afterFilm() {
    endFilm(true);
    updateTouchGate();
}

// ---------------------------------------------------------------------------------------------
// Frame

void TravelingSalesmanPanel::cycle() {
    // While the film holds the frame, nothing else in the cycle runs.
    if (filmHoldsFrame())
        return;
    InGamePanel::cycle();
    // A level that could not be read: back to the main menu once the screen is up.
    if (levelRefused && !isPanelLoading && !m_leftForRefusal) {
        m_leftForRefusal = true;
        debuglog("navigation: level " + TSPLevel::fileName(stage, level) +
                 " cannot be played: back to the main menu");
        postEvent("mainMenu", {}, true);
    }
    updateTouchGate();
}

// Gates are recomputed from the current flags on each call, so clearing a flag reopens touches on
// the next cycle.
void TravelingSalesmanPanel::updateTouchGate() {
    setTouchGate(ingame::kWhileLoading, isPanelLoading);
    setTouchGate(ingame::kWhileFilm, isMoviePlaying);
    setTouchGate(ingame::kWhileCountingTour, tour.isGoingToShowResult);
}

void TravelingSalesmanPanel::cycleFirst() {
    std::vector<TouchInput> inputs;
    {
        // Swapping under the lock hands over the queued touches without holding the lock while
        // they are applied. Touches are then applied in arrival order.
        std::lock_guard lock(m_inputMutex);
        inputs.swap(m_inputs);
    }
    for (const TouchInput& t : inputs)
        applyTouch(t);
    // The meter, then the finish once it shows the closed tour and the effect has ended.
    tour.cycleMeter();
    if (tour.readyToFinish()) {
        finishGame();
        tour.isGoToFinishGame = false;
    }
}

void TravelingSalesmanPanel::cyclePlaying() {
    for (TSPCity& c : tour.cityCoor)
        if (c.isPressed)
            c.pressGrow = std::min(c.pressGrow + 0.04f, 0.1f);
    if (tour.touchEffectIndex != -1) {
        if (mwTouchEffect) {
            mwTouchEffect->cycle();
            // The touch effect plays once: on its last frame it is hidden and rewound to frame 0.
            if (mwTouchEffect->getCurrentFrame() >= mwTouchEffect->getFrameCount() - 1) {
                tour.touchEffectIndex = -1;
                mwTouchEffect->setFrameWithIndex(0);
            }
        } else {
            tour.touchEffectIndex = -1;
        }
    }
    if (tour.isAllCheckPointSelected && mwLastPointEffect)
        mwLastPointEffect->cycle();
}

void TravelingSalesmanPanel::cycleState() {
    // The scene, and with it any camera slide, advances only while playing or showing the
    // objective.
    if (scene2d && (gameState == InGameRules::kPlaying || gameState == InGameRules::kObjective))
        scene2d->cycleScene2D();
}

// ---------------------------------------------------------------------------------------------
// Touches: handed over on the main thread, applied on the game thread.

void TravelingSalesmanPanel::queueTouch(TouchInput::Kind kind, const platform::TouchSet& touches,
                                        const platform::TouchEventInfo& event) {
    // The set's first touch is the primary point. The count comes from all touches of the event,
    // falling back to the set. The second point is the first other touch found and stays default
    // when there is none.
    if (touches.empty() || !touches.front())
        return;
    TouchInput t;
    t.kind = kind;
    t.p = landscapePoint(touches.front()->locationInView(nullptr));
    const platform::TouchSet& all = event.allTouches.empty() ? touches : event.allTouches;
    t.count = int(all.size());
    for (const auto& other : all) {
        if (other && other != touches.front()) {
            t.second = landscapePoint(other->locationInView(nullptr));
            break;
        }
    }
    std::lock_guard lock(m_inputMutex);
    // Only the queue push is under the lock, so the game thread blocks the main thread only
    // briefly.
    m_inputs.push_back(t);
}

void TravelingSalesmanPanel::touchesBegan(const platform::TouchSet& touches,
                                          const platform::TouchEventInfo& event) {
    if (touchesIgnored())
        return;
    InGamePanel::touchesBegan(touches, event);
    queueTouch(TouchInput::Began, touches, event);
}

void TravelingSalesmanPanel::touchesMoved(const platform::TouchSet& touches,
                                          const platform::TouchEventInfo& event) {
    if (touchesIgnored())
        return;
    InGamePanel::touchesMoved(touches, event);
    queueTouch(TouchInput::Moved, touches, event);
}

void TravelingSalesmanPanel::touchesEnded(const platform::TouchSet& touches,
                                          const platform::TouchEventInfo& event) {
    if (touchesIgnored())
        return;
    InGamePanel::touchesEnded(touches, event);
    queueTouch(TouchInput::Ended, touches, event);
}

bool TravelingSalesmanPanel::cityHit(int i, platform::Point p) const {
    // Out-of-range indices never hit, so callers may pass any int.
    return i >= 0 && std::size_t(i) < icons.size() && on(icons[std::size_t(i)].get(), p);
}

bool TravelingSalesmanPanel::undoAt(platform::Point p) const { return on(mwUndo.get(), p); }

// When signs overlap, the lowest index wins.
int TravelingSalesmanPanel::cityAt(platform::Point p) const {
    for (int i = 0; i < tour.cityCount(); ++i)
        if (cityHit(i, p))
            return i;
    return -1;
}

void TravelingSalesmanPanel::applyTouch(const TouchInput& t) {
    // Touches arriving in these states are dropped, not kept, because the queue was already
    // emptied.
    if (ispaused || tour.isGoingToShowResult || isShowResult || isMoviePlaying ||
        isPanelLoading || gameState != InGameRules::kPlaying)
        return;
    Camera2D* cam = scene2d ? scene2d->getCamera() : nullptr;
    const bool zooming = scene2d && scene2d->isZooming();
    switch (t.kind) {
        case TouchInput::Began:
            // A popup swallows the start of a touch.
            if (isPopup())
                return;
            // One finger scrolls unless it lands on a city the tour lets it press. A second finger
            // turns scrolling off and records the pinch's starting spacing.
            if (t.count == 1) {
                if (cam)
                    cam->stopSliding();
                previousTouch = t.p;
                enableScrolling = true;
                const int c = cityAt(t.p);
                if (c >= 0 && tour.canPress(c)) {
                    tour.cityCoor[std::size_t(c)].isPressed = true;
                    enableScrolling = false;
                }
            } else {
                enableScrolling = false;
                touchesDistance = fingerDistance(t.p, t.second);
                tour.resetIconAnimation();
            }
            break;
        case TouchInput::Moved:
            if (t.count == 1) {
                if (!zooming && enableScrolling && cam)
                    cam->moveCamera({(previousTouch.x - t.p.x) * 0.5f,
                                     (previousTouch.y - t.p.y) * 0.5f});
                previousTouch = t.p;
                for (int i = 0; i < tour.cityCount(); ++i) {
                    TSPCity& c = tour.cityCoor[std::size_t(i)];
                    // The press follows the finger: leaving a city unpresses it and drops its
                    // growth, and entering a pressable one presses it.
                    if (!cityHit(i, t.p)) {
                        c.isPressed = false;
                        c.pressGrow = 0;
                    } else if (!c.isPressed && tour.canPress(i)) {
                        c.isPressed = true;
                    }
                }
            } else {
                enableScrolling = false;
                tour.resetIconAnimation();
                if (!zooming && scene2d) {
                    const float d = fingerDistance(t.p, t.second);
                    // A 50-point dead band: the spacing must change by more than 50 since the last
                    // switch to flip the zoom mode. Example: from 200, a spacing of 251 sets mode
                    // 0 and the reference becomes 251.
                    if (d - touchesDistance > 50) {
                        scene2d->setZoomMode(0);
                        touchesDistance = d;
                    } else if (touchesDistance - d > 50) {
                        scene2d->setZoomMode(1);
                        touchesDistance = d;
                    }
                }
            }
            break;
        case TouchInput::Ended: {
            // Any lift re-enables scrolling. Lifts during a zoom or with more fingers down pick
            // nothing.
            enableScrolling = true;
            tour.resetIconAnimation();
            if (zooming || t.count > 1)
                return;
            // The undo button is tested before cities, so a tap on it never also picks a city
            // under it.
            if (undoAt(t.p)) {
                if (tour.removePreviousCheckpint())
                    playEffect(kBackSound);
                return;
            }
            const int c = cityAt(t.p);
            if (c >= 0 && tour.tapCity(c)) {
                playEffect(kSelectSound);
                if (tour.isGoingToShowResult)
                    debuglog("navigation: tour closed: " +
                             std::to_string(int(tour.playerNextTravelledDistance)) + " against " +
                             std::to_string(int(tour.shortDistance)));
            }
            break;
        }
    }
    // The tour's restart request rewinds the touch effect and is consumed here. The early returns
    // above skip this step until a later touch reaches it.
    if (tour.touchEffectRestart) {
        tour.touchEffectRestart = false;
        if (mwTouchEffect) {
            mwTouchEffect->setAnimationWithIndex(0);
            mwTouchEffect->setAnimationOffsetWithIndex(-1);
        }
    }
}

void TravelingSalesmanPanel::touchUp(platform::Point) {
    // A lift during the objective starts its fade.
    if (gameState == InGameRules::kObjective)
        isObjectiveFading = true;
}

void TravelingSalesmanPanel::handleAccelerations(const std::vector<GCAcceleration>& samples) {
    // Tilt goes to the options page only while it is open and not paused.
    if (gameState == InGameRules::kOptions && !ispaused && optionPanelPlugin)
        optionPanelPlugin->handleAccelerations(samples);
}

void TravelingSalesmanPanel::playEffect(const char* name) {
    if (mediaPlayer)
        playSound(name);
}

// ---------------------------------------------------------------------------------------------
// The result

void TravelingSalesmanPanel::finishGame() {
    isShowResult = true;
    // The same stage and level code that the constructor splits.
    const int code = stage * TSPLevel::kLevelsPerStage + level;
    // Whole seconds as the clock (drawWithHour) shows them.
    const int time = gameTimer ? Timer::wholeSeconds(gameTimer->remainTime()) : 0;
    const int previous = m_gCanvas ? m_gCanvas->tjmTimeRecords[code] : 0;
    const bool claimed = m_gCanvas && m_gCanvas->isBonusClaimed();
    result = TSPResult::evaluate(stage, level, time, tour.shortDistance,
                                 tour.playerTravelledDistance, previous, claimed);
    isGameWin = result.isGameWin;
    isNewRecord = result.isNewRecord;
    finishGameTextRatio = result.finishGameTextRatio;
    if (m_gCanvas)
        m_gCanvas->tjmTime = time;
    auto bar = getMenuBar();
    const float barW = bar ? bar->getSize().width : 0;
    // The message starts near x 210 (left of it, the result menu): wrapped to the room right
    // of that as well, so a long message stays on the screen.
    const int width =
        std::max(1, std::min(int(480 - menuBarDefaultRect().x - barW - 10), kResultTextWidth));
    std::string message;
    if (!isGameWin) {
        playEffect(kFailSound);
        message = TSPResult::formatCount(strGameLoseTemplate, result.loseBy);
        debuglog("navigation: level " + std::to_string(code) + " lost by " +
                 std::to_string(result.loseBy) + " in " + std::to_string(time) + " s");
        if (m_gCanvas)
            m_gCanvas->saveGameRecord(GameRecordNavigation);
    } else {
        playEffect(kPassSound);
        // The result's messageKey chooses between the two win texts.
        message = result.messageKey == "Winning content" ? strWinningContent : strGameWin;
        debuglog("navigation: level " + std::to_string(code) + " won in " + std::to_string(time) +
                 " s" + (isNewRecord ? ", new record" : ""));
        if (m_gCanvas) {
            m_gCanvas->setTJMRecordValue(code, time);
            if (result.showBonus) {
                showPopupContent("", m_gCanvas->getString("TJM Bonus"));
                m_gCanvas->setIsBonusClaimed(true);
            }
            // The next stage and level are stored on the canvas, where resultChoice reads them
            // back.
            m_gCanvas->tjmStage = result.nextStage;
            m_gCanvas->tjmLevel = result.nextLevel;
            m_gCanvas->saveGameRecord(GameRecordNavigation);
        }
        if (result.socialLevel > 0 && socialPost)
            socialPost(result.socialLevel, result.strFinishTimeDraw);
    }
    // Without a text drawer, the message is kept as one unwrapped line.
    finishGameArr = textDrawer ? textDrawer->wrapStringWidthRatio(message, width,
                                                                  finishGameTextRatio)
                               : std::vector<std::string>{message};
    setMenubarConfigPath(result.menuFile);
    reloadMenuBar();
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarEnableIsAnimated(true, true);
    // The result menu must stay on screen.
    setCanMenuBarHide(false);
}

// ---------------------------------------------------------------------------------------------
// Menus: the in-game and result menus by title index, the questions by code.

void TravelingSalesmanPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(
    int title, int item, const std::string& name) {
    // The options page handles its own menu through the base panel.
    if (gameState == InGameRules::kOptions) {
        InGamePanel::selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, name);
        return;
    }
    const int code = InGameRules::menuCode(title, item);
    lastMenuIndex = code;
    // On the result menu only the title matters.
    if (isShowResult) {
        resultChoice(title);
        return;
    }
    const std::string file = menubarConfigPath().value_or("");
    if (file == kInGameMenu) {
        if (title == 0)
            openOptionsPage();
        else if (title == 1)
            askQuestion(kRetryQuestion);
        else if (title == 2)
            askQuestion(kExitQuestion);
    } else if (isQuestionFile(file)) {
        // In a question, code 100 answers no and code 0 confirms. The exit question then leaves
        // for the main menu, and the retry question reloads the level and returns to the paused
        // in-game menu.
        if (code == 100) {
            answerNo();
        } else if (code == 0 && file == kExitQuestion) {
            postEvent("mainMenu", {}, true);
        } else if (code == 0) {
            loadLevelIndex(stage, level);
            if (scene2d)
                scene2d->selectMapWithIndex(0);
            setGameState(InGameRules::kPaused);
            setMenubarConfigPath(std::string(kInGameMenu));
            setCanMenuBarHide(true);
            reloadMenuBar();
            if (leftTopBarMW())
                leftTopBarMW()->setFrameWithIndex(0);
            setIsMenuBarEnableIsAnimated(false, false);
        }
    }
}

// Like a confirmed retry, but it leaves the game state and the top-left bar frame as they are.
void TravelingSalesmanPanel::retryLevel() {
    loadLevelIndex(stage, level);
    if (scene2d)
        scene2d->selectMapWithIndex(0);
    setMenubarConfigPath(std::string(kInGameMenu));
    setCanMenuBarHide(true);
    reloadMenuBar();
    setIsMenuBarEnableIsAnimated(false, false);
}

void TravelingSalesmanPanel::resultChoice(int title) {
    // Title 1 leaves for the main menu. Title 0 moves on: a loss retries; a win goes to the next
    // level in the stage, the next stage, or, after the last stage, the main menu.
    if (title == 1) {
        postEvent("mainMenu", {}, true);
        return;
    }
    if (title != 0)
        return;
    if (!isGameWin) {
        retryLevel();
    } else if (level < TSPLevel::kLevelsPerStage - 1) {
        // Takes the canvas's next level from finishGame, clamped into the stage, before retryLevel
        // reloads it.
        level = std::clamp(m_gCanvas ? m_gCanvas->tjmLevel : level + 1, 0,
                           TSPLevel::kLevelsPerStage - 1);
        retryLevel();
    } else if (stage < TSPLevel::kStages - 1) {
        // Without a canvas, (stage + 1) * kLevelsPerStage gives the next stage's first level. The
        // code travels to the new screen as a string.
        const int code = TSPLevel::clampLevelCode(
            m_gCanvas ? m_gCanvas->tjmStage * TSPLevel::kLevelsPerStage + m_gCanvas->tjmLevel
                      : (stage + 1) * TSPLevel::kLevelsPerStage);
        stage = code / TSPLevel::kLevelsPerStage;
        level = code % TSPLevel::kLevelsPerStage;
        postEvent("tjm", std::vector<std::any>{std::any(std::to_string(code))}, true);
    } else {
        if (m_gCanvas)
            m_gCanvas->tjmLevel = m_gCanvas->tjmStage = m_gCanvas->tjmTime = 0;
        postEvent("mainMenu", {}, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TravelingSalesmanPanel::draw() {
    beforeDraw();
    glClearColor(0.25f, 0.61f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const int s = gameState;
    // The play field sits under the result, the objective strip and the white surface of the menu
    // states.
    if (s == InGameRules::kPlaying || s == InGameRules::kOptions || s == InGameRules::kPaused ||
        s == InGameRules::kConfirm || s == InGameRules::kObjective) {
        drawPlayField();
        if (isShowResult)
            drawResult();
        if (s == InGameRules::kObjective)
            drawObjectiveStrip(gameNameString, gameObjectiveString);
    }
    if (s == InGameRules::kOptions || s == InGameRules::kPaused) {
        drawWhiteSurfaceWithAlpha(optionPanelAlpha);
        afterDraw();
        if (optionPanelPlugin)
            optionPanelPlugin->draw();
    } else if (s == InGameRules::kConfirm) {
        drawWhiteSurfaceWithAlpha(optionPanelAlpha);
        afterDraw();
        // The question text appears only once the white surface is over 0.8 alpha.
        if (optionPanelAlpha > 0.8f) {
            const std::string& path = menubarConfigPath().value_or("");
            if (isQuestionFile(path))
                drawQuestionText();
        }
    } else {
        afterDraw();
    }
}

void TravelingSalesmanPanel::drawPlayField() {
    if (!scene2d)
        return;
    scene2d->draw();
    // The map ratio scales the route thickness and the dots together with the map.
    const float ratio = scene2d->mapRatio();
    auto screen = [&](int city) {
        const TSPCity& c = tour.cityCoor[std::size_t(city)];
        return scene2d->screenPoint(c.x, c.y);
    };
    // The route.
    const auto& route = tour.playerSelectedList;
    // One segment per consecutive pair of chosen cities, so a route of fewer than two draws
    // nothing.
    for (std::size_t i = 1; i < route.size(); ++i)
        M2DOpenGLImage::drawLineWithPointBThicknessColor(screen(route[i - 1]), screen(route[i]),
                                                         4 * ratio, kRouteColour);
    // The cities: the dot, then the sign standing above it.
    float dw = 0, dh = 0;
    if (imgDotOn) {
        imgDotOn->setRatio(ratio);
        dw = imgDotOn->getFrameWidth();
        dh = imgDotOn->getFrameHeight();
    }
    for (int i = 0; i < tour.cityCount(); ++i) {
        const TSPCity& c = tour.cityCoor[std::size_t(i)];
        const platform::Point p = screen(i);
        const float sx = p.x, sy = p.y - Scene2D::kTopOffset;
        // Scale runs from 0.9 up to 1.0 as pressGrow grows.
        const float sc = 0.9f + c.pressGrow;
        const int frame = c.isSelected ? 1 : 0;
        if (imgDotOn) {
            imgDotOn->setFrame(frame);
            // The dot is centred on the city and shifted 8 down. The sign is placed relative to
            // the same corner and scale.
            imgDotOn->setPositionWithXY(int(sx - dw / 2), int(sy - dh / 2 + 8));
            imgDotOn->draw();
        }
        // A city without an icon entry, or with a null one, is drawn as a dot only.
        if (M2DSpriteMotion* icon = std::size_t(i) < icons.size() ? icons[std::size_t(i)].get()
                                                                  : nullptr) {
            icon->setScaleXScaleY(sc, sc);
            icon->setFrameWithIndex(frame);
            icon->setPositionWithXY(sx - dw / 2 - 7 * sc, sy - dh / 2 - 32 * sc + 8);
            icon->draw();
        }
    }
    // Once every checkpoint is chosen, the effect marks the route's first city.
    if (tour.isAllCheckPointSelected && mwLastPointEffect && !route.empty()) {
        const platform::Point p = screen(route.front());
        mwLastPointEffect->setPositionWithXY(p.x - 1, p.y);
        mwLastPointEffect->draw();
    }
    // The index is checked against the city count because -1 means no effect.
    if (tour.touchEffectIndex >= 0 && tour.touchEffectIndex < tour.cityCount() && mwTouchEffect) {
        const platform::Point p = screen(tour.touchEffectIndex);
        mwTouchEffect->setPositionWithXY(p.x, p.y);
        mwTouchEffect->draw();
    }
    drawMeter();
    if (mwUndo)
        mwUndo->draw();
    if (mwClock)
        mwClock->draw();
    if (gameTimer)
        gameTimer->drawWithHour();
    if (numberTextDrawer) {
        numberTextDrawer->setFontRGB(1, 1, 1);
        // The level number is drawn at x 125, left of the meter.
        numberTextDrawer->drawStringWithStringXYRatioAlpha(strLevel, 125, 4, 1, 1);
    }
}

void TravelingSalesmanPanel::drawMeter() {
    if (mwMeter)
        mwMeter->draw();
    if (!imgNum)
        return;
    const auto digits = tour.meterDigits();
    // Four digits at 15-point spacing; four entries are read from meterDigits.
    const int xs[4] = {194, 209, 224, 239};
    for (int k = 0; k < 4; ++k) {
        imgNum->setFrame(digits[std::size_t(k)]);
        imgNum->setPositionWithXY(xs[k], 4);
        imgNum->draw();
    }
}

void TravelingSalesmanPanel::drawResult() {
    auto bar = getMenuBar();
    const float mx = menuBarDefaultRect().x;
    const float px = bar ? bar->getPosition().x : mx;
    // The text follows half the bar's slide: a bar 40 left of its default gives x = 210 - 20 =
    // 190.
    const int x = int(210 - (mx - px) / 2);
    const int n = int(finishGameArr.size());
    const int h = textDrawer ? textDrawer->getFontHeightWithRatio(1) : 0;
    // The block is centred on y 80: 3 lines of height 20 give y0 50 and y1 = 50 + 60 + 25 = 135.
    // Lines are then spaced by the ratio's height, not h.
    const int y0 = 80 - (n * h) / 2;
    const int y1 = y0 + n * h + 25;
    drawWhiteSurfaceWithAlpha(0.9f);
    if (textDrawer) {
        textDrawer->setFontRGB(0, 0, 0);
        const int lineH = textDrawer->getFontHeightWithRatio(finishGameTextRatio);
        for (int k = 0; k < n; ++k)
            textDrawer->drawStringWithStringXYRatioAlpha(finishGameArr[std::size_t(k)], x,
                                                         y0 + k * lineH, finishGameTextRatio, 1);
        textDrawer->setFontRGB(1, 1, 1);
    }
    const int hr = resultTextDrawer ? resultTextDrawer->getFontHeightWithRatio(1) : 0;
    // Each row puts the plate 4 above the text, the label at x and the value 115 to its right.
    auto row = [&](int bgY, int y, const std::string& label, const std::string& value) {
        if (resultWordBg) {
            resultWordBg->setPositionWithXY(float(x - 45), float(bgY));
            resultWordBg->draw();
        }
        if (resultTextDrawer) {
            resultTextDrawer->setFontRGB(0, 0, 0);
            resultTextDrawer->drawStringWithStringXYRatioAlpha(label, x, y, 1, 1);
        }
        if (numberTextDrawer) {
            numberTextDrawer->setFontRGB(1, 1, 1);
            numberTextDrawer->drawStringWithStringXYRatioAlpha(value, x + 115, y, 1, 1);
            numberTextDrawer->setFontRGB(0, 0, 0);
        }
    };
    row(y1 - 4, y1, strBestTime, result.strBestTimeDraw);
    // The second row sits one result-font line plus 25 below the first.
    row(y1 + hr + 21, y1 + hr + 25, strFinishTime, result.strFinishTimeDraw);
    if (isNewRecord && bodyTextDrawer) {
        const int hb = bodyTextDrawer->getFontHeightWithRatio(1);
        bodyTextDrawer->setFontRGB(0, 0, 0);
        bodyTextDrawer->drawStringWithStringXYRatioAlpha(strNewRecord, x, y1 + 2 * hb + 50, 1, 1);
        bodyTextDrawer->setFontRGB(1, 1, 1);
    }
    if (m_gCanvas)
        m_gCanvas->drawQORSlogan();
}

void TravelingSalesmanPanel::drawQuestionText() {
    if (!textDrawer)
        return;
    const std::string& path = menubarConfigPath().value_or("");
    const std::string& text =
        path == kRetryQuestion ? areYouSureRetryString : areYouSureExitString;
    auto bar = getMenuBar();
    const float barW = bar ? bar->getSize().width : 0;
    const platform::Rect r = menuBarDefaultRect();
    // The same room right of the bar as in finishGame, without the 260 cap. The text starts 10
    // past the bar's right edge.
    const int width = std::max(1, int(480 - r.x - barW - 10));
    const int x = int(r.x + barW + 10);
    textDrawer->setFontRGB(0, 0, 0);
    const auto lines = textDrawer->wrapStringWidthRatio(text, width, 1);
    const int lineH = textDrawer->getFontHeightWithRatio(1);
    // The lines are centred on a screen 320 high.
    int y = (320 - lineH * int(lines.size())) / 2;
    for (const auto& line : lines) {
        // The text fades with the surface behind it.
        textDrawer->drawStringWithStringXYRatioAlpha(line, x, y, 1, optionPanelAlpha);
        y += lineH;
    }
    textDrawer->setFontRGB(1, 1, 1);
}
