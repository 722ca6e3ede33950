/*
 * Runs a driving screen's in-game layer on top of UIBasePanel. A game state machine (start-up,
 * objective, playing, paused, options, confirm and the result states) has entry actions that
 * switch the timer, the menu bar and the car sounds. A per-frame cycle steps the 3D scene only
 * while playing or during the start-up fly-in, and draw lays the HUD and veils over the scene.
 * Touches and menu-state reports from the main thread are copied into value batches under a mutex
 * and replayed at the start of the next game-thread cycle; the intro film hands its end over
 * through atomic flags the same way. Per-screen differences come from row() flags and the hook
 * methods that cycle and draw call.
 */
#include "game/modes/InGamePanel.h"
#include "game/modes/InGameOptionsPlugin.h"

#include <algorithm>
#include <cmath>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "engine3d/A3IVector3.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/car/Vehicle.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "game/screens/FilmPlayer.h"
#include "kit/GCDebugLog.h"
#include "kit/GCEvent.h"
#include "kit/GCEventSender.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"
#include "platform/Touch.h"
#include "sound/MediaPlayer.h"
#include "sound/MediaTrack.h"

namespace {

std::unique_ptr<M2DSpriteMotion> hudSprite(int animation) {
    // Every HUD button is one animation of the same sprite sheet, started at frame 0. A failed
    // load returns null, so each sprite is checked before use.
    auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage("QOR_res_menu_v01.png",
                                                                          "QOR_menu.anu", true);
    if (s) {
        s->setAnimationWithIndex(animation);
        s->setFrameWithIndex(0);
    }
    return s;
}

std::unique_ptr<M2DOpenGLImage> picture(const char* name) {
    // Loads a one-frame image.
    return M2DOpenGLImage::initWithPathRowColData(name, 1, 1, {});
}

}  // namespace

InGamePanel::InGamePanel(std::string name, GameCanvas* canvas, Traits t)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr, t.inGameMenu,
                  canvas),
      traits(std::move(t)) {
    // Multitouch lets several fingers, for example gas and brake, report at once. The control mode
    // and tilt sensitivity are copied here and again on every state change, so an options change
    // takes effect at the next state entry.
    setIsMultitouch(true);
    if (canvas) {
        isSecondaryCtrlOn = canvas->isFullAccelerationControl;
        accelSensitivity = canvas->accelSensitivity;
    }
}

InGamePanel::~InGamePanel() = default;

// ---------------------------------------------------------------------------------------------
// State machine

void InGamePanel::setGameState(int state) {
    debuglog("panel " + name() + ": state " + std::to_string(state));
    gameState = state;
    Vehicle* c = car();
    switch (state) {
        // Start-up waits for the engine tap. isStartUp is cleared, the 20-step fly-in counter is
        // reset, camera 2 is used and the bar and timer are hidden.
        case InGameRules::kStartUp:
            startUpCycle = 0;
            isStartUp = false;
            sceneSetCurrentCamera(2);
            if (row().startUpCameraPlace)
                sceneSet3rdCameraToStartUpPos();
            setIsMenuBarControlVisible(false);
            setIsMenuBarControlEnable(false);
            if (gameTimer)
                gameTimer->setIsVisible(false);
            break;
        // Playing resumes the timer and the car sounds and shows the bar. On screens with
        // menuTabFrames the tab shows frame 0 here and frame 1 when paused.
        case InGameRules::kPlaying:
            if (gameTimer) {
                gameTimer->setIsVisible(true);
                gameTimer->resume();
            }
            if (c)
                c->resumeAllVehicleSoundEffect();
            setIsMenuBarControlVisible(true);
            setIsMenuBarControlEnable(true);
            if (row().menuTabFrames && leftTopBarMW())
                leftTopBarMW()->setFrameWithIndex(0);
            break;
        case InGameRules::kPaused:
            if (c)
                c->pauseAllVehicleSoundEffect();
            if (row().menuTabFrames && leftTopBarMW())
                leftTopBarMW()->setFrameWithIndex(1);
            break;
        // Confirm only marks the question bar as pending and slides the current bar out;
        // cycleConfirmation brings the question bar in once the old one is gone.
        case InGameRules::kConfirm:
            m_questionBarPending = true;
            setIsMenuBarEnableIsAnimated(false, true);
            break;
        // Resets the counter that cycle watches to start the objective fade at 500.
        case InGameRules::kObjective:
            cycleCount = 0;
            isObjectiveFading = false;
            objectiveAlphaValue = 1;
            setIsMenuBarControlVisible(false);
            setIsMenuBarControlEnable(false);
            if (gameTimer)
                gameTimer->setIsVisible(false);
            break;
        default:
            break;
    }
    // The subclass hook runs after the entry actions above, so it already finds the timer and bar
    // set for the new state.
    enterState(state);
    if (m_gCanvas) {
        isSecondaryCtrlOn = m_gCanvas->isFullAccelerationControl;
        accelSensitivity = m_gCanvas->accelSensitivity;
    }
}

