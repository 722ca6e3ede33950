#pragma once
// The options pages a screen embeds right of its menu bar: volumes, music list, tilt
// sensitivity, tilt calibration, control mode and language, and (main menu only) the
// connection and profile pages. Settings change in the canvas at once; the host saves them
// when the player leaves the options.
//
// Threads: load, cycle, draw, tilt samples and menu picks run on the game thread, and so does
// every touch: the main thread's touch handlers only queue the landscape point, which the next
// cycle replays first (hosts that already get touches on the game thread call the *At forms).
// Only the connection pages' touch-up goes out from the main thread as it came.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/GCAcceleration.h"
#include "platform/Geometry.h"
#include "platform/Touch.h"

class GameCanvas;
class GCView;
class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class UIBasePanel;

// Pages 6 and 7: the connection settings and the player profile.
class OptionConnectionPages {
  public:
    virtual ~OptionConnectionPages() = default;
    virtual void setCurrentPanel(UIBasePanel* panel) = 0;
    virtual void initShowSettingPage() = 0;
    virtual void initShowProfileDisplayPage() = 0;
    virtual void cycle() = 0;
    virtual void drawConnectPage() = 0;
    // Main thread.
    virtual void touchesEnded(const platform::TouchSet& touches,
                              const platform::TouchEventInfo& event) = 0;
    virtual void layoutSubviews(GCView* view) = 0;
    virtual void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                                const std::string& menu) = 0;
    virtual void reloadText() = 0;
};

// The connection object of the network page set ("connect"); none where it is not built.
std::unique_ptr<OptionConnectionPages> makeOptionConnectionPages(GameCanvas* canvas);

class OptionPanelPlugin {
  public:
    enum Page {
        PageVolumes = 0,
        PageMusicList = 1,
        PageSensitivity = 2,
        PageCalibration = 3,
        PageControlMode = 4,
        PageLanguage = 5,
        PageConnection = 6,
        PageProfile = 7,
        PageNone = 8,
    };
    static constexpr int kMusicLineSpace = 10;
    static constexpr int kMusicVolumeOnSelect = 30;
    static constexpr const char* kMenuFile = "optionMenu.xml";
    static constexpr const char* kYesNoFile = "yesNo.xml";

    // initWithName:Canvas:withTouchableArea: (the name is not kept).
    OptionPanelPlugin(const std::string& name, GameCanvas* canvas, platform::Rect touchableArea);
    virtual ~OptionPanelPlugin();

    void load();
    void unload() {}
    void setCurrentPanel(UIBasePanel* panel);
    // The host's language switch (the plug-in's only call back into its host).
    void setLanguageHandler(std::function<void(const std::string&)> handler);
    void setNetworkOption(bool on) { isNetworkOption = on; }
    // Tests and hosts that build their own: replaces the connection pages.
    void setConnectionPages(std::unique_ptr<OptionConnectionPages> pages);

