/*
 * Runs the media screen. Menu picks only set fade flags; the game-thread cycle then cross-fades
 * between the background animation and a photograph and hands the shown photograph to the
 * PhotoViewer. Drawing stacks the layers and advances the black fade that leads into the films.
 * Three sprites built from the same images hold the current page and the pages after and before
 * it, with the neighbours parked 320 points below and above. Touch handlers on the main thread
 * only feed recorded points to the viewer. Films start on the main thread through postAndWait from
 * the black fade, and each film's end either plays the language film or restores the music and
 * clears the film flags.
 */
#include "game/screens/MediaPanel.h"

#include <algorithm>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/FilmPlayer.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "kit/GCDebugLog.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"
#include "sound/MediaPlayer.h"

namespace {

// The viewer's view of a page sprite: magnified on both axes by the ratio.
class MediaPicture : public ViewerPicture {
  public:
    // Holds a reference, so the wrapped sprite must outlive the wrapper; viewerStep builds these
    // on the stack for a single call only.
    explicit MediaPicture(M2DSpriteMotion& sprite) : m_sprite(sprite) {}
    platform::Point position() const override { return m_sprite.getPosition(); }
    void setPosition(platform::Point p) override { m_sprite.setPositionWithXY(p.x, p.y); }
    float width() const override { return float(m_sprite.getFrameWidth()); }
    float height() const override { return float(m_sprite.getFrameHeight()); }
    // The same ratio scales both axes, so a pinch never distorts the photograph.
    void setRatio(float ratio) override { m_sprite.setScaleXScaleY(ratio, ratio); }

  private:
    M2DSpriteMotion& m_sprite;
};

}  // namespace

MediaPanel::MediaPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string("mediaMenu.xml"), canvas) {
    // Multitouch is switched on so the viewer can receive two-finger pinches.
    setIsMultitouch(true);
}

MediaPanel::~MediaPanel() = default;

// Loading is staged by percentage: 20 resets the state and builds the background animation, 40
// builds the three photograph sprites, 60 the backdrop image and 80 the film list; any other value
// does nothing.
void MediaPanel::load(int percentage) {
    switch (percentage) {
        case 20:
            UIBasePanel::load();
            m_isBackgroundFadingOut = false;
            m_isBackgroundFadingIn = true;
            {
                std::lock_guard lock(m_panelMutex);
                // The film flags and the black alpha are reset together under the lock, as they
                // are everywhere else they change.
                m_isDisplayingLink = m_isGoingToPlayMovie = m_isStartingMovie = false;
                m_blackAlpha = 0;
            }
            m_isMoviePlaying = false;
            m_backgroundAlpha = 0;
            // Index -1 means no photograph is shown, which also keeps the viewer idle (see
            // viewerMayAct).
            m_currentPictureIndex = -1, m_nextPictureIndex = 0, m_previousPictureIndex = -2;
            m_defaultImagePosition = {0, 0};
            m_viewer.reset();
            m_viewer.setRestPosition(m_defaultImagePosition);
            m_nextBackgroundState = m_backgroundState = BackgroundAnimation;
            m_backgroundAnimation = 0;
            mmBackgroundMW = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
                "bgImage.png", "mainMenuBg.anu", true);
            if (mmBackgroundMW) {
                mmBackgroundMW->setAnimationWithIndex(0);
                // Right-aligned on the 480-wide screen and centred on its 320 height: a 400 x 300
                // frame lands at (80, 10).
                mmBackgroundMW->setPositionWithXY(
                    float(480 - mmBackgroundMW->getFrameWidth()),
                    float(320 - mmBackgroundMW->getFrameHeight()) * 0.5f);
            }
            break;
        case 40: {
            const std::vector<std::string> images = {"media_picture01.jpg", "media_picture02.jpg"};
            // All three sprites share the same images and animation data; only the chosen
            // animation and the position differ.
            for (auto* s : {&mediaPictures, &mediaNextPictures, &mediaPreviousPictures}) {
                *s = M2DSpriteMotion::initSpriteMotionWithImageArrayDataSplitImage(
                    images, "media_picture.anu", true);
            }
            if (mediaPictures) {
                mediaPictures->setAnimationWithIndex(0);
                mediaNextPictures->setAnimationWithIndex(1);
                // The previous sprite starts on the last animation, clamped to 0 when there is
                // none.
                mediaPreviousPictures->setAnimationWithIndex(
                    std::max(0, mediaPreviousPictures->getAnimationCount() - 1));
            }
            // The neighbours wait off screen, above and below the page.
            for (auto [sprite, dy] : {std::pair{mediaPictures.get(), 0.0f},
                                      std::pair{mediaNextPictures.get(), 320.0f},
                                      std::pair{mediaPreviousPictures.get(), -320.0f}}) {
                if (sprite) {
                    sprite->setPositionWithXY(m_defaultImagePosition.x,
                                              m_defaultImagePosition.y + dy);
                }
            }
            break;
        }
        case 60:
            bgImage = M2DOpenGLImage::initWithPathRowColData("QOR_loading_bg.png", 1, 1, {});
            break;
        case 80:
            // Only the first film is listed; the language film is chosen when the first one ends.
            m_videoPath = {kFirstFilm};
            break;
        default:
            break;
    }
}

