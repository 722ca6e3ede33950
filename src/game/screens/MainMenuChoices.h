#pragma once
// What the main menu does with a menu choice: the code table of each menu file, the next menu
// file once the bar has slid out, the locked items and the reopening of the last game's
// sub-menu. The screen supplies the effects through Host; the state lives here.

#include <any>
#include <string>
#include <vector>

class MainMenuChoices {
  public:
    static constexpr const char* kMainFile = "mainMenuFULL.xml";
    static constexpr const char* kCarFileSaved = "mainMenuSelectCar_0.xml";
    static constexpr const char* kCarFileDefault = "mainMenuSelectCar_1.xml";
    static constexpr const char* kConeFile = "ConeSlalom.xml";
    static constexpr const char* kColorFile = "ColorYourWorld.xml";
    static constexpr const char* kNavigationFile = "TravellingJ5Man_new.xml";

    class Host {
      public:
        virtual ~Host() = default;
        // A screen event (then the screen is going to be released).
        virtual void postEvent(const std::string& name, std::any data) = 0;
        // The bar slides out (animated).
        virtual void slideBarOut() = 0;
        virtual void tutorialSetMode(int mode) = 0;
        virtual void tutorialReset() = 0;
        virtual void recordSetMode(int mode, int level) = 0;
        virtual void recordReset() = 0;
        virtual void playTutorialFilm(const std::string& file) = 0;
        virtual void goOptionMenu() = 0;
        virtual void goAboutMenu() = 0;
        virtual void goLeaderboardMenu() = 0;
        virtual void setPreviousGame(int game) = 0;
        virtual void setTjmIsPlayMovie(bool on) = 0;
        virtual void setNextBackgroundImage(int index) = 0;
        virtual int backgroundCount() = 0;
        virtual int randomNumber() = 0;
        virtual bool preferGerman() = 0;
    };

    explicit MainMenuChoices(Host& host) : m_host(host) {}

    // The menu choice (title, item or -1) on the current menu file, then the background rule.
    void choose(int title, int item);
    // The file that follows when the bar has slid out.
    std::string nextMenuFile(bool hasSavedCar) const;
    // Items of title 0 to lock on the current file.
    std::vector<int> lockedItems(int coneChallengeCurLevel, int tjmOpenedLevel) const;

    // State (game thread).
    std::string menuFile = kMainFile;
    int panelMode = 0;
    int mode = 0;
    int level = 0;
    int nextBackgroundIndex = 0;
    bool isMenuFadingOut = false;
    bool isEnterRecordPage = false;
    bool isEnterTutorialPage = false;
    bool isEnterMainMenuPage = false;
    bool isDrawTutorial = false;

  private:
    void slideOut();
    void post(const std::string& name, std::any data = {});

    Host& m_host;
    bool m_slid = false;   // this choice slid the bar out
    bool m_asked = false;  // this choice asked for the records or the tutorial page
};
