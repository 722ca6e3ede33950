/*
 * Wraps an OptionPanelPlugin that load creates and unload destroys, forwarding frames, drawing,
 * touches, tilt samples and menu picks to it. Every forwarder does nothing while no panel exists,
 * so calls before load or after unload are dropped. Load places the panel to the right of the
 * host's menu bar and routes the panel's language choice back to the host.
 */
#include "game/modes/InGameOptionsPlugin.h"

#include "game/modes/InGamePanel.h"
#include "game/screens/OptionPanelPlugin.h"
#include "game/ui/MenuBar.h"

InGameOptionsPlugin::InGameOptionsPlugin(GameCanvas* canvas, InGamePanel* host)
    : m_canvas(canvas), m_host(host) {}

InGameOptionsPlugin::~InGameOptionsPlugin() = default;

void InGameOptionsPlugin::load() {
    // With no host the panel starts at x 150. With a host it starts at the right edge of the
    // host's default bar rect, replaced by the live bar's right edge when a bar exists. A bar at x
    // 0 that is 120 wide gives the rect {120, 0, 360, 320}.
    float x = 150;
    if (m_host) {
        const platform::Rect rest = m_host->menuBarDefaultRect();
        x = rest.x + rest.width;
        if (auto bar = m_host->getMenuBar()) {
            x = bar->getPosition().x + bar->getSize().width;
        }
    }
    m_plugin = std::make_unique<OptionPanelPlugin>("OptionPanelPlugin", m_canvas,
                                                   platform::Rect{x, 0, 480 - x, 320});
    m_plugin->load();
    m_plugin->setCurrentPanel(m_host);
    // The handler captures the raw host pointer by value. It is checked for null because the
    // plugin can be built without a host.
    InGamePanel* host = m_host;
    m_plugin->setLanguageHandler([host](const std::string& code) {
        if (host) {
            host->switchLanguage(code);
        }
    });
}

void InGameOptionsPlugin::cycle() {
    if (m_plugin) {
        m_plugin->cycle();
    }
}

void InGameOptionsPlugin::draw() {
    if (m_plugin) {
        m_plugin->draw();
    }
}

void InGameOptionsPlugin::touchesBegan(platform::Point p) {
    if (m_plugin) {
        m_plugin->touchBeganAt(p);
    }
}

void InGameOptionsPlugin::touchesMoved(platform::Point p) {
    if (m_plugin) {
        m_plugin->touchMovedAt(p);
    }
}

void InGameOptionsPlugin::touchesEnded(platform::Point p) {
    if (m_plugin) {
        m_plugin->touchEndedAt(p);
    }
}

void InGameOptionsPlugin::handleAccelerations(const std::vector<GCAcceleration>& samples) {
    if (m_plugin) {
        m_plugin->handleAccelerations(samples);
    }
}

void InGameOptionsPlugin::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                         const std::string& menu) {
    if (m_plugin) {
        m_plugin->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, menu);
    }
}

void InGameOptionsPlugin::unload() {
    // After the reset every forwarder finds no panel; a later load builds a fresh one.
    m_plugin.reset();
}