void MediaPanel::unload() {
    // Each sprite is unloaded before its pointer is released; a second unload finds them null and
    // skips them.
    for (auto* s : {&mediaPictures, &mediaNextPictures, &mediaPreviousPictures, &mmBackgroundMW}) {
        if (*s) {
            (*s)->unload();
            s->reset();
        }
    }
    bgImage.reset();
    m_videoPath.clear();
    UIBasePanel::unload();
}

int MediaPanel::pageCount() const {
    // A test value of 0 or more wins over the sprite's animation count; with no sprite the count
    // is 0.
    if (m_pageCountOverride >= 0) {
        return m_pageCountOverride;
    }
    return mediaPictures ? mediaPictures->getAnimationCount() : 0;
}

bool MediaPanel::isGoingToPlayMovie() const {
    std::lock_guard lock(m_panelMutex);
    return m_isGoingToPlayMovie;
}

bool MediaPanel::isDisplayingLink() const {
    std::lock_guard lock(m_panelMutex);
    return m_isDisplayingLink;
}

float MediaPanel::blackAlpha() const {
    std::lock_guard lock(m_panelMutex);
    return m_blackAlpha;
}

// Menu (game thread).

void MediaPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                const std::string& name) {
    (void)name;
    // Menu picks are ignored while a film plays.
    if (m_isMoviePlaying) {
        return;
    }
    // Encodes the pick for tests: title 1, item 2 gives 103; title 0, item -1 gives 0.
    m_lastMenuIndex = title * 100 + item + 1;
    debuglog("media: choice " + std::to_string(title) + ", " + std::to_string(item));
    switch (title) {
        case 0:
            // A negative item asks for the background animation and a valid new item asks for that
            // photograph; either way only flags are set here, and cycleBackgroundFade does the
            // switch once the content has faded out.
            if (item < 0) {
                m_isBackgroundFadingOut = m_isBackgroundFadingIn = true;
                m_nextBackgroundState = BackgroundAnimation;
            } else if (item != m_currentPictureIndex.load() && item < pageCount()) {
                m_isBackgroundFadingOut = m_isBackgroundFadingIn = true;
                m_nextBackgroundState = BackgroundPicture;
                m_currentPictureIndex = item;
            }
            break;
        case 1: {
            // The films: the content fades back to the animation and the black fade begins on the
            // next draw; m_isStartingMovie is cleared so cycleBlackFade may start the first film
            // once.
            m_isBackgroundFadingOut = m_isBackgroundFadingIn = true;
            m_nextBackgroundState = BackgroundAnimation;
            std::lock_guard lock(m_panelMutex);
            m_isDisplayingLink = false;
            m_blackAlpha = 0;
            m_isGoingToPlayMovie = true;
            m_isStartingMovie = false;
            break;
        }
        case 2:
            // Back to the main menu; marking the panel for release stops further touches from
            // reaching it.
            screens::postScreenEvent(*this, "mainMenu");
            setIsGoingToRelease(true);
            break;
        default:
            break;
    }
}

// Frame (game thread).

void MediaPanel::cycle() {
    UIBasePanel::cycle();
    // While a film plays, neither the fade nor the viewer advances.
    if (m_isMoviePlaying) {
        return;
    }
    cycleBackgroundFade();
    viewerStep();
}

