/*
 * Builds a left-edge menu from a dotted-key dictionary (a menu file from the documents folder or
 * the bundle, or data handed in) and runs it as a small state machine shared by two threads. Touch
 * entry points and the select calls turn taps into title or item choices and set animation flags.
 * cycle advances drag inertia and one slide animation per call, and counts down a pending report
 * for the delegate. draw paints the list, scroll bar and titles from the same fields. Every public
 * method takes m_mutex, the ...Locked helpers and setPendingReport expect it held, and the
 * delegate is called only after the lock is released.
 */
#include "game/ui/MenuBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine2d/M2DClip.h"
#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/ui/MenuBarEventHandler.h"
#include "kit/DataLoader.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "sound/MediaPlayer.h"

namespace {

// Raw title text whose items keep their trailing number out of localisation; it is compared before
// localisation.
const char* const kCapturedCar = "Captured Car";

// Key of a title's leaf, e.g. t 2 and "Titletext" give ".Menu.Title[2].Titletext"; snprintf
// truncates rather than overflows the buffer.
std::string titleKey(int t, const char* leaf) {
    char key[96];
    std::snprintf(key, sizeof key, ".Menu.Title[%d].%s", t, leaf);
    return key;
}

// Key of item j under title t, e.g. t 0, j 3 and "Subtitlelevel1img" give
// ".Menu.Title[0].Subtitlelevel1[3].Subtitlelevel1img".
std::string itemKey(int t, int j, const char* leaf) {
    char key[128];
    std::snprintf(key, sizeof key, ".Menu.Title[%d].Subtitlelevel1[%d].%s", t, j, leaf);
    return key;
}

// An absent key gives nullopt, so a missing leaf differs from one present with empty text.
std::optional<std::string> lookup(const std::map<std::string, std::string>& d,
                                  const std::string& key) {
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    return it->second;
}

// Each call loads its own sprite from the one atlas and sets it to the given animation at its
// first offset and frame; build calls it once per skin part.
std::unique_ptr<M2DSpriteMotion> skin(int animation) {
    auto mw = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
        MenuBar::kAtlasImage, MenuBar::kAtlasAnimations, true);
    mw->setAnimationWithIndex(animation);
    mw->setAnimationOffsetWithIndex(0);
    mw->setFrameWithIndex(0);
    return mw;
}

}  // namespace

MenuBar::MenuBar(const std::string& menuFile, platform::Rect frame, GameCanvas* canvas)
    : m_gCanvas(canvas), m_frame(frame), m_xmlSourcePath(menuFile) {
    build();
}

// m_givenData is set before build runs, so readMenuFile returns this map and never touches files.
MenuBar::MenuBar(const std::string& menuFile, std::map<std::string, std::string> data,
                 platform::Rect frame, GameCanvas* canvas)
    : m_givenData(std::move(data)), m_gCanvas(canvas), m_frame(frame), m_xmlSourcePath(menuFile) {
    build();
}

// Must run after m_gCanvas, m_frame and the given data are set, since it reads all three.
void MenuBar::build() {
    m_mediaPlayer = m_gCanvas ? m_gCanvas->getMediaPlayer() : nullptr;

    m_menuBackgroundMW = skin(BackgroundAnim);
    m_titleBackgroundMW = skin(TitleAnim);
    m_titleArrowMW = skin(ArrowAnim);
    m_menuSelectMW = skin(SeparatorAnim);
    m_scrollBarMW = skin(ScrollKnobAnim);
    m_lockMW = skin(LockAnim);
    // A missing atlas is only logged; building goes on.
    if (!m_titleBackgroundMW->isLoaded()) {
        debuglog(std::string("menu bar: the menu atlas ") + kAtlasAnimations + " cannot be read");
    }
    // The bar's width comes from the title plate frame and replaces the width passed in, so the
    // touch bounds and the drawing use the plate width.
    m_frame.width = float(m_titleBackgroundMW->getFrameWidth());
    m_titlePitch = m_titleBackgroundMW->getFrameHeight();
    m_menuItemHeight = 90;
    m_subMenuSeperatorHeight = m_menuSelectMW->getFrameHeight();
    // D leaves room for two title rows and G for one; e.g. a frame height of 320 with T 60 gives D
    // 200 and G 260. G is the height the opening animation grows C to, and D is the visible list
    // height used by the scroll limit and the scroll bar.
    m_submenuDisplayHeight = int(m_frame.height - 2.0f * float(m_titlePitch));

    // Titles are numbered from 0 and read until the first index with neither text nor image, so a
    // gap ends the menu and later titles are ignored; items under each title stop the same way.
    const Dictionary data = readMenuFile();
    for (int t = 0;; ++t) {
        auto text = lookup(data, titleKey(t, "Titletext"));
        auto img = lookup(data, titleKey(t, "Titleimg"));
        if (!text && !img)
            break;
        // The title node is kept three ways: owned in m_allMenuItems, indexed in m_allMenuTitles,
        // and its raw unlocalised text at the same index in m_titleRaw.
        auto title = std::make_unique<MenuItem>(t, nullptr, img, localised(text), 90);
        // Titles stack T apart: title 3 sits at 3T.
        title->setPositionY(m_titlePitch * t);
        m_titleTotalHeight += m_titlePitch;
        MenuItem* titleNode = title.get();
        m_allMenuTitles.push_back(titleNode);
        m_titleRaw.push_back(text);
        m_allMenuItems.push_back(std::move(title));
        for (int j = 0;; ++j) {
            auto itext = lookup(data, itemKey(t, j, "Subtitlelevel1text"));
            auto iimg = lookup(data, itemKey(t, j, "Subtitlelevel1img"));
            if (!itext && !iimg)
                break;
            // Items get their title's raw text so that a Captured Car title can keep item numbers
            // unlocalised.
            auto item = std::make_unique<MenuItem>(j, titleNode, iimg, itemText(itext, text), 90);
            // Each item is placed at its title's running sub-menu height before it is added, so
            // items follow one another in file order.
            item->setPositionY(titleNode->subMenuTotalHeight());
            titleNode->addChild(item.get());
            m_allMenuItems.push_back(std::move(item));
        }
    }
    m_targetSubmenuDisplayHeight = int(m_frame.height - float(m_titlePitch));
}

