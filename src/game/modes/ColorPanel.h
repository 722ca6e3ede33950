#pragma once
// The colour mode's screen: time attack (mode 2, 180 s down) and survival (mode 3, count-up),
// played on the colour scene. Balls are spawned by the screen's rules, scored through the
// scene's bubble events with splash sounds and banners; the run ends on the clock or after 20
// failures, with the result page, the top-list entry, the end screen that saves the painted
// floor, the artwork preview and the intro film before the objective popup.
//
// Threads: the film's end notice (main thread) is handed to the game thread through an atomic
// flag and acted on in the next frame; the artwork's file write, index entry and album copy run
// on a worker thread whose end the game thread polls. Everything else runs on the game thread.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "game/modes/ArtworkPanel.h"
#include "game/modes/ColorModeRules.h"
#include "game/modes/ColorScene.h"

class ColorPanel : public ArtworkPanel, public ColorSceneListener {
  public:
    static constexpr const char* kInGameMenu = "ingameMenu_Color.xml";
    // The end-of-run menu: the free-driving file's titles in this screen's code order.
    static constexpr const char* kEndOfRunMenu = "ingameTimeUpMenuColor.xml";
    static constexpr const char* kFilm = "color_ur_world.m4v";

    // initWithName:gameMode:GameTime:carType:Canvas: (the play time is not used).
    ColorPanel(std::string name, int gameMode, int gameTime, std::string carType,
               GameCanvas* canvas);
    ~ColorPanel() override;

    void load(int percentage) override;
    void unload() override;
    void cycle() override;

    // The scene's events (game thread).
    void hitBubbleEventWithBubbleSizeBubbleNum(float size, int num) override;
    void selfExplodeBubbleEventWithBubbleSizeBubbleNum(float size, int num) override;
    void circledBubbleEventWithBubbleSizeBubbleNum(float size, int num) override;

    ColorScene* getScene() const { return scene.get(); }
    const ColorModeRules& getRules() const { return rules; }
    ColorModeRules& rules_() { return rules; }

    int gameMode;
    std::string carType;
    bool isGoingToSaveRecord = false;
    bool isSaveComplete = false;
    bool isNeedSendSocial = false;
    int recordPlace = -1;  // where the score entered its list, -1 nowhere

  protected:
    Vehicle* car() const override;
    void sceneCycle() override;
    void sceneCycleCamera() override;
    void sceneDraw() override;
    void sceneSetCurrentCamera(int i) override;
    int sceneCurCameraIndex() const override;
    int sceneCurrentCameraMode() const override;
    void sceneSetCameraTile(float t) override;
    void sceneMoveTo3rdCameraToPlayPos(int total, int n) override;

    void enterState(int state) override;
    void dispatchMenu(const std::string& file, int code) override;
    void cycleFirst() override;
    void cyclePlaying() override;
    void cycleState() override;
    void touchUp(platform::Point p) override;
    void drawHudUnder() override;
    void drawHudOwn() override;
    void drawOverlay() override;
    bool timeOverForWarning() const override { return rules.hasEnded(); }
    void cycleSave() override;
    bool playButtonsReact() const override;
    // The survival count in the heads-up display: gone once the result page (which lists it,
    // its title where the count stood) is up.
    bool showsSurvivalCounter() const;
    const std::string& questionString() const override;
    void reloadTexts() override;

  private:
    void afterFilm() override;
    void loadTexts();
    void saveRecord();
    void startSave();
    void finishSave();
    void drawResultPage();
    void splash(ColorModeRules::Splash kind);
    void endRunScreen();

    ColorModeRules rules;
    std::shared_ptr<ColorScene> scene;
    std::shared_ptr<Vehicle> vehicle;
    std::unique_ptr<ColorSplashPool> failPool, successPool;
    std::unique_ptr<M2DSpriteMotion> scoreBgMW, ballCountBgMW, mapBgMW, resultScoreBgMW,
        resultCircledBgMW, resultExplodedBgMW, resultTimeBgMW;
    std::string gameNameString, gameObjectiveString, areYouSureRetryString, resultString,
        resultScoreString, resultCircledString, resultExplodedString, resultTimeString;
    std::thread m_saveThread;
    std::atomic<bool> m_saveDone{false};
    bool m_saveOk = false;  // written by the save thread before m_saveDone
};
