/*
 * Runs the shared picture flow of the painted-floor screens on top of InGamePanel. Load steps
 * build the pictures, atlas sprites and strings. enterArtworkState lays them out for the end
 * screen or the preview, and cycleArtworkState captures the RaceArtwork into a picture's texture
 * on the first frame after each entry, then saves or fades; drawOwnClosing draws whichever state
 * is current. isPerpareArtComplete is the shared flag that makes each capture happen once per
 * entry. A save runs from pickSave through the subclass's cycleSave to showSaveResult, which holds
 * the saved screen until its countdown ends or a tap comes, then posts the gallery event.
 * m_savingForTouches mirrors isSaving so touchesReachMenu can read it on the main thread.
 */
#include "game/modes/ArtworkPanel.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "engine2d/M2DImageExporter.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/SaveRecovery.h"
#include "game/canvas/Timer.h"
#include "game/car/Vehicle.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"

ArtworkPanel::ArtworkPanel(std::string name, GameCanvas* canvas, Traits traits)
    : InGamePanel(std::move(name), canvas, std::move(traits)),
      artwork(std::make_unique<RaceArtwork>()) {}

ArtworkPanel::~ArtworkPanel() = default;

// Each call loads a fresh player from the menu atlas. A null result is returned as it is, so
// callers test it before use.
std::unique_ptr<M2DSpriteMotion> ArtworkPanel::atlas(int animation, int frame) {
    auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage("QOR_res_menu_v01.png",
                                                                          "QOR_menu.anu", true);
    if (s) {
        s->setAnimationWithIndex(animation);
        s->setFrameWithIndex(frame);
    }
    return s;
}

std::unique_ptr<M2DOpenGLImage> ArtworkPanel::picture(const char* name) {
    return M2DOpenGLImage::initWithPathRowColData(name, 1, 1, {});
}

// Counts up from the bare name: if base.jpg exists, base_1 is tried, then base_2, and the first
// name whose file is absent is returned. When documentsPath gives no path, or exists reports an
// error through ec and so returns false, the current name is taken as free.
std::string ArtworkPanel::getDate() {
    const std::string base = InGameRules::pictureName(std::time(nullptr));
    std::string name = base;
    for (int n = 1; n < 1000; ++n) {
        auto path = platform::documentsPath(name + ".jpg");
        std::error_code ec;
        if (!path || !std::filesystem::exists(*path, ec))
            break;
        name = base + "_" + std::to_string(n);
    }
    return name;
}

bool ArtworkPanel::writeArtwork(RaceArtwork& art, const std::string& name,
                                const std::string& who) {
    // savePicture gets two callbacks. The first writes name.jpg and the second makes the album
    // copy from the file name it is given. The returned flags say which of picture, album copy and
    // gallery entry were written.
    const saverecovery::SaveResult saved = saverecovery::savePicture(
        kGalleryIndex, M2DImageExporter::photoAlbumDir(), name, false,
        [&art, &name] { return art.saveToJPGWithName(name + ".jpg"); },
        [&art](const std::string& albumFile) { return art.saveToGallery(albumFile); });
    // Without the picture nothing else was written, so this is a plain failure with nothing more
    // to report.
    if (!saved.picture) {
        debuglog(who + ": picture " + name + ".jpg not written: save failed");
        return false;
    }
    if (saved.album && saved.indexed) {
        debuglog(who + ": picture " + name + ".jpg saved");
    } else {
        debuglog(who + ": picture " + name + ".jpg written, but " +
                 saverecovery::missedCopies(saved.album, saved.indexed, kGalleryIndex) +
                 ": save failed");
    }
    // A written picture with a missed album copy or index entry logs what is missing and still
    // returns false.
    return saved.album && saved.indexed;
}

// ---------------------------------------------------------------------------------------------
// Loading

void ArtworkPanel::loadArtworkPictures(float mapX) {
    // Any picture may be null when loading fails; every later use tests it first.
    artworkImg = picture("artwork_pic.png");
    artBoardImage = picture("board2.png");
    if (artBoardImage)
        artBoardImage->setPositionWithXY(0, 0);
    cornerMapImage = picture("map.png");
    // The corner map is turned 90 degrees and drawn at 54% size; only its x comes from the caller.
    if (cornerMapImage) {
        cornerMapImage->setOrientation(90);
        cornerMapImage->setRatio(0.54f);
        cornerMapImage->setPositionWithXY(mapX, 57);
    }
}

