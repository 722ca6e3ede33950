/*
 * Runs the main menu screen: it loads in three steps, drives each game frame either the menu with
 * its cross-fading background or a hosted page, and draws with GL. It also serves as
 * MainMenuChoices' Host, while m_choices holds the menu state that choices and cycles change. A
 * pick reaches m_choices.choose, which starts the bar's slide-out or sets an isEnter flag; the
 * cycle then waits for the bar to be hidden and the background to fade before switching the menu
 * file or panel mode. Pages are made and dropped on the game thread under m_pagesMutex, which the
 * main-thread touch and layout handlers also take. cycle copies the panel mode and tutorial flag
 * into shared fields for those handlers.
 */
#include "game/screens/MainMenuPanel.h"

#include <algorithm>
#include <cstdlib>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "game/canvas/GameCanvas.h"
#include "game/pages/LeaderboardObject.h"
#include "game/screens/AboutPanelObject.h"
#include "game/screens/OptionPanelObject.h"
#include "game/modes/TutorialObject.h"
#include "game/screens/RecordObject.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/MenuBar.h"
#include "game/screens/FilmPlayer.h"
#include "kit/GCDebugLog.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/MainQueue.h"
#include "platform/MoviePlayer.h"
#include "sound/MediaPlayer.h"

MainMenuPanel::MainMenuPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr,
                  std::string(MainMenuChoices::kMainFile), canvas) {
    if (canvas) {
        // A nonzero loadingCount makes the loading panel show its backdrop with tips instead of
        // the splash picture.
        canvas->loadingCount = 1;
    }
    if (auto* app = platform::Application::current()) {
        // Set off and then on, leaving the idle timer disabled.
        app->setIdleTimerDisabled(false);
        app->setIdleTimerDisabled(true);
    }
}

MainMenuPanel::~MainMenuPanel() = default;

void MainMenuPanel::load(int percentage) {
    // Only 20, 70 and 80 do work, and each step relies on the earlier ones; other values are
    // ignored.
    switch (percentage) {
        case 20:
            UIBasePanel::load();
            m_choices.isMenuFadingOut = false;
            isMoviePlaying = false;
            m_choices.isDrawTutorial = false;
            if (m_gCanvas) {
                // The first visit stores this panel's bar in the canvas. Later visits reuse that
                // bar, turning it off without animation and back on with it so it slides in again.
                if (!m_gCanvas->mainMenuBar()) {
                    m_gCanvas->setMainMenuBar(getMenuBar());
                } else {
                    setMenuBar(m_gCanvas->mainMenuBar());
                    setIsMenuBarEnableIsAnimated(false, false);
                    setIsMenuBarEnableIsAnimated(true, true);
                }
            }
            objectiveBgImage =
                M2DOpenGLImage::initWithPathRowColData("objective_popup2.png", 1, 1, {});
            break;
        case 70: {
            mmBackgroundMW = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
                "bgImage.png", "mainMenuBg.anu", true);
            backgroundAlpha = 0;
            isBackgroundFadingIn = true;
            if (mmBackgroundMW) {
                // At least 1, so the modulo never divides by zero when the sprite reports no
                // animations.
                const int count = std::max(1, mmBackgroundMW->getAnimationCount());
                m_choices.nextBackgroundIndex = std::abs(std::rand() % count);
                mmBackgroundMW->setAnimationWithIndex(m_choices.nextBackgroundIndex);
                mmBackgroundMW->setAnimationOffsetWithIndex(0);
                mmBackgroundMW->setFrameWithIndex(0);
                // Right-aligned to the 480-point width and centred on the 320-point height.
                mmBackgroundMW->setPositionWithXY(
                    float(480 - mmBackgroundMW->getFrameWidth()),
                    float((320 - mmBackgroundMW->getFrameHeight()) / 2));
            }
            {
                // Built before taking the lock, so main-thread touches only wait for the two
                // moves.
                auto tutorial = std::make_unique<TutorialObject>(m_gCanvas, this);
                auto leaderboard = std::make_unique<LeaderboardObject>(m_gCanvas, this);
                std::lock_guard lock(m_pagesMutex);
                tutorialObject = std::move(tutorial);
                leaderboardObject = std::move(leaderboard);
            }
            break;
        }
        case 80:
            loadNetworkRecource();
            // Clears any page request left from a previous visit before the pages exist.
            isEnterAboutPage = isEnterOptionPage = isEnterLeaderboardPage = false;
            m_choices.isEnterRecordPage = m_choices.isEnterMainMenuPage = false;
            {
                auto about = std::make_unique<AboutPanelObject>("about", m_gCanvas, this);
                auto option = std::make_unique<OptionPanelObject>("option", m_gCanvas, this);
                auto record = std::make_unique<RecordObject>("record", m_gCanvas, this);
                std::lock_guard lock(m_pagesMutex);
                aboutObject = std::move(about);
                optionObject = std::move(option);
                recordObject = std::move(record);
            }
            m_choices.panelMode = 0;
            m_panelModeShared = 0;
            if (m_gCanvas) {
                m_gCanvas->loadAndPlayMenuBackgroundMusic();
            }
            m_choices.isEnterTutorialPage = false;
            // Last, as it needs the tutorial from step 70 and the menu bar from step 20.
            reopenLastGame();
            break;
        default:
            break;
    }
}