// A resume enters the stored state again; the result, end, saved and preview states are entered
// without their entry actions, so a run is evaluated, captured and saved once.
void InGamePanel::resumeToState(int state) {
    switch (state) {
        case InGameRules::kResult:
        case InGameRules::kEndScreen:
        case InGameRules::kSaved:
        case InGameRules::kPreview:
            gameState = state;
            if (m_gCanvas) {
                isSecondaryCtrlOn = m_gCanvas->isFullAccelerationControl;
                accelSensitivity = m_gCanvas->accelSensitivity;
            }
            break;
        default:
            // Any other state runs its entry actions again; resuming kPlaying, for example,
            // resumes the timer and car sounds that kPaused had paused.
            setGameState(state);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Frame

void InGamePanel::cycle() {
    // Recorded so that menuStateChangedWithIsVisibleWithIsEnable can tell whether a report comes
    // from the game thread.
    m_gameThread.store(std::this_thread::get_id());
    // Queued touches and menu-state reports are applied first, so everything below sees them in
    // this frame.
    processTouches();

    // 1. Suspend and resume.
    if (shouldPause.load() && !ispaused) {
        // On the first frame that sees the atomic pause request, the current state is saved and
        // kPaused entered. Blocking touches adds kWhilePaused in touchesIgnored. When the request
        // clears, the saved state is entered again through resumeToState.
        previousGameState = gameState;
        setGameState(InGameRules::kPaused);
        setCanMenuBarHide(true);
        ispaused = true;
        m_touchBlocked.store(true);
    } else if (!shouldPause.load() && ispaused) {
        resumeToState(previousGameState);
        ispaused = false;
        m_touchBlocked.store(false);
    }
    // 2. Menu bar, tab, banner and popup.
    UIBasePanel::cycle();
    // 3.
    cycleFirst();
    cycleTouchesChecking();
    // 4.
    if (isSwitchIngameCamera) {
        // A camera switch asked for by a touch processed above takes effect in the same frame.
        sceneSetCurrentCamera(switchIngameCameraIndex);
        isSwitchIngameCamera = false;
    }
    // Steps 5 and 6 use the state as it is here. Later steps read gameState again, so a state
    // change made by cycleConfirmation is already seen by step 7.
    const int s = gameState;
    // 5.
    if (row().cameraMovesWhilePaused &&
        (s == InGameRules::kPaused || s == InGameRules::kPreview || s == InGameRules::kConfirm))
        sceneCycleCamera();
    // 6.
    if (s == InGameRules::kConfirm)
        cycleConfirmation();
    // 7. The options veil.
    if (gameState == InGameRules::kOptions) {
        // The veil rises 0.1 a frame while below row().veilLimit, so it can end up to 0.1 above
        // the limit. Outside options it falls 0.1 a frame to 0, except in confirm, where
        // cycleConfirmation drives it.
        if (optionPanelPlugin)
            optionPanelPlugin->cycle();
        if (optionPanelAlpha < row().veilLimit)
            optionPanelAlpha += 0.1f;
    } else if (gameState != InGameRules::kConfirm && optionPanelAlpha > 0) {
        optionPanelAlpha = std::max(optionPanelAlpha - 0.1f, 0.0f);
    }
    // 8. The fly-in after the engine-start tap.
    if (gameState == InGameRules::kStartUp && isStartUp) {
        // After the engine tap the scene runs and the camera moves with steps 0 through 20. When
        // step 20 has been applied the counter reaches 21 and playing is entered.
        sceneCycle();
        cycleSceneBoundaryLogic();
        sceneMoveTo3rdCameraToPlayPos(20, startUpCycle);
        ++startUpCycle;
        if (startUpCycle > 20)
            setGameState(InGameRules::kPlaying);
    }
    // 9. The objective popup.
    if (gameState == InGameRules::kObjective) {
        // The popup holds until cycleCount, reset to 0 on entry, reaches 500, then fades 0.1 a
        // frame. At zero it enters row().stateAfterObjective, with std::max against kStartUp, so a
        // lower value gives kStartUp.
        if (cycleCount == 500)
            isObjectiveFading = true;
        if (isObjectiveFading) {
            objectiveAlphaValue = std::max(objectiveAlphaValue - 0.1f, 0.0f);
            if (objectiveAlphaValue <= 0)
                setGameState(std::max(row().stateAfterObjective, int(InGameRules::kStartUp)));
        }
    }
    // 10. Play.
    if (gameState == InGameRules::kPlaying) {
        // Order while playing: camera roll from the tilt, scene step, boundary warning and fades,
        // timer, then the subclass's own play step.
        if (row().cameraRoll)
            sceneSetCameraTile(cameraRollAngle);
        sceneCycle();
        cycleSceneBoundaryLogic();
        if (gameTimer)
            gameTimer->cycle();
        cyclePlaying();
    }
    // Runs every frame, whatever the state.
    cycleState();
    // 11.
    advanceCycleCount();
    // 12. The engine-start fade.
    if (startEngineVolume >= 0) {
        // Runs while startEngineVolume is not negative; loadSounds sets it to 1000. engineFadeStep
        // works from it and the start sound's play time, and a negative result means no volume is
        // set this frame.
        const int volume = InGameRules::engineFadeStep(startEngineVolume, startSoundTime());
        if (volume >= 0)
            setStartSoundVolume(volume);
    }
}

double InGamePanel::startSoundTime() const {
    // Gives 0 when there is no player or no start-sound track.
    if (!mediaPlayer)
        return 0;
    auto track = mediaPlayer->getTrack(kStartSound);
    return track ? track->getCurTime() : 0;
}

void InGamePanel::setStartSoundVolume(int volume) {
    if (mediaPlayer)
        mediaPlayer->setTrackVolumeWithVolume(kStartSound, volume);
}

bool InGamePanel::timeOverForWarning() const {
    return gameTimer && gameTimer->isTimeOver();
}

void InGamePanel::cycleConfirmation() {
    std::shared_ptr<MenuBar> bar = getMenuBar();
    // While the question bar is pending, nothing happens until the old bar has slid out or is
    // gone. The next bar is then loaded: the in-game menu after a No, otherwise the path
    // askQuestion set.
    if (m_questionBarPending) {
        if (!bar || !bar->isVisible()) {
            // The old bar has slid out: the next bar comes in.
            if (isReturnInGameMenu)
                setMenubarConfigPath(traits.inGameMenu);
            reloadMenuBar();
            m_questionBarPending = false;
            setCanMenuBarHide(true);
            setIsMenuBarEnableIsAnimated(true, true);
            const auto& path = menubarConfigPath();
            // A bar made from a question file is kept from hiding until the player answers.
            if (path && isQuestionFile(*path))
                setCanMenuBarHide(false);  // the player must answer
        } else if (!isHidingMenuBar() && !bar->isAnimating()) {
            setCanMenuBarHide(true);
            setIsMenuBarEnableIsAnimated(false, true);  // a slide that was refused earlier
        }
    } else if (isReturnInGameMenu && bar && bar->isVisible() && !isShowingMenuBar() &&
               !bar->isAnimating()) {
        isReturnInGameMenu = false;
        setGameState(InGameRules::kPaused);
    }
    // During confirm the veil rises toward row().veilLimit while the question is shown and falls
    // to 0 after a No.
    if (gameState == InGameRules::kConfirm) {
        if (!isReturnInGameMenu) {
            if (optionPanelAlpha < row().veilLimit)
                optionPanelAlpha += 0.1f;
        } else if (optionPanelAlpha > 0) {
            optionPanelAlpha = std::max(optionPanelAlpha - 0.1f, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Menus

void InGamePanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                 const std::string& name) {
    const int code = InGameRules::menuCode(title, item);
    lastMenuIndex = code;
    const std::string file = menubarConfigPath().value_or("");
    // In a question file, code 100 is taken as the No answer. Every other pick goes to
    // dispatchMenu with the file name.
    if (isQuestionFile(file) && code == 100)
        answerNo();
    else
        dispatchMenu(file, code);
    // While the options page is open, the pick also goes to the page and the timer is shown. The
    // pick (-1, -1) closes the page: the options are saved and the game is paused again.
    if (gameState == InGameRules::kOptions) {
        if (gameTimer)
            gameTimer->setIsVisible(true);
        if (optionPanelPlugin)
            optionPanelPlugin->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, name);
        if (title == -1 && item == -1) {
            if (m_gCanvas)
                m_gCanvas->saveOptionToRms();
            setGameState(InGameRules::kPaused);
            setCanMenuBarHide(true);
        }
    }
}

// Reports made on the game thread act at once (the state they find is the one they belong to);
// reports from the main thread's touches wait for the next frame, in order with the touches.
void InGamePanel::menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enabled) {
    if (std::this_thread::get_id() == m_gameThread.load()) {
        applyMenuState(visible, enabled);
        return;
    }
    // The report goes into the same queue as the touch batches, so processTouches applies it in
    // arrival order.
    std::lock_guard lock(m_touchMutex);
    TouchBatch b;
    b.kind = TouchBatch::MenuState;
    b.visible = visible;
    b.enabled = enabled;
    m_pendingTouches.push_back(std::move(b));
}

void InGamePanel::applyMenuState(bool visible, bool enabled) {
    // Hiding and disabling the bar from options or paused resumes play; showing it while playing
    // pauses. Any other combination changes nothing. The tab frames match those set in
    // setGameState.
    if ((gameState == InGameRules::kOptions || gameState == InGameRules::kPaused) && !visible &&
        !enabled) {
        if (leftTopBarMW())
            leftTopBarMW()->setFrameWithIndex(0);
        setGameState(InGameRules::kPlaying);
    } else if (gameState == InGameRules::kPlaying && visible) {
        if (leftTopBarMW())
            leftTopBarMW()->setFrameWithIndex(1);
        setGameState(InGameRules::kPaused);
    }
}

void InGamePanel::openOptionsPage() {
    // Keeping the bar from hiding holds the in-game menu in place beside the options page, and the
    // veil starts again from 0.
    setCanMenuBarHide(false);
    setGameState(InGameRules::kOptions);
    optionPanelAlpha = 0;
}

void InGamePanel::askQuestion(const std::string& file) {
    // The path is set first so that cycleConfirmation loads the question file once the current bar
    // has slid out.
    setMenubarConfigPath(file);
    // The question replaces the bar also when it was opened from the options page.
    setCanMenuBarHide(true);
    setGameState(InGameRules::kConfirm);
}

void InGamePanel::answerNo() {
    // The question bar slides out, and cycleConfirmation then reloads the in-game bar and returns
    // to paused.
    isReturnInGameMenu = true;
    setCanMenuBarHide(true);
    m_questionBarPending = true;
    setIsMenuBarEnableIsAnimated(false, true);
}

void InGamePanel::postEvent(const std::string& eventName, std::any data, bool leaving) {
    // Posts a local, non-immediate event named after this panel, with no targets. Leaving marks
    // the panel for release, which also adds kWhileLeaving in touchesIgnored.
    if (GCEventSender* s = sender()) {
        s->addLocalEventIntoLocalQueue(GCEvent::initWithSenderImmediateTypeNameDataTargets(
            name(), false, std::nullopt, eventName, std::move(data), {}));
    }
    if (leaving)
        setIsGoingToRelease(true);
}

void InGamePanel::switchLanguage(const std::string& code) {
    if (!m_gCanvas)
        return;
    // The warning, time-up and exit texts are fetched again in the new language. metreMode is 1
    // only for "en"; it is passed to speedDigits and selects frame 0 of the right top bar, frame 1
    // otherwise.
    m_gCanvas->setPreferredLanguage(code);
    warningString = m_gCanvas->getString("Out of boundary");
    timeUpString = m_gCanvas->getString("Time's up");
    areYouSureExitString = m_gCanvas->getString("Are You Exit Game");
    if (auto bar = getMenuBar())
        bar->reloadText();
    if (row().baseSwitchLanguage)
        UIBasePanel::switchLanguage(code);
    metreMode = m_gCanvas->preferredLangCode() == "en" ? 1 : 0;
    if (rightTopBarMW)
        rightTopBarMW->setFrameWithIndex(metreMode == 1 ? 0 : 1);
    reloadTexts();
}

// ---------------------------------------------------------------------------------------------
// Touches: the main thread hands them over; the game thread acts on them.

std::vector<InGamePanel::TouchSnap> InGamePanel::snap(const platform::TouchSet& touches) {
    // Copies the touches into plain values so the game thread never holds platform touch objects.
    // The id is the touch object's address, and later moved and ended reports are matched to it.
    // Points are converted to landscape.
    std::vector<TouchSnap> out;
    for (const auto& t : touches) {
        if (!t)
            continue;
        TouchSnap s;
        s.id = reinterpret_cast<std::uintptr_t>(t.get());
        s.p = landscapePoint(t->locationInView(nullptr));
        s.prev = landscapePoint(t->previousLocationInView(nullptr));
        s.ended = t->phase() == platform::TouchPhase::Ended;
        out.push_back(s);
    }
    return out;
}

void InGamePanel::touchesBegan(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    if (touchesIgnored())
        return;
    if (touchesReachMenu())
        UIBasePanel::touchesBegan(touches, event);
    auto changed = snap(touches);
    // Each began replaces the whole held list with all current touches, falling back to the
    // changed ones when the event lists none.
    auto all = snap(event.allTouches.empty() ? touches : event.allTouches);
    std::lock_guard lock(m_touchMutex);
    m_touchesList = std::move(all);
    m_pendingTouches.push_back({TouchBatch::Began, std::move(changed)});
}

void InGamePanel::touchesMoved(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    if (touchesIgnored())
        return;
    if (touchesReachMenu())
        UIBasePanel::touchesMoved(touches, event);
    auto changed = snap(touches);
    std::lock_guard lock(m_touchMutex);
    // The held positions are updated at once, so the pedal check in the next cycle sees where each
    // finger is now.
    for (const auto& c : changed) {
        for (auto& held : m_touchesList) {
            if (held.id == c.id) {
                held.prev = c.prev;
                held.p = c.p;
            }
        }
    }
    m_pendingTouches.push_back({TouchBatch::Moved, std::move(changed)});
}

void InGamePanel::touchesEnded(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    if (touchesIgnored())
        return;
    if (touchesReachMenu())
        UIBasePanel::touchesEnded(touches, event);
    auto changed = snap(touches);
    std::lock_guard lock(m_touchMutex);
    for (const auto& c : changed) {
        // Only touches in the Ended phase leave the held list; any other phase reported here stays
        // in it.
        if (!c.ended)
            continue;
        auto it = std::find_if(m_touchesList.begin(), m_touchesList.end(),
                               [&](const TouchSnap& h) { return h.id == c.id; });
        if (it != m_touchesList.end())
            m_touchesList.erase(it);
    }
    m_pendingTouches.push_back({TouchBatch::Ended, std::move(changed)});
}

void InGamePanel::setTouchGate(unsigned gate, bool up) {
    // Atomic bit operations let the main thread and the game thread raise and lower gates at the
    // same time.
    if (up)
        m_touchGates.fetch_or(gate);
    else
        m_touchGates.fetch_and(~gate);
}

bool InGamePanel::touchesIgnored() const {
    // Touches are dropped when any raised gate, or the paused or leaving condition, is in
    // row().touchesIgnoredWhile.
    unsigned now = m_touchGates.load();
    if (m_touchBlocked.load())
        now |= ingame::kWhilePaused;
    if (isGoingToRelease())
        now |= ingame::kWhileLeaving;
    return (now & row().touchesIgnoredWhile) != 0;
}

std::vector<InGamePanel::TouchSnap> InGamePanel::heldTouches() const {
    // Returns a copy under the lock, so the caller can iterate without holding it.
    std::lock_guard lock(m_touchMutex);
    return m_touchesList;
}

bool InGamePanel::on(const M2DSpriteMotion* sprite, platform::Point p) {
    return sprite && sprite->checkCollision(p) != -1;
}

void InGamePanel::processTouches() {
    std::vector<TouchBatch> batches;
    {
        // Swapping empties the queue while the lock is held only briefly; the batches are then
        // handled in arrival order.
        std::lock_guard lock(m_touchMutex);
        batches.swap(m_pendingTouches);
    }
    for (const auto& b : batches) {
        if (b.kind == TouchBatch::MenuState) {
            applyMenuState(b.visible, b.enabled);
            continue;
        }
        // Menu-state reports are applied even while paused, but touch batches that arrive while
        // paused are dropped.
        if (b.touches.empty() || ispaused)
            continue;
        switch (b.kind) {
            case TouchBatch::Began:
                touchBeganOnGameThread(b.touches);
                break;
            case TouchBatch::Moved:
                if (gameState == InGameRules::kOptions && optionPanelPlugin)
                    optionPanelPlugin->touchesMoved(b.touches.front().p);
                break;
            case TouchBatch::Ended:
                touchEndedOnGameThread(b.touches);
                break;
            case TouchBatch::MenuState:
                break;
        }
    }
}

void InGamePanel::touchBeganOnGameThread(const std::vector<TouchSnap>& touches) {
    // Only the first changed touch of a batch is used.
    const platform::Point p = touches.front().p;
    Vehicle* c = car();
    touchDown(p);
    if (gameState == InGameRules::kStartUp) {
        // During start-up only one tap in the engine-start area counts. It plays the start sound,
        // starts the car and lets cycle run the fly-in; every other touch in this state does
        // nothing.
        if (!isStartUp && InGameRules::inEngineStartArea(p.x, p.y)) {
            isStartUp = true;
            playSound(kStartSound);
            if (c)
                c->startUp();
        }
        return;
    }
    if (gameState == InGameRules::kOptions) {
        if (optionPanelPlugin)
            optionPanelPlugin->touchesBegan(p);
        return;
    }
    // The HUD buttons react only while playing, when playButtonsReact allows it and the screen has
    // driving controls.
    if (gameState != InGameRules::kPlaying || !playButtonsReact() || !row().drivingControls)
        return;
    // Touch pedals exist only outside full-tilt mode. Gas shows frame 0 when pressed and 1 when
    // released; brake is the other way round.
    if (!isSecondaryCtrlOn && c) {
        if (on(gasMW.get(), p) && !c->getShouldGas()) {
            c->gas(1.0);
            gasMW->setFrameWithIndex(0);
        }
        if (on(brakeMW.get(), p) && !c->getShouldBrake()) {
            c->brake(1.0);
            brakeMW->setFrameWithIndex(1);
        }
    }
    if (on(dscMW.get(), p)) {
        // Frame 0 means stability control is off, so a tap on frame 0 switches it on and shows
        // frame 1.
        if (dscMW->getCurrentFrame() != 0) {
            isDSC = false;
            if (c)
                c->setIsStablized(false);
            dscMW->setFrameWithIndex(0);
        } else {
            isDSC = true;
            if (c)
                c->setIsStablized(true);
            dscMW->setFrameWithIndex(1);
        }
    }
    if (on(rightTopBarMW.get(), p)) {
        // row().nextCamera chooses which camera follows the current one.
        isSwitchIngameCamera = true;
        switchIngameCameraIndex = row().nextCamera(sceneCurCameraIndex());
    }
    touchDownPlaying(p);
    if (isDebug) {
        // Debug-only steering squares at the right edge; the zoom squares work only in camera 0.
        const platform::Rect left{440, 160, 40, 40}, right{440, 200, 40, 40};
        if (c && left.contains(p))
            c->steer(-60);
        if (c && right.contains(p))
            c->steer(60);
        if (sceneCurCameraIndex() == 0) {
            if (platform::Rect{20, 80, 40, 40}.contains(p))
                sceneMonitorZoom(true);
            if (platform::Rect{20, 120, 40, 40}.contains(p))
                sceneMonitorZoom(false);
        }
    }
}

void InGamePanel::touchEndedOnGameThread(const std::vector<TouchSnap>& touches) {
    Vehicle* c = car();
    // Lifting a finger releases a pedal here only in debug mode. Both the current and the previous
    // point are checked, so a finger that slid off the button still releases it.
    if (isDebug && (gameState == InGameRules::kPlaying || gameState == InGameRules::kPaused)) {
        for (const auto& t : touches) {
            if (!t.ended || !c)
                continue;
            if (!isSecondaryCtrlOn) {
                if (on(gasMW.get(), t.p) || on(gasMW.get(), t.prev)) {
                    c->releaseGas();
                    gasMW->setFrameWithIndex(1);
                }
                if (on(brakeMW.get(), t.p) || on(brakeMW.get(), t.prev)) {
                    c->releaseBrake();
                    brakeMW->setFrameWithIndex(0);
                }
            }
            if (platform::Rect{440, 160, 40, 40}.contains(t.p) ||
                platform::Rect{440, 200, 40, 40}.contains(t.p))
                c->releaseSteer();
        }
    }
    // The options page gets the first touch's end point; touchUp runs in every state.
    if (gameState == InGameRules::kOptions && optionPanelPlugin)
        optionPanelPlugin->touchesEnded(touches.front().p);
    touchUp(touches.front().p);
}

void InGamePanel::cycleTouchesChecking() {
    Vehicle* c = car();
    // In touch mode each frame, a pedal the car still holds is released when no held finger is on
    // its button. This catches fingers that slid off or lifted without an ended report. It is
    // skipped in tilt mode and debug mode.
    if (isSecondaryCtrlOn || isDebug || !c)
        return;
    bool onGas = false, onBrake = false;
    for (const auto& t : heldTouches()) {
        onGas = onGas || on(gasMW.get(), t.p);
        onBrake = onBrake || on(brakeMW.get(), t.p);
    }
    if (!onGas && c->getShouldGas()) {
        c->releaseGas();
        if (gasMW)
            gasMW->setFrameWithIndex(1);
    }
    if (!onBrake && c->getShouldBrake()) {
        c->releaseBrake();
        if (brakeMW)
            brakeMW->setFrameWithIndex(0);
    }
}

// ---------------------------------------------------------------------------------------------
// Tilt

void InGamePanel::handleAccelerations(const std::vector<GCAcceleration>& samples) {
    if (ispaused || samples.empty())
        return;
    // Only the first sample of a batch is used, and none while paused.
    const GCAcceleration& a = samples.front();
    accelX = a.x();
    accelY = a.y();
    accelZ = a.z();
    const float f = InGameRules::tiltFactor(accelSensitivity);
    bool applies = false;
    // shapedSteer reports through applies whether its result is used. When it is, on a screen with
    // driving controls, the car steers by -100 times the shaped value: 0.3 gives -30. Otherwise
    // the raw y stays in accelY.
    const double shaped = InGameRules::shapedSteer(a.y(), f, applies);
    if (applies && row().drivingControls) {
        accelY = shaped;
        if (Vehicle* c = car())
            c->steer(accelY * -100.0);
    }
    if (row().cameraRoll)
        cameraRollAngle = float(accelY * 180.0 * 0.5);
    // The options page gets the samples as well; full tilt continues only when
    // row().fullTiltInOptions is set.
    if (gameState == InGameRules::kOptions) {
        if (optionPanelPlugin)
            optionPanelPlugin->handleAccelerations(samples);
        if (!row().fullTiltInOptions)
            return;
    }
    if (isSecondaryCtrlOn && row().drivingControls)
        applyFullTilt(a);
}

void InGamePanel::applyFullTilt(const GCAcceleration& sample) {
    Vehicle* c = car();
    if (!c)
        return;
    // The tilt angle is compared with the calibration angle, or 0.5 without a canvas. fullTilt
    // picks gas, brake or neither with an amount, and the other pedal is released, so both are
    // never held at once.
    const float p = GameCanvas::processAngle(sample);
    const float rest = m_gCanvas ? m_gCanvas->calibrationAngle : 0.5f;
    const auto pedals = InGameRules::fullTilt(p, rest, InGameRules::tiltFactor(accelSensitivity));
    if (pedals.kind == InGameRules::Pedals::Gas) {
        c->gas(pedals.amount);
        c->releaseBrake();
    } else if (pedals.kind == InGameRules::Pedals::Brake) {
        c->brake(pedals.amount);
        c->releaseGas();
    } else {
        c->releaseGas();
        c->releaseBrake();
    }
}

// ---------------------------------------------------------------------------------------------
// Boundary warning and background fade

void InGamePanel::cycleSceneBoundaryLogic() {
    // While the warning is on, the blink step drives the box's alpha.
    if (sceneOutOfBoundaryWarningOn()) {
        InGameRules::blinkStep(warningBlink);
        warningBoxAlpha = warningBlink.alpha;
        if (warningBoxMW)
            warningBoxMW->setAlpha(warningBoxAlpha);
    }
    if (sceneIsBackgroundFadingIn()) {
        // A fade-in lowers screenAlpha 0.2 a frame; the frame that finds it at 0 re-enables the
        // bar and ends the fade-in. A fade-out disables the bar and raises the alpha 0.08 a frame
        // up to 1.
        if (screenAlpha <= 0) {
            setIsMenuBarControlEnable(true);
            sceneSetIsBackgroundFadingIn(false);
        } else {
            screenAlpha = std::max(screenAlpha - 0.2f, 0.0f);
        }
    } else if (sceneIsBackgroundFadingOut() && screenAlpha < 1) {
        setIsMenuBarControlEnable(false);
        screenAlpha = std::min(screenAlpha + 0.08f, 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Loading helpers

void InGamePanel::loadDashboard() {
    // These dashboard images are drawn only in camera mode 0. Anchors are in screen coordinates:
    // the km pin pivots 4/5 across its width, the power pin 3/4 across, and the wheel at its
    // centre. A wheel 100 wide gives an anchor x of 155.
    fvBGImage = picture("firstcam_BG.png");
    fvKMPinImage = picture("firstcam_km_pin.png");
    fvPowerPinImage = picture("firstcam_power_01_pin.png");
    fvSteerImage = picture("firstcam_wheel.png");
    if (fvBGImage)
        fvBGImage->setPositionWithXY(0, 0);
    if (fvKMPinImage) {
        const float w = fvKMPinImage->getFrameWidth(), h = fvKMPinImage->getFrameHeight();
        fvKMPinImage->setPositionWithXY(167, 274);
        fvKMPinImage->setAnchorPoint({167 + w * 4 / 5, 274 + h * 0.5f});
    }
    if (fvPowerPinImage) {
        const float w = fvPowerPinImage->getFrameWidth(), h = fvPowerPinImage->getFrameHeight();
        fvPowerPinImage->setPositionWithXY(256, 268);
        fvPowerPinImage->setAnchorPoint({256 + w * 3 * 0.25f, 268 + h * 0.5f});
    }
    if (fvSteerImage) {
        const float w = fvSteerImage->getFrameWidth(), h = fvSteerImage->getFrameHeight();
        fvSteerImage->setPositionWithXY(105, 200);
        fvSteerImage->setAnchorPoint({105 + w * 0.5f, 200 + h * 0.5f});
    }
    if (m_gCanvas)
        textDrawer = m_gCanvas->getTextDrawerWithIndex(0).get();
    lastMenuIndex = -1;
}

void InGamePanel::loadHud() {
    // Each button is one animation of the shared sheet. Gas starts at its released frame 1, and
    // the warning box is centred on 240, 160, the middle of the 480 × 320 landscape screen.
    gasMW = hudSprite(6);
    brakeMW = hudSprite(5);
    dscMW = hudSprite(4);
    rightTopBarMW = hudSprite(38);
    warningBoxMW = hudSprite(33);
    if (gasMW) {
        gasMW->setFrameWithIndex(1);
        gasMW->setPositionWithXY(float(435 - gasMW->getFrameWidth()),
                                 float(314 - gasMW->getFrameHeight()));
    }
    if (brakeMW)
        brakeMW->setPositionWithXY(3, float(290 - brakeMW->getFrameHeight()));
    if (dscMW) {
        dscMW->setPositionWithXY(387, 12);
        dscMW->setFrameWithIndex(isDSC ? 1 : 0);
    }
    if (rightTopBarMW) {
        rightTopBarMW->setPositionWithXY(float(507 - rightTopBarMW->getFrameWidth()), 0);
        rightTopBarMW->setFrameWithIndex(metreMode == 1 ? 0 : 1);
    }
    if (warningBoxMW)
        warningBoxMW->setPositionWithXY(float(240 - warningBoxMW->getFrameWidth() / 2),
                                        float(160 - warningBoxMW->getFrameHeight() / 2));
    if (m_gCanvas) {
        warningString = m_gCanvas->getString("Out of boundary");
        timeUpString = m_gCanvas->getString("Time's up");
    }
    warningBoxAlpha = 0;
    startUpImage = picture("Engine_button.png");
}

void InGamePanel::loadSounds() {
    if (!m_gCanvas)
        return;
    // The start sound is loaded once at volume 100, and setting startEngineVolume to 1000 starts
    // the fade in cycle. Menu music is stopped. The level's music is loaded at volume 30 only when
    // backgroundMusicID indexes the list; otherwise no track is loaded and musicTrack stays empty.
    mediaPlayer = m_gCanvas->getMediaPlayer();
    if (mediaPlayer) {
        mediaPlayer->allocSoundEffectTrackWithSubKeyWithVolumeWithReplayTimes(kStartSound, "", 100,
                                                                              1);
    }
    startEngineVolume = 1000;
    m_gCanvas->stopAndUnloadMenuBackgroundMusic();
    const auto& list = m_gCanvas->musicPathList;
    const int id = m_gCanvas->backgroundMusicID;
    if (mediaPlayer && id >= 0 && std::size_t(id) < list.size()) {
        musicTrack = list[std::size_t(id)];
        mediaPlayer->allocBackgroundMusicTrackWithSubKeyWithVolumeWithReplayTimes(musicTrack, "",
                                                                                  30, -1);
    }
}

void InGamePanel::loadOptionsPage() {
    optionPanelPlugin = std::make_unique<InGameOptionsPlugin>(m_gCanvas, this);
    optionPanelPlugin->load();
}

void InGamePanel::unload() {
    // The options page goes first, then the tracks, then the sprites and images; the base panel
    // unloads last.
    if (optionPanelPlugin) {
        optionPanelPlugin->unload();
        optionPanelPlugin.reset();
    }
    if (mediaPlayer) {
        mediaPlayer->stopTrack(kAdMusic);
        mediaPlayer->releaseBackgroundMusicTrack();
        mediaPlayer->stopTrack(kStartSound);
        mediaPlayer->releaseSoundEffectTrack(kStartSound);
        if (!musicTrack.empty())
            mediaPlayer->stopTrack(musicTrack);
        mediaPlayer->releaseBackgroundMusicTrack();
        musicTrack.clear();
    }
    gasMW.reset();
    brakeMW.reset();
    dscMW.reset();
    rightTopBarMW.reset();
    warningBoxMW.reset();
    fvBGImage.reset();
    fvKMPinImage.reset();
    fvPowerPinImage.reset();
    fvSteerImage.reset();
    startUpImage.reset();
    UIBasePanel::unload();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void InGamePanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    // While the film plays, the frame is cleared grey and covered with black instead of drawing
    // the game.
    if (!isMoviePlaying) {
        draw();
        return;
    }
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBlackSurfaceWithAlpha(1);
}

// ---------------------------------------------------------------------------------------------
// The intro film

void InGamePanel::pauseApp() {
    // The base pause is skipped while the film plays.
    if (!isMoviePlaying)
        UIBasePanel::pauseApp();
}

void InGamePanel::resumeApp() {
    // resumeMovie runs on the main queue, and the game thread waits until it has finished; it
    // stops the film if one is still playing.
    if (m_filmPlaying.load()) {
        platform::MainQueue::shared().postAndWait([this] { resumeMovie(); });
        return;
    }
    UIBasePanel::resumeApp();
}

void InGamePanel::startFilm(const std::string& file) {
    // The flags are set before the film starts so filmHoldsFrame holds frames from the start. The
    // game thread then waits while the main queue starts the film.
    m_filmPlaying.store(true);
    isMoviePlaying = true;
    platform::MainQueue::shared().postAndWait([this, file] { playMovie(file); });
}

void InGamePanel::playMovie(const std::string& file) {
    auto path = platform::bundlePath(file);
    if (!path) {
        // A missing film counts as one that has ended.
        debuglog(name() + ": film " + file + " " + screens::filmProblem(file));
        myMovieFinishedCallBack();
        return;
    }
    m_movie = screens::filmPlayer(*this, *path, platform::MoviePlayer::ControlHidden);
    m_movie->play();
}

void InGamePanel::resumeMovie() {
    if (m_movie && m_filmPlaying.load())
        m_movie->stop();
}

// Main thread: only the hand-over; the game thread runs the end-of-film steps.
void InGamePanel::myMovieFinishedCallBack() {
    m_movie.reset();
    m_filmPlaying.store(false);
    // Read and cleared by filmHoldsFrame on the game thread.
    m_filmEnded.store(true);
}

bool InGamePanel::filmHoldsFrame() {
    // Returns true while the film runs. exchange consumes the end flag, so afterFilm runs once for
    // each film end, and that frame is not held.
    if (!isMoviePlaying)
        return false;
    if (!m_filmEnded.exchange(false))
        return true;
    afterFilm();
    return false;
}

void InGamePanel::endFilm(bool playMusic) {
    // Restores the audio session and volumes. Unlike loadSounds, the music index is clamped into
    // the list, so a non-empty list always yields a track. Afterwards the state named by
    // row().stateAfterLoad is entered.
    if (MediaPlayer* player = m_gCanvas ? m_gCanvas->getMediaPlayer() : nullptr) {
        player->resetAudioSessionToPlayback();
        player->setSoundEffectMasterVolume(100);
        player->setSoundEffectMasterVolume(m_gCanvas->soundVolume);
        player->setBackgroundMusicMasterVolume(100);
        player->setBackgroundMusicMasterVolume(m_gCanvas->musicVolume);
        const auto& list = m_gCanvas->musicPathList;
        if (!list.empty()) {
            const int i = std::clamp(m_gCanvas->backgroundMusicID, 0, int(list.size()) - 1);
            musicTrack = list[std::size_t(i)];
            player->allocBackgroundMusicTrack(musicTrack);
            player->setTrackVolumeWithVolume(musicTrack, 30);
            player->setTrackReplayTimesWithReplayTimes(musicTrack, -1);
            if (playMusic)
                player->playTrack(musicTrack);
        }
    }
    isMoviePlaying = false;
    setGameState(row().stateAfterLoad);
    isPanelLoading = false;
}

void InGamePanel::draw() {
    beforeDraw();
    const int s = gameState;
    const bool beforeStart = s == InGameRules::kStartUp && !isStartUp;
    // Before the engine tap and during the objective, the screen is cleared to row().startUpGrey
    // (never below 0) instead of drawing the scene.
    if (beforeStart || s == InGameRules::kObjective) {
        const float grey = std::max(row().startUpGrey, 0.0f);
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        sceneDraw();
    }
    screens::setup2DPass();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (beforeStart && startUpImage)
        startUpImage->draw();
    if (s == InGameRules::kPlaying || s == InGameRules::kOptions || s == InGameRules::kPaused ||
        s == InGameRules::kConfirm)
        drawHud();
    drawOverlay();
    // When the subclass draws its own closing, the frame ends there, without the timer or the
    // veils.
    if (drawOwnClosing())
        return;
    if (s == InGameRules::kOptions || s == InGameRules::kPaused) {
        if (gameTimer)
            gameTimer->draw();
        drawWhiteSurfaceWithAlpha(optionPanelAlpha);
        afterDraw();
        if (optionPanelPlugin)
            optionPanelPlugin->draw();
    } else if (s == InGameRules::kConfirm) {
        if (gameTimer)
            gameTimer->draw();
        drawWhiteSurfaceWithAlpha(optionPanelAlpha);
        afterDraw();
        // The question text appears only once the veil is above 0.9, so it never shows over a
        // half-faded screen.
        if (optionPanelAlpha > 0.9f)
            drawQuestion();
    } else {
        if (gameTimer)
            gameTimer->draw();
        afterDraw();
        // In every other state the screen-fade veil goes on top of everything.
        drawWhiteSurfaceWithAlpha(screenAlpha);
    }
}

void InGamePanel::drawQuestion() {
    if (!textDrawer)
        return;
    auto bar = getMenuBar();
    const float barW = bar ? bar->getSize().width : 0;
    const platform::Rect r = menuBarDefaultRect();
    // The question fills the space right of the bar, with a 10-point margin, and is centred
    // vertically. A default rect at x 0 with a 120-wide bar gives x 130 and width 350; the width
    // is never below 1.
    const int width = int(480 - r.x - barW - 10);
    const int x = int(r.x + barW + 10);
    textDrawer->setFontRGB(0, 0, 0);
    auto lines = textDrawer->wrapStringWidthRatio(questionString(), std::max(width, 1), 1);
    const int lineH = textDrawer->getFontHeightWithRatio(1);
    int y = (320 - lineH * int(lines.size())) / 2;
    for (const auto& line : lines) {
        textDrawer->drawStringWithStringXYRatioAlpha(line, x, y, 1, optionPanelAlpha);
        y += lineH;
    }
    textDrawer->setFontRGB(1, 1, 1);
}

void InGamePanel::drawHud() {
    Vehicle* c = car();
    // The dashboard is drawn only in camera mode 0.
    if (c && sceneCurrentCameraMode() == 0) {
        if (fvBGImage)
            fvBGImage->draw();
        if (fvPowerPinImage) {
            fvPowerPinImage->setOrientation(
                InGameRules::rpmNeedle(c->getCarSimulation().getEngine().rotationalSpeed()));
            fvPowerPinImage->draw();
        }
        if (fvKMPinImage) {
            fvKMPinImage->setOrientation(InGameRules::speedNeedle(c->getVelocity().Magnitude()));
            fvKMPinImage->draw();
        }
        if (fvSteerImage) {
            fvSteerImage->setOrientation(float(InGameRules::wheelAngle(c->getSteer())));
            fvSteerImage->draw();
        }
    }
    drawHudUnder();
    if (rightTopBarMW)
        rightTopBarMW->draw();
    if (c && m_gCanvas) {
        const A3IVector3 v = c->getCarSimulation().mainCar().velocity();
        // The speed is built from the x and z velocity only and drawn at 199, 4.
        m_gCanvas->drawNumberPosXPosY(InGameRules::speedDigits(v.x, v.z, metreMode), 199, 4);
    }
    drawHudOwn();
    if (dscMW)
        dscMW->draw();
    // The pedal buttons are hidden in full-tilt mode.
    if (!isSecondaryCtrlOn) {
        if (gasMW)
            gasMW->draw();
        if (brakeMW)
            brakeMW->draw();
    }
    // The out-of-boundary box, or the time-up box once the time is over.
    const bool timeUp = warningShowsTimeUp();
    // Time-up takes precedence. The out-of-boundary text shows only while the time is not over.
    // The text is white for time-up or for a fully opaque box and black otherwise, and is centred
    // in the box.
    if (warningBoxMW && textDrawer &&
        (timeUp || (!timeOverForWarning() && sceneOutOfBoundaryWarningOn()))) {
        warningBoxMW->setAlpha(warningBoxAlpha);
        warningBoxMW->draw();
        const std::string& text = timeUp ? timeUpString : warningString;
        const int w = textDrawer->getFontWidthRatio(text, 1);
        const int h = textDrawer->getFontHeightWithRatio(1);
        const platform::Point at = warningBoxMW->getPosition();
        const int x = int(at.x) + (warningBoxMW->getFrameWidth() - w) / 2;
        const int y = int(at.y) + (warningBoxMW->getFrameHeight() - h) / 2;
        const float grey = (timeUp || warningBoxAlpha == 1.0f) ? 1.0f : 0.0f;
        textDrawer->setFontRGB(grey, grey, grey);
        textDrawer->drawStringWithStringXYRatioAlpha(text, x, y, 1, warningBoxAlpha);
        textDrawer->setFontRGB(1, 1, 1);
    }
}

void InGamePanel::drawObjectiveStrip(const std::string& name, const std::string& objective) {
    const float a = objectiveAlphaValue;
    if (!objectiveBgImage || a <= 0)
        return;
    const int w = int(objectiveBgImage->getFrameWidth());
    const int h = int(objectiveBgImage->getFrameHeight());
    const int y0 = (320 - h) / 2;
    // The strip is tiled across the 480-wide screen and centred vertically. The w > 0 check stops
    // a zero-width image from looping forever.
    for (int x = 0; w > 0 && x < 480; x += w) {
        objectiveBgImage->setPositionWithXY(x, y0);
        objectiveBgImage->setAlpha(a);
        objectiveBgImage->draw();
    }
    if (titleTextDrawer) {
        titleTextDrawer->setFontRGB(0, 0, 0);
        titleTextDrawer->drawStringWithStringXYRatioAlpha(
            name, (480 - titleTextDrawer->getFontWidthRatio(name, 1)) / 2,
            y0 + 18, 1, a);
        titleTextDrawer->setFontRGB(1, 1, 1);
    }
    if (bodyTextDrawer) {
        bodyTextDrawer->setFontRGB(0, 0, 0);
        // The body is wrapped to 430 points with a pitch of the font height plus 5, and the block
        // is centred in the strip.
        const auto lines = bodyTextDrawer->wrapStringWidthRatio(objective, 430, 1);
        const int pitch = bodyTextDrawer->fontHeight() + 5;
        const int top = y0 + (h - int(lines.size()) * pitch) / 2 + 4;
        for (std::size_t k = 0; k < lines.size(); ++k)
            bodyTextDrawer->drawStringWithStringXYRatioAlpha(
                lines[k], (480 - bodyTextDrawer->getFontWidthRatio(lines[k], 1)) / 2,
                top + int(k) * pitch, 1, a);
        bodyTextDrawer->setFontRGB(1, 1, 1);
    }
}
