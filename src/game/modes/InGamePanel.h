#pragma once
// The frame every game screen is built on: the game-state machine, the start-up (engine-start
// tap, camera fly-in, start-sound fade), pause and resume, the embedded options page, the
// in-game menus with their codes and yes/no questions, the driving controls with tilt and
// full tilt, the heads-up display and the drawing order. A screen gives its scene and car
// through the scene hooks and adds its own states, menu codes and overlays.
//
// Threads: the touch handlers run on the main thread; they only hand the touches over (a
// snapshot queue and the held-touch list, each under its own lock held for the copy) and feed
// the menu bar. Everything else, including what the touches do, runs on the game thread at the
// start of the next frame. Menu-bar state reports are handed over the same way.

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/modes/InGameOptionsPage.h"
#include "game/modes/InGameRules.h"
#include "game/modes/InGameScreens.h"
#include "game/ui/UIBasePanel.h"

class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class MediaPlayer;
class Vehicle;
namespace platform {
class MoviePlayer;
}

class InGamePanel : public UIBasePanel {
  public:
    // The screen's in-game menu file and its row of the screen-differences table.
    struct Traits {
        std::string inGameMenu;
        ingame::Screen screen = ingame::Screen::Driving;
        // The row's in-game menu file for a game mode.
        static Traits of(ingame::Screen screen, int mode = 0) {
            return {ingame::screenRow(screen).inGameMenu(mode), screen};
        }
    };

    // A touch as the game thread sees it: identity, screen point now and before.
    struct TouchSnap {
        std::uintptr_t id = 0;
        platform::Point p, prev;
        bool ended = false;
    };

    InGamePanel(std::string name, GameCanvas* canvas, Traits traits);
    ~InGamePanel() override;

    // State machine (game thread).
    virtual void setGameState(int state);
    int getGameState() const { return gameState; }

    // The screen's row of the screen-differences table.
    const ingame::ScreenRow& row() const { return ingame::screenRow(traits.screen); }

    // Frame and drawing (game thread). While the intro film plays the screen draws black.
    void cycle() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void draw() override;
    void unload() override;
    // No pause while the intro film plays; a resume then ends the film.
    void pauseApp() override;
    void resumeApp() override;

    // The intro film (main thread): its end, or a missing film, is handed to the game thread,
    // which acts on it in its next frame (afterFilm).
    void playMovie(const std::string& file);
    void resumeMovie();
    void myMovieFinishedCallBack();
    bool isMoviePlaying = false;  // game thread's view
    bool isPanelLoading = false;

    // Input.
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void handleAccelerations(const std::vector<GCAcceleration>& samples) override;

