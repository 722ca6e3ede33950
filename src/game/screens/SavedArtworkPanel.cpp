/*
 * Runs the gallery screen on top of the base panel: `load` builds it in four stages, menu choices
 * pick a picture, and `cycle` carries out whatever the menu and the touch handlers have asked for.
 * Picking a picture starts a fade-out; once the alpha reaches zero, `showPicked` loads the file,
 * and the fade-in then brings it up. The touch handlers only set atomic flags and feed the viewer,
 * and `cycle` consumes those flags on the game thread. Deleting swaps the menu bar for the delete
 * menu and back: each swap waits in `cycleDeleteMenu` until the current bar has slid out.
 */
#include "game/screens/SavedArtworkPanel.h"

#include <algorithm>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/ReadBounds.h"

namespace {

// String key looked up through the canvas for the popup shown when a deletion returns false.
constexpr const char* kDeleteFailedKey = "Delete Failed";

// The viewer's view of a gallery picture: whole-point positions, size at the ratio.
class GalleryPicture : public ViewerPicture {
  public:
    explicit GalleryPicture(M2DOpenGLImage& image) : m_image(image) {}
    platform::Point position() const override {
        return {float(m_image.getPositionX()), float(m_image.getPositionY())};
    }
    // Positions are truncated to whole points on the way in, so a viewer position of 12.7 becomes
    // 12.
    void setPosition(platform::Point p) override { m_image.setPositionWithXY(int(p.x), int(p.y)); }
    float width() const override { return m_image.getFrameWidth(); }
    float height() const override { return m_image.getFrameHeight(); }
    void setRatio(float ratio) override { m_image.setRatio(ratio); }

  private:
    M2DOpenGLImage& m_image;
};

}  // namespace

// Without a canvas there is no loading panel either. Multitouch is switched on so the viewer
// receives every finger of a gesture.
SavedArtworkPanel::SavedArtworkPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string(kIndexFile), canvas) {
    setIsMultitouch(true);
}

SavedArtworkPanel::~SavedArtworkPanel() = default;

// Both branches ask for a single frame (one row, one column).
std::unique_ptr<M2DOpenGLImage> SavedArtworkPanel::loadImageWithFileNamePath(
    const std::string& fileName, const std::optional<std::string>& path) {
    if (path) {
        return M2DOpenGLImage::initWithNamePathRowColData(fileName, *path, 1, 1, {},
                                                          platform::bounds::kGalleryPicture);
    }
    return M2DOpenGLImage::initWithPathRowColData(fileName, 1, 1, {});
}

// Loading --------------------------------------------------------------------------------------

void SavedArtworkPanel::readLists() {
    // Each list holds the names filed under its title in the index, in index order; list 0 is
    // "Artwork" and list 1 is "Captured Car".
    for (int list = 0; list < 2; ++list) {
        m_fileNames[list] = XmlRWer::readExistingItemsInSubMenu(kIndexFile, kTitles[list]);
    }
}

// The menu is built from both lists, and a list with no names gets the invalid sound for its
// title.
void SavedArtworkPanel::buildListMenu(bool slideIn) {
    auto bar = std::make_shared<MenuBar>(kIndexFile,
                                         XmlRWer::artworkMenuData(m_fileNames[0], m_fileNames[1]),
                                         menuBarDefaultRect(), m_gCanvas);
    bar->setTitleTextDrawerItemTextDrawer(titleTextDrawer, resultTextDrawer);
    bar->setDelegate(this);
    for (int list = 0; list < 2; ++list) {
        if (m_fileNames[list].empty()) {
            bar->setInvalidSound(list);
        }
    }
    setMenubarConfigPath(std::string(kIndexFile));
    setMenuBar(bar);
    if (slideIn) {
        // Hiding the bar without animation and then enabling it animated makes it slide in from
        // its hidden place.
        setIsMenuBarEnableIsAnimated(false, false);
        setIsMenuBarEnableIsAnimated(true, true);
    }
}

// Swaps the bar for the one described by another menu file, then slides it in the same way as
// `buildListMenu`.
void SavedArtworkPanel::buildMenuFile(const std::string& file) {
    setMenubarConfigPath(file);
    reloadMenuBar();
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarEnableIsAnimated(true, true);
}

