#pragma once
// The game screens' options page: the options pages with the in-game page set, right of the
// screen's menu bar. The screen hands over landscape points on the game thread.

#include <memory>

#include "game/modes/InGameOptionsPage.h"

class GameCanvas;
class InGamePanel;
class OptionPanelPlugin;

class InGameOptionsPlugin : public InGameOptionsPage {
  public:
    InGameOptionsPlugin(GameCanvas* canvas, InGamePanel* host);
    ~InGameOptionsPlugin() override;

    void load() override;
    void cycle() override;
    void draw() override;
    void touchesBegan(platform::Point p) override;
    void touchesMoved(platform::Point p) override;
    void touchesEnded(platform::Point p) override;
    void handleAccelerations(const std::vector<GCAcceleration>& samples) override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu) override;
    void unload() override;

    OptionPanelPlugin* plugin() const { return m_plugin.get(); }

  private:
    GameCanvas* m_canvas;  // not owned
    InGamePanel* m_host;   // not owned
    std::unique_ptr<OptionPanelPlugin> m_plugin;
};