// Only sprites that were created are unloaded; the MenuItems are freed by their owning vector.
MenuBar::~MenuBar() {
    for (auto* mw : {&m_menuBackgroundMW, &m_titleBackgroundMW, &m_titleArrowMW, &m_menuSelectMW,
                     &m_scrollBarMW, &m_lockMW}) {
        if (*mw)
            (*mw)->unload();
    }
}

// Given data wins even when it is empty. Otherwise the documents-folder copy is tried first, and
// the bundle copy only when that one gives nothing (absent, malformed or without entries).
MenuBar::Dictionary MenuBar::readMenuFile() const {
    if (m_givenData)
        return *m_givenData;
    // Only a plain file name is looked up, so the name cannot leave either folder.
    if (!XmlRWer::isAcceptableName(m_xmlSourcePath)) {
        debuglog("menu bar: " + m_xmlSourcePath + " is not a plain file name; the bar is empty");
        return {};
    }
    auto read = [&](const std::optional<std::string>& path) -> Dictionary {
        if (!path || !platform::fileExists(*path))
            return {};
        // kXmlFile bounds the read; a parse that stops early counts as no file, so a half-read
        // menu is never used.
        DataLoader loader(*path, platform::bounds::kXmlFile);
        if (!loader.parsedToEnd()) {
            debuglog("menu bar: menu file " + *path + " is malformed and is not used");
            return {};
        }
        return loader.createDictionaryWithResults();
    };
    Dictionary data = read(XmlRWer::getPathFromDomainFile(m_xmlSourcePath));
    if (data.empty())
        data = read(XmlRWer::getPathFromBundleFile(m_xmlSourcePath));
    if (data.empty()) {
        debuglog("menu bar: no menu in " + m_xmlSourcePath + "; the bar is empty");
    }
    return data;
}

// Without a canvas the raw text is shown as is; nullopt stays nullopt, so an image-only entry
// keeps no text.
std::optional<std::string> MenuBar::localised(const std::optional<std::string>& raw) const {
    if (!raw)
        return std::nullopt;
    return m_gCanvas ? m_gCanvas->getString(*raw) : *raw;
}

std::optional<std::string> MenuBar::itemText(const std::optional<std::string>& raw,
                                             const std::optional<std::string>& titleRaw) const {
    // Only items of the Captured Car title take the special path; if it yields nothing, the
    // ordinary localisation is used.
    if (titleRaw && *titleRaw == kCapturedCar) {
        if (auto text = reloadCaptureCarTextTitleText(raw, titleRaw))
            return text;
    }
    return localised(raw);
}

// Splits at the first digit: e.g. item "Car12" gives key "Car" and number "12", shown as the
// localised "Car", a space and "12". Everything from the first digit on is kept verbatim, digits
// or not.
std::optional<std::string> MenuBar::reloadCaptureCarTextTitleText(
    const std::optional<std::string>& item, const std::optional<std::string>& title) const {
    if (!item || !title || *title != kCapturedCar)
        return std::nullopt;
    const auto digit =
        std::find_if(item->begin(), item->end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digit == item->end())
        return localised(item);  // no number: shown like any item
    const std::string key(item->begin(), digit);
    const std::string number(digit, item->end());
    return *localised(key) + " " + number;
}