// Called repeatedly with a loading percentage; only 20, 40, 60 and 80 do any work. Stage 20 also
// resets every selection, fade and delete flag, so a reload starts with nothing shown.
void SavedArtworkPanel::load(int percentage) {
    switch (percentage) {
        case 20:
            UIBasePanel::load();
            readLists();
            // The bar the base made lists every entry; this one only those with a picture.
            buildListMenu(false);
            debuglog("gallery: " + std::to_string(m_fileNames[0].size()) + " artworks, " +
                     std::to_string(m_fileNames[1].size()) + " car pictures");
            m_galleryIndex = GalleryListNone;
            m_index[0] = m_index[1] = -1;
            m_selected = {-1, -1};
            isBackgroundFadingOut = isBackgroundFadingIn = false;
            m_backgroundAlpha = 0;
            m_viewer.reset();
            isEnterDeleteGallery = false;
            m_isDeleteGallery = false;
            isReturnMainMenu = false;
            objectiveBgImage =
                M2DOpenGLImage::initWithPathRowColData("objective_popup2.png", 1, 1, {});
            loadNetworkRecource();
            break;
        case 40:
            bgBoardImage = loadImageWithFileNamePath("board2.png", std::nullopt);
            defaultImage = loadImageWithFileNamePath("artwork_image03.png", std::nullopt);
            if (defaultImage) {
                // Centres the default picture on the 480x320 screen; a 200x100 frame lands at
                // (140, 110).
                defaultImage->setPositionWithXY(int((480 - defaultImage->getFrameWidth()) * 0.5f),
                                                int((320 - defaultImage->getFrameHeight()) * 0.5f));
            }
            break;
        case 60: {
            // Each call makes its own sprite from the menu atlas, set to the given animation at
            // its first frame.
            auto icon = [](int anim) {
                auto mw = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
                    MenuBar::kAtlasImage, MenuBar::kAtlasAnimations, true);
                if (mw) {
                    mw->setAnimationWithIndex(anim);
                    mw->setFrameWithIndex(0);
                }
                return mw;
            };
            auto topRight = [](M2DSpriteMotion* mw) {
                if (mw)
                    mw->setPositionWithXY(float(480 - mw->getFrameWidth()), 0);
            };
            auto topCentre = [](M2DSpriteMotion* mw) {
                if (mw)
                    mw->setPositionWithXY(float((480 - mw->getFrameWidth()) / 2), 0);
            };
            // Each icon gets two sprites: the drawn one, whose alpha and frame the cycle changes,
            // and a hit-test copy placed identically and never changed afterwards.
            deleteIconMW = icon(kDeleteIconAnim);
            uploadAblumMW = icon(kUploadIconAnim);
            m_deleteIconHit = icon(kDeleteIconAnim);
            m_uploadIconHit = icon(kUploadIconAnim);
            topRight(deleteIconMW.get());
            topRight(m_deleteIconHit.get());
            topCentre(uploadAblumMW.get());
            topCentre(m_uploadIconHit.get());
            // The touch handlers dereference the hit sprites only after checking this flag, so one
            // failed sprite disables both icons.
            m_iconsReady = deleteIconMW && uploadAblumMW && m_deleteIconHit && m_uploadIconHit;
            break;
        }
        case 80:
            if (m_gCanvas) {
                // Borrows the canvas's text drawer 1 without owning it.
                uploadTextDrawer = m_gCanvas->getTextDrawerWithIndex(1).get();
                uploadSNString = m_gCanvas->getString("Upload To Social Network");
                m_gCanvas->loadAndPlayMenuBackgroundMusic();
            }
            // With the count back at 0, this first `pollLogin` passes the every-twentieth test and
            // asks at once.
            m_loginPollCount = 0;
            pollLogin();
            break;
        default:
            break;
    }
}

void SavedArtworkPanel::unload() {
    // The release flag is set first so `touchesIgnored` rejects touches while the resources go
    // away.
    setIsGoingToRelease(true);
    for (auto& names : m_fileNames) {
        names.clear();
    }
    for (auto& picture : m_picture) {
        picture.reset();
    }
    bgBoardImage.reset();
    defaultImage.reset();
    m_iconsReady = false;
    if (deleteIconMW) {
        deleteIconMW->unload();
        deleteIconMW.reset();
    }
    if (uploadAblumMW) {
        uploadAblumMW->unload();
        uploadAblumMW.reset();
    }
    // Pointers to both hit-sprite holders, so one loop unloads and resets each.
    for (auto* hit : {&m_deleteIconHit, &m_uploadIconHit}) {
        if (*hit) {
            (*hit)->unload();
            hit->reset();
        }
    }
    objectiveBgImage.reset();
    uploadSNString.clear();
}