void MediaPanel::viewerStep() {
    const int index = m_currentPictureIndex.load();
    // The viewer runs only while a photograph is shown and all three sprites are loaded.
    if (index < 0 || !mediaPictures || !mediaNextPictures || !mediaPreviousPictures) {
        return;
    }
    MediaPicture current(*mediaPictures), next(*mediaNextPictures),
        previous(*mediaPreviousPictures);
    // The viewer moves the wrapped sprites and answers the index it now shows; a different index
    // means it paged, so the neighbours are re-chosen and put back off screen.
    const int shown = m_viewer.cycle(&current, &next, &previous, index, pageCount());
    if (shown != index) {
        m_currentPictureIndex = shown;
        resetArtworkPosition();
    }
}

platform::Point MediaPanel::picturePosition(int which) const {
    // 0 picks the current sprite, a positive value the next and a negative value the previous; a
    // missing sprite reports (0, 0).
    const auto& sprite = which == 0 ? mediaPictures : which > 0 ? mediaNextPictures
                                                                : mediaPreviousPictures;
    return sprite ? sprite->getPosition() : platform::Point{0, 0};
}

void MediaPanel::cycleBackgroundFade() {
    // Frames per second from the canvas, or 20 when there is no canvas or the rate is not
    // positive.
    const double rate = m_gCanvas && m_gCanvas->frameRate() > 0 ? m_gCanvas->frameRate() : 20.0;
    if (m_isBackgroundFadingOut) {
        if (m_backgroundAlpha > 0) {
            // Each step takes max(2·alpha/rate, 0.1): at 20 fps alpha 1 drops to 0.9, and 0.05
            // falls to -0.05; the fade then ends on the following cycle, which sets alpha to
            // exactly 0.
            m_backgroundAlpha =
                float(m_backgroundAlpha - std::max(2 * double(m_backgroundAlpha) / rate, 0.1));
        } else {
            m_isBackgroundFadingOut = false;
            m_backgroundAlpha = 0;
            // The content swaps only at full fade-out, so the change is never seen while it is
            // visible.
            m_backgroundState = m_nextBackgroundState;
            if (m_backgroundState == BackgroundPicture) {
                if (mediaPictures) {
                    mediaPictures->setAnimationWithIndex(m_currentPictureIndex.load());
                }
                resetArtworkPosition();
            } else {
                // Returning to the animation advances to the next one in turn (with 3 animations,
                // 2 goes to 0) and clears the photograph index, which stops the viewer.
                const int count = mmBackgroundMW ? mmBackgroundMW->getAnimationCount() : 0;
                if (count > 0) {
                    m_backgroundAnimation = (m_backgroundAnimation + 1) % count;
                    mmBackgroundMW->setAnimationWithIndex(m_backgroundAnimation);
                }
                m_currentPictureIndex = -1;
            }
        }
    } else if (m_isBackgroundFadingIn) {
        // Fade-in mirrors the fade-out with max(2·(1-alpha)/rate, 0.1); alpha may pass 1 for one
        // cycle, and then it is set to exactly 1 here.
        if (m_backgroundAlpha >= 1) {
            m_isBackgroundFadingIn = false;
            m_backgroundAlpha = 1;
        } else {
            m_backgroundAlpha = float(
                m_backgroundAlpha + std::max(2 * (1 - double(m_backgroundAlpha)) / rate, 0.1));
        }
    }
}

// Re-derives the neighbour indices from the current one and parks the next sprite 320 below and
// the previous sprite 320 above the rest position.
void MediaPanel::resetArtworkPosition() {
    const int current = m_currentPictureIndex.load();
    m_nextPictureIndex = current + 1;
    m_previousPictureIndex = current - 1;
    const int pages = pageCount();
    auto place = [&](M2DSpriteMotion* sprite, int index, float dy) {
        if (!sprite) {
            return;
        }
        // An out-of-range neighbour keeps its old animation but is still moved; draw() skips it by
        // its index, so page 0 shows no previous page and the last page shows no next.
        if (index >= 0 && index < pages) {
            sprite->setAnimationWithIndex(index);
        }
        sprite->setPositionWithXY(m_defaultImagePosition.x, m_defaultImagePosition.y + dy);
    };
    place(mediaPictures.get(), current, 0);
    place(mediaNextPictures.get(), m_nextPictureIndex, 320);
    place(mediaPreviousPictures.get(), m_previousPictureIndex, -320);
}