    // Menu-bar reports.
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;
    void menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enabled) override;

    void switchLanguage(const std::string& code);

    // The frame's fields (the screens and tests read them).
    Traits traits;
    bool isSecondaryCtrlOn = false;
    int accelSensitivity = 0;
    double accelX = 0, accelY = 0, accelZ = 0;
    bool isDSC = false;
    bool isSwitchIngameCamera = false;
    int switchIngameCameraIndex = 0;
    bool isStartUp = false;
    int startUpCycle = 0;
    int startEngineVolume = -1;
    int metreMode = 0;
    bool isDebug = false;
    float warningBoxAlpha = 0;
    InGameRules::Blink warningBlink;
    float screenAlpha = 0;
    float optionPanelAlpha = 0;
    bool isReturnInGameMenu = false;
    int lastMenuIndex = -1;
    int cycleCount = 0;
    float cameraRollAngle = 0;
    float objectiveAlphaValue = 0;
    // The objective popup at objectiveAlphaValue: the strip across the screen, the game's name
    // and its objective centred on it.
    void drawObjectiveStrip(const std::string& name, const std::string& objective);
    bool isObjectiveFading = false;

    static constexpr const char* kStartSound = "start_engine.wav";
    static constexpr const char* kAdMusic = "J5ad.mp3";
    static constexpr const char* kExitQuestion = "yesNo.xml";
    static constexpr const char* kRetryQuestion = "ingameRetryYesNo.xml";

    // The held touches (a copy).
    std::vector<TouchSnap> heldTouches() const;

  protected:
    // The screen's scene and car. A screen without them keeps the defaults.
    virtual Vehicle* car() const { return nullptr; }
    virtual void sceneCycle() {}
    virtual void sceneCycleCamera() {}
    virtual void sceneDraw() {}
    virtual void sceneSetCurrentCamera(int) {}
    virtual int sceneCurCameraIndex() const { return 0; }
    virtual int sceneCurrentCameraMode() const { return -1; }
    virtual void sceneSetCameraTile(float) {}
    virtual void sceneSet3rdCameraToStartUpPos() {}
    virtual void sceneMoveTo3rdCameraToPlayPos(int total, int n) { (void)total, (void)n; }
    virtual void sceneMonitorZoom(bool in) { (void)in; }
    virtual bool sceneOutOfBoundaryWarningOn() const { return false; }
    virtual bool sceneIsBackgroundFadingIn() const { return false; }
    virtual bool sceneIsBackgroundFadingOut() const { return false; }
    virtual void sceneSetIsBackgroundFadingIn(bool) {}

    // The screen's own parts of the frame.
    virtual void enterState(int state) { (void)state; }  // after the shared entry actions
    virtual void dispatchMenu(const std::string& file, int code) { (void)file, (void)code; }
    virtual void cycleFirst() {}    // before the held-touch check
    virtual void cyclePlaying() {}  // state 1, after the timer
    virtual void cycleState() {}    // the screen's own states
    virtual void advanceCycleCount() { cycleCount = cycleCount >= 1000 ? 0 : cycleCount + 1; }
    virtual void touchDown(platform::Point p) { (void)p; }         // any state, first
    virtual void touchDownPlaying(platform::Point p) { (void)p; }  // state 1, own buttons
    virtual void touchUp(platform::Point p) { (void)p; }
    virtual void drawHudUnder() {}                   // before the speed bar
    virtual void drawHudOwn() {}                     // after the speed digits
    virtual void drawOverlay() {}                    // the state's overlay
    virtual bool drawOwnClosing() { return false; }  // true: the state closed itself
    virtual bool warningShowsTimeUp() const { return false; }
    virtual bool touchesReachMenu() const { return true; }  // false while saving
    virtual bool timeOverForWarning() const;
    virtual void reloadTexts() {}  // the screen's own texts, after a language switch
    virtual bool playButtonsReact() const { return true; }  // false: state-1 buttons are dead
    // The text of the open yes/no question (the exit question's here).
    virtual const std::string& questionString() const { return areYouSureExitString; }

    // Sound hooks (the start sound's play time and volume).
    virtual double startSoundTime() const;
    virtual void setStartSoundVolume(int volume);

    // Game thread: plays the intro film, waiting until the main thread has started it.
    void startFilm(const std::string& file);
    // Game thread, first in a frame: true while the film plays (the frame does nothing more);
    // the frame after its end runs afterFilm() first.
    bool filmHoldsFrame();
    virtual void afterFilm() {}
    // The end of the film: the audio session back to playback, the sound volumes set again,
    // the in-game music allocated (and played when asked), then the state after loading.
    void endFilm(bool playMusic);

    // Touch gates a screen raises and lowers (film, loading, a tour being counted up); the frame
    // drops touches while a gate of its row's set is up. Any thread.
    void setTouchGate(unsigned gate, bool up);
    // Main thread: whether a touch arriving now is dropped.
    bool touchesIgnored() const;

    // Shared menu actions.
    void openOptionsPage();
    void askQuestion(const std::string& file);
    void answerNo();
    // Posts a screen event and, when asked, marks the screen as leaving.
    void postEvent(const std::string& name, std::any data, bool leaving);
    // Load helpers of the screens with a car.
    void loadDashboard();    // step 20
    void loadHud();          // step 40
    void loadSounds();       // step 70
    void loadOptionsPage();  // step 80
    void drawHud();
    void cycleTouchesChecking();
    void cycleSceneBoundaryLogic();
    bool isQuestionFile(const std::string& file) const {
        return file == kExitQuestion || file == kRetryQuestion;
    }
    static bool on(const M2DSpriteMotion* sprite, platform::Point p);

    std::unique_ptr<M2DSpriteMotion> gasMW, brakeMW, dscMW, rightTopBarMW, warningBoxMW;
    std::unique_ptr<M2DOpenGLImage> fvBGImage, fvKMPinImage, fvPowerPinImage, fvSteerImage;
    std::unique_ptr<M2DOpenGLImage> startUpImage;
    M2DTextDrawer* textDrawer = nullptr;
    std::string warningString, timeUpString, areYouSureExitString;
    std::unique_ptr<InGameOptionsPage> optionPanelPlugin;
    MediaPlayer* mediaPlayer = nullptr;
    std::string musicTrack;  // the in-game music allocated at load

  private:
    // What the main thread handed over, in arrival order: touches or a menu-bar report.
    struct TouchBatch {
        enum Kind { Began, Moved, Ended, MenuState } kind = Began;
        std::vector<TouchSnap> touches;
        bool visible = false, enabled = false;  // MenuState
    };
    static std::vector<TouchSnap> snap(const platform::TouchSet& touches);
    void processTouches();
    void touchBeganOnGameThread(const std::vector<TouchSnap>& touches);
    void touchEndedOnGameThread(const std::vector<TouchSnap>& touches);
    void applyMenuState(bool visible, bool enabled);
    void resumeToState(int state);
    void cycleConfirmation();
    void drawQuestion();
    void applyFullTilt(const GCAcceleration& sample);

    std::shared_ptr<platform::MoviePlayer> m_movie;  // main thread
    std::atomic<bool> m_filmEnded{false};            // main -> game thread
    std::atomic<bool> m_filmPlaying{false};
    mutable std::mutex m_touchMutex;  // m_touchesList, m_pendingTouches
    std::vector<TouchSnap> m_touchesList;
    std::vector<TouchBatch> m_pendingTouches;
    std::atomic<std::thread::id> m_gameThread{};  // the thread that runs cycle
    std::atomic<bool> m_touchBlocked{false};      // ispaused, as the main thread sees it
    std::atomic<bool> m_menuTouchesOff{false};
    std::atomic<unsigned> m_touchGates{0};
    bool m_questionBarPending = false;  // the old bar must slide out first
};
