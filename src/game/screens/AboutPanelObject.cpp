/*
 * Runs the about pages for both hosts. Texts and pictures load first. Each game-thread cycle then
 * replays the touches queued from the main thread, advances the fades, slides the content with the
 * menu bar and recomputes the link areas that drawing and the next touches use. A tap that ends on
 * a link stores its address and starts the question: the page fades out, the bar is hidden and
 * comes back with the yes/no file, and selectedMenuCode takes the answer. AboutPanelObject is the
 * main menu's host; it loads in its constructor and leaves through the main menu panel.
 */
#include "game/screens/AboutPanelObject.h"

#include <algorithm>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/MainMenuPanel.h"
#include "game/ui/MenuBar.h"
#include "game/ui/UIBasePanel.h"
#include "kit/GCDebugLog.h"

namespace {

constexpr const char* kBrandHost = "https://www.qorj5.example.com";
constexpr const char* kServiceHost = "https://www.mpobix.example.com";
constexpr const char* kServiceMobileHost = "https://m.mpobix.example.com";
constexpr const char* kMakerHost = "https://www.trelk.example.com";
constexpr const char* kMapHost = "https://maps.example.com";
// Texts keep this many points from the screen's right and bottom edges.
constexpr int kEdgeMargin = 6;
// The room a text keeps from the screen's right edge beside a picture.
constexpr int kPageMargin = 20;

// A null image gives a default-constructed rect.
platform::Rect pictureRect(const M2DOpenGLImage* image) {
    if (!image) {
        return {};
    }
    return {float(image->getPositionX()), float(image->getPositionY()), image->getFrameWidth(),
            image->getFrameHeight()};
}

}  // namespace

std::string AboutLinks::brandModelPage() {
    return std::string(kBrandHost) + "/j5";
}
std::string AboutLinks::serviceAboutPage() {
    return std::string(kServiceHost) + "/mobile/about.html";
}
std::string AboutLinks::serviceMobileStart() {
    return std::string(kServiceMobileHost) + "/";
}
std::string AboutLinks::makerHomePage() {
    return std::string(kMakerHost) + "/trelk/index.php";
}
std::string AboutLinks::dealerMapSearch() {
    return std::string(kMapHost) + "/maps?q=QOR%20Dealer";
}

// ---------------------------------------------------------------------------------------------
// AboutPage

AboutPage::AboutPage(GameCanvas* canvas, UIBasePanel* hostPanel, bool standAlone)
    : gCanvas(canvas), host(hostPanel), m_standAlone(standAlone) {
    // Without a host the default bar rect {10, 0, 140, 320} stays in use.
    if (host) {
        menuBarDefaultRect = host->menuBarDefaultRect();
    }
}

AboutPage::~AboutPage() {
    unloadAll();
}

int AboutPage::wrapWidth() const {
    // With the default bar rect this is 480 - 150 - 10 = 320.
    return static_cast<int>(480 - (menuBarDefaultRect.x + menuBarDefaultRect.width) - 10);
}

void AboutPage::loadTexts() {
    // Drawer 0 serves titles and drawer 1 body text. Without a canvas both stay null, and each
    // text is kept as a single unwrapped line.
    if (gCanvas) {
        gCanvas->loadTextDrawer();
        titleTextDrawer = gCanvas->getTextDrawerWithIndex(0).get();
        bodyTextDrawer = gCanvas->getTextDrawerWithIndex(1).get();
    }
    reloadText();
}