// The drawers are not owned and may be null; drawLocked then skips the text it would draw with
// them.
void MenuBar::setTitleTextDrawerItemTextDrawer(M2DTextDrawer* title, M2DTextDrawer* item) {
    std::lock_guard lock(m_mutex);
    m_titleTextDrawer = title;
    m_itemTextDrawer = item;
}

// Silent when the bar was built without a canvas or the canvas gave no player. Virtual, so a
// subclass can route or mute the sounds.
void MenuBar::playSound(const std::string& name) {
    if (m_mediaPlayer)
        m_mediaPlayer->playTrack(name);
}

// Touches.

bool MenuBar::dispatchTouchBegan(platform::Point p) {
    // A touch right of the bar, or any touch while disabled, is left to the screen; a taken touch
    // counts as a tap until it moves.
    std::lock_guard lock(m_mutex);
    if (!m_isEnabled || p.x >= m_frame.x + m_frame.width)
        return false;
    m_previousTouch = p;
    m_isDrag = false;
    return true;
}

bool MenuBar::dispatchTouchMoved(platform::Point p) {
    std::lock_guard lock(m_mutex);
    if (!m_isEnabled || p.x >= m_frame.x + m_frame.width)
        return false;
    m_isDrag = true;
    // Moving only scrolls an open list: half the finger's vertical step is added to the speed that
    // cycle spends, e.g. a 20 px move adds 10. Any taken move, even with the list closed, turns
    // the touch into a drag so its end is not a tap.
    if (m_isSubMenuOpened)
        m_playerScrollSpeed += (p.y - m_previousTouch.y) * 0.5f;
    m_previousTouch = p;
    return true;
}

bool MenuBar::dispatchTouchEnded(platform::Point p) {
    std::lock_guard lock(m_mutex);
    if (!m_isEnabled)
        return false;
    // A drag's end is swallowed wherever it lands, before the x test below.
    if (m_isDrag) {
        m_isDrag = false;
        return true;
    }
    if (p.x >= m_frame.x + m_frame.width)
        return false;
    const int y = int(p.y);
    // Taps are read as if the titles start at the top with no offset and an open list sits just
    // under the top title row, which is where targeting scrolls the chosen title.
    const int T = m_titlePitch, S = m_subMenuSeperatorHeight, I = m_menuItemHeight;
    if (!m_isSubMenuOpened) {
        // Closed: the row y / T picks a title, e.g. y 130 with T 60 picks title 2; a T of 0 would
        // divide by zero, so such taps do nothing.
        if (T > 0)
            selectMenuTitleLocked(y / T);
    } else if (m_isAnimating) {
        // a list opens or closes: the tap is taken and ignored
    } else if (y <= T) {
        // A tap on the open title's row chooses it again, which closes its list.
        selectMenuTitleLocked(m_selectedIndex);
    } else if (y >= T + m_targetSubmenuDisplayHeight &&
               m_selectedIndex != int(m_allMenuTitles.size()) - 1) {
        // A tap at or below the list's open height picks the next title, except under the last
        // title, where it falls through to the item test.
        selectMenuTitleLocked(m_selectedIndex + 1);
    } else if (S + I > 0) {
        // The list starts S below the title row and scrolls by m_itemOffsetY; each item takes S +
        // I. E.g. T 60, S 4, I 90, offset -50 and tap y 160 give (160 - 60 + 50 - 4) / 94 = 1, the
        // second item. Out-of-range results are dropped by selectSubMenuLocked.
        selectSubMenuLocked(int(y - T - m_itemOffsetY - S) / (S + I));
    }
    return true;
}

// Choices.

void MenuBar::selectMenuTitle(int index) {
    // Public forms for callers that do not hold the lock; selectSubMenu below does the same for
    // items.
    std::lock_guard lock(m_mutex);
    selectMenuTitleLocked(index);
}

void MenuBar::selectSubMenu(int index) {
    std::lock_guard lock(m_mutex);
    selectSubMenuLocked(index);
}

// Overwrites any report still waiting, so only the latest choice is reported, and the countdown is
// not restarted. For (-1, -1), the closing of a list, the earlier name is kept.
void MenuBar::setPendingReport(int i, int j, const std::optional<std::string>& name) {
    m_isIndexSelected = true;
    m_selectedIndexI = i;
    m_selectedIndexJ = j;
    if (i != -1 || j != -1)
        m_menuIndexName = name.value_or("");
}

