#pragma once
// The hub screen: the slide-out main menu over a cross-fading background picture (or a game
// mode's tutorial list), its sub-menus, and the pages it hosts (records; about, options and
// leaderboard).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "game/screens/MainMenuChoices.h"
#include "game/screens/MainMenuPages.h"
#include "game/ui/UIBasePanel.h"

class M2DSpriteMotion;
class RecordObject;
class TutorialObject;

namespace platform {
class MoviePlayer;
}

class MainMenuPanel : public UIBasePanel, private MainMenuChoices::Host {
  public:
    MainMenuPanel(std::string name, GameCanvas* canvas);
    ~MainMenuPanel() override;

    void load(int percentage) override;
    void cycle() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void draw() override;
    void unload() override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void resumeApp() override;
    void handleAccelerations(const std::vector<GCAcceleration>& samples) override;
    void layoutSubviews(GCView& view) override;

    void backMainMenu();
    // The options page's language switch: canvas, popups, bar and every hosted page.
    void switchLanguage(const std::string& code);
    void goAboutMenu() override;
    void goOptionMenu() override;
    void goLeaderboardMenu() override;
    void setNextBackgroundImage(int index) override;

    // Main thread: the tutorial film.
    void playMovie(const std::string& file);
    void myMovieFinishedCallBack();
    void resumeMovie();

    const MainMenuChoices& choices() const { return m_choices; }
    int panelMode() const { return m_choices.panelMode; }
    float backgroundAlphaForTest() const { return backgroundAlpha; }

  protected:
    void menuBarStateChanged(bool visible, bool enable) override;

  private:
    // MainMenuChoices::Host
    void postEvent(const std::string& name, std::any data) override;
    void slideBarOut() override;
    void tutorialSetMode(int mode) override;
    void tutorialReset() override;
    void recordSetMode(int mode, int level) override;
    void recordReset() override;
    void playTutorialFilm(const std::string& file) override;
    void setPreviousGame(int game) override;
    void setTjmIsPlayMovie(bool on) override;
    int backgroundCount() override;
    int randomNumber() override;
    bool preferGerman() override;

    void cycleMenuMode();
    void cyclePageMode();
    // The bar for the current file, placed hidden and slid in, with the item locks.
    void showMenuFile();
    void applyLocks();
    void reopenLastGame();
    bool touchesIgnored() const;
    // Main thread: the call on the shown page and the tutorial list, unless a popup is up or
    // the pages are going.
    template <class Call>
    void touchPages(Call call);
    MainMenuPage* touchedPage();
    MainMenuPage* touchedTutorial();
    MainMenuPage* page();
    MainMenuPage* pageFor(int panelMode);

    MainMenuChoices m_choices{*this};
    std::unique_ptr<M2DSpriteMotion> mmBackgroundMW;
    float backgroundAlpha = 0;
    bool isBackgroundFadingOut = false, isBackgroundFadingIn = false;
    bool isEnterAboutPage = false, isEnterOptionPage = false, isEnterLeaderboardPage = false;
    bool m_settledLogged = false;
    // The game thread sets and drops the pages under m_pagesMutex; a touch or a layout on the
    // main thread holds it from its check to the end of its call, so unload never frees a page
    // that call is in. Never held while a page is destroyed.
    std::mutex m_pagesMutex;
    std::unique_ptr<MainMenuPage> aboutObject, optionObject, leaderboardObject;
    std::unique_ptr<RecordObject> recordObject;
    std::unique_ptr<TutorialObject> tutorialObject;
    std::atomic<bool> m_tutorialShownShared{false};  // for the touch handlers
    std::shared_ptr<platform::MoviePlayer> movie;  // main thread
    std::atomic<bool> isMoviePlaying{false};
    std::atomic<int> m_panelModeShared{0};  // for the touch handlers
};
