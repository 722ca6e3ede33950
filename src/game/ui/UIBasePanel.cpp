/*
 * Runs the machinery every screen shares. load builds the fonts, bar, tab and banner sprite. Each
 * cycle delivers the bar's queued state reports, cycles the bar outside the lock, then steps the
 * slide, the tab fade, the banner and the popup under m_uiMutex. afterDraw layers the network
 * overlay, tab, bar, banner and popup over a screen's own drawing. Touches come from another
 * thread, take the same lock and either go to the bar or start a slide, and a slide's end is told
 * to the bar only after the lock is released.
 */
#include "game/ui/UIBasePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "platform/Clock.h"
#include "platform/GLES.h"
#include "sound/MediaPlayer.h"

namespace {

// Float steps of 0.1 and 0.2 land a hair off their ends; within this they count as there.
constexpr float kAlphaEpsilon = 1e-4f;

// Fills the whole 480 x 320 screen with grey level c at the given alpha. It leaves GL_TEXTURE_2D
// disabled and the vertex array enabled, and resets the current colour to opaque white.
void drawSurface(float c, float alpha) {
    // Strip order: top-left, top-right, bottom-left, bottom-right, which makes two triangles
    // covering the screen.
    const GLfloat vertices[] = {0, 0, 480, 0, 0, 320, 480, 320};
    GLfloat colours[16];
    for (int i = 0; i < 4; ++i) {
        colours[4 * i] = colours[4 * i + 1] = colours[4 * i + 2] = c;
        colours[4 * i + 3] = alpha;
    }
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_FLOAT, 0, colours);
    // When the recorder is on, it gets the same quad and alpha just before the draw.
    if (M2DDrawRecorder::on()) {
        M2DDrawRecorder::recordFilledRect(vertices, 4, alpha);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
}

}  // namespace

// Each call makes a separate sprite over the menu atlas, so the tab and the banner keep their own
// animation, frame and alpha.
std::unique_ptr<M2DSpriteMotion> UIBasePanel::atlasSprite(int animation) {
    auto mw = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
        MenuBar::kAtlasImage, MenuBar::kAtlasAnimations, true);
    mw->setAnimationWithIndex(animation);
    mw->setFrameWithIndex(0);
    return mw;
}

// Entry i matches PanelEffectIndex value i. The keys are looked up in the canvas's strings, and
// used as they are when there is no canvas.
const char* const UIBasePanel::kEffectKeys[7] = {"Bubble Success", "Bubble Fail", "Good",   "Poor",
                                                 "Cone Success",   "Cone Fail",   "Awesome"};

UIBasePanel::UIBasePanel(std::string name, std::shared_ptr<GCLoadingPanel> loadingPanel,
                         std::optional<std::string> menuFile, GameCanvas* canvas)
    : GCEAGLPanel(std::move(name), std::move(loadingPanel)),
      m_gCanvas(canvas),
      m_menubarConfigPath(std::move(menuFile)) {
    setBlocking(true);
    setLoadingPercentageInterval(5);
}

// Sprites are unloaded before their owners free them. Either may be null: the tab exists only when
// load had a menu file.
UIBasePanel::~UIBasePanel() {
    if (m_leftTopBarMW)
        m_leftTopBarMW->unload();
    if (m_effectBg)
        m_effectBg->unload();
}

