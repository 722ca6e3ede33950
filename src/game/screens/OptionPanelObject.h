#pragma once
// The main menu's options page: hosts the options pages with the network page set (connection
// and profile). Its title 5 saves the options, starts the menu music again and returns to the
// main menu; every other pick goes to the pages.

#include <memory>
#include <string>

#include "game/screens/MainMenuPages.h"

class GameCanvas;
class MainMenuPanel;
class OptionPanelPlugin;

class OptionPanelObject : public MainMenuPage {
  public:
    static constexpr int kBackTitle = 5;

    // initWithName:Canvas:MainMenuPanel: (the name is not kept); runs load.
    OptionPanelObject(const std::string& name, GameCanvas* canvas, MainMenuPanel* host);
    ~OptionPanelObject() override;

    void load();
    void unload();
    void drawOptionPage();

    // MainMenuPage
    void cycle() override;
    void draw() override { drawOptionPage(); }
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu) override;
    void handleAccelerations(const std::vector<GCAcceleration>& samples) override;
    void layoutSubviews() override;
    void reloadText() override;
    void switchLanguage(const std::string& code) override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;

    OptionPanelPlugin* plugin() const { return optionPanelPlugin.get(); }

  private:
    bool ignoresTouches() const;

    GameCanvas* gCanvas;          // not owned
    MainMenuPanel* currentPanel;  // not owned
    std::unique_ptr<OptionPanelPlugin> optionPanelPlugin;
};
