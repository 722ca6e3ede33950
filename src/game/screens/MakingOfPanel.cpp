/*
 * A scrolling "making of" page that is loaded in steps. It stacks a logo, text pictures and photos
 * in one tall column, scrolls the column with momentum from vertical drags, and enlarges a tapped
 * picture to fill the screen. The touch handlers on the main thread only record drag speed, taps
 * and close requests under m_touchMutex. cycle on the game thread consumes those, steps the scroll
 * and grows the zoom. drawPage stores each tappable picture's on-screen rect, and tapEnded tests
 * taps against those rects, so a picture can be tapped only after it has been drawn.
 */
#include "game/screens/MakingOfPanel.h"

#include <algorithm>
#include <cstdio>

#include "engine2d/M2DClip.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "game/ui/MomentumScroll.h"
#include "platform/GLES.h"

// With no canvas, the base panel gets a null loading panel.
MakingOfPanel::MakingOfPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string("makingOfMenu.xml"), canvas) {}

MakingOfPanel::~MakingOfPanel() {
    // Only the two sprite motions get an explicit unload, and only if load created them.
    for (auto* s : {&mediaPictures, &scrollBarMW}) {
        if (*s) {
            (*s)->unload();
        }
    }
}

// Builds six names numbered 1 to 6. German uses three digits ("text001.png"); every other code
// uses two ("text01.png").
std::vector<std::string> MakingOfPanel::textPictureNames(const std::string& language) {
    std::vector<std::string> names;
    char name[32];
    for (int i = 1; i <= 6; ++i) {
        std::snprintf(name, sizeof name, language == "de" ? "text%03d.png" : "text%02d.png", i);
        names.push_back(name);
    }
    return names;
}

// Returns the largest zoom that keeps a picture, measured at zoom, inside 480x320. For example,
// 200x100 at 0.5 gives min(1.2, 1.6) = 1.2. A non-positive size returns zoom unchanged, so the
// picture never grows.
float MakingOfPanel::maxZoomFor(float width, float height, float zoom) {
    if (width <= 0 || height <= 0) {
        return zoom;
    }
    return std::min(480 / width * zoom, 320 / height * zoom);
}

// Each call moves a fifth of the remaining gap, at least 0.004, and clamps at maxZoom so the zoom
// always arrives. For example, 0.5 toward 1.2 gives 0.64.
float MakingOfPanel::growZoom(float zoom, float maxZoom) {
    return std::min(zoom + std::max(maxZoom - zoom, 0.02f) / 5, maxZoom);
}

// Steps arrive as 10 to 50, and other values do nothing. Step 40 resets m_pageHeight, so it must
// run before step 50 adds the images.
void MakingOfPanel::load(int percentage) {
    switch (percentage) {
        case 10:
            UIBasePanel::load();
            // A reload starts at the top, unzoomed and still.
            m_contentOffsetY = 0;
            m_isZoomed = m_isZooming = false;
            m_zoomedImageIndex = 0;
            setPlayerScrollSpeed(0);
            break;
        case 20:
            scrollBarMW = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
                "QOR_res_menu_v01.png", "QOR_menu.anu", true);
            if (scrollBarMW) {
                scrollBarMW->setAnimationWithIndex(28);
                scrollBarMW->setAnimationOffsetWithIndex(0);
                scrollBarMW->setFrameWithIndex(0);
                // Right-aligns the bar on the 480-wide screen.
                scrollBarMW->setPositionWithXY(float(480 - scrollBarMW->getFrameWidth()), 0);
            }
            break;
        case 30:
            qorGameLogoBlack = M2DOpenGLImage::initWithPathRowColData("QOR_logo_B.png", 1, 1, {});
            break;
        case 40: {
            mediaPictures = M2DSpriteMotion::initSpriteMotionWithImageArrayDataSplitImage(
                {"media_picture01.jpg", "media_picture02.jpg"}, "media_picture.anu", true);
            // The logo counts twice its height because drawPage advances by that much.
            m_pageHeight = qorGameLogoBlack ? 2 * qorGameLogoBlack->getFrameHeight() : 0;
            for (int slot = 0; slot < 4; ++slot) {
                // Each slot is measured at its starting zoom level. For ids of 100 and up this
                // reads imageList, which step 50 fills only afterwards.
                m_pageHeight += pictureSize(slot, kZoomLevels[std::size_t(slot)]).height;
            }
            break;
        }
        case 50: {
            const std::string lang = m_gCanvas ? m_gCanvas->preferredLangCode() : "en";
            const auto texts = textPictureNames(lang);
            // This order fixes the imageList indices that drawPage uses and that picture ids of
            // 100 and up map to (id minus 100).
            const std::vector<std::string> names = {"artwork_image03.png", texts[0], "image_mo.jpg",
                                                    texts[1], texts[2], texts[3], texts[4],
                                                    texts[5]};
            imageList.clear();
            for (const std::string& name : names) {
                imageList.push_back(M2DOpenGLImage::initWithPathRowColData(name, 1, 1, {}));
                if (imageList.back()) {
                    m_pageHeight += imageList.back()->getFrameHeight();
                }
            }
            // When loading ends, the menu bar is disabled without animation.
            setIsMenuBarEnableIsAnimated(false, false);
            break;
        }
        default:
            break;
    }
}