void ArtworkPanel::loadArtworkSprites() {
    artworkViewBoardMW = atlas(35);
    if (artworkViewBoardMW)
        artworkViewBoardMW->setPositionWithXY(207, 17);
    artworkFollowImage = picture("artwork_image04.png");
    if (artworkFollowImage)
        artworkFollowImage->setPositionWithXY(217, 164);
    // The banner is centred on the 480-wide screen: a 200-wide frame gives x = 140.
    bannerMW = atlas(UIBasePanel::kBannerAnim);
    if (bannerMW)
        bannerMW->setPositionWithXY(float(240 - bannerMW->getFrameWidth() / 2), 120);
}

void ArtworkPanel::loadArtworkTexts() {
    // Without a canvas the three strings stay empty.
    if (!m_gCanvas)
        return;
    savingString = m_gCanvas->getString("Saving artwork");
    saveCompleteString = m_gCanvas->getString("Save Complete");
    saveFailedString = m_gCanvas->getString("Save Failed");
}

void ArtworkPanel::unloadArtwork() {
    for (auto* s : {&artworkViewBoardMW, &bannerMW})
        s->reset();
    for (auto* p : {&cornerMapImage, &artworkImg, &artBoardImage, &artworkFollowImage})
        p->reset();
    // A fresh default painting replaces the old one rather than leaving the pointer empty, since
    // cycleArtworkState and refreshCornerMap call artwork-> without a test.
    artwork = std::make_unique<RaceArtwork>();
}

// ---------------------------------------------------------------------------------------------
// States

void ArtworkPanel::enterArtworkState(int state) {
    // End screen: the car's sounds pause, the end menu loads, and the save flags clear so touches
    // reach the menu again. Clearing isPerpareArtComplete makes the next cycleArtworkState capture
    // the floor.
    if (state == InGameRules::kEndScreen) {
        if (Vehicle* c = car())
            c->pauseAllVehicleSoundEffect();
        setMenubarConfigPath(std::string(kEndMenu));
        setCanMenuBarHide(true);
        reloadMenuBar();
        if (leftTopBarMW()) {
            leftTopBarMW()->setAnimationWithIndex(UIBasePanel::kMenuTabAnim);
            leftTopBarMW()->setFrameWithIndex(0);
            leftTopBarMW()->setAlpha(1);
        }
        if (artworkImg) {
            artworkImg->setOrientation(90);
            artworkImg->setRatio(0.8f);
            artworkImg->setAlpha(1);
            // The x uses the frame height and the y the frame width, because the picture is turned
            // 90 degrees: h = 200 and w = 160 give (340, 80).
            const float w = artworkImg->getFrameWidth();  // at the ratio set
            const float h = artworkImg->getFrameHeight();
            artworkImg->setPositionWithXY(int(h + (480 - h) * 0.5f), int((320 - w) * 0.5f));
        }
        isSaving = false;
        m_savingForTouches.store(false);
        cycleCount = 0;
        isPerpareArtComplete = false;
        if (gameTimer)
            gameTimer->setIsVisible(false);
        setIsMenuBarEnableIsAnimated(false, false);
    } else if (state == InGameRules::kPreview) {
        // Preview: the picture starts transparent at 48% size beside the board. cycleArtworkState
        // captures into it, then fades it in.
        isPerpareArtComplete = false;
        if (artworkImg) {
            artworkImg->setOrientation(90);
            artworkImg->setRatio(0.48f);
            const float h = artworkImg->getFrameHeight();  // at the ratio set
            artworkImg->setPositionWithXY(int(h + 217), 26);
            artworkImg->setAlpha(0);
        }
        imageAlphaValue = 0;
        if (gameTimer)
            gameTimer->setIsVisible(false);
    }
}

// Setting m_savingForTouches makes touchesReachMenu return false, so menu taps stop while the
// subclass's cycleSave runs. isSaving makes drawOwnClosing show the saving banner.
void ArtworkPanel::pickSave() {
    setIsMenuBarEnableIsAnimated(false, false);
    isSaving = true;
    m_savingForTouches.store(true);
    cycleCount = 0;
}