void AboutPage::reloadText() {
    // Without a canvas the key itself becomes the text.
    auto text = [&](const char* key) { return gCanvas ? gCanvas->getString(key) : key; };
    getMoreGameText = text("Get More Game");
    broughtToYouText = text("Brought to you");
    trelkAbout = text("Trelk about");
    qorAbout = text("QOR about");
    trelkWebsite = text("Trelk website");
    qorWebsite = text("QOR website");
    areYouSureString = text("are you sure");
    // "v" followed by the game version, or just "v" without a canvas.
    std::string version(1, 'v');
    version.append(gCanvas ? gCanvas->gameVersion : std::string());
    versionText = std::move(version);
    // The page's texts start at x 210 while the bar is out: wrapped to what fits from there.
    const int w = std::min(wrapWidth(), 480 - 210 - 10);
    // With the default bar rect, w = min(320, 260) = 260.
    getMoreGameTextArray = titleTextDrawer ? titleTextDrawer->wrapStringWidthRatio(getMoreGameText, w, 1.0f)
                                           : std::vector<std::string>{getMoreGameText};
    trelkAboutArray = bodyTextDrawer ? bodyTextDrawer->wrapStringWidthRatio(trelkAbout, w, 1.0f)
                                     : std::vector<std::string>{trelkAbout};
    qorAboutArray = bodyTextDrawer ? bodyTextDrawer->wrapStringWidthRatio(qorAbout, w, 1.0f)
                                   : std::vector<std::string>{qorAbout};
}

void AboutPage::loadPictures() {
    qorLogo = M2DOpenGLImage::initWithPathRowColData("QOR_logo_B.png", 1, 1, {});
    trelkLogo = M2DOpenGLImage::initWithPathRowColData("trelk_logo.png", 1, 1, {});
    mpobixLogo = M2DOpenGLImage::initWithPathRowColData("mpobix.png", 1, 1, {});
    mpobixButton = M2DOpenGLImage::initWithPathRowColCache("btn.png", 2, 1, true);
    // Only the stand-alone screen gets the animated logo (animation 22 of the menu bar atlas); the
    // main menu host draws the static logo instead.
    if (m_standAlone) {
        qorSprite = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
            MenuBar::kAtlasImage, MenuBar::kAtlasAnimations, true);
        if (qorSprite) {
            qorSprite->setAnimationWithIndex(22);
        }
    }
}

void AboutPage::unloadAll() {
    // Each member is cleared or reset, so a second call, such as the one from the destructor,
    // finds nothing left to free.
    getMoreGameTextArray.clear();
    trelkAboutArray.clear();
    qorAboutArray.clear();
    qorLogo.reset();
    trelkLogo.reset();
    mpobixLogo.reset();
    mpobixButton.reset();
    if (qorSprite) {
        qorSprite->unload();
        qorSprite.reset();
    }
}