void MakingOfPanel::unload() {
    UIBasePanel::unload();
}

// Ids below 100 are animation indices in mediaPictures, and larger ids index imageList. A missing
// picture gives a zero size. For sprites this also leaves the animation and scale set on
// mediaPictures.
platform::Size MakingOfPanel::pictureSize(int slot, float scale) const {
    const int id = kPictureIDs[std::size_t(slot)];
    if (id < 100) {
        if (!mediaPictures || id >= mediaPictures->getAnimationCount()) {
            return {};
        }
        mediaPictures->setAnimationWithIndex(id);
        mediaPictures->setScaleXScaleY(scale, scale);
        return {float(mediaPictures->getFrameWidth()), float(mediaPictures->getFrameHeight())};
    }
    const std::size_t index = std::size_t(id - 100);
    if (index >= imageList.size() || !imageList[index]) {
        return {};
    }
    return {imageList[index]->frameWidth() * scale, imageList[index]->frameHeight() * scale};
}

void MakingOfPanel::setPictureRect(int slot, platform::Rect rect) {
    // Locked because tapEnded on the main thread reads this list.
    std::lock_guard lock(m_touchMutex);
    m_pictureRectList[std::size_t(slot)] = rect;
}

float MakingOfPanel::playerScrollSpeed() const {
    std::lock_guard lock(m_touchMutex);
    return m_playerScrollSpeed;
}

void MakingOfPanel::setPlayerScrollSpeed(float v) {
    std::lock_guard lock(m_touchMutex);
    m_playerScrollSpeed = v;
}

// The scroll moves before taps are handled; taps are tested against the rects from the previous
// draw.
void MakingOfPanel::cycle() {
    UIBasePanel::cycle();
    calculateContentOffsetY();
    checkIsImageTapped();
}

void MakingOfPanel::calculateContentOffsetY() {
    {
        std::lock_guard lock(m_touchMutex);
        // Locked because dragMoved adds to the speed at the same time.
        MomentumScroll::step(m_contentOffsetY, m_playerScrollSpeed, m_pageHeight);
    }
    const float barHeight = scrollBarMW ? float(scrollBarMW->getFrameHeight()) : 0;
    // The bar travels over 320 minus its own height.
    m_scrollBarY = MomentumScroll::barY(m_contentOffsetY, m_pageHeight, 320 - barHeight);
    if (scrollBarMW) {
        scrollBarMW->setPositionWithXY(float(480 - scrollBarMW->getFrameWidth()), m_scrollBarY);
    }
}

void MakingOfPanel::checkIsImageTapped() {
    // Takes a snapshot under the lock, then works without holding it.
    bool close = false, tapped = false;
    platform::Point tap;
    std::array<platform::Rect, kSlots> rects;
    {
        std::lock_guard lock(m_touchMutex);
        // exchange clears each request, so every close or tap acts at most once.
        close = std::exchange(m_closeRequested, false);
        tapped = std::exchange(m_isLocationUpdate, false);
        tap = m_tappedLocation;
        rects = m_pictureRectList;
    }
    // A close request is dropped while the picture is still growing.
    if (close && m_isZoomed && !m_isZooming) {
        m_isZoomed = false;
    }
    if (tapped && !m_isZoomed) {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!rects[std::size_t(slot)].contains(tap)) {
                continue;
            }
            const float start = kZoomLevels[std::size_t(slot)];
            const platform::Size size = pictureSize(slot, start);
            // A picture with zero size stops the search without zooming.
            if (size.width <= 0 || size.height <= 0) {
                break;
            }
            m_zoomedImageIndex = slot;
            m_zoomLevel = start;
            m_maxZoomLevel = maxZoomFor(size.width, size.height, start);
            m_isZooming = true;
            m_isZoomed = true;
            break;
        }
    }
    // While zoomed, the zoom grows each cycle. At the maximum, growing stops and the level stays
    // clamped there.
    if (m_isZoomed || m_isZooming) {
        m_zoomLevel = growZoom(m_zoomLevel, m_maxZoomLevel);
        if (m_zoomLevel >= m_maxZoomLevel) {
            m_isZooming = false;
        }
    }
}

void MakingOfPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                   const std::string& name) {
    (void)item, (void)name;
    // Only the first title acts: it posts "mainMenu" and marks the panel to be released.
    if (title == 0) {
        screens::postScreenEvent(*this, "mainMenu");
        setIsGoingToRelease(true);
    }
}

// Drawing (game thread).

void MakingOfPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    draw();
}

void MakingOfPanel::draw() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    drawBaseBackground();
    screens::setup2DPass();
    // The zoomed view replaces the page, the scroll bar and the before and after draw steps.
    if (m_isZoomed) {
        drawZoomed();
        return;
    }
    beforeDraw();
    drawPage();
    if (scrollBarMW) {
        scrollBarMW->setAlpha(1);
        scrollBarMW->draw();
    }
    afterDraw();
}

void MakingOfPanel::drawPage() {
    // A scrolling page: its content is cut at the screen's top and bottom edges.
    const M2DClip page(0, 320);
    // y starts at the scroll offset and moves down the column as each piece is placed.
    float y = m_contentOffsetY;
    if (qorGameLogoBlack) {
        qorGameLogoBlack->setPositionWithXY(35, int(y));
        qorGameLogoBlack->drawWithRatio(1);
        y += 2 * qorGameLogoBlack->getFrameHeight();
    }
    // Draws only when the image overlaps 0 to 320. It still records its rect and advances y, by
    // the truncated height. Slot -1 marks an image that cannot be tapped.
    auto image = [&](std::size_t index, float ratio, int x, int slot) {
        M2DOpenGLImage* img = index < imageList.size() ? imageList[index].get() : nullptr;
        if (!img) {
            return;
        }
        const float w = img->frameWidth() * ratio, h = img->frameHeight() * ratio;
        if (y + h > 0 && y < 320) {
            img->setPositionWithXY(x, int(y));
            img->drawWithRatio(ratio);
        }
        if (slot >= 0) {
            setPictureRect(slot, {float(x), float(int(y)), w, h});
        }
        y += float(int(h));
    };
    // Photos are drawn at a fixed half scale at x 35. Their rect uses the scaled frame size.
    auto photo = [&](int slot) {
        const int id = kPictureIDs[std::size_t(slot)];
        if (!mediaPictures || id >= mediaPictures->getAnimationCount()) {
            return;
        }
        mediaPictures->setAnimationWithIndex(id);
        mediaPictures->setScaleXScaleY(0.5f, 0.5f);
        mediaPictures->setPositionWithXY(35.0f, y);
        mediaPictures->setAlpha(1);
        const float w = float(mediaPictures->getFrameWidth());
        const float h = float(mediaPictures->getFrameHeight());
        if (y + h > 0 && y < 320) {
            mediaPictures->draw();
        }
        setPictureRect(slot, {35, y, w, h});
        y += h;
    };
    // The column runs artwork (slot 4), text, image_mo (slot 5), text, and then photos and texts
    // alternating down to the last text.
    image(0, 0.6f, 35, 4);
    image(1, 1, 0, -1);
    image(2, 0.8f, 35, 5);
    image(3, 1, 0, -1);
    photo(0);
    image(4, 1, 0, -1);
    photo(1);
    image(5, 1, 0, -1);
    photo(2);
    image(6, 1, 0, -1);
    photo(3);
    image(7, 1, 0, -1);
}

