#pragma once
// The navigation puzzle's screen: a stage map with its cities in the 2D map view; the player
// taps the cities into a closed tour, a meter counts the route's length up, and a tour no longer
// than the stored shortest one (in whole map pixels) wins. Time records per level, progress
// through three stages of ten levels, the bonus after the last level, a social-network post
// after every fifth level, pan, pinch-zoom and momentum on the map, and the intro film.
//
// Threads: the touch handlers (main thread) only hand the touches over; the tour, the cities'
// flags and the map view are changed on the game thread at the start of the next frame. The
// film's end notice is handed over the same way.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/modes/InGamePanel.h"
#include "game/modes/Scene2D.h"
#include "game/modes/TSPResult.h"
#include "game/modes/TSPTour.h"

class TravelingSalesmanPanel : public InGamePanel {
  public:
    static constexpr const char* kInGameMenu = "ingameMenu_TJM.xml";
    static constexpr const char* kLoseMenu = "TravellingJ5Man_0.xml";
    static constexpr const char* kWinMenu = "TravellingJ5Man_1.xml";
    static constexpr const char* kFinalMenu = "makingOfMenu.xml";
    static constexpr const char* kFilm = "traveling_j5_man.m4v";
    static constexpr const char* kSelectSound = "tjm_select.wav";
    static constexpr const char* kBackSound = "tjm_back.wav";
    static constexpr const char* kPassSound = "tjm_pass.wav";
    static constexpr const char* kFailSound = "tjm_fail.wav";

    // initWithName:gameMode:carType:Canvas:Level: (mode and car unused). The level code is
    // clamped to 0..29; the canvas's current stage and level are set from it.
    TravelingSalesmanPanel(std::string name, int gameMode, std::string carType,
                           GameCanvas* canvas, int levelCode);
    ~TravelingSalesmanPanel() override;

    void load(int percentage) override;
    void unload() override;
    void cycle() override;
    void draw() override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void handleAccelerations(const std::vector<GCAcceleration>& samples) override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;

    // (Re)starts the level from its file; false (with a console line) when the file is missing
    // or refused, leaving an empty level.
    bool loadLevelIndex(int stage, int level);
    void finishGame();
    void resetIconAnimation() { tour.resetIconAnimation(); }
    void reloadText();

    // A touch as the game thread receives it: where, and how many fingers the event had.
    struct TouchInput {
        enum Kind { Began, Moved, Ended } kind = Began;
        platform::Point p;
        int count = 1;
        platform::Point second;  // another finger, when count >= 2
    };
    // Game thread: acts on one handed-over touch (tests call it directly).
    void applyTouch(const TouchInput& t);

    // The social-network post after every fifth level (level 5 or 10 of a stage, time text);
    // by default the canvas's post.
    std::function<void(int, const std::string&)> socialPost;

    int stage = 0, level = 0;
    TSPTour tour;
    TSPResult result;
    std::unique_ptr<Scene2D> scene2d;
    bool isShowResult = false;
    bool isGameWin = false, isNewRecord = false;
    bool enableScrolling = true;
    platform::Point previousTouch;
    float touchesDistance = 500;
    bool levelRefused = false;  // the level file was missing or malformed
    std::string strLevel;
    std::vector<std::string> finishGameArr;
    float finishGameTextRatio = 1.0f;

  protected:
    void cycleFirst() override;
    void cyclePlaying() override;
    void cycleState() override;
    void touchUp(platform::Point p) override;
    void reloadTexts() override { reloadText(); }
    // Hit tests, on the signs as last drawn: is city i's sign under the point; the undo button.
    virtual bool cityHit(int i, platform::Point p) const;
    virtual bool undoAt(platform::Point p) const;
    // The first city, in list order, whose sign is under the point; -1 none.
    int cityAt(platform::Point p) const;

  private:
    void afterFilm() override;
    void queueTouch(TouchInput::Kind kind, const platform::TouchSet& touches,
                    const platform::TouchEventInfo& event);
    void updateTouchGate();
    void retryLevel();
    void resultChoice(int title);
    void drawPlayField();
    void drawMeter();
    void drawResult();
    void drawQuestionText();
    void playEffect(const char* name);

    std::unique_ptr<M2DOpenGLImage> imgMap, imgDotOn, imgNum;
    std::unique_ptr<M2DSpriteMotion> mwUndo, mwMeter, mwClock, mwTouchEffect, mwLastPointEffect,
        resultWordBg;
    std::vector<std::unique_ptr<M2DSpriteMotion>> icons;  // one per city
    std::vector<int> iconAnimationIndex;
    std::string strGameWin, strGameLoseTemplate, strFinishTime, strBestTime, strNewRecord,
        areYouSureRetryString, gameNameString, gameObjectiveString, strWinningContent;

    std::mutex m_inputMutex;
    std::vector<TouchInput> m_inputs;
    bool m_leftForRefusal = false;
};
