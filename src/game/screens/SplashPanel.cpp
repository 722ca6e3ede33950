/*
 * Binds the start-screen flow to drawing, films and the store. Load steps build the pictures and
 * buttons, and the game thread's cycle and draw read the flow's atomics. Touches on the main
 * thread are passed on through the first touch's landscape point. The flow calls back as its host:
 * films are started on the main thread while the game thread waits, and the film-end notice clears
 * the playing flag that holds the flow. The button sprites are shared by both threads under one
 * mutex.
 */
#include "game/screens/SplashPanel.h"

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "game/screens/FilmPlayer.h"
#include "kit/GCDebugLog.h"
#include "kit/RMSManager.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"
#include "sound/MediaPlayer.h"

// Without a canvas there is no loading panel and the base gets null.
SplashPanel::SplashPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr, std::nullopt,
                  canvas) {}

SplashPanel::~SplashPanel() = default;

void SplashPanel::load(int percentage) {
    switch (percentage) {
        case 20: {
            UIBasePanel::load();
            m_flow.reset();
            textDrawer = titleTextDrawer;
            if (textDrawer) {
                textDrawer->setFontRGB(0, 0, 0);
            }
            const bool de = m_gCanvas && m_gCanvas->preferredLangCode() == "de";
            // The prompt is taken from the German file when the canvas's language code is "de",
            // and from the English file otherwise.
            pressImage = M2DOpenGLImage::initWithPathRowColCache(
                de ? "tap_to_start_de.png" : "tap_to_start_en.png", 1, 1, true);
            if (pressImage) {
                // This centres the prompt horizontally on x 94 at y 179. A 100 px wide picture,
                // for example, lands at x 44.
                pressImage->setPositionWithXY(
                    static_cast<int>(94 - pressImage->getFrameWidth() / 2), 179);
            }
            break;
        }
        case 60:
            splashImage = M2DOpenGLImage::initWithPathRowColCache("splash.jpg", 1, 1, true);
            if (splashImage) {
                splashImage->setPositionWithXY(0, 0);
            }
            break;
        case 80: {
            auto make = [](int animation) {
                auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
                    "QOR_res_menu_v01.png", "QOR_menu.anu", true);
                if (s) {
                    s->setAnimationWithIndex(animation);
                    s->setAnimationOffsetWithIndex(-1);
                }
                return s;
            };
            auto on = make(11);
            auto off = make(20);
            if (off) {
                // The Off button is centred on (160, 160) and On on (320, 160), left and right of
                // the 480 wide screen's middle.
                off->setPositionWithXY(float(160 - off->getFrameWidth() / 2),
                                       float(160 - off->getFrameHeight() / 2));
            }
            if (on) {
                on->setPositionWithXY(float(320 - on->getFrameWidth() / 2),
                                      float(160 - on->getFrameHeight() / 2));
            }
            {
                // The sprites are built and placed outside the lock and only swapped in under it,
                // so the game thread's draw sees either no buttons or finished ones.
                std::lock_guard<std::mutex> lock(m_buttonMutex);
                buttonSoundON = std::move(on);
                buttonSoundOFF = std::move(off);
            }
            strEnableSound = m_gCanvas ? m_gCanvas->getString("Enable sound") : "Enable sound";
            break;
        }
        case 100:
            // Only here does the flow enter the tap page, so the cycle and touches do nothing
            // useful before loading completes.
            m_flow.ready();
            platform::Application::endIgnoringInteractionEvents();
            break;
        default:
            break;
    }
}

void SplashPanel::cycle() {
    UIBasePanel::cycle();
    m_flow.cycle();
}

void SplashPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    const bool film = m_flow.isMoviePlaying;
    if (!film) {
        draw();
    }
    afterDraw();
    // During a film the frame is cleared to black after the normal after-draw step, and the splash
    // is not drawn.
    if (film) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void SplashPanel::draw() {
    const int state = m_flow.splashState;
    // The tap page sits on black and the sound page on white.
    if (state == SplashFlow::TapPage) {
        glClearColor(0, 0, 0, 1);
    } else {
        glClearColor(1, 1, 1, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    const bool pageFading = m_flow.isFadeInBackground || m_flow.isFadeOutBackground;
    if (state == SplashFlow::TapPage) {
        if (splashImage) {
            // The picture's alpha is only set while a fade flag is up, so otherwise it keeps the
            // last alpha it was given.
            if (pageFading) {
                splashImage->setAlpha(m_flow.backgroundAlpha);
            }
            splashImage->draw();
        }
        if (pressImage) {
            pressImage->setAlpha(m_flow.strTapTheScreenAlpha);
            pressImage->draw();
        }
    } else if (state == SplashFlow::SoundPage) {
        drawBaseBackground();
        // The 2D pass is set again after drawBaseBackground, so the text and buttons draw under
        // the same 480 x 320 projection.
        screens::setup2DPass();
        if (textDrawer) {
            textDrawer->setFontRGB(0, 0, 0);
            const int w = textDrawer->getFontWidthRatio(strEnableSound, 1.0f);
            // The label is centred on x 240 at y 60 and fades with the page's alpha.
            textDrawer->drawStringWithStringXYRatioAlpha(strEnableSound, 240 - w / 2, 60, 1.0f,
                                                         m_flow.backgroundAlpha);
        }
        // The lock is held for the whole draw, so a press on the main thread cannot change a frame
        // mid-draw.
        std::lock_guard<std::mutex> lock(m_buttonMutex);
        const bool buttonsFading = m_flow.isFadeInButton || m_flow.isFadeOutButton;
        for (M2DSpriteMotion* b : {buttonSoundON.get(), buttonSoundOFF.get()}) {
            if (!b) {
                continue;
            }
            if (buttonsFading) {
                b->setAlpha(m_flow.buttonAlpha);
            }
            b->draw();
        }
    }
    beforeDraw();
}

void SplashPanel::unload() {
    splashImage.reset();
    pressImage.reset();
    // The buttons are unloaded and dropped under the lock that draw and the touch handlers also
    // take.
    std::lock_guard<std::mutex> lock(m_buttonMutex);
    for (auto* b : {&buttonSoundON, &buttonSoundOFF}) {
        if (*b) {
            (*b)->unload();
            b->reset();
        }
    }
    strEnableSound.clear();
}

// Touches (main thread).

namespace {

platform::Point firstPoint(const platform::TouchSet& touches) {
    // Only the first touch is used, and only after the caller has checked that it exists.
    return UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr));
}

}  // namespace