// Runs on the game thread. It records that thread for menuStateChangedWithIsVisibleWithIsEnable,
// then takes the fonts by fixed slot: 0 title, 1 body, 2 effect, 3 result, 4 number. Without a
// canvas every font stays null, and the panel's own text drawing is skipped.
void UIBasePanel::load() {
    m_gameThread.store(std::this_thread::get_id());
    if (m_gCanvas) {
        m_gCanvas->loadTextDrawer();
        titleTextDrawer = m_gCanvas->getTextDrawerWithIndex(0).get();
        bodyTextDrawer = m_gCanvas->getTextDrawerWithIndex(1).get();
        effectTextDrawer = m_gCanvas->getTextDrawerWithIndex(2).get();
        resultTextDrawer = m_gCanvas->getTextDrawerWithIndex(3).get();
        numberTextDrawer = m_gCanvas->getTextDrawerWithIndex(4).get();
    }
    // Bar and tab are built under the lock because the touch handlers on the main thread read
    // them.
    std::lock_guard lock(m_uiMutex);
    if (m_menubarConfigPath) {
        // The bar starts from the default rect {10, 0, 140, 320}; its titles use the title font
        // and its items the result font.
        auto bar = std::make_shared<MenuBar>(*m_menubarConfigPath, m_menuBarDefaultRect, m_gCanvas);
        bar->setTitleTextDrawerItemTextDrawer(titleTextDrawer, resultTextDrawer);
        bar->setDelegate(this);
        m_menuBar = std::move(bar);
        m_isMenuBarNeedReload = false;
        m_leftTopBarMW = atlasSprite(kMenuTabAnim);
        // The tab starts transparent; cycle fades it in by 0.1 a cycle while the bar is not
        // showing.
        m_leftTopBarMWAlpha = 0;
        m_leftTopBarMW->setAlpha(0);
        const auto* rects = m_leftTopBarMW->getCollisionRectsWithIndex(kMenuTabAnim);
        if (rects && !rects->empty()) {
            // The tab's first collision rect becomes the tap zone that opens the bar in
            // touchesEnded, and is kept as the default too.
            m_menuSwitchRect = m_defaultMenuSwitchRect = rects->front()->rect;
        } else {
            // Without a hit area on the tab the default tap zone stays.
            debuglog("panel " + this->name() +
                     ": the menu tab has no hit area; tap zone (0, 0, 50, 320)");
        }
    }
    // The banner sprite is made with or without a menu file. It is centred on the 480-wide screen
    // at y 120, the same place afterDraw centres the banner text.
    m_effectBg = atlasSprite(kBannerAnim);
    m_effectBg->setAnimationOffsetWithIndex(0);
    m_effectBg->setDurationRatio(2);
    m_effectBg->setPositionWithXY(float(240 - m_effectBg->getFrameWidth() / 2), 120);
    for (int i = 0; i < 7; ++i) {
        m_effectStr[std::size_t(i)] =
            m_gCanvas ? m_gCanvas->getString(kEffectKeys[i]) : kEffectKeys[i];
    }
    m_baseBgImage = M2DOpenGLImage::initWithPathRowColData("background.png", 1, 1, {});
}

// Loads the 2 x 4 spinner sheet; drawNetworkLoading draws nothing unless this succeeded.
void UIBasePanel::loadNetworkRecource() {
    m_loadingGra = M2DOpenGLImage::initWithPathRowColData("loading_gra.png", 2, 4, {});
    m_isLoadedNetworkResource = m_loadingGra != nullptr;
}

// Returns a shared copy, so the caller keeps the bar alive even if reloadMenuBar swaps in another
// meanwhile.
std::shared_ptr<MenuBar> UIBasePanel::getMenuBar() const {
    std::lock_guard lock(m_uiMutex);
    return m_menuBar;
}

// A null bar removes the menu; every step that needs the bar checks for it.
void UIBasePanel::setMenuBar(std::shared_ptr<MenuBar> bar) {
    if (bar)
        bar->setDelegate(this);
    std::lock_guard lock(m_uiMutex);
    m_menuBar = std::move(bar);
    m_isMenuBarNeedReload = false;
}

// Builds the new bar outside the lock and swaps it in; without a menu file the bar is cleared.
// Unlike load, the tab sprite and its tap zone stay as they were.
void UIBasePanel::reloadMenuBar() {
    std::shared_ptr<MenuBar> bar;
    if (m_menubarConfigPath) {
        bar = std::make_shared<MenuBar>(*m_menubarConfigPath, m_menuBarDefaultRect, m_gCanvas);
        bar->setTitleTextDrawerItemTextDrawer(titleTextDrawer, resultTextDrawer);
        bar->setDelegate(this);
    }
    std::lock_guard lock(m_uiMutex);
    m_menuBar = std::move(bar);
    m_isMenuBarNeedReload = false;
}

// Silent when there is no canvas or it has no media player.
void UIBasePanel::playSound(const std::string& name) {
    if (m_gCanvas && m_gCanvas->getMediaPlayer())
        m_gCanvas->getMediaPlayer()->playTrack(name);
}

// Cycle.

void UIBasePanel::beforeCycle() {
    // The first call only records the time, so deltaTime is 0 rather than the time since the clock
    // began. After that it is the seconds since the previous beforeCycle.
    const double now = platform::clock().now();
    if (m_prevTimeframe < 0) {
        m_prevTimeframe = now;
        m_deltaTime = 0;
    } else {
        m_currTimeFrame = now;
        m_deltaTime = m_currTimeFrame - m_prevTimeframe;
        m_prevTimeframe = m_currTimeFrame;
    }
}

