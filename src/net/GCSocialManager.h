#pragma once
// The one object through which the game talks to the social network: login and logout, the
// "status_update" permission, feed stories, friends and their profiles, albums and photo upload.
// Blocking calls are made on the game thread: each hands its request to the main thread and
// waits (at most 10 s for the manager to be idle and 10 s for the reply) until the reply has
// been handled. One request is pending at a time; requestState names it.
//
// Each reply is bound to the request that asked for it: a reply that arrives after its caller
// gave up is dropped. A failed request returns none (its result field is cleared when the
// request starts) and tells the delegate what happened: socialManagerSessionExpired for error
// 102, socialManagerWebDialogCannotShow for a web dialog that has no display to show on,
// socialManagerNetworkTimeout for a time-out, socialManagerNetworkNotAvailable for a host that
// took no connection, socialManagerAwaitingPermission for a story refused for want of the
// permission the permission page is asking for, else socialManagerServiceFailed (a redirect and
// a story the service declined too).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/SNDialog.h"
#include "net/SNRequest.h"
#include "net/SNSession.h"

struct GCSocialAccount {
    std::string userID, displayName, emailAddress, profileURL, smallImage, firstName, lastName;
};

struct GCSocialAlbum {
    std::string aid, cover_pid, ownerID, created, name, modified, location;
    int visible = 4;
    std::string description, link, size;

    static std::string getVisibilityStringBy(int visible);
    static int getVisibilityByString(const std::optional<std::string>& text);
};

struct GCSocialAlbumImage {
    std::string pid, aid, owner, src, src_big, src_small, link, caption, created, story_snid;
};

class GCSocialManager;

// Receiver of the manager's results (GameCanvas). Main thread, except where a call made on the
// game thread fails before reaching it (reachability, time-outs).
class GCSocialDelegate {
  public:
    virtual ~GCSocialDelegate() = default;
    virtual void socialManagerSessionExpired(GCSocialManager&) {}
    // The service's host took no connection (refusedWithNetworkPresent tells whether the
    // network itself was there).
    virtual void socialManagerNetworkNotAvailable(GCSocialManager&) {}
    // A wait or a request ran out of time.
    virtual void socialManagerNetworkTimeout(GCSocialManager&) {}
    // A web dialog (log-in, permission, posting page) could not be shown: no display.
    virtual void socialManagerWebDialogCannotShow(GCSocialManager&) {}
    // The service answered with an error or with a reply that cannot be used, or the connection
    // broke before the reply.
    virtual void socialManagerServiceFailed(GCSocialManager&) {}
    // A log-in went through but its session could not be saved on this computer: the player
    // stays logged out.
    virtual void socialManagerLoginNotKept(GCSocialManager&) {}
    // A story was refused for want of the permission that the permission page is asking for.
    virtual void socialManagerAwaitingPermission(GCSocialManager&) {}
    // The login dialog is about to open (main thread); its end sends
    // socialManagerTrySocialLoginWithNetworkError.
    virtual void socialManagerLoginDialogWillShow(GCSocialManager&) {}
    // The login dialog's session call has gone out (main thread); its end sends
    // socialManagerTrySocialLoginWithNetworkError as well.
    virtual void socialManagerLoginSessionLoading(GCSocialManager&) {}
    virtual void socialManagerTryPublishFeedWithNetworkError(GCSocialManager&, bool) {}
    virtual void socialManagerTryGrantPermissiomWithNetworkError(GCSocialManager&, bool) {}
    virtual void socialManagerTrySocialLoginWithNetworkError(GCSocialManager&, bool) {}
    virtual void socialManagerReceiveRevokeStatusUpdate(GCSocialManager&, bool) {}
    virtual void socialManagerReceiveUploadPhotoResponse(GCSocialManager&,
                                                         const GCSocialAlbumImage&) {}
    virtual void socialManagerReceiveCreateAlbumResponse(GCSocialManager&, const GCSocialAlbum&) {}
    virtual void socialManagerReceiveAlbumList(GCSocialManager&,
                                               const std::vector<GCSocialAlbum>&) {}
    virtual void socialManagerReceiveSetStatusResponse(GCSocialManager&, bool) {}
    virtual void socialManagerReceiveNotificationToUsers(GCSocialManager&,
                                                         const std::vector<std::string>&) {}
    virtual void socialManagerReceiveFriendList(GCSocialManager&, const std::vector<std::string>&) {}
    virtual void socialManagerReceivePublishFeedWithoutResponse(GCSocialManager&, bool) {}
    virtual void socialManagerReceiveStatusUpdatePermitted(GCSocialManager&, bool) {}
    virtual void socialManagerReceiveSelfProfile(GCSocialManager&, const GCSocialAccount&) {}
    virtual void socialManagerReceiveUserProfilesFromUsersID(
        GCSocialManager&, const std::vector<GCSocialAccount>&) {}
};

