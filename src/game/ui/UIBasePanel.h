#pragma once
// The base of every game screen: the canvas's fonts, an optional slide-out menu bar with its tab,
// the routing of touches to the bar, a feedback banner, an objective popup, full-screen fades,
// the tiled background, the network-busy overlay, a frame timer and the pause flag.
//
// Threads: loading, the hooks, the cycle and the drawing run on the game thread; the touch
// handlers and the canvas's popups and suspend notices come from the main thread. The state the
// two share (bar, slides, tab, popup, banner, drag) is guarded by one lock, which is never held
// while the bar reports a choice, so a screen's menu handler may do anything. The bar's state
// reports reach menuBarStateChanged on the game thread: one made on another thread (a tap that
// slides the bar) waits for the next cycle.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/canvas/CanvasScreen.h"
#include "game/ui/MenuBarEventHandler.h"
#include "kit/GCEAGLPanel.h"
#include "platform/Geometry.h"

class GameCanvas;
class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class MenuBar;
class Timer;

// The feedback banners of addEffectWithIndex.
enum PanelEffectIndex {
    PanelEffectBubbleSuccess = 0,
    PanelEffectBubbleFail = 1,
    PanelEffectGood = 2,
    PanelEffectPoor = 3,
    PanelEffectConeSuccess = 4,
    PanelEffectConeFail = 5,
    PanelEffectAwesome = 6,
};

class UIBasePanel : public GCEAGLPanel, public MenuBarEventHandler, public CanvasScreen {
  public:
    static constexpr int kMenuTabAnim = 30;
    static constexpr int kBannerAnim = 39;
    static const char* const kEffectKeys[7];

    // initWithName:loadingPanel:withMenuBarConfigFile: blocking, loading interval 5.
    UIBasePanel(std::string name, std::shared_ptr<GCLoadingPanel> loadingPanel,
                std::optional<std::string> menuFile, GameCanvas* canvas);
    ~UIBasePanel() override;

    // The base loading step; screens call it from their load(percentage).
    using GCEAGLPanel::load;
    void load();
    void loadNetworkRecource();

    std::shared_ptr<MenuBar> getMenuBar() const;
    void setMenuBar(std::shared_ptr<MenuBar> bar);
    void reloadMenuBar();
    virtual void menuBarReloadDone() {}

    // Hooks (game thread).
    void beforeCycle() override;
    void cycle() override;
    void afterCycle() override {}
    void drawRectInView(platform::Rect rect, GCView& view) override;
    virtual void beforeDraw() {}
    virtual void draw() {}
    virtual void afterDraw();

    // Touches (main thread), after the frame queued them.
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    // The landscape screen point of a portrait window location.
    static platform::Point landscapePoint(platform::Point portrait) {
        return {portrait.y, 320.0f - portrait.x};
    }