void UIBasePanel::cycle() {
    // Recorded again each cycle, so the bar's reports made from here are recognised as game-thread
    // ones.
    m_gameThread.store(std::this_thread::get_id());
    // Queued reports go out before this cycle changes the bar, which keeps them in order.
    deliverMenuStates();
    // The bar reports its choices from its own cycle, without this panel's lock.
    std::shared_ptr<MenuBar> bar = getMenuBar();
    if (bar)
        bar->cycle();

    std::unique_lock lock(m_uiMutex);
    // A slide step moves the bar now; the end is only noted and is told to the bar after the lock
    // is released.
    const SlideEnd end = bar ? cycleSlides(*bar) : SlideEnd::None;

    // The tab fades out while the bar shows and in while it is hidden.
    if (bar && bar->isVisible() && end != SlideEnd::Hidden) {
        // 0.1 a cycle, so ten cycles from fully shown to gone; in the cycle that a hide slide
        // ends, the tab already starts fading back in.
        if (m_leftTopBarMWAlpha > 0)
            m_leftTopBarMWAlpha = std::max(m_leftTopBarMWAlpha - 0.1f, 0.0f);
    } else if (m_leftTopBarMWAlpha < 1) {
        m_leftTopBarMWAlpha = std::min(m_leftTopBarMWAlpha + 0.1f, 1.0f);
    }
    if (m_leftTopBarMW)
        m_leftTopBarMW->setAlpha(m_leftTopBarMWAlpha);

    // carFPS is the cycle rate, the inverse of the seconds between two cycles: 0.05 s gives 20. It
    // keeps its start value of 12 until the second cycle. The check that now is later than the
    // start also avoids dividing by zero.
    const double now = platform::clock().now();
    if (m_carStartTime >= 0 && now > m_carStartTime)
        m_carFPS = float(1.0 / (now - m_carStartTime));
    m_carStartTime = now;

    cycleBanner();
    cyclePopup();
    lock.unlock();
    // The bar tells its delegate of the change: outside the lock.
    if (end == SlideEnd::Shown)
        bar->setIsEnable(true);
    if (end == SlideEnd::Hidden)
        bar->setIsVisible(false);
}

// Each step covers a third of the distance left, and at least 2 points. Showing a 140-wide bar
// from x = -140 toward d = 10, the first step is (10 + 140) / 3 = 50, reaching -90. Because the
// distance is taken with |x|, a step made once x is positive exceeds what is left. The end is only
// tested in the cycle after the last move, so the bar stops wherever that move left it, at or past
// d.
UIBasePanel::SlideEnd UIBasePanel::cycleSlides(MenuBar& bar) {
    platform::Point pos = bar.getPosition();
    if (m_isShowingMenuBar) {
        const float d = m_menuBarDefaultRect.x;
        if (pos.x >= d) {
            m_isShowingMenuBar = false;
            return SlideEnd::Shown;
        } else {
            pos.x += std::max((d + std::fabs(pos.x)) / 3.0f, 2.0f);
            bar.setPosition(pos);
        }
    } else if (m_isHidingMenuBar) {
        // Hiding: with w = 140 from x = 10, the first step is (140 + 10) / 3 = 50, reaching -40.
        // The hide ends once x <= -w.
        const float w = bar.getSize().width;
        if (pos.x <= -w) {
            m_isHidingMenuBar = false;
            return SlideEnd::Hidden;
        } else {
            pos.x -= std::max((w + pos.x) / 3.0f, 2.0f);
            bar.setPosition(pos);
        }
    }
    return SlideEnd::None;
}

