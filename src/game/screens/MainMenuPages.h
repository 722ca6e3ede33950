#pragma once
// Pages the main menu hosts in place of its background: each one takes the frame, drawing,
// touches and menu picks the host lets through for its panel mode, and leaves through the host's
// backMainMenu.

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
