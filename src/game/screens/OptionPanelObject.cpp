/*
 * Shows the options pages as one page of the main menu by owning an OptionPanelPlugin, which is
 * built in the constructor and destroyed in the destructor. Frame, draw, tilt, layout, text and
 * touch calls are forwarded to the plugin. Menu picks also go to the plugin, except kBackTitle (5)
 * while the host's menu bar is not the yes/no file: that pick saves the options, restarts the menu
 * music and returns to the main menu. A language change picked on the plugin's language page
 * reaches the host through a handler set in load.
 */
#include "game/screens/OptionPanelObject.h"

#include "game/canvas/GameCanvas.h"
#include "game/screens/MainMenuPanel.h"
#include "game/screens/OptionPanelPlugin.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"

OptionPanelObject::OptionPanelObject(const std::string& name, GameCanvas* canvas,
                                     MainMenuPanel* host)
    : gCanvas(canvas), currentPanel(host) {
    (void)name;
    // The plugin exists from construction on, so the forwarding methods only find it missing after
    // unload.
    load();
}

OptionPanelObject::~OptionPanelObject() {
    // Resetting the plugin here runs its destructor, which unloads its sprites.
    unload();
}

void OptionPanelObject::load() {
    // The plugin's touch area starts at the menu bar's right edge, or at 150 with no host or bar;
    // e.g. a bar at x 0 with width 130 gives the area {130, 0, 350, 320} of the 480×320 landscape
    // screen.
    float x = 150;
    if (currentPanel) {
        if (auto bar = currentPanel->getMenuBar()) {
            x = bar->getPosition().x + bar->getSize().width;
        }
    }
    optionPanelPlugin = std::make_unique<OptionPanelPlugin>(
        "OptionPanelPlugin", gCanvas, platform::Rect{x, 0, 480 - x, 320});
    optionPanelPlugin->load();
    optionPanelPlugin->setCurrentPanel(currentPanel);
    // The handler captures a copy of the host pointer rather than this object, and it routes a
    // language pick to the host's switchLanguage.
    MainMenuPanel* host = currentPanel;
    optionPanelPlugin->setLanguageHandler([host](const std::string& code) {
        if (host) {
            host->switchLanguage(code);
        }
    });
    // Selects the plugin's network page set, where titles 0 to 4 map to pages, including
    // connection and profile.
    optionPanelPlugin->setNetworkOption(true);
}

void OptionPanelObject::unload() {
    optionPanelPlugin.reset();
}

void OptionPanelObject::cycle() {
    if (optionPanelPlugin) {
        optionPanelPlugin->cycle();
    }
}

void OptionPanelObject::drawOptionPage() {
    screens::setup2DPass();
    if (gCanvas) {
        gCanvas->drawQORSlogan();
    }
    if (optionPanelPlugin) {
        optionPanelPlugin->draw();
    }
}

void OptionPanelObject::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                       const std::string& menu) {
    // While the host shows the yes/no menu bar, title 5 is an answer rather than the back button,
    // so it goes to the plugin, which hands it to its connection pages.
    const bool question =
        currentPanel && currentPanel->menubarConfigPath().value_or("") == OptionPanelPlugin::kYesNoFile;
    if (title == kBackTitle && !question) {
        // The result is only logged; the screen returns to the main menu even when saving fails.
        const bool saved = gCanvas && gCanvas->saveOptionToRms();
        debuglog(saved ? "options: saved, back to the main menu"
                       : "options: not saved, back to the main menu");
        if (gCanvas) {
            gCanvas->loadAndPlayMenuBackgroundMusic();
        }
        if (currentPanel) {
            currentPanel->backMainMenu();
        }
        return;
    }
    if (optionPanelPlugin) {
        optionPanelPlugin->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, menu);
    }
}

void OptionPanelObject::handleAccelerations(const std::vector<GCAcceleration>& samples) {
    if (optionPanelPlugin) {
        optionPanelPlugin->handleAccelerations(samples);
    }
}

void OptionPanelObject::layoutSubviews() {
    if (optionPanelPlugin) {
        optionPanelPlugin->layoutSubviews(nullptr);
    }
}

void OptionPanelObject::reloadText() {
    if (optionPanelPlugin) {
        optionPanelPlugin->reloadText();
    }
}

// Stores the language on the canvas first, so the menu bar and then the plugin reload their text
// in the new language.
void OptionPanelObject::switchLanguage(const std::string& code) {
    if (gCanvas) {
        gCanvas->setPreferredLanguage(code);
    }
    if (currentPanel) {
        if (auto bar = currentPanel->getMenuBar()) {
            bar->reloadText();
        }
    }
    reloadText();
}

bool OptionPanelObject::ignoresTouches() const {
    // True when the plugin is gone or the host is about to release; this guard is what makes the
    // unchecked plugin calls in the three touch methods below valid.
    return !optionPanelPlugin || (currentPanel && currentPanel->isGoingToRelease());
}

void OptionPanelObject::touchesBegan(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    if (!ignoresTouches()) {
        optionPanelPlugin->touchesBegan(touches, event);
    }
}

void OptionPanelObject::touchesMoved(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    if (!ignoresTouches()) {
        optionPanelPlugin->touchesMoved(touches, event);
    }
}

void OptionPanelObject::touchesEnded(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    if (!ignoresTouches()) {
        optionPanelPlugin->touchesEnded(touches, event);
    }
}