// The banner's alpha rises by 0.1 a cycle to 1, which takes ten cycles. It then holds for nine
// more: the counter runs from 0 to 8, and one more cycle switches to fading. It falls by 0.1 a
// cycle after that, and at 0 the index goes back to -1, which stops both this step and the banner
// drawing.
void UIBasePanel::cycleBanner() {
    if (m_effectIndex == -1)
        return;
    if (m_effectFadeIn) {
        if (m_effectAlpha < 1) {
            m_effectAlpha += 0.1f;
            // Ten float additions of 0.1 land a hair off 1. Snapping makes the next cycle see
            // alpha >= 1 and start holding instead of adding once more.
            if (m_effectAlpha > 1 - kAlphaEpsilon)
                m_effectAlpha = 1;
        } else if (m_effectCounter < 8) {
            ++m_effectCounter;
        } else {
            m_effectFadeIn = false;
        }
    } else {
        m_effectAlpha -= 0.1f;
        if (m_effectAlpha < kAlphaEpsilon) {
            m_effectAlpha = 0;
            m_effectIndex = -1;
        }
    }
    // The banner sprite animates only while a banner is active.
    if (m_effectBg)
        m_effectBg->cycle();
}

// The popup's alpha rises by 0.2 a cycle and reaches 1 in five cycles. From then on, each cycle
// counts, and the fade starts once the count passes 500 or a tap in touchesEnded sets the fade
// flag. The fade drops 0.2 a cycle and closes the popup at 0.
void UIBasePanel::cyclePopup() {
    if (!m_isPopup)
        return;
    if (!m_isObjectiveFadeOut) {
        const float a = m_objectiveAlpha + 0.2f;
        if (a > 1 + kAlphaEpsilon) {
            m_objectiveAlpha = 1;
            if (++m_popupCounter > 500)
                m_isObjectiveFadeOut = true;
        } else {
            m_objectiveAlpha = std::min(a, 1.0f);
        }
    } else {
        m_objectiveAlpha -= 0.2f;
        if (m_objectiveAlpha <= kAlphaEpsilon) {
            m_objectiveAlpha = 0;
            m_isPopup = false;
        }
    }
}

// Drawing.

void UIBasePanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    // The screen's own draw sits between beforeDraw and afterDraw, so the base overlays land on
    // top of it.
    beforeDraw();
    draw();
    afterDraw();
}

// Drawn back to front: the network overlay when either canvas loading state is 1, then the tab,
// the bar, the banner and the popup, which covers everything.
void UIBasePanel::afterDraw() {
    std::lock_guard lock(m_uiMutex);
    if (m_gCanvas &&
        (m_gCanvas->networkLoadingState == 1 || m_gCanvas->socialNetworkLoadingState == 1)) {
        drawNetworkLoading();
    }
    if (m_menuBar) {
        if (m_isMenuBarControlVisible && m_leftTopBarMW) {
            const M2DDrawRecorder::Cover tab;
            m_leftTopBarMW->draw();
        }
        m_menuBar->draw();
    }
    if (m_effectIndex != -1) {
        if (m_effectBg) {
            m_effectBg->setAlpha(m_effectAlpha);
            m_effectBg->draw();
        }
        if (effectTextDrawer) {
            // The text is the banner's words plus any appended string. It is centred on x 240 and
            // vertically inside the banner frame that starts at y 120, so a text 100 wide starts
            // at x 190.
            const std::string text = m_effectStr[std::size_t(m_effectIndex)] + m_effectAppendStr;
            const int w = effectTextDrawer->getFontWidthRatio(text, 1);
            const int bannerH = m_effectBg ? m_effectBg->getFrameHeight() : 0;
            m_effectStrX = 240 - w / 2;
            m_effectStrY = (bannerH - effectTextDrawer->fontHeight()) / 2 + 120;
            effectTextDrawer->drawStringWithStringXYRatioAlpha(text, m_effectStrX, m_effectStrY, 1,
                                                               m_effectAlpha);
        }
    }
    if (m_isPopup)
        drawObjectivePopupWithTitleObjective(m_popupTitle, m_popupContent);
}

