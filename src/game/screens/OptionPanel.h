#pragma once
// The stand-alone options screen ("option"): the options pages with the in-game page set right
// of a menu bar that stays out. Title 3 saves the options and returns to the main menu; any
// other title t opens page t. No tilt reaches it, so the calibration page is not offered.

#include <memory>
#include <string>

#include "game/ui/UIBasePanel.h"

class OptionPanelPlugin;

class OptionPanel : public UIBasePanel {
  public:
    static constexpr int kBackTitle = 3;

    // initWithName:Canvas: menu file "optionMenu.xml".
    OptionPanel(std::string name, GameCanvas* canvas);
    ~OptionPanel() override;

    void load(int percentage) override;
    void cycle() override;
    void draw() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void unload() override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void switchLanguage(const std::string& code);

    OptionPanelPlugin* plugin() const { return optionPanelPlugin.get(); }

  private:
    std::unique_ptr<OptionPanelPlugin> optionPanelPlugin;
};