void MainMenuPanel::reopenLastGame() {
    // previousGame is set by a game choice in MainMenuChoices (1 cone, 2 colour, 3 navigation);
    // this reopens that game's sub-menu with its tutorial shown.
    if (!m_gCanvas || m_gCanvas->previousGame() == GameRecordNone) {
        return;
    }
    const int game = m_gCanvas->previousGame();
    const char* file = nullptr;
    if (game == 1) {
        tutorialSetMode(0);
        m_choices.mode = 2;
        file = MainMenuChoices::kConeFile;
    } else if (game == 2) {
        tutorialSetMode(2);
        m_choices.mode = 4;
        file = MainMenuChoices::kColorFile;
    } else if (game == 3) {
        tutorialSetMode(1);
        m_choices.mode = 3;
        file = MainMenuChoices::kNavigationFile;
    }
    if (file) {
        tutorialReset();
        m_choices.menuFile = file;
        setMenubarConfigPath(std::string(file));
        reloadMenuBar();
        setIsMenuBarEnableIsAnimated(false, false);
        setIsMenuBarEnableIsAnimated(true, true);
        m_choices.isDrawTutorial = true;
        applyLocks();
    }
    // Cleared whatever its value, so the reopening happens once; any other value reopens nothing.
    m_gCanvas->setPreviousGame(GameRecordNone);
}

void MainMenuPanel::applyLocks() {
    auto bar = getMenuBar();
    if (!bar || !m_gCanvas) {
        return;
    }
    for (int item :
         m_choices.lockedItems(m_gCanvas->coneChallengeCurLevel, m_gCanvas->tjmOpenedLevel)) {
        // Locks only items of title 0; nothing here unlocks items.
        bar->setItemLockItemIndexLock(0, item, true);
    }
}

void MainMenuPanel::showMenuFile() {
    setMenubarConfigPath(m_choices.menuFile);
    // The main file reuses the bar kept in the canvas; any other file is loaded from its
    // configuration path.
    if (m_choices.menuFile == MainMenuChoices::kMainFile && m_gCanvas && m_gCanvas->mainMenuBar()) {
        setMenuBar(m_gCanvas->mainMenuBar());
    } else {
        reloadMenuBar();
    }
    setIsMenuBarEnableIsAnimated(false, false);
    setIsMenuBarEnableIsAnimated(true, true);
    applyLocks();
}

void MainMenuPanel::cycle() {
    UIBasePanel::cycle();
    // Mode 0 is the menu, 3 the record page, and 1, 2 and 5 the hosted pages.
    switch (m_choices.panelMode) {
        case 0:
            cycleMenuMode();
            break;
        case 3: {
            auto bar = getMenuBar();
            if (recordObject) {
                // Without a bar the page is given x 10.
                recordObject->setMenuBarPosX(bar ? static_cast<int>(bar->getPosition().x) : 10);
                recordObject->cycle();
            }
            // The record page returns straight to menu mode once a choice sets
            // isEnterMainMenuPage, without waiting for a bar slide.
            if (m_choices.isEnterMainMenuPage) {
                m_choices.panelMode = 0;
                m_choices.isEnterMainMenuPage = false;
            }
            break;
        }
        default:
            cyclePageMode();
            break;
    }
    if (m_choices.isDrawTutorial && tutorialObject) {
        auto bar = getMenuBar();
        tutorialObject->setMenuBarPosX(bar ? bar->getPosition().x : 10);
        tutorialObject->cycle();
    }
    // Copied after this frame's changes, for the main-thread touch handlers.
    m_panelModeShared = m_choices.panelMode;
    m_tutorialShownShared = m_choices.isDrawTutorial;
}

