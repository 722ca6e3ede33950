/*
 * Builds and draws the scrolling how-to-play columns. load reads the localized titles and
 * paragraphs through the canvas and turns each mode's texts into a list of TutorialItem entries: a
 * top spacer, then for each section a title, a body and sometimes a picture, then a bottom spacer.
 * It also sums the items' heights so the momentum scroll knows its range. The drag handlers only
 * add to a shared speed under m_dragMutex. cycle then moves the column's y by that speed, and
 * drawWithAlpha walks the chosen list down from that y. Until setMode runs, m_currentHeight stays
 * 0.
 */
#include "game/modes/TutorialObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine2d/M2DClip.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/UIBasePanel.h"

// TutorialItem

TutorialItem::TutorialItem(const std::string* text, M2DTextDrawer* drawer, float ratio,
                           float space)
    : m_type(Text), m_textDrawer(drawer), m_ratio(ratio), m_space(space) {
    // With no text or no drawer the item is only a spacer. Otherwise its height is the wrapped
    // line count times the font height plus the gap. For example, 3 lines of a 16-point font with
    // space 4 give 52.
    if (text && drawer) {
        m_text = drawer->wrapStringWidthRatio(*text, kColumnWidth, ratio);
        m_height = float(int(m_text.size()) * drawer->getFontHeightWithRatio(ratio)) + space;
    } else {
        m_height = space;
    }
}

TutorialItem::TutorialItem(M2DSpriteMotion* sprite, int animation, float space)
    : m_type(Image), m_mw(sprite), m_animation(animation), m_space(space) {
    m_height = space;
    // The frame height is read after the item's animation is selected, so the item's height is
    // that animation's frame plus the gap.
    if (sprite) {
        sprite->setAnimationWithIndex(animation);
        m_height += float(sprite->getFrameHeight());
    }
}

void TutorialItem::drawAtPosXYAlpha(float x, float y, float alpha) const {
    if (m_type == Text) {
        if (!m_text.empty() && m_textDrawer) {
            m_textDrawer->setFontRGB(0, 0, 0);
            m_textDrawer->drawStringWithArrayXYRatioAlpha(m_text, int(x), int(y), m_ratio, alpha);
        }
    } else if (m_mw) {
        // All image items share one sprite, so each draw selects its own animation again before
        // placing it.
        m_mw->setAnimationWithIndex(m_animation);
        // Centres the frame in the 250-point column using integer division. For example, a
        // 200-wide frame is drawn at x + 25.
        m_mw->setPositionWithXY(x + float((kColumnWidth - m_mw->getFrameWidth()) / 2), y);
        m_mw->setAlpha(alpha);
        m_mw->draw();
    }
}

// TutorialObject

TutorialObject::TutorialObject(GameCanvas* canvas, MainMenuPanel* panel)
    : gCanvas(canvas), basePanel(panel) {
    load();
}

TutorialObject::~TutorialObject() {
    unload();
    // Both sprites are unloaded before their pointers are released.
    for (auto* s : {&mwTutorial, &scrollBarMW}) {
        if (*s) {
            (*s)->unload();
            s->reset();
        }
    }
}

void TutorialObject::load() {
    if (gCanvas) {
        // Title text uses drawer 0 and body text uses drawer 1. Without a canvas both stay null,
        // and every text item built later becomes a spacer.
        gCanvas->loadTextDrawer();
        titleTextDrawer = gCanvas->getTextDrawerWithIndex(0).get();
        bodyTextDrawer = gCanvas->getTextDrawerWithIndex(1).get();
    }
    {
        // The drag fields are also written by the touch handlers on the main thread, so they are
        // reset under the lock.
        std::lock_guard lock(m_dragMutex);
        previousPoint = {0, 0};
        playerScrollSpeedValue = 0;
    }
    m_masterPos = {220, 10};
    mwTutorial = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
        "tutorial.png", "tutorial_ingame.anu", true);
    // The texts must be read before the lists are built, because each item wraps its string when
    // it is constructed.
    readTexts();
    buildLists(50);
    scrollBarMW = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
        "QOR_res_menu_v01.png", "QOR_menu.anu", true);
    if (scrollBarMW) {
        scrollBarMW->setAnimationWithIndex(28);
        scrollBarMW->setAnimationOffsetWithIndex(0);
        scrollBarMW->setFrameWithIndex(0);
    }
}

void TutorialObject::unload() {}

