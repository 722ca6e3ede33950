#pragma once
// The slide-out menu at the left edge of a screen: a column of titles, each of which may open a
// scrolling list of items, built from a menu file and skinned with the shared menu atlas.
//
// Threads: touches and taps (dispatchTouch..., selectMenuTitle, selectSubMenu) come from the
// main thread, cycle and draw run on the game thread. One lock guards the whole state, so a
// choice is handed to the game thread whole; the delegate is always called on the game thread
// (from cycle) and never with the lock held.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/ui/MenuItem.h"
#include "platform/Geometry.h"

class GameCanvas;
class M2DSpriteMotion;
class M2DTextDrawer;
class MediaPlayer;
class MenuBarEventHandler;

class MenuBar {
  public:
    static constexpr const char* kAtlasImage = "QOR_res_menu_v01.png";
    static constexpr const char* kAtlasAnimations = "QOR_menu.anu";
    // Animations of the atlas that skin the bar.
    enum Skin {
        BackgroundAnim = 0,
        TitleAnim = 1,
        ArrowAnim = 2,
        SeparatorAnim = 26,
        ScrollKnobAnim = 28,
        LockAnim = 41
    };

    // initWithData:Frame:Canvas: reads the menu file from the documents folder, else from the
    // bundle. A missing or broken file gives a bar without titles and a console line.
    MenuBar(const std::string& menuFile, platform::Rect frame, GameCanvas* canvas);
    // The same with the menu given as data (dotted keys) instead of read from the file; the
    // name still identifies the menu.
    MenuBar(const std::string& menuFile, std::map<std::string, std::string> data,
            platform::Rect frame, GameCanvas* canvas);
    virtual ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    void setTitleTextDrawerItemTextDrawer(M2DTextDrawer* title, M2DTextDrawer* item);

    // Main thread: points of the landscape screen; true when the bar took the touch.
    bool dispatchTouchBegan(platform::Point p);
    bool dispatchTouchMoved(platform::Point p);
    bool dispatchTouchEnded(platform::Point p);

    void selectMenuTitle(int index);
    void selectSubMenu(int index);

    // Game thread.
    void cycle();
    void draw();
    // The report countdown; cycle calls it first. Calls the delegate when a report is due.
    void cycleMenuItemSelection();

    void reloadText();
    // The shown text of a "Captured Car" item: the key's text, a space and the number.
    std::optional<std::string> reloadCaptureCarTextTitleText(
        const std::optional<std::string>& item, const std::optional<std::string>& title) const;
    void setItemLockItemIndexLock(int title, int item, bool lock);
    void setInvalidSound(int title);

    void setIsVisible(bool visible);
    void setIsEnable(bool enabled);
    bool isVisible() const;
    bool isEnabled() const;
    bool isAnimating() const;

    void setPosition(platform::Point p);
    platform::Point getPosition() const;
    void setSize(platform::Size s);
    platform::Size getSize() const;
    platform::Rect getFrame() const;
    float playerScrollSpeed() const;
    void setPlayerScrollSpeed(float speed);
    MenuBarEventHandler* delegate() const;
    void setDelegate(MenuBarEventHandler* delegate);

    // Figures of the bar (tests and screens).
    int titlePitch() const { return m_titlePitch; }
    int titleCount() const;
    int itemCount(int title) const;
    const MenuItem* title(int index) const;
    int selectedIndex() const;
    int selectedSubIndex() const;
    int titleOffsetY() const;
    int itemOffsetY() const;
    int currentSubmenuDisplayHeight() const;
    int targetSubmenuDisplayHeight() const { return m_targetSubmenuDisplayHeight; }
    int submenuDisplayHeight() const { return m_submenuDisplayHeight; }
    int subMenuSeperatorHeight() const { return m_subMenuSeperatorHeight; }
    int menuItemHeight() const { return m_menuItemHeight; }
    bool isSubMenuOpened() const;
    bool hasPendingReport() const;
    const std::string& xmlSourcePath() const { return m_xmlSourcePath; }

  protected:
    // Plays a menu sound through the canvas's media player.
    virtual void playSound(const std::string& name);

  private:
    struct Report {
        int i = -1, j = -1;
        std::string name;
    };
    using Dictionary = std::map<std::string, std::string>;
    Dictionary readMenuFile() const;
    void build();
    std::optional<Dictionary> m_givenData;
    std::optional<std::string> localised(const std::optional<std::string>& raw) const;
    std::optional<std::string> itemText(const std::optional<std::string>& raw,
                                        const std::optional<std::string>& titleRaw) const;
    void selectMenuTitleLocked(int index);
    void selectSubMenuLocked(int index);
    void setPendingReport(int i, int j, const std::optional<std::string>& name);
    std::optional<Report> takeDueReport();
    void drawLocked();
    void notifyState();

    GameCanvas* m_gCanvas;  // not owned
    float m_defaultScrollSpeed = 10, m_currentScrollSpeed = 10, m_scrollAcceleration = 5;
    platform::Rect m_frame;
    int m_titleTotalHeight = 0;
    int m_submenuDisplayHeight = 0;              // D
    int m_currentSubmenuDisplayHeight = 0;       // C
    int m_targetSubmenuDisplayHeight = 0;        // G
    int m_menuItemHeight = 90;                   // I
    int m_subMenuSeperatorHeight = 0;            // S
    int m_titlePitch = 0;                        // T
    M2DTextDrawer* m_titleTextDrawer = nullptr;  // not owned
    M2DTextDrawer* m_itemTextDrawer = nullptr;   // not owned
    int m_titleOffsetY = 0;
    int m_itemOffsetY = 0;  // 0 or negative
    std::unique_ptr<M2DSpriteMotion> m_menuBackgroundMW, m_titleBackgroundMW, m_titleArrowMW,
        m_menuSelectMW, m_scrollBarMW, m_lockMW;
    std::vector<std::unique_ptr<MenuItem>> m_allMenuItems;  // file order, titles then their items
    std::vector<MenuItem*> m_allMenuTitles;
    std::vector<std::optional<std::string>> m_titleRaw;  // raw title texts, by title
    bool m_isAnimating = false, m_isTargetingTitle = false, m_isUnTargetingTitle = false,
         m_isClosingSubmenu = false, m_isOpeningSubmenu = false, m_isSubMenuOpened = false;
    float m_playerScrollSpeed = 0;
    bool m_isVisible = true, m_isEnabled = true;
    bool m_isDrag = false;
    int m_selectedIndex = -1, m_nextSelectedIndex = -1;
    MenuItem* m_selectedMenuItem = nullptr;
    int m_selectedSubIndex = -1;
    platform::Point m_previousTouch;
    MenuBarEventHandler* m_delegate = nullptr;  // not owned
    MediaPlayer* m_mediaPlayer = nullptr;       // the canvas's
    std::string m_xmlSourcePath;
    // The pending report.
    bool m_isIndexSelected = false, m_isItemLocked = false;
    int m_selectedIndexI = -1, m_selectedIndexJ = -1;
    int m_indexSelectdelayCycle = 5;
    std::string m_menuIndexName;

    mutable std::mutex m_mutex;
};
