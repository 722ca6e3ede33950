#pragma once
// The game's canvas: turns named events into new screens, and serves every screen with fonts,
// localised strings, sounds and menu music, suspend and resume, settings, records and the
// player profile. Screens are registered by class name from the application; the canvas never
// includes a screen.

#include <any>
#include <array>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/canvas/GameFontTables.h"
#include "game/canvas/GameScreenArgs.h"
#include "game/canvas/RequestFailure.h"
#include "kit/GCAcceleration.h"
#include "kit/GCCanvas.h"
#include "kit/RMSManager.h"
#include "net/GCSocialManager.h"
#include "net/HSNetworkEventReceiver.h"
#include "net/RankTable.h"
#include "platform/TextField.h"

class CSTrackInfo;
class GCLoadingPanel;
class GCPanel;
class HighScoreManager;
class HSBaseRequest;
class M2DOpenGLImage;
class M2DSpriteMotion;
class M2DTextDrawer;
class MediaPlayer;
class MenuBar;

namespace platform {
class StringsTable;
}

// GameRecordType.
enum GameRecordType {
    GameRecordCone = 1,
    GameRecordColor = 2,
    GameRecordNavigation = 3,
    GameRecordNone = -1000
};

class GameCanvas : public GCCanvas, public HSNetworkEventReceiver, public GCSocialDelegate {
  public:
    // init: frame rate 20, tilt sensor on.
    GameCanvas();
    ~GameCanvas() override;
    static std::shared_ptr<GameCanvas> init() { return std::make_shared<GameCanvas>(); }

    // Screen classes, by the names of the screen table ("MainMenuPanel", "PreSplash", ...).
    void registerScreen(const std::string& className, GameScreenBuilder builder);
    void registerLoadingScreen(GameLoadingScreenBuilder builder);
    bool hasScreen(const std::string& className) const;

    // Start-up, on the main thread before the game thread runs.
    void preLoad();
    void reloadPopupText();

    // Screen switch (game thread, inside the event dispatch).
    void handleUnknownEvent(const GCEventPtr& event) override;

    // Fonts and the heading.
    void loadTextDrawer();
    std::shared_ptr<M2DTextDrawer> getTextDrawerWithIndex(int index) const;
    void drawQORSlogan();
    float getQORSloganHeight();
    void drawNumberPosXPosY(int n, float x, float y);
    // The three digits drawNumber shows for n: (n mod 1000) / 100, (n mod 100) / 10, n mod 10.
    static std::array<int, 3> counterDigits(int n);
    void preloadMenuResource() {}
    void unloadMenuResource() {}

    // Localised text, special characters mapped to the bitmap fonts' codes.
    std::string getString(const std::string& key) const;
    // The same text as UTF-8, for the system font and for texts sent out.
    std::string getPlainString(const std::string& key) const;
    std::string repleaceStrToMutiLang(const std::string& text) const;
    void setPreferredLanguage(const std::string& code);
    void setLanguageBundle(const std::string& code);
    std::string preferredLangCode() const;

    // Sound and music.
    void setSoundOnOff(bool on);
    void setBackgroundMusic(int index) { backgroundMusicID = index; }
    void loadAndPlayMenuBackgroundMusic();
    void stopAndUnloadMenuBackgroundMusic();

    // Suspend and resume (main thread).
    void pauseApp();
    void resumeApp();

    // Settings, records and profile. True when the record store's file was written.
    bool saveOptionToRms();
    void saveGameRecord(int type);
    void saveColorYourWorldRecord();
    void saveUploadFlag();
    void saveProfileToRMS();
    double getConeRecord(int index) const;
    void setConeRecordValue(int index, double value);
    const double* getGameRecord(int type) const;
    void setTJMRecordValue(int index, int time);
    void setIsUploadRecord(int level);
    static float processAngle(const GCAcceleration& sample);
    // A stored social-network id (integer, or the digits of a text); -1 when absent or unreadable.
    static std::int64_t socialIdOf(const std::optional<RMSManager::Value>& value);
    // A web link that ends the program (any thread): the main thread opens the page and ends
    // the run in order; saveBeforeExit runs once the game thread has stopped.
    void openWebPageAndQuit(const std::string& address);
    bool isQuitRequested() const { return m_quitRequested.load(); }
    // Main thread, game thread stopped: settings, pending profile and upload flags are written.
    void saveBeforeExit();