// Menu choices (game thread) -------------------------------------------------------------------

void SavedArtworkPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                       const std::string& name) {
    (void)name;
    // Folds title and item into one code: title 1 item 3 gives 104; title 2 with item -1 gives
    // 200.
    const int code = title * 100 + item + 1;
    lastMenuIndex = code;
    // In the delete menu, title 0 items 0 and 1 arrive as codes 1 and 2.
    if (menubarConfigPath() == std::optional<std::string>(kDeleteMenu)) {
        deleteChoice(code);
        return;
    }
    if ((title == 0 || title == 1) && item >= 0) {
        const int list = title;
        const int other = 1 - list;
        m_galleryIndex = list;
        // Re-picking the picture already shown starts no fade. The other list is cleared either
        // way, so only one list shows a picture.
        if (item != m_index[list].load()) {
            m_selected[list] = item;
            // Both flags are set: `cycleFade` runs the fade-out first and starts the fade-in only
            // after it.
            isBackgroundFadingOut = isBackgroundFadingIn = true;
        }
        m_index[other] = -1;
    } else if (code == 200) {
        m_galleryIndex = GalleryListNone;
        screens::postScreenEvent(*this, "mainMenu");
        setIsGoingToRelease(true);
    }
}

// Cycle (game thread) --------------------------------------------------------------------------

void SavedArtworkPanel::cycleFade() {
    // The step is whichever is larger, 2×alpha/rate or 0.1. At 20 frames per second, starting from
    // alpha 1, that is 0.1 a frame, so each direction takes about ten frames. Rate falls back to
    // 20 when the canvas has none.
    const double rate = m_gCanvas && m_gCanvas->frameRate() > 0 ? m_gCanvas->frameRate() : 20.0;
    if (isBackgroundFadingOut) {
        if (m_backgroundAlpha > 0) {
            m_backgroundAlpha -= float(std::max(2.0 * double(m_backgroundAlpha) / rate, 0.1));
        } else {
            // The swap happens at zero alpha, after the viewer is reset to rest, so the new
            // picture never appears mid-fade. The alpha may undershoot below 0 by the last step.
            isBackgroundFadingOut = false;
            m_viewer.rest();
            const int list = m_galleryIndex.load();
            if (list == 0 || list == 1) {
                showPicked(list);
            }
        }
    } else if (isBackgroundFadingIn) {
        // A step can overshoot, so reaching 1 ends the fade-in and clamps the alpha.
        if (m_backgroundAlpha >= 1) {
            isBackgroundFadingIn = false;
            m_backgroundAlpha = 1;
        } else {
            m_backgroundAlpha +=
                float(std::max(2.0 * (1.0 - double(m_backgroundAlpha)) / rate, 0.1));
        }
    }
}

// The picked picture replaces the list's picture; one that cannot be read leaves the list
// without a shown picture (the default picture) and says so.
void SavedArtworkPanel::showPicked(int list) {
    // The list is cleared before the checks. An out-of-range selection therefore leaves it empty,
    // and `draw` falls back to the default picture.
    const int index = m_selected[list];
    m_picture[list].reset();
    m_index[list] = -1;
    if (index < 0 || index >= int(m_fileNames[list].size())) {
        return;
    }
    const std::string& name = m_fileNames[list][std::size_t(index)];
    std::unique_ptr<M2DOpenGLImage> image;
    // Pictures are read only for names the index gives a picture path; the file is the name plus
    // ".jpg" in the documents folder.
    if (XmlRWer::picturePathForName(name)) {
        image = loadImageWithFileNamePath(name + ".jpg", platform::documentsDir() + "/");
    }
    if (!image) {
        debuglog("gallery: " + name + ".jpg cannot be shown");
        // Stopping the fade-in and clearing the selection keeps the alpha at its faded-out value.
        // The popup text comes from the album-upload unreadable key.
        isBackgroundFadingIn = false;
        m_selected[list] = -1;
        if (m_gCanvas) {
            showPopupContent("", m_gCanvas->getString(AlbumUpload::kUnreadableKey));
        }
        return;
    }
    image->setRatio(PhotoViewer::kGallery.restRatio);
    m_viewer.setRestPosition(
        {(480 - image->getFrameWidth()) * 0.5f, (320 - image->getFrameHeight()) * 0.5f});
    // A temporary wrapper is enough, because `placePages` only positions the image and the panel
    // keeps ownership.
    GalleryPicture picture(*image);
    m_viewer.placePages(&picture, nullptr, nullptr);
    m_picture[list] = std::move(image);
    m_index[list] = index;
    debuglog("gallery: showing " + name);
}