void MenuBar::selectMenuTitleLocked(int i) {
    // The unsigned cast rejects negative indices such as -1 as well as too large ones; while a
    // list opens or closes, every title choice is ignored.
    if (unsigned(i) >= m_allMenuTitles.size() || m_isOpeningSubmenu || m_isClosingSubmenu)
        return;
    m_nextSelectedIndex = i;
    // Switching titles with a list open only starts the close and remembers i; cycle chooses i
    // once the close has finished.
    if (m_isSubMenuOpened && i != m_selectedIndex) {
        m_isClosingSubmenu = true;
        m_isAnimating = true;
        m_itemOffsetY = 0;
        m_selectedSubIndex = -1;
        playSound("list_on.wav");
        return;
    }
    MenuItem* title = m_allMenuTitles[std::size_t(i)];
    m_selectedMenuItem = title;
    m_selectedIndex = i;
    // A title without items is chosen and reported at once and its highlight slides back;
    // isInvalidSound picks the fail sound.
    if (!title->hasSubMenu()) {
        m_isUnTargetingTitle = true;
        setPendingReport(i, -1, title->itemText());
        playSound(title->isInvalidSound ? "select_fail.wav" : "select03.wav");
    } else if (!title->isSubMenuOpened()) {
        title->setIsSubMenuOpened(true);
        m_isTargetingTitle = m_isOpeningSubmenu = m_isSubMenuOpened = m_isAnimating = true;
        setPendingReport(i, -1, title->itemText());
        playSound("list_on.wav");
    } else {
        // Choosing the open title again closes its list, drops the highlight once closed and
        // reports (-1, -1).
        m_isUnTargetingTitle = m_isClosingSubmenu = m_isAnimating = true;
        m_nextSelectedIndex = -1;
        m_itemOffsetY = 0;
        m_selectedSubIndex = -1;
        setPendingReport(-1, -1, std::nullopt);
        playSound("list_on.wav");
    }
}

void MenuBar::selectSubMenuLocked(int j) {
    // Needs a chosen title; an index outside its items is ignored.
    if (!m_selectedMenuItem || unsigned(j) >= m_selectedMenuItem->child().size())
        return;
    MenuItem* item = m_selectedMenuItem->child()[std::size_t(j)];
    // A locked item still plays a sound, highlights and queues a report, but that report is
    // dropped when due.
    m_isItemLocked = item->isLocked;
    playSound(item->isLocked ? "select_fail.wav" : "select03.wav");
    m_selectedSubIndex = j;
    setPendingReport(m_selectedIndex, j, item->itemText());
}

// The report and the cycle.

std::optional<MenuBar::Report> MenuBar::takeDueReport() {
    // Nothing counts down without a delegate, so a choice made before setDelegate waits until one
    // is set.
    std::lock_guard lock(m_mutex);
    if (!m_delegate || !m_isIndexSelected)
        return std::nullopt;
    // With the counter at 5, the report comes on the sixth call after the choice; the counter is
    // then reset to 5 for the next one.
    if (m_indexSelectdelayCycle > 0) {
        --m_indexSelectdelayCycle;
        return std::nullopt;
    }
    std::optional<Report> report;
    if (m_isItemLocked) {
        m_isItemLocked = false;
    } else {
        report = Report{m_selectedIndexI, m_selectedIndexJ, m_menuIndexName};
    }
    m_isIndexSelected = false;
    m_indexSelectdelayCycle = 5;
    m_selectedSubIndex = -1;
    // After a title without items the highlight goes (an opened list keeps its title).
    if (m_selectedIndexI != -1 && m_selectedIndexJ == -1 &&
        unsigned(m_selectedIndexI) < m_allMenuTitles.size() &&
        !m_allMenuTitles[std::size_t(m_selectedIndexI)]->hasSubMenu()) {
        m_selectedIndex = -1;
        m_nextSelectedIndex = -1;
    }
    return report;
}

// The lock is released between taking the report and calling the delegate, so the delegate may
// call back into the bar.
void MenuBar::cycleMenuItemSelection() {
    if (auto report = takeDueReport()) {
        MenuBarEventHandler* target = delegate();
        if (target)
            target->selectedTitleIndexWithSubMenuIndexWithMenuName(report->i, report->j,
                                                                   report->name);
    }
}