void MainMenuPanel::cycleMenuMode() {
    const float rate =
        m_gCanvas && m_gCanvas->frameRate() > 0 ? float(m_gCanvas->frameRate()) : 20.0f;
    // A page waits for the background to fade out; with fewer than two pictures no choice starts
    // a cross-fade, so the page starts one to the same picture.
    if ((m_choices.isEnterRecordPage || m_choices.isEnterTutorialPage) && !isBackgroundFadingOut) {
        isBackgroundFadingOut = isBackgroundFadingIn = true;
    }
    if (isBackgroundFadingOut) {
        if (backgroundAlpha > 0) {
            // Each step removes 2/rate of the alpha but at least 0.1, so a fade takes at most ten
            // frames; at 30 frames per second a full picture loses 0.1 each frame.
            backgroundAlpha =
                std::max(0.0f, backgroundAlpha - std::max(2 * backgroundAlpha / rate, 0.1f));
        }
        if (backgroundAlpha <= 0) {
            // While a page is waiting, the fade-out stays on and keeps the background at 0. When
            // menu mode returns with no page pending, the next frame here ends it and the fade-in
            // begins.
            if (!(isEnterAboutPage || isEnterOptionPage || m_choices.isEnterRecordPage ||
                  isEnterLeaderboardPage)) {
                isBackgroundFadingOut = false;
            }
            if (m_choices.isEnterRecordPage) {
                m_choices.panelMode = 3;
                m_choices.isEnterRecordPage = false;
            }
            m_choices.isDrawTutorial = m_choices.isEnterTutorialPage;
            m_choices.isEnterTutorialPage = false;
            if (mmBackgroundMW) {
                // The new picture is switched in while fully transparent, so the fade-in shows it.
                mmBackgroundMW->setAnimationWithIndex(m_choices.nextBackgroundIndex);
            }
        }
    } else if (isBackgroundFadingIn) {
        if (backgroundAlpha < 1) {
            backgroundAlpha =
                std::min(1.0f, backgroundAlpha + std::max(2 * (1 - backgroundAlpha) / rate, 0.1f));
        }
        if (backgroundAlpha >= 1) {
            isBackgroundFadingIn = false;
        }
    }
    auto bar = getMenuBar();
    if (m_choices.isMenuFadingOut && (!bar || !bar->isVisible())) {
        m_choices.isMenuFadingOut = false;
        // A saved car needs both the body and the rim texture.
        const bool savedCar = m_gCanvas && m_gCanvas->carBodyTexture && m_gCanvas->carRimTexture;
        m_choices.menuFile = m_choices.nextMenuFile(savedCar);
        // A pending page overrides the file nextMenuFile picked and switches the panel mode.
        if (isEnterAboutPage) {
            m_choices.menuFile = "aboutMenu.xml";
            m_choices.panelMode = 1;
            isEnterAboutPage = false;
        } else if (isEnterOptionPage) {
            m_choices.menuFile = "optionMenu.xml";
            m_choices.panelMode = 2;
            // The option page keeps the bar from hiding; backMainMenu allows it again.
            setCanMenuBarHide(false);
            isEnterOptionPage = false;
        } else if (isEnterLeaderboardPage) {
            m_choices.menuFile = "leaderboardMenu.xml";
            m_choices.panelMode = 5;
            isEnterLeaderboardPage = false;
        }
        showMenuFile();
    }
    // Once: the first menu has settled (background in, bar in place and taking taps).
    if (!m_settledLogged && bar && bar->isVisible() && bar->isEnabled() && !bar->isAnimating() &&
        !isBackgroundFadingIn && !isBackgroundFadingOut && backgroundAlpha >= 1) {
        m_settledLogged = true;
        debuglog("main menu: settled");
    }
}