// Runs once per draw. While a film is wanted the black rises by 0.08 per frame, reaching 1 on the
// 13th frame from 0, and m_isStartingMovie makes sure the first film is asked for only once;
// otherwise any remaining black fades down by 0.08.
float MediaPanel::cycleBlackFade() {
    bool start = false;
    float alpha = 0;
    {
        std::lock_guard lock(m_panelMutex);
        if (m_isGoingToPlayMovie) {
            m_blackAlpha = std::min(1.0f, m_blackAlpha + 0.08f);
            if (m_blackAlpha >= 1 && !m_isMoviePlaying && !m_isStartingMovie) {
                m_isStartingMovie = true;
                start = true;
            }
            alpha = m_blackAlpha;
        } else if (m_blackAlpha > 0) {
            // The value from before the step is answered, so the last visible shade is drawn
            // before the black reaches 0.
            alpha = m_blackAlpha;
            m_blackAlpha = std::max(0.0f, m_blackAlpha - 0.08f);
        }
    }
    // The lock is free while the main thread starts the film.
    if (start && !m_videoPath.empty()) {
        const std::string first = m_videoPath.front();
        platform::MainQueue::shared().postAndWait([this, first] { playMovie(first); });
    }
    return alpha;
}

void MediaPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    // During a film the GL view shows only a full black surface.
    if (m_isMoviePlaying) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        screens::setup2DPass();
        drawBlackSurfaceWithAlpha(1);
        return;
    }
    draw();
}

void MediaPanel::draw() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    // Layers go back to front: base background, backdrop, the animation or the photograph, the
    // neighbours, the slogan, the menu, and last the black of the film fade.
    drawBaseBackground();
    screens::setup2DPass();
    if (bgImage) {
        bgImage->setPositionWithXY(0, 0);
        bgImage->drawWithRatio(1);
    }
    if (m_backgroundState == BackgroundAnimation) {
        if (mmBackgroundMW) {
            mmBackgroundMW->setAlpha(m_backgroundAlpha);
            mmBackgroundMW->draw();
        }
    } else if (mediaPictures) {
        mediaPictures->setAlpha(m_backgroundAlpha);
        mediaPictures->draw();
    }
    const int pages = pageCount();
    // Neighbours are drawn only for indices inside the page range, at the same alpha as the
    // content.
    if (mediaNextPictures && m_nextPictureIndex >= 0 && m_nextPictureIndex < pages) {
        mediaNextPictures->setAlpha(m_backgroundAlpha);
        mediaNextPictures->draw();
    }
    if (mediaPreviousPictures && m_previousPictureIndex >= 0 && m_previousPictureIndex < pages) {
        mediaPreviousPictures->setAlpha(m_backgroundAlpha);
        mediaPreviousPictures->draw();
    }
    if (m_gCanvas) {
        m_gCanvas->drawQORSlogan();
    }
    beforeDraw();
    UIBasePanel::draw();
    afterDraw();
    // The black fade is advanced from drawing, so it moves once per drawn frame.
    const float black = cycleBlackFade();
    if (black > 0) {
        screens::setup2DPass();
        drawBlackSurfaceWithAlpha(black);
    }
}

// Touches (main thread): the viewer only records them; the cycle acts.

bool MediaPanel::viewerMayAct() const {
    // The viewer acts only when a photograph is shown and the menu bar is not enabled.
    auto bar = getMenuBar();
    return m_currentPictureIndex.load() >= 0 && !(bar && bar->isEnabled());
}

void MediaPanel::touchesBegan(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
    if (m_isMoviePlaying || isGoingToRelease()) {
        return;
    }
    UIBasePanel::touchesBegan(touches, event);
    if (touches.empty() || !touches.front() || !viewerMayAct()) {
        return;
    }
    // When the event carries the full set of touches on screen, that set is kept, so a second
    // finger joining makes a pinch; touchesMoved and touchesEnded read this recorded set.
    m_touchesList = event.allTouches.empty() ? touches : event.allTouches;
    m_viewer.touchesBegan(PhotoViewer::pointsOf(m_touchesList), touches.front()->tapCount());
}

void MediaPanel::touchesMoved(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
    if (m_isMoviePlaying || isGoingToRelease()) {
        return;
    }
    UIBasePanel::touchesMoved(touches, event);
    if (touches.empty() || !viewerMayAct()) {
        return;
    }
    m_viewer.touchesMoved(PhotoViewer::pointsOf(m_touchesList));
}

