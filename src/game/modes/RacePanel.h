#pragma once
// Free driving (mode 0) and art driving (mode 1): 600 seconds of driving over the driving scene
// while both rear tyres paint, two paint-colour buttons, the corner map (art driving), the
// time-up menu, the artwork preview, the end screen that saves the painted floor as a JPEG and
// adds it to the gallery index, and the restart of free driving.

#include <array>
#include <memory>
#include <string>

#include "game/modes/ArtworkPanel.h"

class GameScene;

class RacePanel : public ArtworkPanel {
  public:
    static constexpr int kColourCount = 6;
    static const std::array<std::array<float, 3>, kColourCount> kPaintColours;
    static constexpr const char* kFreeMenu = "ingameMenu_Free.xml";
    static constexpr const char* kArtMenu = "ingameMenu_Artwork.xml";
    static constexpr const char* kTimeUpFree = "ingameTimeUpMenuFree.xml";
    static constexpr const char* kTimeUpArt = "ingameTimeUpMenuArtwork.xml";

    // initWithName:gameMode:carType:Canvas:
    RacePanel(std::string name, int gameMode, std::string carType, GameCanvas* canvas);
    ~RacePanel() override;

    void load(int percentage) override;
    void unload() override;

    int gameMode = 0;
    std::string carType;
    int paintColorRightIndex = 1, paintColorLeftIndex = 1;
    bool isTimeUp = false;

    // The colour buttons' presses (game thread).
    void pressRightColour();
    void pressLeftColour();

  protected:
    Vehicle* car() const override;
    void sceneCycle() override;
    void sceneCycleCamera() override;
    void sceneDraw() override;
    void sceneSetCurrentCamera(int i) override;
    int sceneCurCameraIndex() const override;
    int sceneCurrentCameraMode() const override;
    void sceneSet3rdCameraToStartUpPos() override;
    void sceneMoveTo3rdCameraToPlayPos(int total, int n) override;
    void sceneMonitorZoom(bool in) override;
    bool sceneOutOfBoundaryWarningOn() const override;
    bool sceneIsBackgroundFadingIn() const override;
    bool sceneIsBackgroundFadingOut() const override;
    void sceneSetIsBackgroundFadingIn(bool v) override;

    void enterState(int state) override;
    void dispatchMenu(const std::string& file, int code) override;
    void cyclePlaying() override;
    void cycleState() override;
    void advanceCycleCount() override { cycleCount = InGameRules::nextRaceCycleCount(cycleCount); }
    void touchDownPlaying(platform::Point p) override;
    void touchUp(platform::Point p) override;
    void drawHudOwn() override;
    bool warningShowsTimeUp() const override { return isTimeUp; }
    void reloadTexts() override;
    void cycleSave() override;

    void finish();
    void restart();
    void save();
    void pressColour(int& index, int tyre, M2DSpriteMotion* button);

    std::shared_ptr<GameScene> scene;
    std::shared_ptr<Vehicle> vehicle;
    std::unique_ptr<M2DSpriteMotion> paintColorRightMW, paintColorLeftMW;
    std::unique_ptr<M2DSpriteMotion> mapBgMW, mapArtworkBgMW, mapBgRingMW;
    std::unique_ptr<M2DOpenGLImage> cornerSampleMapImage;
};
