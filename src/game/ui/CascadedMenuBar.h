#pragma once
// A flat, non-interactive list of named entries on sprite backgrounds, from a menu file of its
// own ("MenuBar" root, "MenuItem" entries with "MenuItemText"). Texts are shown as they stand.

#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"

class M2DSpriteMotion;
class M2DTextDrawer;

class CascadedMenuItem {
  public:
    CascadedMenuItem(int index, std::string name) : m_itemName(std::move(name)), m_index(index) {}
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    const std::string& itemName() const { return m_itemName; }
    void setItemName(std::string name) { m_itemName = std::move(name); }
    void cycle() {}

  private:
    std::string m_itemName;  // a copy
    int m_index;
};

class CascadedMenuBar {
  public:
    static constexpr const char* kAnimations = "menuui.anu";
    // A missing file gives no entries; the bar then draws only its background. Without the
    // animation file in the bundle nothing is drawn.
    CascadedMenuBar(const std::string& bundleFile, platform::Rect frame);
    ~CascadedMenuBar();
    CascadedMenuBar(const CascadedMenuBar&) = delete;
    CascadedMenuBar& operator=(const CascadedMenuBar&) = delete;

    void setTitleTextDrawerItemTextDrawer(M2DTextDrawer* title, M2DTextDrawer* item) {
        m_titleTextDrawer = title;
        m_itemTextDrawer = item;
    }
    void draw();
    void cycle() {}
    // The bar takes no touch.
    bool dispatchTouchBegan(platform::Point) { return false; }
    bool dispatchTouchMoved(platform::Point) { return false; }
    bool dispatchTouchEnded(platform::Point) { return false; }

    const std::vector<std::unique_ptr<CascadedMenuItem>>& menuItems() const { return m_menuItems; }
    platform::Rect frame() const { return m_frame; }

  private:
    M2DTextDrawer* m_titleTextDrawer = nullptr;  // not owned, unused
    M2DTextDrawer* m_itemTextDrawer = nullptr;   // not owned
    platform::Rect m_frame;
    std::vector<std::unique_ptr<CascadedMenuItem>> m_menuItems;
    std::unique_ptr<M2DSpriteMotion> m_mainMW;
};