    // Game thread.
    void cycle();
    void draw();
    void handleAccelerations(const std::vector<GCAcceleration>& samples);
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& menu);
    void reloadText();
    // Landscape points, game thread.
    void touchBeganAt(platform::Point p);
    void touchMovedAt(platform::Point p);
    void touchEndedAt(platform::Point p);

    // Main thread: the host's touches, queued for the next cycle.
    void touchesBegan(const platform::TouchSet& touches, const platform::TouchEventInfo& event);
    void touchesMoved(const platform::TouchSet& touches, const platform::TouchEventInfo& event);
    void touchesEnded(const platform::TouchSet& touches, const platform::TouchEventInfo& event);
    void layoutSubviews(GCView* view);

    // Pure rules.
    // The frame index of a bar of n frames for a touch at x (bar from start to end).
    static int volumeSettingWithStartXWithEndX(float x, int start, int end, int n);
    // Bar frame <-> percentage for a bar of n frames.
    static int volumeForFrame(int frame, int n);
    static int frameForVolume(int volume, int n);
    // The device picture's angle for a calibration angle.
    static float calibrationDrawAngle(float caliSetting);
    // The list's start offset, centring the current track, within [-maxOffset, 0].
    static int initialMusicOffset(int current, int rowPitch, int maxOffset);

    // State (read by tests and hosts).
    int page() const { return menuState.load(); }
    int currentSelectedMusic = 0;
    int numOfMusic = 0;
    int musicSelectOffsetY = 0;
    int musicSelectMaxOffsetY = 0;
    int musicSelectHeight = 0;
    int musicTouchDownIndex = -1;
    float caliDrawAngle = 0;
    float caliSetting = 0;
    float prevCaliAngle = 0;
    int caliCounter = 0;
    bool istouchSoundBar = false, istouchMusicBar = false, isTouchSensitivityBar = false;
    bool isNetworkOption = false;
    std::vector<std::string> musicNameList;
    OptionConnectionPages* connectionPages() const { return connectionObject.get(); }
    M2DSpriteMotion* musicRow(int i) const;
    M2DSpriteMotion* musicBar() const { return musicControlBarMW.get(); }
    M2DSpriteMotion* soundBar() const { return soundControlBarMW.get(); }
    M2DSpriteMotion* sensitivityBar() const { return sensitivityControlBarMW.get(); }
    M2DSpriteMotion* musicBarBg() const { return musicControlBarBgMW.get(); }
    M2DSpriteMotion* soundBarBg() const { return soundControlBarBgMW.get(); }
    M2DSpriteMotion* fullTiltButton() const { return fullAccelerationMW.get(); }
    M2DSpriteMotion* tiltButton() const { return accelerationButtonMW.get(); }
    M2DSpriteMotion* englishButton() const { return buttonEn.get(); }
    M2DSpriteMotion* germanButton() const { return buttonDe.get(); }
    M2DSpriteMotion* calibrationButton() const { return caliButton.get(); }

  protected:
    // Sound (tests record them): a music track from its start, at volume 30, looping.
    virtual void playMusicTrack(const std::string& file);
    virtual void setMusicMasterVolume(int percent);
    virtual void setSoundMasterVolume(int percent);

  private:
    struct QueuedTouch {
        int phase;  // 0 down, 1 move, 2 up
        platform::Point p;
    };
    static bool landscapeOf(const platform::TouchSet& touches, platform::Point& p);
    void queueTouch(int phase, const platform::TouchSet& touches);
    void replayQueuedTouches();
    void restartMusic(int track);
    // A page's controls for a touch (phase 0 down, 1 move, 2 up).
    void touchVolumes(platform::Point p, int phase);
    void touchSensitivity(platform::Point p, int phase);
    void touchMusicList(platform::Point p, int phase);
    void touchCalibration(platform::Point p, int phase);
    // The calibration button's first frame in the language in use (its word is a picture).
    int calibrationFrameBase() const;
    void touchControlMode(platform::Point p, int phase);
    void touchLanguage(platform::Point p, int phase);
    int barFrames() const;
    int barStep(const M2DSpriteMotion& bg, float x) const;
    int musicRowAt(platform::Point p) const;
    void layoutMusicRows();
    void confirmCaliSetting();
    void setPage(int page) { menuState.store(page); }

    GameCanvas* gCanvas;  // not owned
    UIBasePanel* currentPanel = nullptr;  // not owned
    std::function<void(const std::string&)> m_switchLanguage;
    platform::Rect touchableArea;
    std::atomic<int> menuState{PageNone};
    bool isTouchDrag = false;
    int previousTouchY = 0;
    platform::Rect musicSelectFrame{230, 0, 220, 320};
    M2DTextDrawer* textDrawer = nullptr;
    std::unique_ptr<M2DSpriteMotion> scrollBarMW, fullAccelerationMW, accelerationButtonMW;
    std::unique_ptr<M2DSpriteMotion> musicIconMW, musicControlBarBgMW, musicControlBarMW;
    std::unique_ptr<M2DSpriteMotion> soundIconMW, soundControlBarBgMW, soundControlBarMW;
    std::unique_ptr<M2DSpriteMotion> sensitivityIconMW, sensitivityControlBarBgMW,
        sensitivityControlBarMW;
    std::unique_ptr<M2DSpriteMotion> caliIcon, caliButton, buttonEn, buttonDe;
    std::unique_ptr<M2DOpenGLImage> caliRuler, caliDevice, caliMarker;
    std::vector<std::unique_ptr<M2DSpriteMotion>> musicSelectBg;
    std::unique_ptr<OptionConnectionPages> connectionObject;
    std::mutex m_touchMutex;
    std::vector<QueuedTouch> m_touches;  // from the main thread, replayed by cycle
};
