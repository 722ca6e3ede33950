/*
 * Builds and runs the options pages: on load it reads the track list and the current settings from
 * GameCanvas and places sprites from one atlas on a 480×320 landscape screen. Menu picks choose
 * the single page shown (volumes, music list, sensitivity, calibration, control mode, language,
 * connection or profile); draw and the touch handlers switch on that page. Touch callbacks only
 * queue landscape points under a mutex; cycle replays them first, and the per-page handlers write
 * volumes, track, sensitivity, control mode and calibration straight into GameCanvas fields.
 * Connection and profile work is handed to connectionObject. load must run before the other calls,
 * and a language pick only takes effect through the handler set with setLanguageHandler.
 */
#include "game/screens/OptionPanelPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/ui/UIBasePanel.h"
#include "kit/DataLoader.h"
#include "kit/GCDebugLog.h"
#include "platform/Files.h"
#include "sound/MediaPlayer.h"

namespace {

constexpr const char* kAtlas = "QOR_res_menu_v01.png";
constexpr const char* kAtlasAnimations = "QOR_menu.anu";
// Vertical centres of the music and sound bars; the sensitivity bar instead centres on the screen
// height.
constexpr int kMusicBarY = 181;
constexpr int kSoundBarY = 101;
// Left edges shared by every bar (kBarX) and every bar icon (kIconX).
constexpr int kBarX = 285;
constexpr int kIconX = 220;

// Each call loads a separate sprite from the atlas and can return null, which every caller checks.
std::unique_ptr<M2DSpriteMotion> atlasSprite(int animation, int offset = 0) {
    auto s = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(kAtlas, kAtlasAnimations,
                                                                          true);
    if (s) {
        s->setAnimationWithIndex(animation);
        s->setAnimationOffsetWithIndex(offset);
    }
    return s;
}

// checkCollision returns -1 on a miss; a null sprite never hits.
bool hits(const M2DSpriteMotion* s, platform::Point p) {
    return s && s->checkCollision(p) != -1;
}

void place(M2DSpriteMotion* s, float x, float y) {
    if (s) {
        s->setPositionWithXY(x, y);
    }
}

// A missing sprite counts as height 0, so centring it falls back to its centre y.
int height(const M2DSpriteMotion* s) {
    return s ? s->getFrameHeight() : 0;
}

}  // namespace

OptionPanelPlugin::OptionPanelPlugin(const std::string& name, GameCanvas* canvas,
                                     platform::Rect area)
    : gCanvas(canvas), touchableArea(area) {
    (void)name;
}

