#pragma once
// One node of a menu bar: a title, or an item of a title's list.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class M2DOpenGLImage;

class MenuItem {
  public:
    // The picture (bundle file name) is loaded as a 1 x 1 grid; no picture when it cannot be.
    MenuItem(int index, MenuItem* parent, const std::optional<std::string>& imgPath,
             const std::optional<std::string>& text, int height);
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // Appends an item (owned by the bar) and adds its height to subMenuTotalHeight.
    void addChild(MenuItem* item);
    void setItemText(const std::optional<std::string>& text) { m_itemText = text; }
    bool hasSubMenu() const { return !m_child.empty(); }

    int index() const { return m_index; }
    int state() const { return 0; }
    MenuItem* parent() const { return m_parent; }
    const std::vector<MenuItem*>& child() const { return m_child; }
    int height() const { return m_height; }
    M2DOpenGLImage* itemImg() const { return m_itemImg.get(); }
    const std::optional<std::string>& itemText() const { return m_itemText; }
    int positionY() const { return m_positionY; }
    void setPositionY(int y) { m_positionY = y; }
    bool isSubMenuOpened() const { return m_isSubMenuOpened; }
    void setIsSubMenuOpened(bool opened) { m_isSubMenuOpened = opened; }
    int subMenuTotalHeight() const { return m_subMenuTotalHeight; }

    bool isLocked = false;        // shown faded with a lock; never chosen
    bool isInvalidSound = false;  // choosing this title plays the failure sound

  private:
    int m_index;
    MenuItem* m_parent;              // not owned; null for a title
    std::vector<MenuItem*> m_child;  // not owned
    bool m_isSubMenuOpened = false;
    int m_positionY = 0;
    int m_height;
    std::unique_ptr<M2DOpenGLImage> m_itemImg;  // may be null
    std::optional<std::string> m_itemText;      // none: no text
    int m_subMenuTotalHeight = 0;
};
