/*
 * Adapts a ConnectionObject to the OptionConnectionPages interface: each override forwards
 * straight to a single object built with the name "connect" and the canvas, and
 * makeOptionConnectionPages hands out a fresh adapter.
 */
#include "game/pages/ConnectionObject.h"
#include "game/screens/OptionPanelPlugin.h"

namespace {

// The connection object ("connect") behind the options pages 6 and 7.
class ConnectionPages : public OptionConnectionPages {
  public:
    explicit ConnectionPages(GameCanvas* canvas) : m_object("connect", canvas) {}
    void setCurrentPanel(UIBasePanel* panel) override { m_object.setCurrentPanel(panel); }
    void initShowSettingPage() override { m_object.initShowSettingPage(); }
    void initShowProfileDisplayPage() override { m_object.initShowProfileDisplayPage(); }
    void cycle() override { m_object.cycle(); }
    void drawConnectPage() override { m_object.drawConnectPage(); }
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override {
        m_object.touchesEnded(touches, event);
    }
    // The view argument is dropped, and the object lays itself out with no view given.
    void layoutSubviews(GCView* view) override {
        (void)view;
        m_object.layoutSubviews();
    }
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu) override {
        m_object.selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, menu);
    }
    void reloadText() override { m_object.reloadText(); }

  private:
    ConnectionObject m_object;
};

}  // namespace

// Each call builds a new, independent connection object whose owner is the caller.
std::unique_ptr<OptionConnectionPages> makeOptionConnectionPages(GameCanvas* canvas) {
    return std::make_unique<ConnectionPages>(canvas);
}