void ArtworkPanel::showSaveResult(bool failed) {
    saveFailed = failed;
    isSaving = false;
    // With 40 frames, the gallery opens on the 40th saved-state frame unless a tap comes first.
    // The tap flag is cleared so an earlier tap cannot cut this result short.
    savedResultCycles = kSavedResultCycles;
    m_savedResultTapped = false;
    setGameState(InGameRules::kSaved);
}

void ArtworkPanel::touchDown(platform::Point) {
    if (gameState == InGameRules::kSaved)
        m_savedResultTapped = true;
}

void ArtworkPanel::cycleArtworkState() {
    if (gameState == InGameRules::kSaved && savedResultCycles > 0) {
        // Frames of the saved state only: a pause holds the count.
        if (--savedResultCycles == 0 || m_savedResultTapped) {
            savedResultCycles = 0;
            postEvent("gallery", {}, true);
        }
        return;
    }
    if (gameState == InGameRules::kEndScreen) {
        if (!isPerpareArtComplete) {
            // With no picture, the capture gets texture 0. The flag is set either way, so the
            // capture runs once per entry.
            artwork->captureFloorTo(artworkImg ? artworkImg->textureID() : 0);
            isPerpareArtComplete = true;
            if (bannerMW)
                bannerMW->setAlpha(1);
        }
        if (bannerMW)
            bannerMW->cycle();
        // cycleSave is the subclass's hook; the base version does nothing.
        cycleSave();
    } else if (gameState == InGameRules::kPreview) {
        if (!isPerpareArtComplete) {
            artwork->capturePreviewTo(artworkImg ? artworkImg->textureID() : 0);
            isPerpareArtComplete = true;
        } else {
            // After the capture frame, the alpha rises by 0.1 a frame, reaching 1 in about ten
            // frames and staying there.
            imageAlphaValue = std::min(imageAlphaValue + 0.1f, 1.0f);
            if (artworkImg)
                artworkImg->setAlpha(imageAlphaValue);
            if (artworkFollowImage)
                artworkFollowImage->setAlpha(imageAlphaValue);
        }
    }
}

void ArtworkPanel::refreshCornerMap() {
    Vehicle* c = car();
    // Camera mode 0 is taken to mean the car is hidden. The car is made visible only for the
    // capture and is hidden again afterwards, whatever its state was before.
    const bool hidden = sceneCurrentCameraMode() == 0;
    if (hidden && c)
        c->setCarVisible(true);
    artwork->captureCornerTo(cornerMapImage ? cornerMapImage->textureID() : 0);
    if (hidden && c)
        c->setCarVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ArtworkPanel::drawEndScreen(const std::string* banner) {
    drawWhiteSurfaceWithAlpha(1);
    if (artBoardImage)
        artBoardImage->draw();
    if (m_gCanvas)
        m_gCanvas->drawQORSlogan();
    if (artworkImg)
        artworkImg->draw();
    if (banner && textDrawer) {
        if (bannerMW)
            bannerMW->draw();
        // Light text, centred in the banner: the banner picture is dark.
        const int w = textDrawer->getFontWidthRatio(*banner, 1);
        // The text's y is the banner's top plus half the spare height, at least 3. A 40-high
        // banner with 20-high text gives +10; a 20-high banner gives +3. With no banner sprite, y
        // starts at 120.
        const int bannerH = bannerMW ? bannerMW->getFrameHeight() : 0;
        const int y = (bannerMW ? int(bannerMW->getPosition().y) : 120) +
                      std::max(3, (bannerH - textDrawer->getFontHeightWithRatio(1)) / 2);
        textDrawer->setFontRGB(1, 1, 1);
        textDrawer->drawStringWithStringXYRatioAlpha(*banner, (480 - w) / 2, y, 1, 1);
    }
    afterDraw();
}

bool ArtworkPanel::drawOwnClosing() {
    // Only the three artwork states are drawn here; false leaves every other state to the caller.
    switch (gameState) {
        case InGameRules::kEndScreen:
            drawEndScreen(isSaving ? &savingString : nullptr);
            return true;
        case InGameRules::kSaved:
            drawEndScreen(saveFailed ? &saveFailedString : &saveCompleteString);
            return true;
        case InGameRules::kPreview:
            if (isPerpareArtComplete) {
                if (artworkViewBoardMW)
                    artworkViewBoardMW->draw();
                if (artworkFollowImage)
                    artworkFollowImage->draw();
                if (artworkImg)
                    artworkImg->draw();
            }
            afterDraw();
            return true;
        default:
            return false;
    }
}