void SavedArtworkPanel::cycle() {
    // Order matters: the fade may replace the picture before its alpha is set. Taps are consumed
    // before the delete menu runs, so a tap from this frame can start it at once.
    UIBasePanel::cycle();
    cycleFade();
    for (int list = 0; list < 2; ++list) {
        if (m_index[list].load() >= 0 && m_picture[list]) {
            m_picture[list]->setAlpha(std::min(m_backgroundAlpha, 1.0f));
        }
    }
    if (deleteIconMW) {
        // Only the delete icon follows the bar's top-left alpha. Both icons show frame 1 while a
        // finger holds them.
        deleteIconMW->setAlpha(leftTopBarMWAlpha());
        deleteIconMW->setFrameWithIndex(m_deletePressed.load() ? 1 : 0);
    }
    if (uploadAblumMW) {
        uploadAblumMW->setFrameWithIndex(m_uploadPressed.load() ? 1 : 0);
    }

    // Icon taps the touch handler recorded.
    if (m_deleteTapped.exchange(false) && currentIndex() >= 0 && !m_isDeleteGallery.load()) {
        debuglog("gallery: delete asked");
        isEnterDeleteGallery = true;
    }
    // Upload is asked only from the idle state and while logged in, by moving the canvas state to
    // wanted.
    if (m_uploadTapped.exchange(false) && currentIndex() >= 0 && m_gCanvas &&
        m_gCanvas->socialUploadAlbumState == AlbumUploadIdle && m_isLogin.load()) {
        debuglog("gallery: upload asked");
        m_gCanvas->socialUploadAlbumState = AlbumUploadWanted;
    }
    if (isEnterDeleteGallery.load()) {
        cycleDeleteMenu();
    }

    const int list = m_galleryIndex.load();
    if ((list == 0 || list == 1) && m_index[list].load() >= 0 && m_picture[list]) {
        GalleryPicture picture(*m_picture[list]);
        m_viewer.cycle(&picture, nullptr, nullptr, 0, 1);
    }

    if (m_gCanvas) {
        std::optional<std::string> shown;
        const int index = currentIndex();
        // When no list is shown, `currentIndex` is -1, so the short-circuit keeps
        // `m_fileNames[list]` from being read with list 2.
        if (index >= 0 && index < int(m_fileNames[list].size())) {
            shown = m_fileNames[list][std::size_t(index)];
        }
        // No lock of this panel is held here: the requests wait for the main thread.
        AlbumUpload::step(*m_gCanvas, shown, *this);
    }
    pollLogin();
}

// The login answer is asked once a second (it may test the network), not on every frame.
void SavedArtworkPanel::pollLogin() {
    // The count advances on every call that has a canvas, and the check runs when it is a multiple
    // of 20 (about once a second at 20 frames per second). Nothing is asked while an upload is
    // under way.
    if (!m_gCanvas || (m_loginPollCount++ % 20) != 0 ||
        m_gCanvas->socialUploadAlbumState != AlbumUploadIdle) {
        return;
    }
    // A player with a session whose service is down keeps the upload icon: its tap says so.
    GCSocialManager* manager = m_gCanvas->socialManager;
    m_isLogin = manager && (manager->isLogin() || manager->hasSession());
}

// Deletion -------------------------------------------------------------------------------------

void SavedArtworkPanel::cycleDeleteMenu() {
    // First asks an enabled bar to slide out, then returns on every frame while it is still
    // visible. The switch happens only once it has gone.
    auto bar = getMenuBar();
    if (bar && bar->isEnabled()) {
        setIsMenuBarEnableIsAnimated(false, true);
    }
    bar = getMenuBar();
    if (bar && bar->isVisible()) {
        return;
    }
    if (!m_isDeleteGallery.load()) {
        // Entering delete mode: the delete menu slides in with its first title selected and cannot
        // be hidden until a choice is made.
        buildMenuFile(kDeleteMenu);
        isEnterDeleteGallery = false;
        m_isDeleteGallery = true;
        if (auto menu = getMenuBar()) {
            menu->selectMenuTitle(0);
        }
        setCanMenuBarHide(false);
        UIBasePanel::setEnableFastMenu(true);
    } else if (isReturnMainMenu) {
        buildListMenu(true);
        isEnterDeleteGallery = false;
        m_isDeleteGallery = false;
        isReturnMainMenu = false;
        UIBasePanel::setEnableFastMenu(true);
    }
}