// Tiles the popup background across the 480-wide screen and centres it vertically. Nothing is
// drawn, text included, until a screen sets objectiveBgImage. The lock is recursive, so taking it
// again when called from afterDraw is allowed.
void UIBasePanel::drawObjectivePopupWithTitleObjective(const std::string& title,
                                                       const std::string& body) {
    std::lock_guard lock(m_uiMutex);
    if (!objectiveBgImage)
        return;
    const int w = int(objectiveBgImage->getFrameWidth());
    const int h = int(objectiveBgImage->getFrameHeight());
    const int y0 = int((320 - h) * 0.5);
    // With a zero width x would never advance, so the tiling is skipped.
    if (w > 0) {
        const M2DDrawRecorder::Curtain modal;
        for (int x = 0; x < 480; x += w) {
            objectiveBgImage->setPositionWithXY(x, y0);
            objectiveBgImage->setAlpha(m_objectiveAlpha);
            objectiveBgImage->draw();
        }
    }
    if (titleTextDrawer) {
        titleTextDrawer->setFontRGB(0, 0, 0);
        titleTextDrawer->drawStringWithStringXYRatioAlpha(
            title, (480 - titleTextDrawer->getFontWidthRatio(title, 1)) / 2, y0 + 18, 1,
            m_objectiveAlpha);
    }
    if (bodyTextDrawer) {
        bodyTextDrawer->setFontRGB(0, 0, 0);
        // The body wraps at 430 points. Its lines, font height plus 5 apart, are centred as a
        // block in the background. With h = 200, three lines of pitch 25 start at y0 + int((200 -
        // 75) * 0.5 + 4) = y0 + 66.
        const auto lines = bodyTextDrawer->wrapStringWidthRatio(body, 430, 1);
        const int n = int(lines.size());
        const int pitch = bodyTextDrawer->fontHeight() + 5;
        const int top = y0 + int((h - n * pitch) * 0.5 + 4);
        for (int k = 0; k < n; ++k) {
            const std::string& line = lines[std::size_t(k)];
            bodyTextDrawer->drawStringWithStringXYRatioAlpha(
                line, (480 - bodyTextDrawer->getFontWidthRatio(line, 1)) / 2, top + k * pitch, 1,
                m_objectiveAlpha);
        }
    }
}

void UIBasePanel::drawWhiteSurfaceWithAlpha(float alpha) {
    drawSurface(1, alpha);
}
void UIBasePanel::drawBlackSurfaceWithAlpha(float alpha) {
    drawSurface(0, alpha);
}

// Sets up the 2D pass even when there is no image. It then lays copies of the image along x from
// 0, ceil(frame().height / image width) of them.
void UIBasePanel::drawBaseBackground() {
    screens::setup2DPass();
    if (!m_baseBgImage)
        return;
    const float w = m_baseBgImage->getFrameWidth();
    if (w <= 0)
        return;
    const int copies = int(std::ceil(frame().height / w));
    for (int i = 0; i < copies; ++i) {
        m_baseBgImage->setPositionWithXY(int(float(i) * w), 0);
        m_baseBgImage->draw();
    }
}

// Dims the screen with half-transparent white and centres the spinner on it. Each call advances
// the spinner one frame.
void UIBasePanel::drawNetworkLoading() {
    if (!m_isLoadedNetworkResource || !m_loadingGra)
        return;
    M2DOpenGLImage::drawAreaWithRectColor({0, 0, 480, 320}, {1, 1, 1, 0.5f});
    m_loadingGra->nextFrame();
    m_loadingGra->setPositionWithXY(int(240 - m_loadingGra->getFrameWidth() * 0.5f),
                                    int(160 - m_loadingGra->getFrameHeight() * 0.5f));
    m_loadingGra->draw();
}

// Touches.

void UIBasePanel::touchesBegan(const platform::TouchSet& touches, const platform::TouchEventInfo&) {
    // Only the first touch counts. It is turned into landscape coordinates before the lock is
    // taken.
    if (touches.empty() || !touches.front())
        return;
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    std::lock_guard lock(m_uiMutex);
    // While the screen is leaving or a popup is up, touches do not reach the bar.
    if (m_isGoingToRelease.load() || m_isPopup)
        return;
    if (m_menuBar)
        m_menuBar->dispatchTouchBegan(p);
    // A new touch clears the drag flag and any move sets it, so touchesEnded can tell a tap from a
    // drag.
    m_isDrag = false;
}

void UIBasePanel::touchesMoved(const platform::TouchSet& touches, const platform::TouchEventInfo&) {
    if (touches.empty() || !touches.front())
        return;
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    std::lock_guard lock(m_uiMutex);
    if (m_isGoingToRelease.load() || m_isPopup)
        return;
    if (m_menuBar)
        m_menuBar->dispatchTouchMoved(p);
    m_isDrag = true;
}

