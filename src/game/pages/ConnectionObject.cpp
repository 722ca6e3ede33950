#include "game/pages/ConnectionObject.h"

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/ui/UIBasePanel.h"

ConnectionObject::ConnectionObject(const std::string& name, GameCanvas* canvas)
    : gCanvas(canvas), m_name(name) {
    load();
}

ConnectionObject::~ConnectionObject() { unload(); }

void ConnectionObject::load() {}
void ConnectionObject::unload() {}
void ConnectionObject::reloadText() {}
void ConnectionObject::setCurrentPanel(UIBasePanel* panel) { basePanel.store(panel); }
void ConnectionObject::initShowSettingPage() {
    m_connectionMode = ModeSettings;
    m_connectionPageIndex = 1;
}
void ConnectionObject::initShowProfileDisplayPage() {
    m_connectionMode = ModeProfile;
    m_connectionPageIndex = 2;
}
void ConnectionObject::cycle() {}
void ConnectionObject::draw() {}
void ConnectionObject::selectedTitleIndexWithSubMenuIndexWithMenuName(int, int,
                                                                      const std::string&) {}
void ConnectionObject::touchesBegan(const platform::TouchSet&, const platform::TouchEventInfo&) {}
void ConnectionObject::touchesMoved(const platform::TouchSet&, const platform::TouchEventInfo&) {}
void ConnectionObject::touchesEnded(const platform::TouchSet&, const platform::TouchEventInfo&) {}
void ConnectionObject::layoutSubviews() {}
bool ConnectionObject::textFieldShouldReturn(platform::TextField&) { return true; }
void ConnectionObject::showTextView() {}
void ConnectionObject::invisibleTextView() {}
void ConnectionObject::selectBackPage() {}
void ConnectionObject::socialConnectionHandle() {}
ConnectionObject::NameCheck ConnectionObject::checkName(const std::string&) {
    return NameCheck::Invalid;
}
std::string ConnectionObject::displayName(const std::string& name) { return name; }
void ConnectionObject::touchAt(platform::Point) {}
void ConnectionObject::startPageSwitch() {}
void ConnectionObject::runPendingSwitch() {}
bool ConnectionObject::hasProfileName() const { return false; }
bool ConnectionObject::isLoggedIn() const { return false; }
