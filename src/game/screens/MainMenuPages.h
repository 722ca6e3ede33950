#pragma once
// Pages the main menu hosts in place of its background: each one takes the frame, drawing,
// touches and menu picks the host lets through for its panel mode, and leaves through the host's
// backMainMenu. EmptyPageObject is a page whose contents come later.

#include <string>
#include <vector>

#include "kit/GCAcceleration.h"
#include "platform/Touch.h"

class MainMenuPanel;

class MainMenuPage {
  public:
    virtual ~MainMenuPage() = default;
    // Game thread.
    virtual void cycle() {}
    virtual void draw() {}
    // The leaderboard draws with the host's background alpha.
    virtual void drawWithAlpha(float alpha) {
        (void)alpha;
        draw();
    }
    virtual void setMenuBarPosX(float x) { (void)x; }
    virtual void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                const std::string& menu) {
        (void)title, (void)item, (void)menu;
    }
    virtual void menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enable) {
        (void)visible, (void)enable;
    }
    virtual void handleAccelerations(const std::vector<GCAcceleration>& samples) { (void)samples; }
    virtual void layoutSubviews() {}
    virtual void reloadText() {}
    // Pages that hold their own text drawers switch them; the rest reload their text.
    virtual void switchLanguage(const std::string& code) {
        (void)code;
        reloadText();
    }
    // Main thread.
    virtual void touchesBegan(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
        (void)touches, (void)event;
    }
    virtual void touchesMoved(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
        (void)touches, (void)event;
    }
    virtual void touchesEnded(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
        (void)touches, (void)event;
    }
};

class EmptyPageObject : public MainMenuPage {
  public:
    EmptyPageObject(std::string name, MainMenuPanel* host, int backTitle)
        : m_name(std::move(name)), m_host(host), m_backTitle(backTitle) {}
    const std::string& name() const { return m_name; }
    // The back title returns to the main menu.
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu) override;

  private:
    std::string m_name;
    MainMenuPanel* m_host;  // not owned
    int m_backTitle;
};