    void setIsMenuBarEnableIsAnimated(bool show, bool animated);
    // The bar's report: handled at once on the game thread, else kept for its next cycle.
    void menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enabled) override;

    // Overlays.
    void showPopupContent(const std::string& title, const std::string& content) override;
    // The screen stays: it stops leaving and passes touches on again.
    void screenEventRefused(const std::string& event) override;
    void drawObjectivePopupWithTitleObjective(const std::string& title, const std::string& body);
    void addEffectWithIndex(int index);
    void appendEffectWithStr(const std::string& text);
    static void drawWhiteSurfaceWithAlpha(float alpha);
    static void drawBlackSurfaceWithAlpha(float alpha);
    void drawBaseBackground();
    void drawNetworkLoading();

    // Application state.
    void pauseApp() override { shouldPause.store(true); }
    void resumeApp() override { shouldPause.store(false); }
    void switchLanguage(const std::string& code);

    // Accessors.
    bool enableFastMenu() const;
    void setEnableFastMenu(bool v);
    const std::optional<std::string>& menubarConfigPath() const { return m_menubarConfigPath; }
    void setMenubarConfigPath(std::optional<std::string> path) {
        m_menubarConfigPath = std::move(path);
    }
    bool isGoingToRelease() const { return m_isGoingToRelease.load(); }
    void setIsGoingToRelease(bool v) { m_isGoingToRelease.store(v); }
    bool isMenuBarControlVisible() const;
    void setIsMenuBarControlVisible(bool v);
    bool isMenuBarControlEnable() const;
    void setIsMenuBarControlEnable(bool v);
    bool isShowingMenuBar() const;
    void setIsShowingMenuBar(bool v);
    bool isHidingMenuBar() const;
    bool canMenuBarHide() const;
    void setCanMenuBarHide(bool v);
    bool isMenuBarNeedReload() const;
    void setIsMenuBarNeedReload(bool v);
    platform::Rect menuSwitchRect() const;
    platform::Rect menuBarDefaultRect() const { return m_menuBarDefaultRect; }
    float leftTopBarMWAlpha() const;
    int effectIndex() const;
    float effectAlpha() const;
    // The words of banner i (0..6) in the current language.
    std::string effectString(int i) const;
    bool isPopup() const;
    float objectiveAlpha() const;
    int popupCounter() const;
    float carFPS() const;
    double deltaTime() const { return m_deltaTime; }
    GameCanvas* canvas() const { return m_gCanvas; }

    void printFPSInfoWithFlag(const std::string& text, int flag);

    // Kept for the game screens.
    std::unique_ptr<Timer> gameTimer;
    int gameState = 0;
    int previousGameState = 0;
    std::atomic<bool> shouldPause{false};
    bool ispaused = false;
    std::shared_ptr<M2DOpenGLImage> objectiveBgImage;  // none unless a screen loads one

  protected:
    // A state report of the bar, on the game thread.
    virtual void menuBarStateChanged(bool visible, bool enabled) { (void)visible, (void)enabled; }
    // Plays a sound through the canvas's media player.
    virtual void playSound(const std::string& name);
    M2DSpriteMotion* leftTopBarMW() const { return m_leftTopBarMW.get(); }
    // A sprite of the menu atlas's animation, at its first frame.
    static std::unique_ptr<M2DSpriteMotion> atlasSprite(int animation);

    GameCanvas* m_gCanvas;  // not owned
    M2DTextDrawer* titleTextDrawer = nullptr;
    M2DTextDrawer* bodyTextDrawer = nullptr;
    M2DTextDrawer* effectTextDrawer = nullptr;
    M2DTextDrawer* resultTextDrawer = nullptr;
    M2DTextDrawer* numberTextDrawer = nullptr;

  private:
    enum class SlideEnd { None, Shown, Hidden };
    // One step of a running slide; what the bar must be told when the slide ended.
    SlideEnd cycleSlides(MenuBar& bar);
    void cycleBanner();
    void cyclePopup();
    // Game thread: the reports kept from other threads, oldest first.
    void deliverMenuStates();

    mutable std::recursive_mutex m_uiMutex;
    // The thread that loads and cycles the panel, and the reports waiting for it.
    std::atomic<std::thread::id> m_gameThread{};
    std::mutex m_menuStateMutex;
    std::vector<std::pair<bool, bool>> m_menuStates;
    // Banner.
    int m_effectIndex = -1;
    int m_effectCounter = 0;
    float m_effectAlpha = 0;
    bool m_effectFadeIn = false;
    int m_effectStrX = 0, m_effectStrY = 0;
    std::array<std::string, 7> m_effectStr;
    std::string m_effectAppendStr;
    std::atomic<bool> m_isGoingToRelease{false};
    // Menu bar and tab.
    std::shared_ptr<MenuBar> m_menuBar;
    platform::Rect m_menuSwitchRect{0, 0, 50, 320};
    platform::Rect m_defaultMenuSwitchRect{0, 0, 50, 320};
    std::optional<std::string> m_menubarConfigPath;
    bool m_canMenuBarHide = true;
    bool m_isShowingMenuBar = false, m_isHidingMenuBar = false;
    platform::Rect m_menuBarDefaultRect{10, 0, 140, 320};
    bool m_isMenuBarControlEnable = true;
    bool m_isMenuBarControlVisible = true;
    // Frame timer and cycle rate (seconds).
    double m_currTimeFrame = 0, m_deltaTime = 0, m_prevTimeframe = -1;
    float m_carFPS = 12;
    double m_carStartTime = -1;
    double m_fpsInfoTime = -1;
    bool m_isDrag = false;
    bool m_enableFastMenu = true;
    // Popup.
    bool m_isObjectiveFadeOut = false;
    float m_objectiveAlpha = 0;
    std::string m_popupTitle, m_popupContent;
    int m_popupCounter = 0;
    bool m_isPopup = false;
    std::unique_ptr<M2DOpenGLImage> m_baseBgImage;
    std::unique_ptr<M2DSpriteMotion> m_leftTopBarMW;
    float m_leftTopBarMWAlpha = 0;
    bool m_isMenuBarNeedReload = false;
    std::unique_ptr<M2DSpriteMotion> m_effectBg;
    bool m_isLoadedNetworkResource = false;
    std::unique_ptr<M2DOpenGLImage> m_loadingGra;
};