void MediaPanel::touchesEnded(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) {
    if (m_isMoviePlaying || isGoingToRelease()) {
        return;
    }
    // Decided before the base handler, which may bring the bar out on this very tap: a drag
    // that began on the picture is always released.
    const bool viewer = viewerMayAct();
    UIBasePanel::touchesEnded(touches, event);
    if (touches.empty() || !viewer) {
        return;
    }
    // The viewer gets the number of fingers lifted along with the recorded points.
    m_viewer.touchesEnded(int(touches.size()), PhotoViewer::pointsOf(m_touchesList));
}

// Films (main thread).

void MediaPanel::playMovie(const std::string& file) {
    if (m_gCanvas) {
        // The menu music stops before any film, including one that turns out to be missing.
        m_gCanvas->stopAndUnloadMenuBackgroundMusic();
    }
    const auto path = platform::bundlePath(file);
    // A missing file goes straight to the end handler, so a missing first film leads on to the
    // language film, and a missing language film ends the sequence.
    if (!path) {
        debuglog("media: film " + file + " " + screens::filmProblem(file) + ": counts as ended");
        myMovieFinishedCallBack();
        return;
    }
    debuglog("media: film " + file);
    movie = platform::makeMoviePlayer(*path);
    movie->setScalingMode(platform::MoviePlayer::ScalingAspectFill);
    // Controls are hidden for the language film, which plays after m_isDisplayingLink is set, and
    // left at their default for the first film.
    movie->setMovieControlMode(isDisplayingLink() ? platform::MoviePlayer::ControlHidden
                                                  : platform::MoviePlayer::ControlDefault);
    // The finish handler holds only a weak pointer, so an end that arrives after the panel is gone
    // does nothing.
    std::weak_ptr<GCPanel> self = weak_from_this();
    movie->setFinishedHandler([self] {
        if (auto p = self.lock()) {
            static_cast<MediaPanel&>(*p).myMovieFinishedCallBack();
        }
    });
    // Set before play(), so the cycle, drawing and touches already treat the film as running.
    m_isMoviePlaying = true;
    movie->play();
}

void MediaPanel::myMovieFinishedCallBack() {
    movie.reset();
    bool nextFilm = false;
    {
        std::lock_guard lock(m_panelMutex);
        // m_isDisplayingLink tells the two ends apart. False means the first film ended, so the
        // flag is set and the language film follows. True means the language film ended, so audio
        // and music come back and the film flags clear, which lets cycleBlackFade fade the black
        // away.
        if (m_isDisplayingLink) {
            if (m_gCanvas) {
                if (MediaPlayer* player = m_gCanvas->getMediaPlayer()) {
                    player->resetAudioSessionToPlayback();
                    player->setBackgroundMusicMasterVolume(m_gCanvas->musicVolume);
                    player->setSoundEffectMasterVolume(m_gCanvas->soundVolume);
                }
            }
            m_isMoviePlaying = false;
            if (m_gCanvas) {
                m_gCanvas->loadAndPlayMenuBackgroundMusic();
            }
            m_isGoingToPlayMovie = false;
            m_isStartingMovie = false;
            debuglog("media: films ended");
        } else {
            m_isDisplayingLink = true;
            nextFilm = true;
        }
    }
    // The next film starts only after the lock is released.
    if (nextFilm) {
        // German players get the German film; every other language, or a missing canvas, gets the
        // English one.
        const bool german = m_gCanvas && m_gCanvas->preferredLangCode() == "de";
        playMovie(german ? kFilmGerman : kFilmEnglish);
    }
    if (auto* app = platform::Application::current()) {
        // The idle timer is switched off and then on again, which leaves it disabled.
        app->setIdleTimerDisabled(false);
        app->setIdleTimerDisabled(true);
    }
}

void MediaPanel::resumeApp() {
    UIBasePanel::resumeApp();
    if (m_isMoviePlaying) {
        // On return to the app during a film, resumeMovie runs on the main thread while this
        // thread waits for it.
        platform::MainQueue::shared().postAndWait([this] { resumeMovie(); });
    }
}

void MediaPanel::resumeMovie() {
    if (m_isMoviePlaying && movie) {
        movie->stop();
    }
}