class GCSocialManager : public SNDialogDelegate, public SNSessionDelegate, public SNRequestDelegate {
  public:
    static constexpr double kWaitSeconds = 10.0;
    // The service's error code for a call the session lacks the permission for.
    static constexpr int kErrorPermissionDenied = 200;
    static constexpr const char* kProfileQueryPrefix =
        "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email from user where ";

    // The shared manager: made on the first call with both key and secret.
    static GCSocialManager* getInstanceWithApiKeyAndApiSecret(const std::optional<std::string>& key,
                                                              const std::optional<std::string>& secret);
    // The shared manager when one exists.
    static GCSocialManager* sharedInstance();
    static void destroy();

    GCSocialManager(const std::string& key, const std::string& secret);
    ~GCSocialManager() override;
    GCSocialManager(const GCSocialManager&) = delete;
    GCSocialManager& operator=(const GCSocialManager&) = delete;

    // The login state: logged in while the service's host was reachable at the last check.
    // Never waits for the network (drawing asks every frame): the reachability check runs on a
    // background thread at most once every few seconds; while logged out and the host answered,
    // a saved session is resumed (read from its file) at most as often.
    bool isLogin();
    // The player has a session, in memory or saved, whether or not the service's host answers
    // (a logged-in player whose service is down). The saved one is looked at when the manager is
    // made and by each login-state check, not here.
    bool hasSession() const;
    // Opens the login dialog on the main thread unless the session is connected or resumes;
    // without reachability only the delegate hears of it.
    void showSocialLogin();
    void logoutSocial();
    std::string getUserID() const;

    bool isUserProfileSettingPermitted();
    bool sendRevokeStatusUpdateRequest();
    // Asks whether the story permission is held and opens the permission page when the service
    // says it is not; false when the check itself failed (the delegate was told why).
    bool requestForUserProfileSettingPermission();
    bool publishFeedWithoutPrompt(std::int64_t templateBundleID, const std::string& templateData);
    void publishFeed(std::int64_t templateBundleID, const std::string& templateData);
    std::optional<std::vector<std::string>> getUserFriendList();
    std::optional<std::vector<GCSocialAccount>> getUserProfileFromUsersID(
        const std::vector<std::string>& uids);
    std::optional<GCSocialAccount> getSelfUserProfile();
    std::optional<std::vector<std::string>> sendNotification(const std::string& message,
                                                             const std::vector<std::string>& uids);
    bool setStatus(const std::string& status);
    std::optional<std::vector<GCSocialAlbum>> getAlbumList();
    std::optional<GCSocialAlbum> createAlbum(const std::string& name,
                                             const std::string& description, int visible);
    std::optional<GCSocialAlbumImage> uploadPhoto(const std::optional<SNPicture>& picture,
                                                  const std::string& aid,
                                                  const std::string& caption);

    bool isBlocked() const { return m_isBlocked; }
    void setIsBlocked(bool blocked) { m_isBlocked = blocked; }
    GCSocialDelegate* delegate() const { return m_delegate; }
    // A new delegate also starts a check of the login state, so it hears of a saved login
    // (sessionDidLogin) before anything asks.
    void setDelegate(GCSocialDelegate* delegate);
    SNSession& session() { return *m_session; }
    SNLoginButton& loginButton() { return *m_loginButton; }
    int requestState() const { return m_requestState.load(); }
    // After socialManagerNetworkNotAvailable: whether the network was there and only the
    // service's host took no connection.
    bool refusedWithNetworkPresent() const { return m_refusedWithNetwork.load(); }