// Order per call: the report countdown (outside the lock), then inertia, then one step of the
// first running animation in the order closing, untargeting, targeting, opening, and last a title
// chosen during a close, whose selectMenuTitleLocked call is refused until closing has ended. A
// disabled bar freezes everything but the report.
void MenuBar::cycle() {
    cycleMenuItemSelection();
    std::lock_guard lock(m_mutex);
    if (!m_isEnabled)
        return;

    // Drag inertia of the open list.
    if (m_isSubMenuOpened) {
        float v = m_playerScrollSpeed;
        // The speed moves the list by at most 65 px a call and decays by up to 20; e.g. speed 30
        // moves 30 px and drops by about 9.2 to 20.8, while speed 100 moves 65 and drops to 80.
        // Anything under 1 stops.
        const float d = std::min(std::fabs(v), 65.0f) * 20.0f / 65.0f;
        if (v > 0) {
            m_itemOffsetY = int(float(m_itemOffsetY) + std::min(v, 65.0f));
            v = std::max(v - d, 0.0f);
            if (v < 1)
                v = 0;
        } else {
            m_itemOffsetY = int(float(m_itemOffsetY) + std::max(v, -65.0f));
            v = std::min(v + d, 0.0f);
            if (v > -1)
                v = 0;
        }
        m_playerScrollSpeed = v;
        if (m_selectedMenuItem) {
            const int items = int(m_selectedMenuItem->child().size());
            // low is D minus the list's full height (the items plus S for each item and one more
            // separator); e.g. D 200, items 450, S 4 and 5 items give low -274. The offset stays
            // in [low, 0], and at 0 when the list is shorter than D.
            const int low = m_submenuDisplayHeight - m_selectedMenuItem->subMenuTotalHeight() -
                            m_subMenuSeperatorHeight * (items + 1);
            m_itemOffsetY = std::min(std::max(m_itemOffsetY, low), 0);
        }
    }

    // One step of the first running animation.
    const int G = m_targetSubmenuDisplayHeight;
    // C is changed in place. Each step adds m_scrollAcceleration to the speed, so moves go 10, 15,
    // 20 px and so on; e.g. closing from C 260 runs 250, 235, 215, 190, 160, 125, 85, 40, 0, nine
    // cycles. Each animation ends by resetting the speed.
    int& C = m_currentSubmenuDisplayHeight;
    if (m_isClosingSubmenu) {
        C = std::max(int(float(C) - m_currentScrollSpeed), 0);
        if (C > 0) {
            m_currentScrollSpeed += m_scrollAcceleration;
        } else {
            m_isClosingSubmenu = false;
            m_isSubMenuOpened = false;
            if (m_selectedMenuItem)
                m_selectedMenuItem->setIsSubMenuOpened(false);
            m_currentScrollSpeed = m_defaultScrollSpeed;
        }
    } else if (m_isUnTargetingTitle) {
        // Untargeting slides the titles back to offset 0, and only then applies the remembered
        // title (or -1) and clears the animating flag.
        if (m_titleOffsetY > 0) {
            m_titleOffsetY = std::max(int(float(m_titleOffsetY) - m_currentScrollSpeed), 0);
            m_currentScrollSpeed += m_scrollAcceleration;
        } else {
            m_isUnTargetingTitle = false;
            m_isAnimating = false;
            m_selectedIndex = m_nextSelectedIndex;
            m_currentScrollSpeed = m_defaultScrollSpeed;
        }
    } else if (m_isTargetingTitle) {
        // Targeting stops at selectedIndex * T; an offset already at or past it ends at once
        // without moving back.
        const int target = m_selectedIndex * m_titlePitch;
        if (m_titleOffsetY < target) {
            m_titleOffsetY = std::min(int(float(m_titleOffsetY) + m_currentScrollSpeed), target);
            m_currentScrollSpeed += m_scrollAcceleration;
        } else {
            m_isTargetingTitle = false;
            m_currentScrollSpeed = m_defaultScrollSpeed;
        }
    } else if (m_isOpeningSubmenu) {
        // Opening grows C to G and only then marks the list open and the animation over, so taps
        // on items stay ignored until it is fully out.
        C = std::min(int(float(C) + m_currentScrollSpeed), G);
        if (C < G) {
            m_currentScrollSpeed += m_scrollAcceleration;
        } else {
            m_currentScrollSpeed = m_defaultScrollSpeed;
            m_isOpeningSubmenu = false;
            m_isSubMenuOpened = true;
            m_isAnimating = false;
        }
    }

    // The title chosen while another list was open, once that list is closed.
    if (m_nextSelectedIndex != m_selectedIndex)
        selectMenuTitleLocked(m_nextSelectedIndex);
}

// Drawing.

namespace {

// Height of the screen in points, which draw culls and clips against.
constexpr int kScreenHeight = 320;

}  // namespace

void MenuBar::draw() {
    std::lock_guard lock(m_mutex);
    drawLocked();
}