void MakingOfPanel::drawZoomed() {
    // Centres the picture on the screen at the current zoom level.
    const int id = kPictureIDs[std::size_t(m_zoomedImageIndex)];
    if (id < 100) {
        if (!mediaPictures) {
            return;
        }
        mediaPictures->setAnimationWithIndex(id);
        mediaPictures->setScaleXScaleY(m_zoomLevel, m_zoomLevel);
        mediaPictures->setPositionWithXY((480 - float(mediaPictures->getFrameWidth())) * 0.5f,
                                         (320 - float(mediaPictures->getFrameHeight())) * 0.5f);
        mediaPictures->setAlpha(1);
        mediaPictures->draw();
        return;
    }
    const std::size_t index = std::size_t(id - 100);
    if (index < imageList.size() && imageList[index]) {
        M2DOpenGLImage& img = *imageList[index];
        // Centring uses the scaled size, truncated to whole pixels.
        img.setPositionWithXY(int((480 - img.frameWidth() * m_zoomLevel) * 0.5f),
                              int((320 - img.frameHeight() * m_zoomLevel) * 0.5f));
        img.drawWithRatio(m_zoomLevel);
    }
}

// Touches (main thread).

void MakingOfPanel::dragBegan(platform::Point p) {
    std::lock_guard lock(m_touchMutex);
    m_lastLocation = p;
    m_touchMoved = false;
}

void MakingOfPanel::dragMoved(platform::Point p) {
    // The bar is queried before the lock is taken.
    auto bar = getMenuBar();
    const bool onBar = bar && bar->getFrame().contains(p);
    std::lock_guard lock(m_touchMutex);
    m_touchMoved = true;
    // Drags over the bar or during growth don't scroll. Otherwise each move adds 3/5 of the
    // vertical change, so 10 pixels adds 6 to the speed.
    if (!onBar && !m_isZooming) {
        m_playerScrollSpeed += (p.y - m_lastLocation.y) * 3 / 5;
    }
    m_lastLocation = p;
}

// Returns whether the base panel should also receive the touch end.
bool MakingOfPanel::tapEnded(platform::Point p) {
    auto bar = getMenuBar();
    const bool onBar = bar && bar->getFrame().contains(p);
    const bool barVisible = bar && bar->isVisible();
    std::lock_guard lock(m_touchMutex);
    const bool zoomed = m_isZoomed, zooming = m_isZooming;
    // A touch end is swallowed while a picture is growing or a tap is still waiting for the next
    // cycle.
    if (zooming || m_isLocationUpdate) {
        return false;
    }
    if (zoomed) {
        // A tap on an enlarged picture asks the next cycle to close it.
        m_closeRequested = true;
        return false;
    }
    // Drags, taps on the bar, and any tap while the bar shows go to the base panel.
    if (onBar || m_touchMoved || barVisible) {
        return true;
    }
    // A tap on a picture waits for the next cycle, which enlarges it; the bar does not see it.
    for (const platform::Rect& r : m_pictureRectList) {
        if (r.contains(p)) {
            m_tappedLocation = p;
            m_isLocationUpdate = true;
            return false;
        }
    }
    return true;
}

void MakingOfPanel::touchesBegan(const platform::TouchSet& touches,
                                 const platform::TouchEventInfo& event) {
    if (touches.empty() || !touches.front()) {
        return;
    }
    // While zoomed, the base panel misses touch begins and moves. tapEnded never forwards a touch
    // end in that state either.
    if (!m_isZoomed) {
        UIBasePanel::touchesBegan(touches, event);
    }
    // Once the panel is marked for release, drags are no longer tracked.
    if (!isGoingToRelease()) {
        dragBegan(landscapePoint(touches.front()->locationInView(nullptr)));
    }
}

void MakingOfPanel::touchesMoved(const platform::TouchSet& touches,
                                 const platform::TouchEventInfo& event) {
    if (touches.empty() || !touches.front()) {
        return;
    }
    if (!m_isZoomed) {
        UIBasePanel::touchesMoved(touches, event);
    }
    if (!isGoingToRelease()) {
        dragMoved(landscapePoint(touches.front()->locationInView(nullptr)));
    }
}

void MakingOfPanel::touchesEnded(const platform::TouchSet& touches,
                                 const platform::TouchEventInfo& event) {
    // After release is set, touch ends are ignored entirely.
    if (touches.empty() || !touches.front() || isGoingToRelease()) {
        return;
    }
    if (tapEnded(landscapePoint(touches.front()->locationInView(nullptr)))) {
        UIBasePanel::touchesEnded(touches, event);
    }
}
