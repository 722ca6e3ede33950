#pragma once
// Pages the main menu hosts whose contents come later: an empty page that leaves through the
// host's way back when its back title is chosen, and the tutorial list, which shows nothing yet.

#include <string>

#include "platform/Touch.h"

class MainMenuPanel;

class EmptyPageObject {
  public:
    EmptyPageObject(std::string name, MainMenuPanel* host, int backTitle)
        : m_name(std::move(name)), m_host(host), m_backTitle(backTitle) {}
    const std::string& name() const { return m_name; }
    void cycle() {}
    void draw() {}
    void reloadText() {}
    // The back title returns to the main menu.
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu);

  private:
    std::string m_name;
    MainMenuPanel* m_host;  // not owned
    int m_backTitle;
};

class TutorialListStandIn {
  public:
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void resetTutorial() {}
    void setMenuBarPosX(float x) { (void)x; }
    void cycle() {}
    void drawWithAlpha(float alpha) { (void)alpha; }
    void reloadText() {}

  private:
    int m_mode = 0;
};