    // Accessors.
    MediaPlayer* getMediaPlayer() const { return mediaPlayer.get(); }
    std::shared_ptr<GCLoadingPanel> getLoadingPanel() const { return loading; }
    RMSManager* getRMSManager() const { return rmsManager.get(); }
    std::shared_ptr<MenuBar> mainMenuBar() const { return m_mainMenuBar; }
    std::shared_ptr<MenuBar> gameMenuBar() const { return m_gameMenuBar; }
    void setMainMenuBar(std::shared_ptr<MenuBar> bar) { m_mainMenuBar = std::move(bar); }
    void setGameMenuBar(std::shared_ptr<MenuBar> bar) { m_gameMenuBar = std::move(bar); }
    int previousGame() const { return m_previousGame; }
    void setPreviousGame(int type) { m_previousGame = type; }
    // The screen built last; none once it has gone.
    std::shared_ptr<GCPanel> currentpanel() const;
    void setCurrentpanel(const std::shared_ptr<GCPanel>& panel);
    void* qorDelegate() const { return m_qorDelegate; }
    void setQORDelegate(void* delegate) { m_qorDelegate = delegate; }
    bool isBonusClaimed() const { return m_isBonusClaimed; }
    void setIsBonusClaimed(bool claimed) { m_isBonusClaimed = claimed; }
    bool isSaveUploadFlag() const { return m_isSaveUploadFlag.load(); }
    // The registered name: written by the registration reply (main thread), read by the pages
    // (game thread); a copy under the profile lock.
    std::optional<std::string> profileName() const {
        std::lock_guard<std::mutex> lock(m_profileMutex);
        return m_profileName;
    }
    void setProfileName(std::optional<std::string> name) {
        std::lock_guard<std::mutex> lock(m_profileMutex);
        m_profileName = std::move(name);
    }
    bool isAutoUploadScore() const { return m_isAutoUploadScore.load(); }
    void setIsAutoUploadScore(bool on) { m_isAutoUploadScore.store(on); }
    // The one text field of the game (the name entry).
    platform::TextField& getUITextField() const { return platform::sharedTextField(); }

    // High-score requests (game thread; the registration on the main thread). Each sets
    // networkLoadingState; the reply or failure callback sets it back. A request that cannot be
    // sent ends at once with networkLoadingState 3 (failed) and false.
    bool sendRegRequest(const std::string& name);
    bool sendRankRequestTypeB(const std::string& xType1, const std::string& xType2);
    bool sendSHRRequestLevelBlocking(const std::string& xType1, int level, bool blocking);
    // Registers the social-network id with the score server (GameCanvasSocial.cpp).
    void sendSNReg();
    // False, with both codes left idle, when there is no login or no server account. A failed
    // social call (friends or own profile) ends the request as failed (networkLoadingState 3),
    // told as the social network's popup told it.
    bool sendSNRankPageReqTypeB(const std::string& xType1, const std::string& xType2);
    // A high-score request accepted by the client still waits for its callback.
    bool highScoreReplyAwaited() const;
    // Where the requests go instead of the client when set (tests drive the replies).
    std::function<bool(const HSBaseRequest&)> requestSink;
    // A cone record's time in hundredths of a second, rounded (the medal part dropped).
    static int coneUploadScore(double record);
    // Held while the callbacks (main thread) write the ranking tables; readers on other threads
    // hold it while they copy them.
    std::mutex& rankTableMutex() const { return m_rankTableMutex; }

