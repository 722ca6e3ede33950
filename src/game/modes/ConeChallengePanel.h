#pragma once
// The cone challenge: one of five courses against a clock counting up. Passing the slalom
// cones on their side, circling the donut cones and hitting the hitting cones, then stopping in
// the parking bay ends the run; every cone not done costs time. The total earns a medal, gold
// and silver open the next level, each level keeps its five best results, a new best is flagged
// for upload, and good results are posted.

#include <memory>
#include <optional>
#include <string>

#include "game/modes/ConeRules.h"
#include "game/modes/InGamePanel.h"

class ConeChallengeScene;
class M2DOpenGLImage;
class M2DSpriteMotion;

class ConeChallengePanel : public InGamePanel {
  public:
    static constexpr const char* kInGameMenu = "ingameConeChallenge.xml";
    static constexpr const char* kResultMenu = "ingameConeChallengeResult.xml";
    static constexpr const char* kResultFailMenu = "ingameCCResultFailPass.xml";

    // initWithName:gameLevel:carType:Canvas:. A level outside 1..5 is taken as 1 (logged).
    ConeChallengePanel(std::string name, int level, std::string carType, GameCanvas* canvas);
    ~ConeChallengePanel() override;

    void load(int percentage) override;
    void unload() override;

    int level = 1;
    std::string carType;
    int slalomConeMissNum = 0, donutConeMissNum = 0, hittingConeMissNum = 0;
    double penaltyTime = 0;
    double finalTime = 0;
    int medal = 0;
    float resultBgAlpha = 0;
    cone::RestartSequence restartSequence;
    ConeChallengeScene* getScene() const { return scene.get(); }

    void calculatePenaltyTime();
    void saveRecord();
    void feedSocialMessage();
    void restartGame();
    // The result page's time lines: the time driven and the total with the penalties.
    std::string resultElapsedText() const;
    std::string resultTotalText() const;

  protected:
    Vehicle* car() const override;
    void sceneCycle() override;
    void sceneCycleCamera() override;
    void sceneDraw() override;
    void sceneSetCurrentCamera(int i) override;
    int sceneCurCameraIndex() const override;
    int sceneCurrentCameraMode() const override;
    void sceneSetCameraTile(float angle) override;
    void sceneSet3rdCameraToStartUpPos() override;
    void sceneMoveTo3rdCameraToPlayPos(int total, int n) override;
    void enterState(int state) override;
    void dispatchMenu(const std::string& file, int code) override;
    void cycleFirst() override;
    void cyclePlaying() override;
    void cycleState() override;
    void drawOverlay() override;
    bool drawOwnClosing() override;
    void touchUp(platform::Point p) override;
    void reloadTexts() override;
    // The retry question's text while the retry question is open, else the exit question's.
    const std::string& questionString() const override;

  private:
    void enterResult();
    void cycleRestart();
    void leaveForMainMenu();
    void drawConeObjectivePopup();
    void drawResultPage();

    std::shared_ptr<ConeChallengeScene> scene;
    std::shared_ptr<Vehicle> vehicle;
    std::unique_ptr<M2DSpriteMotion> resultWordBg, coneThumbNail, mwMedal;
    std::string resultTitle, resultTimeUsed, resultPenalty, resultTimeTotal, areYouSureRetryString,
        gameNameString, gameObjectiveFirstString, gameObjectiveWinString, winningContent;
    bool m_runScored = false;  // this run is evaluated, stored and sent
};