std::string AboutPage::linkAddress(Link link) const {
    // The host picks the targets: on the stand-alone screen the maker links go to the maker's home
    // page and the service logo to the dealer map search. In the main menu they go to the
    // service's pages.
    switch (link) {
        case LinkBrandText:
            return AboutLinks::brandModelPage();
        case LinkMakerText:
            return m_standAlone ? AboutLinks::makerHomePage() : AboutLinks::serviceAboutPage();
        case LinkServiceLogo:
            return m_standAlone ? AboutLinks::dealerMapSearch() : AboutLinks::serviceMobileStart();
        case LinkMakerLogo:
            return m_standAlone ? AboutLinks::makerHomePage() : AboutLinks::serviceAboutPage();
        default:
            return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Frame

void AboutPage::cycleAbout() {
    {
        // Swapped out under the lock so the replay runs without holding m_touchMutex; touches
        // queued in the meantime wait for the next cycle.
        std::vector<QueuedTouch> touches;
        {
            std::lock_guard lock(m_touchMutex);
            touches.swap(m_touches);
        }
        for (const QueuedTouch& t : touches) {
            if (t.phase == 0) {
                touchBeganAt(t.p);
            } else if (t.phase == 1) {
                touchMovedAt(t.p);
            } else {
                // Any phase other than 0 or 1 counts as ended.
                touchEndedAt(t.p);
            }
        }
    }
    // Frames per second, or 20 when there is no canvas or the rate is zero.
    const float rate = gCanvas && gCanvas->frameRate() > 0 ? float(gCanvas->frameRate()) : 20.0f;
    if (isBackgroundFadingIn) {
        if (backgroundAlpha < 1) {
            // Each step covers at least 0.1 or twice the remaining gap divided by the rate. For
            // example, at rate 20 and alpha 0.5 the step is max(0.05, 0.1) = 0.1, giving 0.6, so a
            // full fade takes at most ten frames.
            backgroundAlpha =
                std::min(1.0f, backgroundAlpha + std::max((1 - backgroundAlpha) / rate * 2, 0.1f));
        }
        if (backgroundAlpha >= 1) {
            isBackgroundFadingIn = false;
        }
    } else if (isBackgroundFadingOut) {
        if (backgroundAlpha > 0) {
            // The same step rule applies downward, ending at 0.
            backgroundAlpha = std::max(0.0f, backgroundAlpha - std::max(backgroundAlpha / rate * 2, 0.1f));
        }
        if (backgroundAlpha <= 0) {
            isBackgroundFadingOut = false;
        }
    }
    // The content moves half as far as the bar. With the default bar x 10 the content sits at 210;
    // with the bar slid to -130 it sits at 210 + 0.5 × (-140) = 140.
    if (enableZoom) {
        float barX = menuBarDefaultRect.x;
        if (host) {
            if (auto bar = host->getMenuBar()) {
                barX = bar->getPosition().x;
            }
        }
        currentAboutPosX = static_cast<int>(210 + (menuBarDefaultRect.x - barX) * -0.5f);
    }
    // Link areas follow the position just set, so they must be recomputed after it.
    updateLinkRects();
}

// Link areas of the current layout: text links from their text, logos from their pictures.
void AboutPage::updateLinkRects() {
    // The text links sit one body line below their wrapped text. For example, three lines under
    // the text at y 200 with a line height of 20 put the link at y 200 + 20 × 4 = 280.
    const int x = currentAboutPosX;
    const int itemH = bodyTextDrawer ? bodyTextDrawer->fontHeight() : 20;
    const int titleH = titleTextDrawer ? titleTextDrawer->fontHeight() : 24;
    auto width = [&](const std::string& text) {
        return titleTextDrawer ? float(titleTextDrawer->getFontWidthRatio(text, 1.0f))
                               : float(text.size() * 10);
    };
    linkRect[LinkBrandText] = {float(x), float(200 + itemH * (int(qorAboutArray.size()) + 1)),
                               width(qorWebsite), float(titleH)};
    linkRect[LinkMakerText] = {float(x), float(65 + itemH * (int(trelkAboutArray.size()) + 1)),
                               width(trelkWebsite), float(titleH)};
    // These are the widths the logos are centred in, swapped between the two hosts. For example,
    // on the stand-alone screen a 200-wide button sits at x + 42.
    const float span = m_standAlone ? 285 : 263;
    const float makerSpan = m_standAlone ? 263 : 285;
    if (mpobixButton) {
        mpobixButton->setPositionWithXY(
            static_cast<int>(x + (span - mpobixButton->getFrameWidth()) * 0.5f), m_standAlone ? 220 : 180);
    }
    if (mpobixLogo) {
        mpobixLogo->setPositionWithXY(
            static_cast<int>(x + (span - mpobixLogo->getFrameWidth()) * 0.5f), m_standAlone ? 232 : 185);
    }
    if (trelkLogo) {
        trelkLogo->setPositionWithXY(
            static_cast<int>(x + (makerSpan - trelkLogo->getFrameWidth()) * 0.5f), m_standAlone ? 95 : 75);
    }
    // Logo link areas are read after the logos are moved, so they match where the pictures are
    // drawn.
    linkRect[LinkServiceLogo] = pictureRect(mpobixLogo.get());
    linkRect[LinkMakerLogo] = pictureRect(trelkLogo.get());
}

void AboutPage::drawAbout() {
    const int x = currentAboutPosX;
    // Any state other than 0 draws the second page.
    if (aboutState == 0) {
        drawPage0(x);
    } else {
        drawPage1(x);
    }
    // The question shows whenever the page is not fully opaque, including during both fades.
    if (backgroundAlpha < 1) {
        drawQuestion();
    }
}

void AboutPage::drawPage0(int x) {
    const float a = backgroundAlpha;
    if (m_standAlone && qorSprite) {
        qorSprite->setPositionWithXY(float(x), 0);
        qorSprite->cycle();
        qorSprite->draw();
    } else if (qorLogo) {
        qorLogo->setPositionWithXY(x, 0);
        qorLogo->setAlpha(a);
        qorLogo->draw();
    }
    if (bodyTextDrawer) {
        bodyTextDrawer->setFontRGB(0, 0, 0);
        bodyTextDrawer->drawStringWithArrayXYRatioAlpha(trelkAboutArray, x, 65, 1.0f, a);
        bodyTextDrawer->drawStringWithArrayXYRatioAlpha(qorAboutArray, x, 200, 1.0f, a);
    }
    if (titleTextDrawer) {
        for (auto [link, text] : {std::pair{LinkBrandText, &qorWebsite},
                                  std::pair{LinkMakerText, &trelkWebsite}}) {
            // A pressed link text is drawn grey.
            const float grey = pressed[link] ? 0.5f : 0.0f;
            titleTextDrawer->setFontRGB(grey, grey, grey);
            titleTextDrawer->drawStringWithStringXYRatioAlpha(
                *text, int(linkRect[link].x), int(linkRect[link].y), 1.0f, a);
        }
    }
    if (bodyTextDrawer) {
        bodyTextDrawer->setFontRGB(0, 0, 0);
        // Right- and bottom-aligned within the edge margin. For example, width 40 and font height
        // 12 give x 434 and y 302.
        const int w = bodyTextDrawer->getFontWidthRatio(versionText, 1.0f);
        bodyTextDrawer->drawStringWithStringXYRatioAlpha(
            versionText, 480 - kEdgeMargin - w, 320 - kEdgeMargin - bodyTextDrawer->fontHeight(),
            1.0f, a);
    }
}

void AboutPage::drawPage1(int x) {
    const float a = backgroundAlpha;
    if (mpobixButton) {
        // The button picture has two frames: frame 1 while pressed, frame 0 otherwise. The maker
        // logo dims to 60% while pressed.
        mpobixButton->setFrame(pressed[LinkServiceLogo] ? 1 : 0);
        mpobixButton->setAlpha(a);
        mpobixButton->draw();
    }
    if (trelkLogo) {
        trelkLogo->setAlpha(pressed[LinkMakerLogo] ? a * 0.6f : a);
        trelkLogo->draw();
    }
    if (mpobixLogo) {
        mpobixLogo->setAlpha(a);
        mpobixLogo->draw();
    }
    if (titleTextDrawer) {
        titleTextDrawer->setFontRGB(0, 0, 0);
        titleTextDrawer->drawStringWithArrayXYRatioAlpha(getMoreGameTextArray, x,
                                                         m_standAlone ? 50 : 30, 1.0f, a);
        // A text longer than the room right of its place is centred over the service button
        // below it, clear of the screen's edge.
        const int w = titleTextDrawer->getFontWidthRatio(broughtToYouText, 1.0f);
        int at = m_standAlone ? x : x + 125;
        if (at + w > 480 - kPageMargin) {
            // For example, in the main menu with x 210 and w 200: 335 + 200 exceeds 460, so at
            // becomes min(210 + 31, 260) = 241.
            at = std::min(x + ((m_standAlone ? 285 : 263) - w) / 2, 480 - kPageMargin - w);
        }
        titleTextDrawer->drawStringWithStringXYRatioAlpha(broughtToYouText, at,
                                                         m_standAlone ? 170 : 130, 1.0f, a);
    }
}

void AboutPage::drawQuestion() {
    if (!titleTextDrawer) {
        return;
    }
    if (m_standAlone) {
        // On the stand-alone screen a white cover grows as the page fades out.
        UIBasePanel::drawWhiteSurfaceWithAlpha(1 - backgroundAlpha);
    }
    const auto lines = titleTextDrawer->wrapStringWidthRatio(areYouSureString, wrapWidth(), 1.0f);
    const float grey = m_standAlone ? 0.5f : 0.0f;
    titleTextDrawer->setFontRGB(grey, grey, grey);
    // Centred vertically: two lines of height 24 give y (320 - 48) / 2 = 136. The text is drawn
    // right of the bar's default rect, and its alpha is the inverse of the page's.
    const int y = (320 - titleTextDrawer->fontHeight() * int(lines.size())) / 2;
    titleTextDrawer->drawStringWithArrayXYRatioAlpha(
        lines, static_cast<int>(menuBarDefaultRect.x + menuBarDefaultRect.width + 10), y, 1.0f,
        1 - backgroundAlpha);
}

// ---------------------------------------------------------------------------------------------
// Menu and bar

void AboutPage::openAndQuit(const std::string& address) {
    // Without a canvas the answer does nothing.
    if (gCanvas) {
        gCanvas->openWebPageAndQuit(address);
    }
}

void AboutPage::selectedMenuCode(int code) {
    // While asking, 0 is yes and 100 is no. "No" sets isAskedQuit so that menuStateChanged later
    // restores the about bar, and the page fades back in.
    if (isAskingQuit) {
        if (code == 0) {
            debuglog("about: yes, open " + webSite);
            openAndQuit(webSite);
        } else if (code == 100) {
            debuglog("about: no");
            isAskingQuit = false;
            isAskedQuit = true;
            isBackgroundFadingIn = true;
            if (host) {
                host->setIsMenuBarNeedReload(true);
                host->setCanMenuBarHide(true);
                host->setIsMenuBarEnableIsAnimated(false, true);
            }
        }
        // While asking, other codes are ignored and never reach page selection.
        return;
    }
    // Otherwise 0 and 100 pick the first and second page and 200 leaves; other codes are ignored.
    if (code == 0) {
        aboutState = 0;
    } else if (code == 100) {
        aboutState = 1;
    } else if (code == 200) {
        leaveAbout();
    }
}

void AboutPage::menuStateChanged(bool visible, bool enable) {
    if (!host) {
        return;
    }
    // The bar is reloaded from the file, hidden at once, then shown with animation.
    auto swapBar = [&](const char* file) {
        host->setMenubarConfigPath(std::string(file));
        host->reloadMenuBar();
        host->setIsMenuBarEnableIsAnimated(false, false);
        host->setIsMenuBarEnableIsAnimated(true, true);
    };
    // The bar is swapped only once it is both hidden and disabled with a reload pending. When it
    // shows again, the question keeps it pinned and stops the content following it, while after
    // "no" following resumes and isAskedQuit ends.
    if (isAskingQuit) {
        if (!visible && !enable && host->isMenuBarNeedReload()) {
            swapBar(kYesNoFile);
        } else if (visible && enable) {
            host->setCanMenuBarHide(false);
            enableZoom = false;
        }
    } else if (isAskedQuit) {
        if (!visible && !enable && host->isMenuBarNeedReload()) {
            swapBar(kMenuFile);
        } else if (visible && enable) {
            isAskedQuit = false;
            enableZoom = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Touches

int AboutPage::areaAt(platform::Point p) const {
    // Only the current page's two links are tested, texts on page 0 and logos on the second page.
    // The first hit wins, and -1 means none.
    const Link links[2][2] = {{LinkBrandText, LinkMakerText}, {LinkServiceLogo, LinkMakerLogo}};
    for (Link link : links[aboutState == 0 ? 0 : 1]) {
        if (linkRect[link].contains(p)) {
            return link;
        }
    }
    return -1;
}

void AboutPage::queueTouch(int phase, const platform::TouchSet& touches) {
    // Only the first touch counts; an empty set or a null first touch queues nothing.
    if (touches.empty() || !touches.front()) {
        return;
    }
    // Converted on the main thread, then appended under the lock for cycleAbout to replay.
    const platform::Point p = UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr));
    std::lock_guard lock(m_touchMutex);
    m_touches.push_back({phase, p});
}

void AboutPage::touchBeganAt(platform::Point p) {
    if (isAskingQuit) {
        return;  // the links are hidden behind the question
    }
    const int hit = areaAt(p);
    if (hit >= 0) {
        pressed[hit] = true;
    }
}

void AboutPage::touchMovedAt(platform::Point p) {
    if (isAskingQuit) {
        return;
    }
    const int hit = areaAt(p);
    // Moving re-targets the press: only the link under the finger stays pressed, and moving off
    // all links clears them.
    for (int i = 0; i < LinkCount; ++i) {
        pressed[i] = i == hit;
    }
}

void AboutPage::touchEndedAt(platform::Point p) {
    // A link fires where the touch ends, wherever it began. While the question is up no link
    // fires, but presses are still cleared.
    const int hit = isAskingQuit ? -1 : areaAt(p);
    for (bool& f : pressed) {
        f = false;
    }
    if (hit < 0) {
        return;
    }
    webSite = linkAddress(Link(hit));
    debuglog("about: link " + webSite + ", asking");
    if (host) {
        // With the bar visible, the content stops following it while the question is up.
        if (auto bar = host->getMenuBar(); bar && bar->isVisible()) {
            enableZoom = false;
        }
    }
    isAskingQuit = true;
    isAskedQuit = false;
    isBackgroundFadingOut = true;
    isBackgroundFadingIn = false;
    // The bar is flagged for reload and hidden with animation; menuStateChanged loads the yes/no
    // file once it is hidden.
    if (host) {
        host->setIsMenuBarNeedReload(true);
        host->setIsMenuBarEnableIsAnimated(false, true);
    }
}

// ---------------------------------------------------------------------------------------------
// AboutPanelObject

AboutPanelObject::AboutPanelObject(const std::string& name, GameCanvas* canvas,
                                   MainMenuPanel* hostPanel)
    : AboutPage(canvas, hostPanel, false), basePanel(hostPanel) {
    (void)name;
    // The page is ready as soon as it is constructed.
    load();
}

AboutPanelObject::~AboutPanelObject() = default;

void AboutPanelObject::load() {
    loadTexts();
    aboutState = 0;
    loadPictures();
    currentAboutPosX = 210;
    backgroundAlpha = 1;
    isBackgroundFadingIn = isBackgroundFadingOut = false;
    enableZoom = true;
    // Computed here because the first cycle replays its touches before it updates the areas.
    updateLinkRects();
}

void AboutPanelObject::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                      const std::string& menu) {
    (void)menu;
    // Same code rule as the stand-alone panel: title × 100 + item + 1.
    selectedMenuCode(title * 100 + item + 1);
}

void AboutPanelObject::leaveAbout() {
    if (basePanel) {
        basePanel->backMainMenu();
    }
}

void AboutPanelObject::touchesBegan(const platform::TouchSet& touches,
                                    const platform::TouchEventInfo&) {
    queueTouch(0, touches);
}

void AboutPanelObject::touchesMoved(const platform::TouchSet& touches,
                                    const platform::TouchEventInfo&) {
    queueTouch(1, touches);
}

void AboutPanelObject::touchesEnded(const platform::TouchSet& touches,
                                    const platform::TouchEventInfo&) {
    // Once the main menu panel is going, ended touches are dropped, so no link can start the
    // question; began and moved touches still queue.
    if (basePanel && basePanel->isGoingToRelease()) {
        return;
    }
    queueTouch(2, touches);
}