void MainMenuPanel::cyclePageMode() {
    if (MainMenuPage* p = page()) {
        // The leaderboard follows the bar's x each frame.
        p->cycle();
        if (m_choices.panelMode == 5) {
            auto bar = getMenuBar();
            p->setMenuBarPosX(bar ? bar->getPosition().x : 10);
        }
    }
    auto bar = getMenuBar();
    if (m_choices.isMenuFadingOut && (!bar || !bar->isVisible())) {
        m_choices.isMenuFadingOut = false;
        // Set by backMainMenu; otherwise the current file is shown again.
        if (m_choices.isEnterMainMenuPage) {
            m_choices.panelMode = 0;
            m_choices.isEnterMainMenuPage = false;
            m_choices.menuFile = MainMenuChoices::kMainFile;
        }
        setMenubarConfigPath(m_choices.menuFile);
        reloadMenuBar();
        setIsMenuBarEnableIsAnimated(false, false);
        setIsMenuBarEnableIsAnimated(true, true);
    }
}

MainMenuPage* MainMenuPanel::page() {
    return pageFor(m_choices.panelMode);
}

MainMenuPage* MainMenuPanel::pageFor(int panelMode) {
    // Modes 0 and 3 have no page here: the record page is cycled and drawn directly.
    switch (panelMode) {
        case 1:
            return aboutObject.get();
        case 2:
            return optionObject.get();
        case 5:
            return leaderboardObject.get();
        default:
            return nullptr;
    }
}

void MainMenuPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    beforeDraw();
    // Menu mode draws the animated background or the tutorial; every other mode clears to white
    // and draws the base background first.
    if (m_choices.panelMode == 0) {
        draw();
    } else {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        screens::setup2DPass();
        drawBaseBackground();
        if (m_choices.panelMode == 3 && recordObject) {
            recordObject->drawRecordPage();
        } else if (m_choices.panelMode == 5 && leaderboardObject) {
            leaderboardObject->drawWithAlpha(backgroundAlpha);
        } else if (MainMenuPage* p = page()) {
            p->draw();
        }
    }
    afterDraw();
}

void MainMenuPanel::draw() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    drawBaseBackground();
    screens::setup2DPass();
    // The tutorial replaces the background picture and takes the same alpha, so the cross-fade
    // covers it too.
    if (!m_choices.isDrawTutorial) {
        if (mmBackgroundMW) {
            mmBackgroundMW->setAlpha(backgroundAlpha);
            mmBackgroundMW->draw();
        }
    } else if (tutorialObject) {
        tutorialObject->drawWithAlpha(backgroundAlpha);
    }
    if (m_gCanvas) {
        m_gCanvas->drawQORSlogan();
    }
}

void MainMenuPanel::unload() {
    // Set first: the touch and layout handlers check it under m_pagesMutex and stop reaching pages
    // from here on.
    setIsGoingToRelease(true);
    if (mmBackgroundMW) {
        mmBackgroundMW->unload();
        mmBackgroundMW.reset();
    }
    // Taken out under the lock (a touch or layout in a page finishes first), freed after it.
    std::unique_ptr<MainMenuPage> about, option, leaderboard;
    std::unique_ptr<RecordObject> record;
    std::unique_ptr<TutorialObject> tutorial;
    {
        std::lock_guard lock(m_pagesMutex);
        about = std::move(aboutObject);
        option = std::move(optionObject);
        record = std::move(recordObject);
        leaderboard = std::move(leaderboardObject);
        tutorial = std::move(tutorialObject);
    }
    about.reset();
    option.reset();
    record.reset();
    leaderboard.reset();
    tutorial.reset();
    objectiveBgImage.reset();
}

void MainMenuPanel::selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                   const std::string& name) {
    // Picks are dropped while the tutorial film plays.
    if (isMoviePlaying) {
        return;
    }
    debuglog("main menu: " + m_choices.menuFile + " choice " + std::to_string(title) + ", " +
             std::to_string(item));
    const int mode = m_choices.panelMode;
    // The about and option pages handle their picks alone. The leaderboard gets the pick and then
    // the choice table as well, as do the menu and the record page.
    if (mode == 1 || mode == 2) {
        if (MainMenuPage* p = page()) {
            p->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, name);
        }
        return;
    }
    if (mode == 5 && leaderboardObject) {
        leaderboardObject->selectedTitleIndexWithSubMenuIndexWithMenuName(title, item, name);
    }
    m_choices.choose(title, item);
}

void MainMenuPanel::backMainMenu() {
    // Pages call this to leave: the bar may hide again and slides out, and once it is hidden
    // cyclePageMode returns to menu mode and the main file.
    setCanMenuBarHide(true);
    m_choices.isMenuFadingOut = true;
    setIsMenuBarEnableIsAnimated(false, true);
    m_choices.isEnterMainMenuPage = true;
}

