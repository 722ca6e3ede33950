/*
 * Builds one menu node and hangs items under their title, keeping a running sum of the item
 * heights so the total of a title's list is ready without walking its children.
 */
#include "game/ui/MenuItem.h"

#include "engine2d/M2DOpenGLImage.h"

MenuItem::MenuItem(int index, MenuItem* parent, const std::optional<std::string>& imgPath,
                   const std::optional<std::string>& text, int height)
    : m_index(index), m_parent(parent), m_height(height), m_itemText(text) {
    if (imgPath) {
        m_itemImg = M2DOpenGLImage::initWithPathRowColData(*imgPath, 1, 1, {});
    }
}

MenuItem::~MenuItem() = default;

void MenuItem::addChild(MenuItem* item) {
    m_child.push_back(item);
    m_subMenuTotalHeight += item->height();
}
