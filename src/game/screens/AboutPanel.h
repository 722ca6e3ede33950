#pragma once
// The stand-alone about screen ("about"): the about pages on a screen of their own, with its
// own menu bar ("aboutMenu.xml"); its back title posts "mainMenu".

#include <memory>
#include <mutex>
#include <string>

#include "game/ui/UIBasePanel.h"

class AboutPage;

class AboutPanel : public UIBasePanel {
  public:
    AboutPanel(std::string name, GameCanvas* canvas);
    ~AboutPanel() override;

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

    AboutPage* page() const { return m_page.get(); }

  protected:
    void menuBarStateChanged(bool visible, bool enable) override;

  private:
    // Main thread: the touch queued on the page, unless the page is going.
    void queuePageTouch(int phase, const platform::TouchSet& touches);

    // The game thread sets and drops the page under it; a touch holds it from its check to the
    // end of its call.
    std::mutex m_pageMutex;
    std::unique_ptr<AboutPage> m_page;
};