// Draws in layers under one lock: the background, then the open list clipped below its title, then
// the scroll bar, then the title plates over them.
void MenuBar::drawLocked() {
    if (!m_isVisible)
        return;
    const float X = m_frame.x, Y = m_frame.y, W = m_frame.width;
    const int T = m_titlePitch, S = m_subMenuSeperatorHeight, I = m_menuItemHeight;
    const int G = m_targetSubmenuDisplayHeight, C = m_currentSubmenuDisplayHeight;
    // The list fades with its height: listAlpha = C / G, e.g. C 130 of G 260 gives 0.5; it is 0
    // when G is 0.
    const float listAlpha = G != 0 ? 1.0f - float(G - C) / float(G) : 0.0f;

    m_menuBackgroundMW->setAlpha(1);
    m_menuBackgroundMW->setPositionWithXY(X, Y);
    {
        // The bar slides over the screen on purpose (the game's heads-up display under it).
        const M2DDrawRecorder::Curtain overlay;
        m_menuBackgroundMW->draw();
    }

    // The open list, under the titles.
    const int sepW = m_menuSelectMW->getFrameWidth();
    // Separators are centred in the bar's width.
    const float sepX = X + float(W - float(sepW)) * 0.5f;
    // y walks the title stack from the scrolled offset; only the selected title adds C after
    // itself, matching the title loop below.
    int y = int(Y - float(m_titleOffsetY));
    for (int t = 0; t < int(m_allMenuTitles.size()); ++t) {
        y += T;
        if (t != m_selectedIndex)
            continue;
        MenuItem* title = m_allMenuTitles[std::size_t(t)];
        // While targeting, the list is hidden even if flagged open, so it shows only once its
        // title has reached the top.
        if (title->hasSubMenu() && !m_isTargetingTitle && title->isSubMenuOpened()) {
            // The list shows below its title only: items scrolled up are cut off there.
            const M2DClip clip{float(y), float(kScreenHeight)};
            m_menuSelectMW->setAlpha(1);
            m_menuSelectMW->setPositionWithXY(sepX, float(y + m_itemOffsetY));
            m_menuSelectMW->draw();
            // The list's top separator is drawn at the title's bottom, and each item starts S
            // below the previous item's end.
            int yy = y + m_itemOffsetY + S;
            for (std::size_t j = 0; j < title->child().size(); ++j) {
                MenuItem* item = title->child()[j];
                const float itemAlpha =
                    item->isLocked ? std::max(listAlpha - 0.55f, 0.0f) : listAlpha;
                // Locked items are drawn 0.55 fainter, e.g. 0.5 becomes 0. Items wholly above 0 or
                // below the screen draw nothing but still advance yy.
                if (yy + I > 0 && yy < kScreenHeight) {
                    // The highlight band spans the title plate width and a fixed 90 px height.
                    if (int(j) == m_selectedSubIndex) {
                        M2DOpenGLImage::drawAreaWithRectColor(
                            {X, float(yy), float(m_titleBackgroundMW->getFrameWidth()), 90.0f},
                            {154.0f / 255, 180.0f / 255, 185.0f / 255, 0.6f});
                    }
                    int textOffset = 0;
                    M2DOpenGLImage* img = item->itemImg();
                    if (img) {
                        const int dy = int((float(I) - img->getFrameHeight()) * 0.5f);
                        img->setPositionWithXY(float(int(X + (W - img->getFrameWidth()) * 0.5f)),
                                               float(yy + dy));
                        img->setAlpha(itemAlpha);
                        img->draw();
                        textOffset = dy + int(img->getFrameHeight());
                    }
                    if (item->itemText() && m_itemTextDrawer) {
                        const std::string& text = *item->itemText();
                        M2DTextDrawer& font = *m_itemTextDrawer;
                        const int tw = font.getFontWidthRatio(text, 1);
                        if (img) {
                            font.drawStringWithStringXYRatioAlpha(text,
                                                                  int(X + (W - float(tw)) * 0.5f),
                                                                  yy + textOffset, 1, itemAlpha);
                        } else {
                            // Text-only items are centred vertically and left-aligned at X + 15 in
                            // black; text wider than 150 px is wrapped to 150 and raised 6 px.
                            textOffset = (I - font.fontHeight()) / 2;
                            font.setFontRGB(0, 0, 0);
                            if (tw > 150) {
                                font.drawStringWithArrayXYRatio(
                                    font.wrapStringWidthRatio(text, 150, 1), int(X + 15),
                                    yy + textOffset - 6, 1);
                            } else {
                                font.drawStringWithStringXYRatioAlpha(
                                    text, int(X + 15), yy + textOffset, 1, itemAlpha);
                            }
                        }
                    }
                    // The lock badge sits near the right edge at 0.6 scale and full alpha, lined
                    // up with the text; without an image or item text drawer, textOffset stays 0.
                    if (item->isLocked) {
                        m_lockMW->setScaleXScaleY(0.6f, 0.6f);
                        m_lockMW->setAlpha(1);
                        m_lockMW->setPositionWithXY(X + W - 42, float(yy + textOffset - 2));
                        m_lockMW->draw();
                    }
                    m_menuSelectMW->setAlpha(listAlpha);
                    m_menuSelectMW->setPositionWithXY(sepX, float(yy + I));
                    m_menuSelectMW->draw();
                }
                yy += S + I;
                if (yy > I + C)
                    break;
            }
        }
        y += C;
    }

    // The scroll bar.
    if (m_isSubMenuOpened && m_selectedMenuItem) {
        const int items = int(m_selectedMenuItem->child().size());
        // full is the list's height as the inertia clamp counts it; no bar is drawn when it fits
        // within D.
        const int full = m_selectedMenuItem->subMenuTotalHeight() + S * (items + 1);
        if (full > m_submenuDisplayHeight) {
            const int knobW = m_scrollBarMW->getFrameWidth(),
                      knobH = m_scrollBarMW->getFrameHeight();
            m_scrollBarMW->setAlpha(listAlpha);
            // The knob moves from Y + T at offset 0 to Y + T + G - knobH at the lowest offset, D -
            // full. E.g. offset -137, knob 40, G 260, full 474 and D 200 give 137 * 220 / 274 =
            // 110 px down.
            m_scrollBarMW->setPositionWithXY(
                X + W - float(knobW),
                Y + float(T) +
                    float(m_itemOffsetY) * float(knobH - G) / float(full - m_submenuDisplayHeight));
            m_scrollBarMW->draw();
        }
    }

    // The titles on top.
    y = int(Y - float(m_titleOffsetY));
    for (int t = 0; t < int(m_allMenuTitles.size()); ++t) {
        const bool selected = t == m_selectedIndex;
        // A title wholly off screen still advances y by T, and by C when it is the selected one
        // and not being targeted, so later titles keep their places.
        if (y >= kScreenHeight || y + T <= 0) {
            // Off the screen: nothing to draw.
            y += T;
            if (selected && !m_isTargetingTitle)
                y += C;
            continue;
        }
        // The selected title gets plate frame 0 at 0.8 alpha and arrow frame 1; the others get
        // plate frame 1 at 0.5 and arrow frame 0.
        m_titleBackgroundMW->setFrameWithIndex(selected ? 0 : 1);
        m_titleBackgroundMW->setAlpha(selected ? 0.8f : 0.5f);
        m_titleBackgroundMW->setPositionWithXY(X, float(y));
        m_titleBackgroundMW->draw();
        m_titleArrowMW->setFrameWithIndex(selected ? 1 : 0);
        m_titleArrowMW->setAlpha(1);
        m_titleArrowMW->setPositionWithXY(
            X - 1, float(y + (T - m_titleArrowMW->getFrameHeight()) / 2 - 12));
        m_titleArrowMW->draw();
        const MenuItem* title = m_allMenuTitles[std::size_t(t)];
        // Selected titles get colour (1, 1, 1), the others (0, 0, 0).
        if (title->itemText() && m_titleTextDrawer) {
            const float c = selected ? 1.0f : 0.0f;
            m_titleTextDrawer->setFontRGB(c, c, c);
            // A title longer than its plate is drawn smaller to end on it.
            const int plate = m_titleBackgroundMW->getFrameWidth() - 13 - 6;
            const int tw = m_titleTextDrawer->getFontWidthRatio(*title->itemText(), 1);
            // Text starts 13 px in and must end 6 px before the plate's edge; e.g. a 200 px plate
            // leaves 181 px, so a 250 px text gets ratio 0.724, and the scaled height th centres
            // it on the row.
            const float ratio = tw > plate ? float(plate) / float(tw) : 1.0f;
            const int th = int(float(m_titleTextDrawer->fontHeight()) * ratio);
            m_titleTextDrawer->drawStringWithStringXYRatio(*title->itemText(), int(X + 13),
                                                           y + (T - th) / 2, ratio);
        }
        y += T;
        if (selected && !m_isTargetingTitle)
            y += C;
    }
}