void TutorialObject::readTexts() {
    // Formats the key with the index, for example "TJM tutorial title 2". Without a canvas, the
    // key itself is used as the text.
    auto text = [this](const char* format, int k) {
        char key[64];
        std::snprintf(key, sizeof key, format, k);
        return gCanvas ? gCanvas->getString(key) : std::string(key);
    };
    auto fill = [&](std::vector<std::string>& to, const char* format, int count) {
        to.clear();
        for (int k = 0; k < count; ++k) {
            to.push_back(text(format, k));
        }
    };
    // Cone has 6 sections, navigation 5 and colour 4. Titles and contents must have the same
    // count, because build indexes contents by the title index.
    fill(coneTitle, "Cone tutorial title %d", 6);
    fill(coneContent, "Cone tutorial content %d", 6);
    fill(tjmTitle, "TJM tutorial title %d", 5);
    fill(tjmContent, "TJM tutorial content %d", 5);
    fill(colorTitle, "Color tutorial title %d", 4);
    fill(colorContent, "Color tutorial content %d", 4);
    bonusText = gCanvas ? gCanvas->getString("TJM Bonus") : std::string("TJM Bonus");
}

void TutorialObject::buildLists(float bottomSpace) {
    auto build = [&](std::vector<std::unique_ptr<TutorialItem>>& list,
                     const std::vector<std::string>& titles,
                     const std::vector<std::string>& contents, int firstImage, float& height) {
        list.push_back(std::make_unique<TutorialItem>(nullptr, titleTextDrawer, 1.0f, 10.0f));
        for (std::size_t k = 0; k < titles.size(); ++k) {
            list.push_back(std::make_unique<TutorialItem>(&titles[k], titleTextDrawer, 1.0f, 4.0f));
            // Only the first section's body gets a 10-point gap after it; the others get 4.
            list.push_back(std::make_unique<TutorialItem>(&contents[k], bodyTextDrawer, 1.0f,
                                                          k == 0 ? 10.0f : 4.0f));
            // Sections 1 to 4 end with a picture (the cone list's last section has none).
            if (k >= 1 && k <= 4) {
                // Section k uses picture firstImage + k - 1, capped at last. Cone (0, last 3) gets
                // pictures 0 to 3 for sections 1 to 4, and its section 5 gets none. Navigation (4,
                // last 7) gets 4 to 7. Colour (8, last 10) gets 8 to 10 for its sections 1 to 3.
                const int image = firstImage + int(k) - 1;
                const int last = firstImage + (firstImage == 8 ? 2 : 3);
                if (image <= last) {
                    list.push_back(std::make_unique<TutorialItem>(mwTutorial.get(), image, 4.0f));
                }
            }
        }
        // The bottom spacer lets the last paragraph scroll clear of the screen's lower edge.
        list.push_back(std::make_unique<TutorialItem>(nullptr, titleTextDrawer, 1.0f, bottomSpace));
        height = 0;
        for (const auto& item : list) {
            height += item->height();
        }
    };
    coneList.clear();
    tjmList.clear();
    colorList.clear();
    build(coneList, coneTitle, coneContent, 0, coneHeight);
    // The bonus paragraph goes first, and only in the navigation list. The rest of the list is
    // therefore built separately and appended after it.
    if (gCanvas && gCanvas->isBonusClaimed()) {
        tjmList.push_back(std::make_unique<TutorialItem>(&bonusText, bodyTextDrawer, 1.0f, 10.0f));
    }
    {
        std::vector<std::unique_ptr<TutorialItem>> rest;
        float restHeight = 0;
        build(rest, tjmTitle, tjmContent, 4, restHeight);
        for (auto& item : rest) {
            tjmList.push_back(std::move(item));
        }
        // Summed again over the whole list, because build's height covers only the appended part
        // and leaves out the bonus item.
        tjmHeight = 0;
        for (const auto& item : tjmList) {
            tjmHeight += item->height();
        }
    }
    build(colorList, colorTitle, colorContent, 8, colorHeight);
}

void TutorialObject::reloadText() {
    readTexts();
    // A reload rebuilds every list with a 10-point bottom spacer; load uses 50.
    buildLists(10);
    // The scroll range follows the rebuilt list, once a list has been chosen.
    if (m_modeSet) {
        m_currentHeight = heightFor(m_mode);
        // Pulls y back into the range that the rebuilt height allows, with 0 as the top bound.
        m_masterPos.y = std::clamp(m_masterPos.y, MomentumScroll::lowestY(m_currentHeight), 0.0f);
    }
}

