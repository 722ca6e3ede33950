/*
 * Builds a fixed list of text rows from a menu file and draws it with one sprite. Animation 0 is
 * drawn at the frame's origin, and animation 1 is drawn once per row with the row's text over it.
 * Entries are read from consecutive indexed keys. Touches and the cycle do nothing.
 */
#include "game/ui/CascadedMenuBar.h"

#include <cstdio>

#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/ui/MenuBar.h"
#include "kit/DataLoader.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"

CascadedMenuBar::CascadedMenuBar(const std::string& bundleFile, platform::Rect frame)
    : m_frame(frame) {
    DataLoader::Dictionary data;
    auto path = XmlRWer::isAcceptableName(bundleFile) ? XmlRWer::getPathFromBundleFile(bundleFile)
                                                      : std::nullopt;
    if (path) {
        data = DataLoader(*path, platform::bounds::kXmlFile).createDictionaryWithResults();
    } else {
        debuglog("cascaded menu bar: no menu file " + bundleFile);
    }
    // Indices are read from 0 upward and the list ends at the first missing key, so a gap at index
    // 3 drops every later entry.
    for (int i = 0;; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, ".MenuBar.MenuItem[%d].MenuItemText", i);
        auto it = data.find(key);
        if (it == data.end())
            break;
        m_menuItems.push_back(std::make_unique<CascadedMenuItem>(i, it->second));
    }
    m_mainMW = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(MenuBar::kAtlasImage,
                                                                            kAnimations, true);
    // A failed load leaves the bar with no sprite, and draw then returns at once.
    if (!m_mainMW->isLoaded()) {
        debuglog(std::string("cascaded menu bar: no ") + kAnimations + ", nothing is drawn");
        m_mainMW->unload();
        m_mainMW.reset();
        return;
    }
    m_mainMW->setAnimationWithIndex(0);
    m_mainMW->setAnimationOffsetWithIndex(0);
    m_mainMW->setFrameWithIndex(0);
}

CascadedMenuBar::~CascadedMenuBar() {
    if (m_mainMW)
        m_mainMW->unload();
}

void CascadedMenuBar::draw() {
    if (!m_mainMW)
        return;
    m_mainMW->setAnimationWithIndex(0);
    m_mainMW->setFrameWithIndex(0);
    m_mainMW->setPositionWithXY(m_frame.x, m_frame.y);
    m_mainMW->draw();
    m_mainMW->setAnimationWithIndex(1);
    m_mainMW->setFrameWithIndex(0);
    // Rows are spaced by the row sprite's frame height. With y 100 and height 40, rows land at
    // 100, 140 and 180, and the first row shares the background's y.
    const int rowHeight = m_mainMW->getFrameHeight();
    for (std::size_t i = 0; i < m_menuItems.size(); ++i) {
        const int y = int(m_frame.y + float(i) * float(rowHeight));
        m_mainMW->setPositionWithXY(m_frame.x, float(y));
        m_mainMW->draw();
        const std::string& name = m_menuItems[i]->itemName();
        if (!name.empty() && m_itemTextDrawer) {
            // The text sits 20 px right of and 15 px below the row's top. Empty names are skipped.
            m_itemTextDrawer->drawStringWithStringXYRatio(name, int(m_frame.x + 20), y + 15, 1);
        }
    }
}
