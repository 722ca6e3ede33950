/*
 * Shows the about pages as a screen of their own. Staged loading builds the page, and the panel
 * then passes each cycle, draw, menu choice and bar change on to it. Touches arrive on the main
 * thread and are queued on the page. The page pointer is set and taken by the game thread under
 * m_pageMutex, and queuing a touch holds the same lock, so a touch cannot reach a page that unload
 * has already taken.
 */
#include "game/screens/AboutPanel.h"

#include "game/canvas/GameCanvas.h"
#include "game/screens/AboutPanelObject.h"
#include "game/screens/ScreenKit.h"
#include "platform/GLES.h"

namespace {

class ScreenAboutPage : public AboutPage {
  public:
    ScreenAboutPage(GameCanvas* canvas, AboutPanel* screen)
        : AboutPage(canvas, screen, true), m_screen(screen) {}

  protected:
    // Marks the panel for release after posting, so queuePageTouch drops any later touches.
    void leaveAbout() override {
        screens::postScreenEvent(*m_screen, "mainMenu");
        m_screen->setIsGoingToRelease(true);
    }

  private:
    AboutPanel* m_screen;
};

}  // namespace

// With a null canvas no loading panel is passed; the bar is built from the about menu file.
AboutPanel::AboutPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string(AboutPage::kMenuFile), canvas) {}

AboutPanel::~AboutPanel() = default;

// Only 10, 20, 30 and 90 do work, so the steps rely on rising order: at 30 the pictures load only
// if step 20 has built the page, and otherwise nothing happens.
void AboutPanel::load(int percentage) {
    switch (percentage) {
        case 10:
            UIBasePanel::load();
            break;
        case 20: {
            // The page is fully prepared before it is published under the lock, so a queued touch
            // never meets a half-built page.
            auto page = std::make_unique<ScreenAboutPage>(m_gCanvas, this);
            page->loadTexts();
            page->aboutState = 0;
            page->currentAboutPosX = 210;
            std::lock_guard lock(m_pageMutex);
            m_page = std::move(page);
            break;
        }
        case 30:
            if (m_page) {
                m_page->loadPictures();
            }
            break;
        case 90:
            if (m_page) {
                // At 90 the page is fully opaque, no fade is running, and the content follows the
                // menu bar.
                m_page->backgroundAlpha = 1;
                m_page->isBackgroundFadingIn = m_page->isBackgroundFadingOut = false;
                m_page->enableZoom = true;
            }
            break;
        default:
            break;
    }
}

void AboutPanel::cycle() {
    UIBasePanel::cycle();
    if (m_page) {
        m_page->cycleAbout();
    }
}

void AboutPanel::draw() {
    // White is the background for the whole screen; the page draws over it after the 2D pass is
    // set.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    if (m_page) {
        m_page->drawAbout();
    }
}

void AboutPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    beforeDraw();
    draw();
    afterDraw();
}

void AboutPanel::unload() {
    // Flagged first so queuePageTouch stops queuing before the page is taken.
    setIsGoingToRelease(true);
    std::unique_ptr<AboutPage> page;  // freed after the lock, once a touch in it has finished
    {
        std::lock_guard lock(m_pageMutex);
        page = std::move(m_page);
    }
}

void AboutPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                const std::string& name) {
    (void)name;
    if (m_page) {
        // For example, title 2 with item -1 gives 200, which the page treats as back.
        m_page->selectedMenuCode(title * 100 + item + 1);
    }
}

void AboutPanel::menuBarStateChanged(bool visible, bool enable) {
    if (m_page) {
        m_page->menuStateChanged(visible, enable);
    }
}

void AboutPanel::touchesBegan(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
    UIBasePanel::touchesBegan(touches, event);
    // Phases 0, 1 and 2 are began, moved and ended, as cycleAbout replays them.
    queuePageTouch(0, touches);
}

void AboutPanel::touchesMoved(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
    UIBasePanel::touchesMoved(touches, event);
    queuePageTouch(1, touches);
}

void AboutPanel::touchesEnded(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
    UIBasePanel::touchesEnded(touches, event);
    queuePageTouch(2, touches);
}

void AboutPanel::queuePageTouch(int phase, const platform::TouchSet& touches) {
    std::lock_guard lock(m_pageMutex);
    if (m_page && !isGoingToRelease()) {
        m_page->queueTouch(phase, touches);
    }
}