float TutorialObject::heightFor(int mode) const {
    // Any mode other than Cone or Navigation selects the colour list.
    return mode == Cone ? coneHeight : mode == Navigation ? tjmHeight : colorHeight;
}

const std::vector<std::unique_ptr<TutorialItem>>& TutorialObject::list(int mode) const {
    return mode == Cone ? coneList : mode == Navigation ? tjmList : colorList;
}

float TutorialObject::listHeight(int mode) const {
    return heightFor(mode);
}

void TutorialObject::setMode(int mode) {
    m_mode = mode;
    m_modeSet = true;
    m_currentHeight = heightFor(mode);
}

void TutorialObject::resetTutorial() {
    m_masterPos.y = 10;
}

void TutorialObject::setMenuBarPosX(float x) {
    // The column moves by half the bar's offset, in the opposite direction. For example, the bar
    // at 10 gives x 210, and the bar at -90 gives 210 + 100 × -0.5 = 160.
    m_masterPos.x = 210 + (menuBarDefaultRect.x - x) * -0.5f;
    std::lock_guard lock(m_dragMutex);
    menubarX = x;
}

float TutorialObject::playerScrollSpeed() const {
    std::lock_guard lock(m_dragMutex);
    return playerScrollSpeedValue;
}

void TutorialObject::setPlayerScrollSpeed(float speed) {
    std::lock_guard lock(m_dragMutex);
    playerScrollSpeedValue = speed;
}

void TutorialObject::cycle() {
    std::lock_guard lock(m_dragMutex);
    // The step reads and damps the speed that the drag handlers write, so it runs under the same
    // lock.
    MomentumScroll::step(m_masterPos.y, playerScrollSpeedValue, m_currentHeight);
}

void TutorialObject::drawWithAlpha(float alpha) {
    screens::setup2DPass();
    // Rebuilt on every draw, so drawnItems lists only what this frame showed.
    m_drawn.clear();
    float y = m_masterPos.y;
    // A scrolling page: its content and scroll bar are cut at the screen's top and at the
    // brand bar that the host draws over the bottom right.
    const M2DClip page(0, 320 - (gCanvas ? gCanvas->getQORSloganHeight() : 0.0f));
    for (const auto& item : list(m_mode)) {
        // Draws only items that are at least partly inside the 320-point screen. y still advances
        // past the skipped items so the later items keep their places.
        if (y + item->height() > 0 && y < 320) {
            item->drawAtPosXYAlpha(m_masterPos.x, y, alpha);
            m_drawn.push_back(item.get());
        }
        y += item->height();
    }
    if (scrollBarMW) {
        // The bar's y comes from the scroll position over a 300-point track.
        scrollBarMW->setPositionWithXY(470, scrollBarY());
        scrollBarMW->setAlpha(alpha);
        scrollBarMW->draw();
    }
}

// Touches (main thread).

void TutorialObject::dragBegan(platform::Point p) {
    std::lock_guard lock(m_dragMutex);
    // Only touches to the right of the bar's x + 190 start a drag. With the bar at 10, that is x >
    // 200.
    if (p.x > menubarX + 190) {
        previousPoint = p;
    }
}

void TutorialObject::dragMoved(platform::Point p) {
    std::lock_guard lock(m_dragMutex);
    if (p.x > menubarX + 190) {
        // Adds 3/5 of the finger's vertical movement to the speed. A 10-point move adds 6.
        playerScrollSpeedValue += (p.y - previousPoint.y) * 3 / 5;
        previousPoint = p;
    }
}

void TutorialObject::touchesBegan(const platform::TouchSet& touches,
                                  const platform::TouchEventInfo& event) {
    (void)event;
    // Only the first touch drives the drag; an empty set or a null touch is ignored.
    if (!touches.empty() && touches.front()) {
        dragBegan(UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr)));
    }
}

void TutorialObject::touchesMoved(const platform::TouchSet& touches,
                                  const platform::TouchEventInfo& event) {
    (void)event;
    if (!touches.empty() && touches.front()) {
        dragMoved(UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr)));
    }
}

void TutorialObject::touchesEnded(const platform::TouchSet& touches,
                                  const platform::TouchEventInfo& event) {
    (void)touches, (void)event;
}