OptionPanelPlugin::~OptionPanelPlugin() {
    // Each loaded sprite is unloaded before its unique_ptr frees it.
    for (auto* s : {&scrollBarMW, &fullAccelerationMW, &accelerationButtonMW, &musicIconMW,
                    &musicControlBarBgMW, &musicControlBarMW, &soundIconMW, &soundControlBarBgMW,
                    &soundControlBarMW, &sensitivityIconMW, &sensitivityControlBarBgMW,
                    &sensitivityControlBarMW, &caliIcon, &caliButton, &buttonEn, &buttonDe}) {
        if (*s) {
            (*s)->unload();
        }
    }
    for (auto& row : musicSelectBg) {
        if (row) {
            row->unload();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rules

int OptionPanelPlugin::volumeSettingWithStartXWithEndX(float x, int start, int end, int n) {
    // Maps a touch x to a frame index across a bar of n equal integer steps. For example, start
    // 285, end 405 and n 11 give step 10; x 340 gives 5.5, which truncates to 5; x 500 clamps to
    // 10; x 270 gives -1.5, which truncates to -1 and clamps to 0.
    if (n < 1) {
        return 0;
    }
    const int step = (end - start) / n;
    if (step <= 0) {
        return 0;  // a bar narrower than its frame count
    }
    int i = static_cast<int>((x - float(start)) / float(step));
    return std::clamp(i, 0, n - 1);
}

int OptionPanelPlugin::volumeForFrame(int frame, int n) {
    // Frame to percent with integer division: with n 11, frame 5 gives 500/10 = 50 and frame 10
    // gives 100; a bar of one frame or fewer counts as full.
    return n > 1 ? frame * 100 / (n - 1) : 100;
}

int OptionPanelPlugin::frameForVolume(int volume, int n) {
    // Percent to frame, truncating: volume 55 with n 11 gives 550/100 = 5, which maps back to 50
    // rather than 55.
    return n > 1 ? std::clamp(volume, 0, 100) * (n - 1) / 100 : 0;
}

float OptionPanelPlugin::calibrationDrawAngle(float setting) {
    float a = setting + 1.1f;
    if (a > 4.4f) {
        a -= 4.4f;
    }
    return -((a * 180.0f / 4.4f) - 90.0f);
}

int OptionPanelPlugin::initialMusicOffset(int current, int pitch, int maxOffset) {
    // Centres the current row in the 320-pixel view, then clamps to [-maxOffset, 0]. For example,
    // with pitch 50 and max 200, row 4 gives -200 + 135 = -65, and row 0 gives 135, which clamps
    // to 0.
    int offset = static_cast<int>(-current * pitch + (320 - pitch) * 0.5);
    offset = std::max(offset, -maxOffset);
    return std::min(offset, 0);
}

// ---------------------------------------------------------------------------------------------
// Loading

void OptionPanelPlugin::load() {
    // Each load starts with no page shown and no bar highlighted.
    setPage(PageNone);
    istouchSoundBar = istouchMusicBar = isTouchSensitivityBar = false;

    musicNameList.clear();
    if (auto path = platform::bundlePath("backgroundMusic.xml")) {
        auto data = DataLoader(*path, platform::bounds::kXmlFile).createDictionaryWithResults();
        // Reads Track[0].Name, Track[1].Name and so on up to the first missing index, so a gap in
        // the numbering ends the list.
        for (int i = 0;; ++i) {
            auto it = data.find(".Music.Track[" + std::to_string(i) + "].Name");
            if (it == data.end()) {
                break;
            }
            musicNameList.push_back(it->second);
        }
    }
    numOfMusic = int(musicNameList.size());
    // The canvas's background music ID doubles as the index of the highlighted row.
    currentSelectedMusic = gCanvas ? gCanvas->backgroundMusicID : 0;
    musicSelectOffsetY = musicSelectHeight = 0;
    if (gCanvas) {
        gCanvas->loadTextDrawer();
        // A non-owning pointer to text drawer 1, used for the track names.
        textDrawer = gCanvas->getTextDrawerWithIndex(1).get();
    }

    scrollBarMW = atlasSprite(28);
    // Both control-mode sprites use animation 12: frames 3 and 0 show full acceleration as chosen,
    // and frames 2 and 1 show the other mode. draw refreshes these frames every time.
    const bool full = gCanvas && gCanvas->isFullAccelerationControl;
    fullAccelerationMW = atlasSprite(12);
    accelerationButtonMW = atlasSprite(12);
    if (fullAccelerationMW) {
        fullAccelerationMW->setFrameWithIndex(full ? 3 : 2);
        fullAccelerationMW->setPositionWithXY(238, 125);
    }
    if (accelerationButtonMW) {
        accelerationButtonMW->setFrameWithIndex(full ? 0 : 1);
        accelerationButtonMW->setPositionWithXY(345, 125);
    }
    // Puts an icon, a background and a fill on one vertical centre; the fill is placed using the
    // background's height so the two overlap exactly. Background frame 2 is the idle look, and
    // cycle switches it to 1 while the bar is touched.
    auto bar = [&](std::unique_ptr<M2DSpriteMotion>& icon, int iconAnimation,
                   std::unique_ptr<M2DSpriteMotion>& bg, std::unique_ptr<M2DSpriteMotion>& fill,
                   int centreY) {
        icon = atlasSprite(iconAnimation);
        bg = atlasSprite(27);
        fill = atlasSprite(29);
        if (icon) {
            icon->setFrameWithIndex(0);
            place(icon.get(), kIconX, float(centreY - height(icon.get()) / 2));
        }
        if (bg) {
            bg->setFrameWithIndex(2);
            place(bg.get(), kBarX, float(centreY - height(bg.get()) / 2));
            place(fill.get(), kBarX, float(centreY - height(bg.get()) / 2));
        }
    };
    bar(musicIconMW, 25, musicControlBarBgMW, musicControlBarMW, kMusicBarY);
    bar(soundIconMW, 24, soundControlBarBgMW, soundControlBarMW, kSoundBarY);
    // The sensitivity bar shares the x of the other bars but is centred on the screen height.
    sensitivityIconMW = atlasSprite(37);
    sensitivityControlBarBgMW = atlasSprite(27);
    sensitivityControlBarMW = atlasSprite(29);
    if (sensitivityIconMW) {
        place(sensitivityIconMW.get(), kIconX, float((320 - height(sensitivityIconMW.get())) / 2));
    }
    if (sensitivityControlBarBgMW) {
        sensitivityControlBarBgMW->setFrameWithIndex(2);
        const float y = float((320 - height(sensitivityControlBarBgMW.get())) / 2);
        place(sensitivityControlBarBgMW.get(), kBarX, y);
        place(sensitivityControlBarMW.get(), kBarX, y);
    }
    // The music fill's frame count is the step count used for all three bars.
    const int n = barFrames();
    if (gCanvas) {
        if (musicControlBarMW) {
            musicControlBarMW->setFrameWithIndex(frameForVolume(gCanvas->musicVolume, n));
        }
        if (soundControlBarMW) {
            soundControlBarMW->setFrameWithIndex(frameForVolume(gCanvas->soundVolume, n));
        }
        if (sensitivityControlBarMW) {
            // Sensitivity is shown as at least frame 1, matching touchSensitivity, which never
            // stores 0.
            sensitivityControlBarMW->setFrameWithIndex(std::max(gCanvas->accelSensitivity, 1));
        }
    }

    caliIcon = atlasSprite(49);
    // The calibration icon and button are centred on y 160.
    place(caliIcon.get(), 225, float(160 - height(caliIcon.get()) / 2));
    caliButton = atlasSprite(50);
    if (caliButton) {
        caliButton->setFrameWithIndex(calibrationFrameBase());
    }
    place(caliButton.get(), 305, float(160 - height(caliButton.get()) / 2));
    // The English button's right edge sits at x 320, and the German button starts at x 360.
    buttonEn = atlasSprite(13, -1);
    buttonDe = atlasSprite(13, -1);
    if (buttonEn) {
        buttonEn->setFrameWithIndex(0);
        place(buttonEn.get(), float(320 - buttonEn->getFrameWidth()),
              float(160 - height(buttonEn.get()) / 2));
    }
    if (buttonDe) {
        buttonDe->setFrameWithIndex(1);
        place(buttonDe.get(), 360, float(160 - height(buttonDe.get()) / 2));
    }
    // All three calibration images are placed at (387, 160) and later drawn centred there, so they
    // stack on one point.
    auto picture = [](const char* file) {
        auto image = M2DOpenGLImage::initWithPathRowColData(file, 1, 1, {});
        if (image) {
            image->setPositionWithXY(387, 160);
        }
        return image;
    };
    caliRuler = picture("c02.png");
    caliDevice = picture("c03.png");
    caliMarker = picture("c01.png");

    musicSelectBg.clear();
    for (int i = 0; i < numOfMusic; ++i) {
        auto row = atlasSprite(31);
        if (row) {
            row->setFrameWithIndex(0);
            row->setAlpha(0.8f);
            // Only loaded rows add height; each one adds its height plus kMusicLineSpace.
            musicSelectHeight += row->getFrameHeight() + kMusicLineSpace;
        }
        musicSelectBg.push_back(std::move(row));
    }
    const int slogan = gCanvas ? static_cast<int>(gCanvas->getQORSloganHeight()) : 0;
    // A list shorter than the viewport does not scroll.
    musicSelectMaxOffsetY = std::max(0, musicSelectHeight - 320 + slogan);
    // The first row's height stands for every row when the start offset is centred.
    const int pitch = musicSelectBg.empty() || !musicSelectBg[0]
                          ? kMusicLineSpace
                          : musicSelectBg[0]->getFrameHeight() + kMusicLineSpace;
    musicSelectOffsetY = initialMusicOffset(currentSelectedMusic, pitch, musicSelectMaxOffsetY);
    layoutMusicRows();

    // Connection pages survive repeated loads, and pages given to setConnectionPages before load
    // are kept.
    if (!connectionObject) {
        connectionObject = makeOptionConnectionPages(gCanvas);
    }
}

void OptionPanelPlugin::setCurrentPanel(UIBasePanel* panel) {
    currentPanel = panel;
}

void OptionPanelPlugin::setLanguageHandler(std::function<void(const std::string&)> handler) {
    m_switchLanguage = std::move(handler);
}

void OptionPanelPlugin::setConnectionPages(std::unique_ptr<OptionConnectionPages> pages) {
    connectionObject = std::move(pages);
}

M2DSpriteMotion* OptionPanelPlugin::musicRow(int i) const {
    // Out-of-range indices give null rather than failing.
    return i >= 0 && i < int(musicSelectBg.size()) ? musicSelectBg[std::size_t(i)].get() : nullptr;
}

int OptionPanelPlugin::barFrames() const {
    // 0 when the music fill is missing, which makes touchVolumes and touchSensitivity do nothing.
    return musicControlBarMW ? musicControlBarMW->getFrameCount() : 0;
}

void OptionPanelPlugin::layoutMusicRows() {
    // Stacks the rows from the frame's top, shifted by the offset; a zero or negative offset moves
    // the list up, and missing rows take no space.
    int y = int(musicSelectFrame.y) + musicSelectOffsetY;
    for (auto& row : musicSelectBg) {
        if (row) {
            row->setPositionWithXY(musicSelectFrame.x, float(y));
            y += row->getFrameHeight() + kMusicLineSpace;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Menu picks

void OptionPanelPlugin::restartMusic(int track) {
    if (!gCanvas) {
        return;
    }
    // The track index is checked against the canvas path list; an out-of-range index is logged and
    // no music changes.
    if (track < 0 || track >= int(gCanvas->musicPathList.size())) {
        debuglog("options: no music track " + std::to_string(track));
        return;
    }
    playMusicTrack(gCanvas->musicPathList[std::size_t(track)]);
}

void OptionPanelPlugin::playMusicTrack(const std::string& file) {
    // Callers must ensure gCanvas is set, as restartMusic does. The menu music is stopped before
    // the chosen track is allocated and played at kMusicVolumeOnSelect with a replay count of -1.
    gCanvas->stopAndUnloadMenuBackgroundMusic();
    MediaPlayer* player = gCanvas->getMediaPlayer();
    if (!player) {
        return;
    }
    player->allocBackgroundMusicTrack(file);
    player->setTrackVolumeWithVolume(file, kMusicVolumeOnSelect);
    player->setTrackReplayTimesWithReplayTimes(file, -1);
    player->playTrack(file);
}

void OptionPanelPlugin::setMusicMasterVolume(int percent) {
    // Does nothing without a canvas or a media player; the sound version below follows the same
    // rule.
    if (MediaPlayer* player = gCanvas ? gCanvas->getMediaPlayer() : nullptr) {
        player->setBackgroundMusicMasterVolume(percent);
    }
}

void OptionPanelPlugin::setSoundMasterVolume(int percent) {
    if (MediaPlayer* player = gCanvas ? gCanvas->getMediaPlayer() : nullptr) {
        player->setSoundEffectMasterVolume(percent);
    }
}

void OptionPanelPlugin::selectedTitleIndexWithSubMenuIndexWithMenuName(int t, int s,
                                                                       const std::string& menu) {
    // The earlier page is kept only so that a page change is logged once.
    const int before = page();
    // The pair (-1, -1) clears the page.
    if (t == -1 && s == -1) {
        setPage(PageNone);
        return;
    }
    if (isNetworkOption) {
        // While the yes/no menu bar is up, every pick goes to the connection pages and the page
        // stays as it is.
        if (currentPanel && currentPanel->menubarConfigPath().value_or("") == kYesNoFile) {
            if (connectionObject) {
                connectionObject->selectedTitleIndexWithSubMenuIndexWithMenuName(t, s, menu);
            }
            return;
        }
        if (t == 0 && s == 0) {
            setPage(PageVolumes);
        } else if (t == 0 && s == 1) {
            setPage(PageMusicList);
            restartMusic(gCanvas ? gCanvas->backgroundMusicID : 0);
        } else if (t == 1 && s >= 0 && s <= 2) {
            // Submenus 0 to 2 of title 1 select PageSensitivity and the two pages that follow it
            // in the enum order.
            setPage(PageSensitivity + s);
        } else if (t == 2) {
            setPage(PageLanguage);
        } else if (t == 3 || t == 4) {
            // The connection pages get the current panel before their page is set up, since they
            // draw and answer on it.
            setPage(t == 3 ? PageConnection : PageProfile);
            if (connectionObject) {
                connectionObject->setCurrentPanel(currentPanel);
                if (t == 3) {
                    connectionObject->initShowSettingPage();
                } else {
                    connectionObject->initShowProfileDisplayPage();
                }
            }
        }
    } else if (s >= 0 && s <= 5) {
        // Without the network set, the submenu index itself is the page number (0 to 5), and the
        // title is ignored.
        setPage(s);
        if (s == PageMusicList) {
            restartMusic(gCanvas ? gCanvas->backgroundMusicID : 0);
        }
    }
    if (page() != before) {
        debuglog("options: page " + std::to_string(page()));
    }
}

// ---------------------------------------------------------------------------------------------
// Frame

void OptionPanelPlugin::cycle() {
    // Queued touches run first, on this thread, so this frame's logic and draw see their effects.
    replayQueuedTouches();
    const int p = page();
    if (p == PageCalibration) {
        if (caliIcon) {
            caliIcon->cycle();
        }
        // A change of 8 degrees or more from the angle at the last reset restarts the count; 11
        // cycles in a row without such a change confirm the angle.
        if (std::fabs(caliDrawAngle - prevCaliAngle) >= 8.0f) {
            caliCounter = 0;
            prevCaliAngle = caliDrawAngle;
        } else if (++caliCounter > 10) {
            caliCounter = 0;
            prevCaliAngle = caliDrawAngle;
            confirmCaliSetting();
        }
    } else if ((p == PageConnection || p == PageProfile) && connectionObject) {
        connectionObject->cycle();
    }
    // Each bar background shows frame 1 while touched and 2 otherwise, following the flags set by
    // the touch handlers.
    if (musicControlBarBgMW) {
        musicControlBarBgMW->setFrameWithIndex(istouchMusicBar ? 1 : 2);
    }
    if (soundControlBarBgMW) {
        soundControlBarBgMW->setFrameWithIndex(istouchSoundBar ? 1 : 2);
    }
    if (sensitivityControlBarBgMW) {
        sensitivityControlBarBgMW->setFrameWithIndex(isTouchSensitivityBar ? 1 : 2);
    }
}

void OptionPanelPlugin::confirmCaliSetting() {
    if (caliMarker) {
        // The marker turns to the drawn angle, while the canvas stores the raw setting.
        caliMarker->setOrientation(caliDrawAngle);
    }
    if (gCanvas) {
        gCanvas->calibrationAngle = caliSetting;
    }
    debuglog("options: calibration " + std::to_string(caliSetting));
}

void OptionPanelPlugin::handleAccelerations(const std::vector<GCAcceleration>& samples) {
    // Only the first sample of a batch is used, and only while the calibration page is shown.
    if (page() != PageCalibration || samples.empty()) {
        return;
    }
    caliSetting = GameCanvas::processAngle(samples.front());
    caliDrawAngle = calibrationDrawAngle(caliSetting);
    if (caliDevice) {
        caliDevice->setOrientation(caliDrawAngle);
    }
}

void OptionPanelPlugin::reloadText() {
    if (connectionObject) {
        connectionObject->reloadText();
    }
}

void OptionPanelPlugin::layoutSubviews(GCView* view) {
    if (connectionObject) {
        connectionObject->layoutSubviews(view);
    }
}

void OptionPanelPlugin::draw() {
    auto drawAll = [](std::initializer_list<M2DSpriteMotion*> sprites) {
        for (M2DSpriteMotion* s : sprites) {
            if (s) {
                s->draw();
            }
        }
    };
    switch (page()) {
        case PageVolumes:
            drawAll({musicControlBarBgMW.get(), musicControlBarMW.get(), musicIconMW.get(),
                     soundControlBarBgMW.get(), soundControlBarMW.get(), soundIconMW.get()});
            break;
        case PageMusicList: {
            // Rows are laid out again on every draw so scrolling shows at once; alpha is forced to
            // 1, overriding the 0.8 set in load, and the selected row uses frame 1.
            layoutMusicRows();
            for (int i = 0; i < int(musicSelectBg.size()); ++i) {
                M2DSpriteMotion* row = musicSelectBg[std::size_t(i)].get();
                if (!row) {
                    continue;
                }
                row->setAlpha(1.0f);
                row->setFrameWithIndex(i == currentSelectedMusic ? 1 : 0);
                row->draw();
                if (textDrawer && i < int(musicNameList.size())) {
                    textDrawer->setFontRGB(1, 1, 1);
                    const auto at = row->getPosition();
                    textDrawer->drawStringWithStringXYRatio(musicNameList[std::size_t(i)],
                                                            int(at.x) + 32, int(at.y) + 15, 1.0f);
                }
            }
            if (scrollBarMW) {
                const int h = scrollBarMW->getFrameHeight();
                // The thumb moves over 320 - h in proportion to the scroll; e.g. h 40, offset -55
                // and maximum 110 give 280 × 55 / 110 = 140. It sits at x 450.
                const int y = musicSelectMaxOffsetY > 0
                                  ? (320 - h) * std::abs(musicSelectOffsetY) / musicSelectMaxOffsetY
                                  : 0;
                scrollBarMW->setPositionWithXY(230 + 220, float(y));
                scrollBarMW->draw();
            }
            if (gCanvas) {
                gCanvas->drawQORSlogan();
            }
            break;
        }
        case PageSensitivity:
            drawAll({sensitivityControlBarBgMW.get(), sensitivityControlBarMW.get(),
                     sensitivityIconMW.get()});
            break;
        case PageCalibration:
            if (caliButton) {  // the language may have changed since the last touch
                caliButton->setFrameWithIndex(calibrationFrameBase() +
                                              caliButton->getCurrentFrame() % 2);
            }
            drawAll({caliIcon.get(), caliButton.get()});
            for (M2DOpenGLImage* image : {caliRuler.get(), caliDevice.get(), caliMarker.get()}) {
                if (image) {
                    image->drawAtCenter();
                }
            }
            break;
        case PageControlMode: {
            const bool full = gCanvas && gCanvas->isFullAccelerationControl;
            if (fullAccelerationMW) {
                fullAccelerationMW->setFrameWithIndex(full ? 3 : 2);
            }
            if (accelerationButtonMW) {
                accelerationButtonMW->setFrameWithIndex(full ? 0 : 1);
            }
            drawAll({fullAccelerationMW.get(), accelerationButtonMW.get()});
            break;
        }
        case PageLanguage: {
            drawAll({buttonEn.get(), buttonDe.get()});
            // The language in use: an accent bar under its button.
            const bool de = gCanvas && gCanvas->preferredLangCode() == "de";
            if (M2DSpriteMotion* current = de ? buttonDe.get() : buttonEn.get()) {
                const auto at = current->getPosition();
                const float w = float(current->getFrameWidth());
                // An orange bar covering the middle 60% of the button's width, 8 pixels below it
                // and 5 pixels tall.
                M2DOpenGLImage::drawAreaWithRectColor(
                    {at.x + w * 0.2f, at.y + float(height(current)) + 8, w * 0.6f, 5},
                    {1.0f, 0.55f, 0.1f, 1});
            }
            break;
        }
        case PageConnection:
        case PageProfile:
            if (connectionObject) {
                connectionObject->drawConnectPage();
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Touches

bool OptionPanelPlugin::landscapeOf(const platform::TouchSet& touches, platform::Point& p) {
    // Only the first touch counts, converted to landscape coordinates.
    if (touches.empty() || !touches.front()) {
        return false;
    }
    p = UIBasePanel::landscapePoint(touches.front()->locationInView(nullptr));
    return true;
}

// Phases are 0 for began, 1 for moved and 2 for ended; the mutex guards the queue against the
// touch callbacks.
void OptionPanelPlugin::queueTouch(int phase, const platform::TouchSet& touches) {
    platform::Point p;
    if (!landscapeOf(touches, p)) {
        return;
    }
    std::lock_guard lock(m_touchMutex);
    m_touches.push_back({phase, p});
}

void OptionPanelPlugin::replayQueuedTouches() {
    std::vector<QueuedTouch> touches;
    {
        std::lock_guard lock(m_touchMutex);
        // The queue is swapped out under the lock and replayed without it, so touches that arrive
        // during the replay wait for the next cycle.
        touches.swap(m_touches);
    }
    for (const QueuedTouch& t : touches) {
        if (t.phase == 0) {
            touchBeganAt(t.p);
        } else if (t.phase == 1) {
            touchMovedAt(t.p);
        } else {
            touchEndedAt(t.p);
        }
    }
}

void OptionPanelPlugin::touchesBegan(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo&) {
    queueTouch(0, touches);
}

void OptionPanelPlugin::touchesMoved(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo&) {
    queueTouch(1, touches);
}

void OptionPanelPlugin::touchesEnded(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    const int p = page();
    // On the connection and profile pages, ended touches go straight to the connection pages
    // without queuing; began and moved touches are still queued but have no case for these pages.
    if ((p == PageConnection || p == PageProfile) && connectionObject) {
        connectionObject->touchesEnded(touches, event);
        return;
    }
    queueTouch(2, touches);
}

void OptionPanelPlugin::touchBeganAt(platform::Point p) {
    // Cleared on down and set by any move, so the music list can tell a tap from a scroll.
    isTouchDrag = false;
    switch (page()) {
        case PageVolumes:
            touchVolumes(p, 0);
            break;
        case PageMusicList:
            touchMusicList(p, 0);
            break;
        case PageSensitivity:
            touchSensitivity(p, 0);
            break;
        case PageCalibration:
            touchCalibration(p, 0);
            break;
        case PageLanguage:
            touchLanguage(p, 0);
            break;
        default:
            break;
    }
}

void OptionPanelPlugin::touchMovedAt(platform::Point p) {
    isTouchDrag = true;
    // A move clears every bar highlight; the page handler sets it again if the finger is still on
    // a bar.
    istouchSoundBar = istouchMusicBar = isTouchSensitivityBar = false;
    switch (page()) {
        case PageVolumes:
            touchVolumes(p, 1);
            break;
        case PageMusicList:
            touchMusicList(p, 1);
            break;
        case PageSensitivity:
            touchSensitivity(p, 1);
            break;
        case PageCalibration:
            touchCalibration(p, 1);
            break;
        case PageLanguage:
            touchLanguage(p, 1);
            break;
        default:
            break;
    }
}

void OptionPanelPlugin::touchEndedAt(platform::Point p) {
    // Control mode acts only on release; calibration has no case for release.
    switch (page()) {
        case PageVolumes:
            touchVolumes(p, 2);
            break;
        case PageMusicList:
            touchMusicList(p, 2);
            break;
        case PageSensitivity:
            touchSensitivity(p, 2);
            break;
        case PageControlMode:
            touchControlMode(p, 2);
            break;
        case PageLanguage:
            touchLanguage(p, 2);
            break;
        default:
            break;
    }
}

int OptionPanelPlugin::barStep(const M2DSpriteMotion& bg, float x) const {
    // The bar spans the background's x plus its frame width, cut into the music fill's frame
    // count.
    const int start = static_cast<int>(bg.getPosition().x);
    return volumeSettingWithStartXWithEndX(x, start, start + bg.getFrameWidth(), barFrames());
}

void OptionPanelPlugin::touchVolumes(platform::Point p, int phase) {
    const int n = barFrames();
    // Needs at least two frames for the bar to hold more than one setting.
    if (!gCanvas || n < 2) {
        return;
    }
    // The music and sound bars are checked independently; the percent takes effect in the player
    // at once, e.g. frame 5 of 11 gives 50.
    if (hits(musicControlBarBgMW.get(), p)) {
        const int i = barStep(*musicControlBarBgMW, p.x);
        gCanvas->musicVolume = volumeForFrame(i, n);
        if (musicControlBarMW) {
            musicControlBarMW->setFrameWithIndex(i);
        }
        setMusicMasterVolume(gCanvas->musicVolume);
        istouchMusicBar = phase != 2;
    }
    if (hits(soundControlBarBgMW.get(), p)) {
        const int i = barStep(*soundControlBarBgMW, p.x);
        gCanvas->soundVolume = volumeForFrame(i, n);
        if (soundControlBarMW) {
            soundControlBarMW->setFrameWithIndex(i);
        }
        setSoundMasterVolume(gCanvas->soundVolume);
        istouchSoundBar = phase != 2;
    }
    // Release clears the highlights even if the finger has left the bars.
    if (phase == 2) {
        istouchMusicBar = istouchSoundBar = false;
    }
}

void OptionPanelPlugin::touchSensitivity(platform::Point p, int phase) {
    if (!gCanvas || barFrames() < 2 || !musicControlBarBgMW) {
        return;
    }
    if (hits(sensitivityControlBarBgMW.get(), p)) {
        // The sensitivity bar lies at the music bar's x with its width.
        const int i = std::max(barStep(*musicControlBarBgMW, p.x), 1);
        if (sensitivityControlBarMW) {
            sensitivityControlBarMW->setFrameWithIndex(i);
        }
        gCanvas->accelSensitivity = i;
        isTouchSensitivityBar = phase != 2;
    }
    if (phase == 2) {
        isTouchSensitivityBar = false;
    }
}

int OptionPanelPlugin::musicRowAt(platform::Point p) const {
    // The first row whose sprite is hit, or -1 for none.
    for (int i = 0; i < int(musicSelectBg.size()); ++i) {
        if (hits(musicSelectBg[std::size_t(i)].get(), p)) {
            return i;
        }
    }
    return -1;
}

void OptionPanelPlugin::touchMusicList(platform::Point p, int phase) {
    if (phase == 0) {
        musicTouchDownIndex = musicRowAt(p);
        previousTouchY = static_cast<int>(p.y);
    } else if (phase == 1) {
        if (touchableArea.contains(p)) {
            // The list scrolls by the finger's y change; e.g. previous y 200 and current 180 move
            // the list up by 20. It is clamped to [-max, 0].
            musicSelectOffsetY += static_cast<int>(p.y) - previousTouchY;
            previousTouchY = static_cast<int>(p.y);
            musicSelectOffsetY = std::clamp(musicSelectOffsetY, -musicSelectMaxOffsetY, 0);
            layoutMusicRows();
        }
    } else if (!isTouchDrag) {
        const int row = musicRowAt(p);
        // A row is chosen only by a tap without a move that ends on the row where it began.
        if (row != -1 && row == musicTouchDownIndex && gCanvas) {
            gCanvas->setBackgroundMusic(row);
            currentSelectedMusic = row;
            debuglog("options: music " + std::to_string(row));
            restartMusic(row);
        } else {
            musicTouchDownIndex = -1;
        }
    }
}

void OptionPanelPlugin::touchCalibration(platform::Point p, int phase) {
    if (!caliButton) {
        return;
    }
    // The pressed frame (base + 1) shows while the finger is on the button, and a move off it
    // restores the base frame.
    if (hits(caliButton.get(), p)) {
        caliButton->setFrameWithIndex(calibrationFrameBase() + 1);
    } else if (phase == 1) {
        caliButton->setFrameWithIndex(calibrationFrameBase());
    }
}

// Frames 0 and 1 say it in English, 2 and 3 in German.
int OptionPanelPlugin::calibrationFrameBase() const {
    return gCanvas && gCanvas->preferredLangCode() == "de" ? 2 : 0;
}

void OptionPanelPlugin::touchControlMode(platform::Point p, int phase) {
    (void)phase;
    if (!gCanvas) {
        return;
    }
    if (hits(fullAccelerationMW.get(), p)) {
        gCanvas->isFullAccelerationControl = true;
    } else if (hits(accelerationButtonMW.get(), p)) {
        gCanvas->isFullAccelerationControl = false;
    }
}

void OptionPanelPlugin::touchLanguage(platform::Point p, int phase) {
    const bool en = hits(buttonEn.get(), p);
    // When both buttons are hit, English wins.
    const bool de = !en && hits(buttonDe.get(), p);
    if (phase != 2) {
        // Down presses the button under the finger; a move also releases the other one.
        for (auto [button, hit] : {std::pair{buttonEn.get(), en}, std::pair{buttonDe.get(), de}}) {
            if (button && (hit || phase == 1)) {
                button->setAlpha(hit ? 0.7f : 1.0f);
            }
        }
        return;
    }
    const char* code = en ? "en" : de ? "de" : nullptr;
    // The handler runs only for a language different from the current one, and only if one was
    // set.
    if (code && gCanvas && gCanvas->preferredLangCode() != code) {
        debuglog(std::string("options: language ") + code);
        if (m_switchLanguage) {
            m_switchLanguage(code);
        }
    }
    // Release restores full alpha on both buttons, whatever was hit.
    for (M2DSpriteMotion* b : {buttonEn.get(), buttonDe.get()}) {
        if (b) {
            b->setAlpha(1.0f);
        }
    }
}
