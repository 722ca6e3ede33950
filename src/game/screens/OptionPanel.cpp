/*
 * Runs the options screen by pairing the menu bar with an OptionPanelPlugin that fills the area to
 * the bar's right. Loading builds the bar at stage 20 and the plug-in at stage 40. After that, the
 * cycle, drawing, touches and menu picks pass through to the plug-in, except the back title, which
 * saves the options and returns to the main menu. The plug-in reports language changes back
 * through switchLanguage.
 */
#include "game/screens/OptionPanel.h"

#include "game/canvas/GameCanvas.h"
#include "game/screens/OptionPanelPlugin.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "platform/GLES.h"

OptionPanel::OptionPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string(OptionPanelPlugin::kMenuFile), canvas) {}

OptionPanel::~OptionPanel() = default;

void OptionPanel::load(int percentage) {
    if (percentage == 20) {
        UIBasePanel::load();
        // The bar is not allowed to hide on this screen.
        setCanMenuBarHide(false);
    } else if (percentage == 40) {
        // The plug-in starts at the bar's right edge, read from the live bar when there is one: a
        // bar at x 0 with width 80 gives the rect (80, 0, 400, 320).
        float x = menuBarDefaultRect().x + menuBarDefaultRect().width;
        if (auto bar = getMenuBar()) {
            x = bar->getPosition().x + bar->getSize().width;
        }
        optionPanelPlugin = std::make_unique<OptionPanelPlugin>(
            "OptionPanelPlugin", m_gCanvas, platform::Rect{x, 0, 480 - x, 320});
        optionPanelPlugin->load();
        optionPanelPlugin->setCurrentPanel(this);
        // The handler captures this panel; the panel owns the plug-in, so the handler cannot
        // outlive it.
        optionPanelPlugin->setLanguageHandler(
            [this](const std::string& code) { switchLanguage(code); });
    }
}

void OptionPanel::cycle() {
    UIBasePanel::cycle();
    if (optionPanelPlugin) {
        optionPanelPlugin->cycle();
    }
}

void OptionPanel::draw() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    beforeDraw();
    UIBasePanel::draw();
    // The slogan and the plug-in are drawn over the bar's layer, before afterDraw.
    if (m_gCanvas) {
        m_gCanvas->drawQORSlogan();
    }
    if (optionPanelPlugin) {
        optionPanelPlugin->draw();
    }
    afterDraw();
}

void OptionPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    draw();
}

void OptionPanel::unload() {
    setIsGoingToRelease(true);  // no touch reaches the plug-in from now on
    optionPanelPlugin.reset();
}

void OptionPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                 const std::string& name) {
    (void)item;
    if (title == kBackTitle) {
        if (m_gCanvas) {
            // Music restarts and the screen event is posted before saving; the log line only
            // reports whether the save succeeded.
            m_gCanvas->loadAndPlayMenuBackgroundMusic();
        }
        screens::postScreenEvent(*this, "mainMenu");
        setIsGoingToRelease(true);
        const bool saved = m_gCanvas && m_gCanvas->saveOptionToRms();
        debuglog(saved ? "options screen: saved, back to the main menu"
                       : "options screen: not saved, back to the main menu");
        return;
    }
    if (optionPanelPlugin) {
        optionPanelPlugin->selectedTitleIndexWithSubMenuIndexWithMenuName(title, title, name);
    }
}

void OptionPanel::touchesBegan(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    // Once the panel is marked for release, no touch reaches the bar or the plug-in.
    if (isGoingToRelease()) {
        return;
    }
    UIBasePanel::touchesBegan(touches, event);
    if (optionPanelPlugin) {
        optionPanelPlugin->touchesBegan(touches, event);
    }
}

void OptionPanel::touchesMoved(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    if (isGoingToRelease()) {
        return;
    }
    UIBasePanel::touchesMoved(touches, event);
    if (optionPanelPlugin) {
        optionPanelPlugin->touchesMoved(touches, event);
    }
}

void OptionPanel::touchesEnded(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    if (isGoingToRelease()) {
        return;
    }
    UIBasePanel::touchesEnded(touches, event);
    if (optionPanelPlugin) {
        optionPanelPlugin->touchesEnded(touches, event);
    }
}

void OptionPanel::switchLanguage(const std::string& code) {
    if (m_gCanvas) {
        // The canvas language changes first, and then the bar reloads its texts in that language.
        m_gCanvas->setPreferredLanguage(code);
    }
    if (auto bar = getMenuBar()) {
        bar->reloadText();
    }
}