void MainMenuPanel::switchLanguage(const std::string& code) {
    if (m_gCanvas) {
        m_gCanvas->setPreferredLanguage(code);
        m_gCanvas->reloadPopupText();
    }
    UIBasePanel::switchLanguage(code);
    if (auto bar = getMenuBar()) {
        bar->reloadText();
    }
    for (MainMenuPage* p : {aboutObject.get(), leaderboardObject.get()}) {
        if (p) {
            p->reloadText();
        }
    }
    if (optionObject) {
        optionObject->switchLanguage(code);
    }
    if (tutorialObject) {
        tutorialObject->reloadText();
    }
    if (recordObject) {
        recordObject->reloadText();
    }
}

void MainMenuPanel::goAboutMenu() {
    // The about page is prepared before the bar starts sliding out; the page opens once the bar is
    // hidden.
    if (auto* about = dynamic_cast<AboutPanelObject*>(aboutObject.get())) {
        about->initAboutPage();
    }
    m_choices.isMenuFadingOut = true;
    setIsMenuBarEnableIsAnimated(false, true);
    isEnterAboutPage = true;
}

void MainMenuPanel::goOptionMenu() {
    m_choices.isMenuFadingOut = true;
    setIsMenuBarEnableIsAnimated(false, true);
    isEnterOptionPage = true;
}

void MainMenuPanel::goLeaderboardMenu() {
    m_choices.isMenuFadingOut = true;
    setIsMenuBarEnableIsAnimated(false, true);
    isEnterLeaderboardPage = true;
}

void MainMenuPanel::setNextBackgroundImage(int index) {
    // A cross-fade only starts for a different picture; the index is stored either way.
    if (index != m_choices.nextBackgroundIndex) {
        isBackgroundFadingOut = isBackgroundFadingIn = true;
    }
    m_choices.nextBackgroundIndex = index;
}

// MainMenuChoices::Host

void MainMenuPanel::postEvent(const std::string& name, std::any data) {
    debuglog("main menu: posts " + name);
    screens::postScreenEvent(*this, name, std::move(data));
    // After posting, the screen counts as released, so touches are ignored from then on.
    setIsGoingToRelease(true);
}

void MainMenuPanel::slideBarOut() {
    setIsMenuBarEnableIsAnimated(false, true);
}

void MainMenuPanel::tutorialSetMode(int mode) {
    if (tutorialObject) {
        tutorialObject->setMode(mode);
    }
}

void MainMenuPanel::tutorialReset() {
    if (tutorialObject) {
        tutorialObject->resetTutorial();
    }
}

void MainMenuPanel::recordSetMode(int mode, int level) {
    if (recordObject) {
        recordObject->setRecordModeWithLevel(mode, level);
    }
}

void MainMenuPanel::recordReset() {
    if (recordObject) {
        recordObject->resetRecordObject();
    }
}

void MainMenuPanel::playTutorialFilm(const std::string& file) {
    // Blocks the game thread until the film has been started on the main thread.
    platform::MainQueue::shared().postAndWait([this, file] { playMovie(file); });
}

void MainMenuPanel::setPreviousGame(int game) {
    if (m_gCanvas) {
        m_gCanvas->setPreviousGame(game);
    }
}

void MainMenuPanel::setTjmIsPlayMovie(bool on) {
    if (m_gCanvas) {
        m_gCanvas->tjmIsPlayMovie = on;
    }
}

int MainMenuPanel::backgroundCount() {
    return mmBackgroundMW ? mmBackgroundMW->getAnimationCount() : 0;
}

int MainMenuPanel::randomNumber() {
    return std::rand();
}

bool MainMenuPanel::preferGerman() {
    return m_gCanvas && m_gCanvas->preferredLangCode() == "de";
}

// Touches (main thread).

bool MainMenuPanel::touchesIgnored() const {
    // Touches are dropped while a network or social network load is in state 1 or the social popup
    // is up.
    return isGoingToRelease() ||
           (m_gCanvas && (m_gCanvas->networkLoadingState == 1 ||
                          m_gCanvas->socialNetworkLoadingState == 1 || m_gCanvas->isSocialPopupOn));
}

template <class Call>
void MainMenuPanel::touchPages(Call call) {
    std::lock_guard lock(m_pagesMutex);
    // Checked again under the lock: unload sets the flag before taking the pages, so a touch that
    // gets the lock after it finds nothing.
    if (isGoingToRelease()) {
        return;
    }
    if (MainMenuPage* p = touchedPage()) {
        call(*p);
    }
    // The tutorial, when shown, gets the touch in addition to the page.
    if (MainMenuPage* t = touchedTutorial()) {
        call(*t);
    }
}

