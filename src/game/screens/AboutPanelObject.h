#pragma once
// The about pages: the game, its maker and the maker's community service, with the version and
// links. A tapped link asks first: the page fades out, the question fades in and the menu bar
// comes back with "yesNo.xml"; "yes" opens the page in the system browser and ends the program
// in order, "no" brings the page and "aboutMenu.xml" back.
//
// AboutPage holds what both hosts share (texts, pictures, fades, question, links); the main
// menu's page object and the stand-alone screen ("about") differ in layout and leaving.
// Threads: everything runs on the game thread; the main thread's touch handlers only queue the
// landscape point, replayed at the start of the next cycle.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/screens/MainMenuPages.h"
#include "platform/Geometry.h"

class GameCanvas;
class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class MainMenuPanel;
class UIBasePanel;

struct AboutLinks {
    // The hosts are settings of ours; the paths are fixed.
    static std::string brandModelPage();      // "/j5" on the brand's host
    static std::string serviceAboutPage();    // "/mobile/about.html" on the service's host
    static std::string serviceMobileStart();  // "/" on the service's mobile host
    static std::string makerHomePage();       // "/trelk/index.php" on the maker's host
    static std::string dealerMapSearch();     // "/maps?q=QOR%20Dealer" on a map search host
};

class AboutPage {
  public:
    enum Link { LinkBrandText = 0, LinkMakerText, LinkServiceLogo, LinkMakerLogo, LinkCount };
    static constexpr const char* kMenuFile = "aboutMenu.xml";
    static constexpr const char* kYesNoFile = "yesNo.xml";

    AboutPage(GameCanvas* canvas, UIBasePanel* host, bool standAlone);
    virtual ~AboutPage();

    void loadTexts();
    void loadPictures();
    void reloadText();
    void unloadAll();
    void setAboutState(int page) { aboutState = page; }
    void initAboutPage() { currentAboutPosX = 0; }

    // Game thread.
    void cycleAbout();
    void drawAbout();
    // Menu code: title x 100 + item + 1. Back (200) goes to leaveAbout.
    void selectedMenuCode(int code);
    void menuStateChanged(bool visible, bool enable);
    // Landscape points (game thread).
    void touchBeganAt(platform::Point p);
    void touchMovedAt(platform::Point p);
    void touchEndedAt(platform::Point p);
    // Main thread: queued for the next cycle.
    void queueTouch(int phase, const platform::TouchSet& touches);

    // The link a tap on a page's area sets, or none.
    std::string linkAddress(Link link) const;
    // Wrap width right of the menu bar.
    int wrapWidth() const;

    // State (tests).
    int aboutState = 0;
    int currentAboutPosX = 210;
    float backgroundAlpha = 1;
    bool isBackgroundFadingIn = false, isBackgroundFadingOut = false;
    bool enableZoom = true;
    bool isAskingQuit = false;
    bool isAskedQuit = false;
    std::string webSite;
    bool pressed[LinkCount] = {false, false, false, false};
    platform::Rect linkRect[LinkCount];

  protected:
    virtual void leaveAbout() = 0;
    // "yes": the browser opens and the run ends in order.
    virtual void openAndQuit(const std::string& address);
    // Link areas and logo places for the current content x.
    void updateLinkRects();

  private:
    void drawPage0(int x);
    void drawPage1(int x);
    void drawQuestion();
    int areaAt(platform::Point p) const;

    GameCanvas* gCanvas;  // not owned
    UIBasePanel* host;    // not owned
    bool m_standAlone;
    platform::Rect menuBarDefaultRect{10, 0, 140, 320};
    M2DTextDrawer* titleTextDrawer = nullptr;
    M2DTextDrawer* bodyTextDrawer = nullptr;
    std::string getMoreGameText, broughtToYouText, trelkAbout, qorAbout, trelkWebsite, qorWebsite,
        areYouSureString, versionText;
    std::vector<std::string> getMoreGameTextArray, trelkAboutArray, qorAboutArray;
    std::unique_ptr<M2DOpenGLImage> qorLogo, trelkLogo, mpobixLogo, mpobixButton;
    std::unique_ptr<M2DSpriteMotion> qorSprite;  // the stand-alone screen's game logo
    std::mutex m_touchMutex;
    struct QueuedTouch {
        int phase;
        platform::Point p;
    };
    std::vector<QueuedTouch> m_touches;
};

// The main menu's about page.
class AboutPanelObject : public MainMenuPage, public AboutPage {
  public:
    // initWithName:Canvas:MainMenuPanel: (the name is not kept); runs load.
    AboutPanelObject(const std::string& name, GameCanvas* canvas, MainMenuPanel* host);
    ~AboutPanelObject() override;

    void load();
    void unload() { unloadAll(); }
    void drawAboutPage() { drawAbout(); }

    // MainMenuPage
    void cycle() override { cycleAbout(); }
    void draw() override { drawAbout(); }
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu) override;
    void menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enable) override {
        menuStateChanged(visible, enable);
    }
    void reloadText() override { AboutPage::reloadText(); }
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;

  protected:
    void leaveAbout() override;

  private:
    MainMenuPanel* basePanel;  // not owned
};