    // The profile query for the ids; none when an id is not a decimal number.
    static std::optional<std::string> profileQuery(const std::vector<std::string>& uids);
    // Reachability of the service's web host; a failure tells the delegate and frees the state.
    bool checkReachibility();
    // Starts a background check of the service's host (at most once every few seconds) whose
    // verdict updates the login state on the main thread. Never blocks.
    void refreshLoginState();
    // Main thread: the login state after a reachability check of the service's host.
    void updateLoginState(bool reachable);
    // A login dialog opened by the login button could not be shown or failed: reported as the
    // manager's other failures are.
    void loginDialogFailed(const SNError& error);
    // How long a blocking call waits for the manager to be idle and for its reply (tests shorten
    // it): kWaitSeconds, or the HTTP client's least time limit when that is longer.
    void setWaitSeconds(double seconds) { m_waitSeconds = seconds; }

    // SNRequestDelegate, SNDialogDelegate, SNSessionDelegate (main thread).
    void requestDidLoad(SNRequest& request, const SNValue& result) override;
    void requestDidFailWithError(SNRequest& request, const SNError& error) override;
    void dialogDidSucceed(SNDialog& dialog) override;
    void dialogDidCancel(SNDialog& dialog) override;
    void dialogDidFailWithError(SNDialog& dialog, const SNError& error) override;
    bool dialogShouldOpenURLInExternalBrowser(SNDialog&, const std::string&) override {
        return false;
    }
    void sessionDidLogin(SNSession& session, std::uint64_t uid) override;
    void sessionDidLogout(SNSession& session) override;

  private:
    struct CallArgs {
        std::vector<std::string> uids;  // states 5 and 6
        std::string text;               // states 6 (message) and 7
        SNParams params;                // states 3, 9, 10
    };

    // The common pattern of the blocking calls; false when the call failed.
    bool blockingCall(int state, CallArgs args);
    bool waitForNetworkIdle();
    bool waitForActionFinish(int state);
    void setRequestState(int state);
    void clearResult(int state);
    void internalCall(int state, const CallArgs& args);
    void handleReply(int state, const SNValue& result);
    // The reply holds what the state's call needs: the permission's 0 or 1, the story's
    // published flag, a list (of records with a uid for friends and profiles), the new album's
    // id, the uploaded photo's id; else a text (or empty).
    static bool replyFits(int state, const SNValue& result);
    // A request (of the state, 0 for none) or a dialog failed.
    void failed(const SNError& error, int state = 0);
    bool onMainThreadRefused(const char* call);

    std::string m_apiKey, m_apiSecret;
    std::unique_ptr<SNSession> m_session;
    std::unique_ptr<SNLoginButton> m_loginButton;
    GCSocialDelegate* m_delegate = nullptr;
    std::atomic<bool> m_isBlocked{true};
    std::atomic<bool> m_isLogin{false};
    std::atomic<bool> m_hasSavedSession{false};  // at the last login-state check
    std::atomic<double> m_nextResumeAt{0};  // platform clock
    std::atomic<double> m_waitSeconds{kWaitSeconds};
    std::atomic<int> m_requestState{0};
    std::atomic<bool> m_refusedWithNetwork{false};
    // The last permission request showed the permission page: a story refused for want of the
    // permission is answered by that page.
    std::atomic<bool> m_permissionPageAsked{false};
    std::mutex m_mutex;  // results, the current request, the state hand-over
    std::condition_variable m_changed;
    std::shared_ptr<SNRequest> m_currentRequest;
    int m_currentRequestState = 0;  // the state m_currentRequest was made for
    // Requests whose callers gave up, still loading: they forget this manager when it goes.
    std::vector<std::weak_ptr<SNRequest>> m_abandoned;

    bool m_statusUpdatePermitted = false;
    bool m_setStatusSuccess = false;
    std::optional<std::vector<std::string>> m_tempReturnList;
    std::optional<std::vector<GCSocialAlbum>> m_albumList;
    std::optional<std::vector<GCSocialAccount>> m_friendProfiles;
    std::optional<GCSocialAlbum> m_tempAlbum;
    std::optional<GCSocialAlbumImage> m_tempAlbumImage;
    bool m_replied = false;  // the pending request got its reply

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