// Only 1 (confirm) and 2 (cancel) are handled; any other code leaves delete mode untouched. Both
// handled codes set the flags so the next cycles leave the delete menu.
void SavedArtworkPanel::deleteChoice(int code) {
    if (code != 1 && code != 2) {
        return;
    }
    if (code == 1) {
        const int list = m_galleryIndex.load();
        if (list == 0 || list == 1) {
            // On success the lists are re-read and the shown picture dropped. The menu built on
            // return then lists the remaining names.
            if (deleteArtworkWithIndexGalleryType(m_index[list].load(), list)) {
                readLists();
                m_index[list] = -1;
                m_selected[list] = -1;
                m_picture[list].reset();
            } else if (m_gCanvas) {
                showPopupContent("", m_gCanvas->getString(kDeleteFailedKey));
            }
        }
    } else {
        debuglog("gallery: delete cancelled");
        // Cancelling clears both shown indices, so `draw` falls back to the default picture.
        m_index[0] = m_index[1] = -1;
    }
    setCanMenuBarHide(true);
    isEnterDeleteGallery = true;
    isReturnMainMenu = true;
}

bool SavedArtworkPanel::deleteArtworkWithIndexGalleryType(int index, int list) {
    // List and index are checked before the name is read, so a stale -1 index returns false
    // without touching the index file.
    if (list < 0 || list > 1 || index < 0 || index >= int(m_fileNames[list].size())) {
        return false;
    }
    return XmlRWer::deletePictureFromIndex(kIndexFile, kTitles[list],
                                           m_fileNames[list][std::size_t(index)]);
}

// Drawing (game thread) ------------------------------------------------------------------------

void SavedArtworkPanel::draw() {
    // Clears to white each frame, then sets up the 480x320 top-left 2D pass.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    const int list = m_galleryIndex.load();
    const int index = currentIndex();
    // The shown picture is drawn, or otherwise the default picture.
    if ((list == 0 || list == 1) && index >= 0 && m_picture[list]) {
        m_picture[list]->draw();
    } else if (defaultImage) {
        defaultImage->draw();
    }
    // The board frame is drawn only while the viewer is at rest and not fading, so it does not
    // cover a zoomed or moving picture.
    if (bgBoardImage && m_viewer.zoomMode() == ViewerZoomRest &&
        m_viewer.fadeOutMode() == ViewerMotionIdle) {
        bgBoardImage->draw();
    }
    // Icons show only while a picture is shown outside delete mode; the upload icon and its label
    // also need a login.
    if ((list == 0 || list == 1) && index >= 0 && !m_isDeleteGallery.load()) {
        if (deleteIconMW) {
            deleteIconMW->draw();
        }
        if (m_isLogin.load() && uploadAblumMW) {
            uploadAblumMW->draw();
            if (uploadTextDrawer) {
                uploadTextDrawer->setFontRGB(1, 1, 1);
                const int labelWidth = uploadTextDrawer->getFontWidthRatio(uploadSNString, 1);
                // Centres the label in the icon after a 40-point offset. With the icon at x 200, a
                // 160-wide frame and a 60-wide label: 200 + 40 + (160 − 60 − 60) / 2 = 260.
                const int x = int(uploadAblumMW->getPosition().x + 40 +
                                  float((uploadAblumMW->getFrameWidth() - labelWidth - 60) / 2));
                uploadTextDrawer->drawStringWithStringXYRatioAlpha(uploadSNString, x, 5, 1, 1);
            }
        }
    }
    if (m_gCanvas) {
        m_gCanvas->drawQORSlogan();
    }
}

// Touches (main thread) ------------------------------------------------------------------------

int SavedArtworkPanel::currentIndex() const {
    // Only lists 0 and 1 have an index; `GalleryListNone` gives -1.
    const int list = m_galleryIndex.load();
    return list == 0 || list == 1 ? m_index[list].load() : -1;
}

bool SavedArtworkPanel::touchesIgnored() const {
    // Touches are dropped while the panel is releasing or either network loading state is 1.
    return isGoingToRelease() || (m_gCanvas && (m_gCanvas->networkLoadingState == 1 ||
                                                m_gCanvas->socialNetworkLoadingState == 1));
}