void UIBasePanel::touchesEnded(const platform::TouchSet& touches, const platform::TouchEventInfo&) {
    if (touches.empty() || !touches.front())
        return;
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    std::lock_guard lock(m_uiMutex);
    // Any tap while a popup is up starts its fade and goes no further.
    if (m_isPopup) {
        m_isObjectiveFadeOut = true;
        return;
    }
    if (m_isGoingToRelease.load() || !m_menuBar)
        return;
    MenuBar& bar = *m_menuBar;
    const bool enabled = bar.isEnabled();
    // With the bar enabled, a tap the bar did not take, and not a drag, slides it away and puts
    // the tab on frame 0; a tap it took on a visible bar does nothing more. Otherwise a tap in the
    // tab's zone, or anywhere when fast menu is on, slides the bar in, unless a hide is running.
    // The control flag is cleared when a show starts and set again when a hide starts, so a second
    // tap cannot start another show.
    if (enabled && !bar.dispatchTouchEnded(p) && !m_isDrag) {
        setIsMenuBarEnableIsAnimated(false, true);
        m_isMenuBarControlEnable = true;
        if (m_leftTopBarMW)
            m_leftTopBarMW->setFrameWithIndex(0);
    } else if (enabled && bar.isVisible()) {
        // a tap the bar took
    } else if ((m_enableFastMenu || m_menuSwitchRect.contains(p)) && !m_isHidingMenuBar &&
               !m_isDrag && m_isMenuBarControlEnable) {
        setIsMenuBarEnableIsAnimated(true, true);
        m_isMenuBarControlEnable = false;
        if (m_leftTopBarMW)
            m_leftTopBarMW->setFrameWithIndex(1);
    }
}

// Does nothing without a bar, when hiding is switched off, or while the bar animates. Without
// animation the bar jumps to its default place, or just off the left edge. With animation only a
// slide flag is set: the bar stays visible but disabled, cycleSlides moves it, and cycle enables
// or hides it at the end. Called from touchesEnded on the main thread, the bar's reports are
// queued for the next cycle.
void UIBasePanel::setIsMenuBarEnableIsAnimated(bool show, bool animated) {
    std::lock_guard lock(m_uiMutex);
    if (!m_menuBar || !m_canMenuBarHide || m_menuBar->isAnimating())
        return;
    MenuBar& bar = *m_menuBar;
    if (!animated) {
        if (show) {
            bar.setIsEnable(true);
            bar.setIsVisible(true);
            bar.setPosition({m_menuBarDefaultRect.x, m_menuBarDefaultRect.y});
        } else {
            bar.setIsEnable(false);
            bar.setIsVisible(false);
            bar.setPosition({-bar.getSize().width, 0});
        }
    } else if (show) {
        m_isShowingMenuBar = true;
        m_isHidingMenuBar = false;
        bar.setIsEnable(false);
        bar.setIsVisible(true);
        playSound("popup.wav");
    } else {
        m_isHidingMenuBar = true;
        m_isShowingMenuBar = false;
        bar.setIsEnable(false);
        bar.setIsVisible(true);
    }
    bar.setPlayerScrollSpeed(0);
}

// Compares against the thread recorded by load and cycle. Before load runs, the id is the default
// one, which stands for no thread, so every report is queued. On the game thread, older queued
// reports go first so the order holds.
void UIBasePanel::menuStateChangedWithIsVisibleWithIsEnable(bool visible, bool enabled) {
    if (std::this_thread::get_id() == m_gameThread.load()) {
        deliverMenuStates();
        menuBarStateChanged(visible, enabled);
        return;
    }
    std::lock_guard lock(m_menuStateMutex);
    m_menuStates.emplace_back(visible, enabled);
}

// Swaps the queue out under its own lock and calls the handler without it. A handler that causes
// new reports adds them to a fresh queue or handles them directly.
void UIBasePanel::deliverMenuStates() {
    std::vector<std::pair<bool, bool>> reports;
    {
        std::lock_guard lock(m_menuStateMutex);
        reports.swap(m_menuStates);
    }
    for (const auto& [visible, enabled] : reports)
        menuBarStateChanged(visible, enabled);
}

// Overlays.

void UIBasePanel::screenEventRefused(const std::string& event) {
    // Clears the leaving flag, so touches reach the bar again.
    debuglog("panel " + name() + ": " + event + " opened nothing, the screen stays");
    m_isGoingToRelease.store(false);
}

// Resets the fade and the count, so a popup shown while another is up starts again from
// transparent.
void UIBasePanel::showPopupContent(const std::string& title, const std::string& content) {
    std::lock_guard lock(m_uiMutex);
    m_popupTitle = title;
    m_popupContent = content;
    m_isPopup = true;
    m_objectiveAlpha = 0;
    m_popupCounter = 0;
    m_isObjectiveFadeOut = false;
}