// Texts, locks and flags.

void MenuBar::reloadText() {
    // The file is read before the lock is taken; readMenuFile uses only what is fixed at
    // construction.
    const Dictionary data = readMenuFile();
    std::lock_guard lock(m_mutex);
    // Titles and items present in both the bar and the file are updated; the rest stay.
    for (std::size_t t = 0; t < m_allMenuTitles.size(); ++t) {
        // Stops at the first title the file no longer has; titles or items the file adds are not
        // created and images are not changed, only texts.
        auto text = lookup(data, titleKey(int(t), "Titletext"));
        auto img = lookup(data, titleKey(int(t), "Titleimg"));
        if (!text && !img)
            break;
        MenuItem* title = m_allMenuTitles[t];
        title->setItemText(localised(text));
        m_titleRaw[t] = text;
        for (std::size_t j = 0; j < title->child().size(); ++j) {
            auto itext = lookup(data, itemKey(int(t), int(j), "Subtitlelevel1text"));
            auto iimg = lookup(data, itemKey(int(t), int(j), "Subtitlelevel1img"));
            if (!itext && !iimg)
                break;
            // Uses the new raw title text, so a title renamed to or from Captured Car switches its
            // items' formatting.
            title->child()[j]->setItemText(itemText(itext, text));
        }
    }
}