    // HSNetworkEventReceiver (main thread).
    void highScoreManagerNetworkNotAvailable(HighScoreManager& manager) override;
    void highScoreManagerConnectionTimeOut(HighScoreManager& manager) override;
    void highScoreManagerServerFailed(HighScoreManager& manager) override;
    void highScoreManagerReceiveRregisrationResponse(
        HighScoreManager& manager, const HSRegistrationResponse& response) override;
    void highScoreManagerReceiveRankResponse(HighScoreManager& manager,
                                             const HSRankResponse& response) override;
    void highScoreManagerReceiveScoreHistoryResponse(
        HighScoreManager& manager, const HSScoreHistoryResponse& response) override;
    void highScoreManagerReceiveSocialNetworkRankResponse(
        HighScoreManager& manager, const HSSocialNetworkRankResponse& response) override;
    void highScoreManagerReceiveRegisterSocialNetworkResponse(
        HighScoreManager& manager, const HSRegisterSocialNetworkResponse& response) override;
    void highScoreManagerReceiveGeneralErrorResponse(
        HighScoreManager& manager, const HSGeneralErrorResponse& response) override;

    // The root view's background is red.
    void adapterLayoutSubviews(GCView& view) override;
    void didStarted() override {}
    void willStop() override {}

    // The ranges the stored settings and records are read into.
    static constexpr int kMaxAccelSensitivity = 10;  // the options page's sensitivity bar: 1..10
    static constexpr int kConeLevels = 5;
    static constexpr int kNavigationStages = 3, kNavigationLevelsPerStage = 10;
    static constexpr double kTiltLoop = 4.4;  // processAngle's positions lie on 0..4.4
    // A cone record: medal 0..3 x 100000 + a time below 100000 s.
    static constexpr double kMaxConeRecord = 399999.99;
    static constexpr double kMaxSurvivalTime = 99999.99;  // seconds

    // Fields read and written by the screens.
    // Codes and flags below are written by the callbacks (main thread) and read by the screens
    // (game thread): atomics.
    std::atomic<bool> uploadFlag[5] = {false, false, false, false, false};
    std::atomic<int> uploadFlagIndex{0};
    std::unique_ptr<HighScoreManager> highScoreManager;
    RankTable selfRank;
    std::vector<std::vector<RankTable>> allLevelRankTalbeVector;
    SocialNetworkRankTable snRankTable;
    std::vector<SocialNetworkRankTable> snAllRankTBVector;
    std::array<std::shared_ptr<M2DTextDrawer>, 5> textDrawerArray;
    std::shared_ptr<MediaPlayer> mediaPlayer;
    std::shared_ptr<GCLoadingPanel> loading;
    std::unique_ptr<RMSManager> rmsManager;
    std::shared_ptr<M2DSpriteMotion> qorIcon;
    std::shared_ptr<M2DOpenGLImage> qorIconBg;
    std::shared_ptr<M2DOpenGLImage> imgNum;
    double coneChallengeTimeRecords[25];
    std::atomic<int> networkLoadingState{0};  // written by the callbacks, polled by the screens
    // Why the last high-score request failed: what its popup said, for the page under it. Set
    // before networkLoadingState turns 3.
    using RequestFailure = ::RequestFailure;
    std::atomic<RequestFailure> networkFailure{RequestFailure::Unreachable};
    // The string key of the text that tells a failure.
    static const char* failureTextKey(RequestFailure failure);
    // The social network's failure callbacks note what they told (any thread).
    void noteSocialFailure(RequestFailure failure);
    std::atomic<int> socialRegState{0};
    std::atomic<int> socialNetworkLoadingState{0};  // also written by the social-post thread
    int socialUploadAlbumState = 0;
    std::atomic<bool> isSocialPopupOn{false};
    int soundVolume = 0;
    int musicVolume = 0;
    bool isSoundOn = false;
    std::vector<std::string> musicPathList;
    int backgroundMusicID = 0;
    int accelSensitivity = 0;
    bool isFullAccelerationControl = false;
    std::optional<std::string> carRimTexture, carBodyTexture, bodyColorName, wheelName;
    bool carSoftTop = false;
    std::vector<int> normalScoreRecord, advancedScoreRecord, survivalScoreRecord;
    std::vector<double> survivalTimeRecord;
    std::string playerInputName;
    std::atomic<bool> isProfileNeedSave{false};
    std::atomic<int> userid{-1};
    // Social-network user ids are 64-bit.
    std::atomic<std::int64_t> currentSocialId{-1}, newSocialId{-1};
    std::vector<std::string> mutiLangKey;
    std::vector<std::string> replaceKey;
    bool isMenuMusicPlaying = false;
    bool isIntroPlayed = false;
    int loadingCount = 0;
    std::vector<std::string> menuPreloadedImage;
    bool isMenuResourceLoaded = false;
    int coneChallengeCurLevel = 0;
    std::shared_ptr<CSTrackInfo> trackInfo;  // surface record every scene shares
    int tjmTimeRecords[30];
    int tjmStage = 0, tjmLevel = 0, tjmTime = 0, tjmOpenedLevel = 0;
    bool tjmIsPlayMovie = false;
    float calibrationAngle = 0.0f;
    std::string gameVersion;
    std::string nameExistString, successRegString, timeoutString, wifiFailString;
    std::string serverFailString;  // the network is there, the ranking server did not answer
    std::string rankingFailString;  // the ranking server answered with an error or hung up
    // A refused registration's texts: the English wording is the key.
    static constexpr const char* kNameTooLongText = "Your name is too long.";
    static constexpr const char* kInvalidNameText =
        "Invalid Name. Your name should within 20 characters and without space.";
    static constexpr const char* kSystemErrorText = "System error. Please try it later.";
    std::string nameTooLongString = kNameTooLongText, invalidNameString = kInvalidNameText,
                systemErrorString = kSystemErrorText;
    std::string currentAlbumId;
    GCSocialManager* socialManager = nullptr;  // the shared manager, not owned