// Indices outside 0..6 are ignored. A valid one restarts the banner from transparent, rewinds its
// sprite and drops any appended text, so appendEffectWithStr has to come after it.
void UIBasePanel::addEffectWithIndex(int index) {
    std::lock_guard lock(m_uiMutex);
    if (index < 0 || index > 6)
        return;  // no such banner
    m_effectIndex = index;
    m_effectFadeIn = true;
    m_effectCounter = 0;
    m_effectAlpha = 0;
    if (m_effectBg)
        m_effectBg->setFrameWithIndex(0);
    m_effectAppendStr.clear();
}

void UIBasePanel::appendEffectWithStr(const std::string& text) {
    std::lock_guard lock(m_uiMutex);
    m_effectAppendStr = text;
}

// Fetches all seven banner strings again from the canvas; the code argument itself is not read.
void UIBasePanel::switchLanguage(const std::string& code) {
    (void)code;
    std::lock_guard lock(m_uiMutex);
    for (int i = 0; i < 7; ++i) {
        m_effectStr[std::size_t(i)] =
            m_gCanvas ? m_gCanvas->getString(kEffectKeys[i]) : kEffectKeys[i];
    }
}

std::string UIBasePanel::effectString(int i) const {
    std::lock_guard lock(m_uiMutex);
    return i >= 0 && i < 7 ? m_effectStr[std::size_t(i)] : std::string();
}

// Prints the seconds since the previous call (0 on the first), carFPS, and the rate those seconds
// imply, then logs the text.
void UIBasePanel::printFPSInfoWithFlag(const std::string& text, int flag) {
    const double now = platform::clock().now();
    const double passed = m_fpsInfoTime < 0 ? 0 : now - m_fpsInfoTime;
    m_fpsInfoTime = now;
    std::printf("Flag %i in cycle Scene passed:  %f  carFPS:%f   FPS:%f\n", flag, passed,
                double(carFPS()), passed > 0 ? 1.0 / passed : 0.0);
    debuglog(text);
}

// Accessors.

#define UI_GET(type, name, field)        \
    type UIBasePanel::name() const {     \
        std::lock_guard lock(m_uiMutex); \
        return field;                    \
    }
// Every generated getter and setter takes the recursive UI lock, so they may be called from either
// thread, including from code that already holds the lock.
#define UI_SET(type, name, field)        \
    void UIBasePanel::name(type v) {     \
        std::lock_guard lock(m_uiMutex); \
        field = v;                       \
    }
UI_GET(bool, enableFastMenu, m_enableFastMenu)
UI_SET(bool, setEnableFastMenu, m_enableFastMenu)
UI_GET(bool, isMenuBarControlVisible, m_isMenuBarControlVisible)
UI_SET(bool, setIsMenuBarControlVisible, m_isMenuBarControlVisible)
UI_GET(bool, isMenuBarControlEnable, m_isMenuBarControlEnable)
UI_SET(bool, setIsMenuBarControlEnable, m_isMenuBarControlEnable)
UI_GET(bool, isShowingMenuBar, m_isShowingMenuBar)
UI_SET(bool, setIsShowingMenuBar, m_isShowingMenuBar)
UI_GET(bool, isHidingMenuBar, m_isHidingMenuBar)
UI_GET(bool, canMenuBarHide, m_canMenuBarHide)
UI_SET(bool, setCanMenuBarHide, m_canMenuBarHide)
UI_GET(bool, isMenuBarNeedReload, m_isMenuBarNeedReload)
UI_SET(bool, setIsMenuBarNeedReload, m_isMenuBarNeedReload)
UI_GET(platform::Rect, menuSwitchRect, m_menuSwitchRect)
UI_GET(float, leftTopBarMWAlpha, m_leftTopBarMWAlpha)
UI_GET(int, effectIndex, m_effectIndex)
UI_GET(float, effectAlpha, m_effectAlpha)
UI_GET(bool, isPopup, m_isPopup)
UI_GET(float, objectiveAlpha, m_objectiveAlpha)
UI_GET(int, popupCounter, m_popupCounter)
UI_GET(float, carFPS, m_carFPS)
#undef UI_GET
#undef UI_SET