bool SavedArtworkPanel::viewerMayAct() const {
    auto bar = getMenuBar();
    // The viewer takes gestures only while a picture is shown, outside delete mode, and while the
    // menu bar is not enabled.
    return currentIndex() >= 0 && !m_isDeleteGallery.load() && !(bar && bar->isEnabled());
}

bool SavedArtworkPanel::uploadIconMayAct() const {
    auto bar = getMenuBar();
    // The upload icon acts only while the bar is neither enabled, animating nor visible.
    return !(bar && (bar->isEnabled() || bar->isAnimating() || bar->isVisible()));
}

std::vector<PhotoViewer::TouchPoint> SavedArtworkPanel::copiedPoints() const {
    return PhotoViewer::pointsOf(m_touchesList);
}

void SavedArtworkPanel::touchesBegan(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    if (touchesIgnored() || touches.empty() || !touches.front()) {
        return;
    }
    UIBasePanel::touchesBegan(touches, event);
    // A popup takes the tap (its end closes it): nothing under it acts.
    if (isPopup() || !viewerMayAct()) {
        return;
    }
    // All touches are preferred, so two-finger gestures reach the viewer even when only one finger
    // changed; the changed touches are used when the event gives none.
    m_touchesList = event.allTouches.empty() ? touches : event.allTouches;
    m_viewer.touchesBegan(copiedPoints(), touches.front()->tapCount());
    if (!m_iconsReady.load()) {
        return;
    }
    // Press highlights are set from the fixed hit-test copies, never from the sprites the cycle
    // changes.
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    if (m_deleteIconHit->checkCollision(p) != -1) {
        m_deletePressed = true;
    }
    if (m_uploadIconHit->checkCollision(p) != -1 && uploadIconMayAct() && m_isLogin.load()) {
        m_uploadPressed = true;
    }
}

void SavedArtworkPanel::touchesMoved(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    if (touchesIgnored() || touches.empty() || !touches.front()) {
        return;
    }
    UIBasePanel::touchesMoved(touches, event);
    if (isPopup() || !viewerMayAct()) {
        // A blocked move also clears both highlights, so an icon does not stay lit under a popup
        // or the bar.
        m_deletePressed = m_uploadPressed = false;
        return;
    }
    m_viewer.touchesMoved(copiedPoints());
    if (!m_iconsReady.load()) {
        return;
    }
    const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
    // The highlight follows the finger, so sliding off an icon unlights it.
    m_deletePressed = m_deleteIconHit->checkCollision(p) != -1;
    m_uploadPressed =
        m_isLogin.load() && uploadIconMayAct() && m_uploadIconHit->checkCollision(p) != -1;
}

void SavedArtworkPanel::touchesEnded(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    if (touchesIgnored() || touches.empty() || !touches.front()) {
        return;
    }
    auto bar = getMenuBar();
    // Read once, so the viewer and delete checks below judge the same bar state.
    const bool barOut = bar && bar->isEnabled();
    const int list = m_galleryIndex.load();
    if ((list == 0 || list == 1) && !m_isDeleteGallery.load() && !isPopup()) {
        if (currentIndex() >= 0 && !barOut) {
            m_viewer.touchesEnded(int(touches.size()), copiedPoints());
        }
        if (currentIndex() >= 0 && m_iconsReady.load()) {
            const platform::Point p = landscapePoint(touches.front()->locationInView(nullptr));
            // A delete tap records the request and returns without the base handler, so the menu
            // bar never sees this touch end.
            if (m_deleteIconHit->checkCollision(p) != -1 && !barOut) {
                m_deletePressed = false;
                UIBasePanel::setEnableFastMenu(false);
                m_deleteTapped = true;
                return;
            }
            if (m_uploadIconHit->checkCollision(p) != -1 && uploadIconMayAct()) {
                // A hit on the upload icon is swallowed even when logged out; only a logged-in tap
                // records the upload.
                if (m_isLogin.load()) {
                    m_uploadPressed = false;
                    UIBasePanel::setEnableFastMenu(false);
                    m_uploadTapped = true;
                }
                return;
            }
        }
    }
    // Every other ending clears the highlights and goes to the base handler, which for example
    // closes a popup.
    m_deletePressed = m_uploadPressed = false;
    UIBasePanel::touchesEnded(touches, event);
}