    // Social-network requests (game thread; the manager's calls block until the reply, except
    // the feed posts after a level, which run one after another on the canvas's social-post
    // thread so that no frame waits for them).
    static constexpr std::int64_t kFeedTemplateBundleID = 794428680375;
    static constexpr std::int64_t kMiniGameTemplateBundleID = 43733764121;
    static constexpr const char* kAlbumName = "QOR J5 Experience";
    static constexpr int kAlbumMaxPhotos = 59;
    void sendDrivingExperimentDataToSNRequest(const std::string& medal, int level,
                                              const std::string& time);
    void sendArtExperimentDataToSNRequest(int gameMode, int score);
    void sendNatvigationExperimentDataToSNRequest(int level, const std::string& time);
    // The last feed post's outcome, set by the social-post thread.
    enum SocialPostState { SocialPostNone, SocialPostSending, SocialPostSent, SocialPostNotSent };
    std::atomic<int> socialPostState{SocialPostNone};
    // Queues a feed story; the social-post thread sends it when the player is logged in.
    void queueSocialPost(const std::string& text);
    void sendSNRequestToGetAlbumList();
    void sendSNRequestToCreateAlbum(const std::string& name, const std::string& description,
                                    int visibility);
    void sendSNRequestToUploadCapture(const platform::Bytes& jpeg, const std::string& albumId,
                                      const std::string& caption);
    // The gallery's upload over (a request failed): idle, no request in flight.
    void endAlbumUpload();
    void sendDataToSNRequestWithMiniGameName(const std::string& name, int level, int score,
                                             const std::string& finishTime);
    // %s and %d of a localised message filled in order (nothing else is read from the text).
    static std::string formatMessage(const std::string& format,
                                     const std::vector<std::string>& arguments);