void MainMenuPanel::touchesBegan(const platform::TouchSet& touches,
                                 const platform::TouchEventInfo& event) {
    if (touchesIgnored()) {
        return;
    }
    UIBasePanel::touchesBegan(touches, event);
    // The base panel gets the touch first, then the pages.
    touchPages([&](MainMenuPage& page) { page.touchesBegan(touches, event); });
}

void MainMenuPanel::touchesMoved(const platform::TouchSet& touches,
                                 const platform::TouchEventInfo& event) {
    if (touchesIgnored()) {
        return;
    }
    UIBasePanel::touchesMoved(touches, event);
    touchPages([&](MainMenuPage& page) { page.touchesMoved(touches, event); });
}

void MainMenuPanel::touchesEnded(const platform::TouchSet& touches,
                                 const platform::TouchEventInfo& event) {
    if (touchesIgnored()) {
        return;
    }
    UIBasePanel::touchesEnded(touches, event);
    touchPages([&](MainMenuPage& page) { page.touchesEnded(touches, event); });
}

MainMenuPage* MainMenuPanel::touchedPage() {
    // The game thread's copy of the panel mode: the touch handlers run on the main thread.
    return isPopup() ? nullptr : pageFor(m_panelModeShared.load());
}

MainMenuPage* MainMenuPanel::touchedTutorial() {
    // Uses the tutorial flag copied by cycle, for the same reason as the panel mode.
    return isPopup() || !m_tutorialShownShared ? nullptr : tutorialObject.get();
}

void MainMenuPanel::handleAccelerations(const std::vector<GCAcceleration>& samples) {
    // Only the option page takes the accelerometer samples, and only while it is shown.
    if (m_choices.panelMode == 2 && optionObject) {
        optionObject->handleAccelerations(samples);
    }
}

void MainMenuPanel::layoutSubviews(GCView& view) {
    (void)view;
    std::lock_guard lock(m_pagesMutex);
    // Under the lock and after the release check, like touchPages.
    if (!isGoingToRelease() && optionObject) {
        optionObject->layoutSubviews();
    }
}

void MainMenuPanel::menuBarStateChanged(bool visible, bool enable) {
    // Only the about page follows the bar's state.
    if (m_choices.panelMode == 1 && aboutObject) {
        aboutObject->menuStateChangedWithIsVisibleWithIsEnable(visible, enable);
    }
}

// The tutorial film.

void MainMenuPanel::playMovie(const std::string& file) {
    if (m_gCanvas) {
        // The menu music stops before the film and restarts when the film ends or cannot start.
        m_gCanvas->stopAndUnloadMenuBackgroundMusic();
    }
    auto path = platform::bundlePath(file);
    if (!path) {
        // The log line tells whether the file is missing or something other than a plain file is
        // under its name.
        debuglog("main menu: film " + file + " " + screens::filmProblem(file));
        if (m_gCanvas) {
            m_gCanvas->loadAndPlayMenuBackgroundMusic();
        }
        return;
    }
    // The player calls myMovieFinishedCallBack at the end, but only while this panel still lives.
    movie = screens::filmPlayer(*this, *path, platform::MoviePlayer::ControlDefault);
    movie->play();
    // Blocks menu picks until the film ends.
    isMoviePlaying = true;
}

void MainMenuPanel::myMovieFinishedCallBack() {
    // Releases the player first, then puts the audio session back to playback for the menu music.
    movie.reset();
    if (m_gCanvas) {
        if (MediaPlayer* player = m_gCanvas->getMediaPlayer()) {
            player->resetAudioSessionToPlayback();
        }
    }
    isMoviePlaying = false;
    if (m_gCanvas) {
        m_gCanvas->loadAndPlayMenuBackgroundMusic();
    }
}

void MainMenuPanel::resumeApp() {
    UIBasePanel::resumeApp();
    if (isMoviePlaying) {
        // A film still playing on resume is stopped on the main thread, and the game thread waits
        // for that.
        platform::MainQueue::shared().postAndWait([this] { resumeMovie(); });
    }
}

void MainMenuPanel::resumeMovie() {
    // Stops the film; with no player it does nothing.
    if (movie) {
        movie->stop();
    }
}