void SplashPanel::touchesBegan(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    UIBasePanel::touchesBegan(touches, event);
    if (!touches.empty() && touches.front()) {
        m_flow.touchBegan(firstPoint(touches));
    }
}

void SplashPanel::touchesMoved(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    UIBasePanel::touchesMoved(touches, event);
    if (!touches.empty() && touches.front()) {
        m_flow.touchMoved(firstPoint(touches));
    }
}

void SplashPanel::touchesEnded(const platform::TouchSet& touches,
                               const platform::TouchEventInfo& event) {
    UIBasePanel::touchesEnded(touches, event);
    if (!touches.empty() && touches.front()) {
        m_flow.touchEnded(firstPoint(touches));
    }
}

M2DSpriteMotion* SplashPanel::button(SplashFlow::Button b) const {
    return b == SplashFlow::ButtonOn ? buttonSoundON.get() : buttonSoundOFF.get();
}

int SplashPanel::buttonHit(SplashFlow::Button b, platform::Point p) {
    std::lock_guard<std::mutex> lock(m_buttonMutex);
    M2DSpriteMotion* s = button(b);
    return s ? s->checkCollision(p) : -1;
}

void SplashPanel::setButtonFrame(SplashFlow::Button b, int frame) {
    std::lock_guard<std::mutex> lock(m_buttonMutex);
    if (M2DSpriteMotion* s = button(b)) {
        s->setFrameWithIndex(frame);
    }
}

void SplashPanel::chooseSound(bool on) {
    debuglog(std::string("splash: sound ") + (on ? "on" : "off"));
    if (m_gCanvas) {
        m_gCanvas->setSoundOnOff(on);
    }
}

void SplashPanel::finishSequence() {
    if (m_gCanvas) {
        // This runs on the game thread, once, from the flow's sound-page step.
        m_gCanvas->loadingCount = 1;
    }
    screens::postScreenEvent(*this, "mainMenu");
    setIsGoingToRelease(true);
}

// Films.

void SplashPanel::startFilm(const std::string& file) {
    // The game thread blocks until playMovie has run, so the playing flag is set before the
    // cycle's next check. A missing film leaves the flag false, and the flow moves on at once.
    platform::MainQueue::shared().postAndWait([this, file] { playMovie(file); });
}

void SplashPanel::pauseSeconds(double seconds) {
    platform::clock().sleepFor(seconds);
}

void SplashPanel::playMovie(const std::string& file) {
    auto path = platform::bundlePath(file);
    if (!path) {
        debuglog("splash: film " + file + " " + screens::filmProblem(file) +
                 ": counts as finished");
        return;
    }
    // The player calls myMovieFinishedCallBack when the film ends, and that clears the flag set
    // below.
    movie = screens::filmPlayer(*this, *path, platform::MoviePlayer::ControlHidden);
    debuglog("splash: film " + file);
    movie->play();
    m_flow.isMoviePlaying = true;
}

void SplashPanel::myMovieFinishedCallBack() {
    movie.reset();
    if (m_gCanvas) {
        if (MediaPlayer* player = m_gCanvas->getMediaPlayer()) {
            player->resetAudioSessionToPlayback();
        }
        // The store learns that the opening film has been shown once.
        if (m_firstFilmPending && !m_gCanvas->isIntroPlayed && m_gCanvas->getRMSManager()) {
            m_gCanvas->getRMSManager()->insertIntKey(1, "RMS_INTRO");
            m_gCanvas->getRMSManager()->saveIntoRMS();
            m_gCanvas->isIntroPlayed = true;
        }
    }
    m_firstFilmPending = false;
    if (auto* app = platform::Application::current()) {
        app->setIdleTimerDisabled(false);
        // The sequence leaves the idle timer disabled.
        app->setIdleTimerDisabled(true);
    }
    debuglog("splash: film finished");
    // This is cleared last, so the game thread resumes the flow only after the player, the audio
    // session and the store are dealt with.
    m_flow.isMoviePlaying = false;
}

void SplashPanel::resumeApp() {
    UIBasePanel::resumeApp();
    if (m_flow.isMoviePlaying) {
        // A film still marked as playing when the app resumes is handed to resumeMovie on the main
        // thread, and the caller waits for it.
        platform::MainQueue::shared().postAndWait([this] { resumeMovie(); });
    }
}

void SplashPanel::resumeMovie() {
    if (movie) {
        movie->stop();
    }
}