    // GCSocialDelegate (main thread).
    void socialManagerTrySocialLoginWithNetworkError(GCSocialManager&, bool error) override;
    void socialManagerNetworkTimeout(GCSocialManager&) override;
    void socialManagerWebDialogCannotShow(GCSocialManager&) override;
    void socialManagerServiceFailed(GCSocialManager&) override;
    void socialManagerLoginNotKept(GCSocialManager&) override;
    void socialManagerAwaitingPermission(GCSocialManager&) override;
    void socialManagerLoginDialogWillShow(GCSocialManager&) override;
    void socialManagerLoginSessionLoading(GCSocialManager&) override;
    void socialManagerReceiveAlbumList(GCSocialManager&,
                                       const std::vector<GCSocialAlbum>& albums) override;
    void socialManagerReceiveCreateAlbumResponse(GCSocialManager&,
                                                 const GCSocialAlbum& album) override;
    void socialManagerReceiveUploadPhotoResponse(GCSocialManager&,
                                                 const GCSocialAlbumImage& image) override;
    void socialManagerSessionExpired(GCSocialManager&) override;
    void socialManagerNetworkNotAvailable(GCSocialManager&) override;
    void socialManagerTryPublishFeedWithNetworkError(GCSocialManager&, bool) override;
    void socialManagerTryGrantPermissiomWithNetworkError(GCSocialManager&, bool) override;
    void socialManagerReceiveRevokeStatusUpdate(GCSocialManager&, bool) override;
    void socialManagerReceiveSetStatusResponse(GCSocialManager&, bool) override;
    void socialManagerReceiveNotificationToUsers(GCSocialManager&,
                                                 const std::vector<std::string>&) override;
    void socialManagerReceiveFriendList(GCSocialManager&, const std::vector<std::string>&) override;
    void socialManagerReceivePublishFeedWithoutResponse(GCSocialManager&, bool) override;
    void socialManagerReceiveStatusUpdatePermitted(GCSocialManager&, bool) override;
    void socialManagerReceiveSelfProfile(GCSocialManager&, const GCSocialAccount&) override;
    void socialManagerReceiveUserProfilesFromUsersID(GCSocialManager&,
                                                     const std::vector<GCSocialAccount>&) override;

    // Names of the menu sounds and the menu music.
    static const char* const kMenuSounds[4];
    static constexpr const char* kMenuMusic = "DaR105_02_ErudezUrizoza.mp3";

  private:
    bool submitRequest(const HSBaseRequest& request);
    // Builds the screen of a class through its registered builder; none (and a console line)
    // when the class is not registered.
    std::shared_ptr<GCPanel> buildScreen(const std::string& className, const GameScreenArgs& args);
    // Tells the screen that posted the event that it opened nothing, so it stays usable.
    void refuseScreenEvent(const GCEventPtr& event);
    // The absolute time as text, different from the previous one.
    std::string uniqueTimeText(const char* format);
    void readRecords();
    void readMusicList();
    void readSpecialCharacters();
    void pickLanguage();
    bool storeAndWrite();

    void socialPostLoop();
    bool sendSocialPost(const std::string& text);

    std::thread m_socialThread;
    std::mutex m_socialMutex;
    std::condition_variable m_socialChanged;
    std::deque<std::string> m_socialPosts;
    bool m_socialStop = false;
    std::map<std::string, GameScreenBuilder> m_screens;
    GameLoadingScreenBuilder m_loadingBuilder;
    mutable std::mutex m_mutex;  // langBundle, preferredLang, currentpanel
    mutable std::mutex m_rankTableMutex;
    // The last social failure told, and how many were told (a call's own is the one counted
    // during it).
    std::atomic<RequestFailure> m_socialFailure{RequestFailure::SocialFailed};
    std::atomic<int> m_socialFailures{0};
    std::shared_ptr<const platform::StringsTable> m_langBundle;
    std::string m_preferredLang;
    std::weak_ptr<GCPanel> m_currentpanel;
    std::shared_ptr<MenuBar> m_mainMenuBar, m_gameMenuBar;
    int m_previousGame = GameRecordNone;
    void* m_qorDelegate = nullptr;
    bool m_isBonusClaimed = false;
    std::atomic<bool> m_isSaveUploadFlag{false};
    mutable std::mutex m_profileMutex;
    std::optional<std::string> m_profileName;
    std::atomic<bool> m_isAutoUploadScore{false};
    std::string m_lastTimeText;
    int m_timeTextRepeat = 0;
    bool m_enginesMissingLogged = false;
    std::atomic<bool> m_quitRequested{false};
};