// Out-of-range title or item indices are ignored. The lock shows in the next draw and applies to
// the next tap on that item.
void MenuBar::setItemLockItemIndexLock(int title, int item, bool lock) {
    std::lock_guard guard(m_mutex);
    if (unsigned(title) >= m_allMenuTitles.size())
        return;
    const auto& items = m_allMenuTitles[std::size_t(title)]->child();
    if (unsigned(item) >= items.size())
        return;
    items[std::size_t(item)]->isLocked = lock;
}

// The flag is only ever set here; it switches the title's tap sound to the fail sound.
void MenuBar::setInvalidSound(int title) {
    std::lock_guard guard(m_mutex);
    if (unsigned(title) < m_allMenuTitles.size())
        m_allMenuTitles[std::size_t(title)]->isInvalidSound = true;
}

// The state is copied under the lock and the delegate called after it, so the delegate may call
// back in; it runs on the thread that called the setter.
void MenuBar::notifyState() {
    bool visible, enabled;
    MenuBarEventHandler* target;
    {
        std::lock_guard lock(m_mutex);
        visible = m_isVisible;
        enabled = m_isEnabled;
        target = m_delegate;
    }
    if (target)
        target->menuStateChangedWithIsVisibleWithIsEnable(visible, enabled);
}

// Notifies the delegate even when the value is unchanged.
void MenuBar::setIsVisible(bool visible) {
    {
        std::lock_guard lock(m_mutex);
        m_isVisible = visible;
    }
    notifyState();
}

void MenuBar::setIsEnable(bool enabled) {
    {
        std::lock_guard lock(m_mutex);
        m_isEnabled = enabled;
    }
    notifyState();
}

bool MenuBar::isVisible() const {
    std::lock_guard l(m_mutex);
    return m_isVisible;
}
bool MenuBar::isEnabled() const {
    std::lock_guard l(m_mutex);
    return m_isEnabled;
}
bool MenuBar::isAnimating() const {
    std::lock_guard l(m_mutex);
    return m_isAnimating;
}
void MenuBar::setPosition(platform::Point p) {
    std::lock_guard l(m_mutex);
    m_frame.x = p.x;
    m_frame.y = p.y;
}
platform::Point MenuBar::getPosition() const {
    std::lock_guard l(m_mutex);
    return {m_frame.x, m_frame.y};
}
void MenuBar::setSize(platform::Size s) {
    std::lock_guard l(m_mutex);
    m_frame.width = s.width;
    m_frame.height = s.height;
}
platform::Size MenuBar::getSize() const {
    std::lock_guard l(m_mutex);
    return {m_frame.width, m_frame.height};
}
platform::Rect MenuBar::getFrame() const {
    std::lock_guard l(m_mutex);
    return m_frame;
}
float MenuBar::playerScrollSpeed() const {
    std::lock_guard l(m_mutex);
    return m_playerScrollSpeed;
}
void MenuBar::setPlayerScrollSpeed(float speed) {
    std::lock_guard l(m_mutex);
    m_playerScrollSpeed = speed;
}
MenuBarEventHandler* MenuBar::delegate() const {
    std::lock_guard l(m_mutex);
    return m_delegate;
}
void MenuBar::setDelegate(MenuBarEventHandler* delegate) {
    std::lock_guard l(m_mutex);
    m_delegate = delegate;
}
int MenuBar::titleCount() const {
    std::lock_guard l(m_mutex);
    return int(m_allMenuTitles.size());
}
// An invalid title index gives 0 items; title() below gives nullptr for one.
int MenuBar::itemCount(int title) const {
    std::lock_guard l(m_mutex);
    return unsigned(title) < m_allMenuTitles.size()
               ? int(m_allMenuTitles[std::size_t(title)]->child().size())
               : 0;
}
const MenuItem* MenuBar::title(int index) const {
    std::lock_guard l(m_mutex);
    return unsigned(index) < m_allMenuTitles.size() ? m_allMenuTitles[std::size_t(index)] : nullptr;
}
int MenuBar::selectedIndex() const {
    std::lock_guard l(m_mutex);
    return m_selectedIndex;
}
int MenuBar::selectedSubIndex() const {
    std::lock_guard l(m_mutex);
    return m_selectedSubIndex;
}
int MenuBar::titleOffsetY() const {
    std::lock_guard l(m_mutex);
    return m_titleOffsetY;
}
int MenuBar::itemOffsetY() const {
    std::lock_guard l(m_mutex);
    return m_itemOffsetY;
}
int MenuBar::currentSubmenuDisplayHeight() const {
    std::lock_guard l(m_mutex);
    return m_currentSubmenuDisplayHeight;
}
bool MenuBar::isSubMenuOpened() const {
    std::lock_guard l(m_mutex);
    return m_isSubMenuOpened;
}
// True from a choice until takeDueReport hands the report out or drops it.
bool MenuBar::hasPendingReport() const {
    std::lock_guard l(m_mutex);
    return m_isIndexSelected;
}
