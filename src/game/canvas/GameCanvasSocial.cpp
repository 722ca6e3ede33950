// GameCanvas: the social-network requests of the screens and the manager's callbacks.

#include <cstdlib>
#include <vector>

#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvas.h"
#include "kit/GCDebugLog.h"
#include "kit/GCPanel.h"
#include "net/HSRegisterSocialNetworkRequest.h"
#include "net/HighScoreManager.h"
#include "net/SNUtil.h"

// Copies the format character by character. Each "%s", "%d" or "%@" is replaced with the next
// argument in order, and "%%" becomes one '%'. Any other '%' pair, or a '%' at the very end, is
// copied as it stands. Example: "%s won %d%%" with {"gold", "12"} gives "gold won 12%".
std::string GameCanvas::formatMessage(const std::string& format,
                                      const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The i + 1 bound keeps a trailing '%' from reading past the end; it falls through and is
        // copied.
        if (format[i] == '%' && i + 1 < format.size()) {
            const char kind = format[i + 1];
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (kind == 's' || kind == 'd' || kind == '@') {
                if (next < arguments.size()) {
                    out += arguments[next];
                }
                // The counter still advances when no argument is left, so this and every later
                // placeholder come out empty.
                ++next;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// Feed story after a level: the text is made here (game thread); the social-post thread asks
// for the permission, then publishes without a prompt. The template data is a JSON object
// written by the JSON writer (the message escaped).
static void publishExperience(GameCanvas& canvas, const std::string& key,
                              const std::vector<std::string>& arguments) {
    // The key is looked up and formatted on the calling thread; only the finished text goes to the
    // post thread.
    canvas.queueSocialPost(GameCanvas::formatMessage(canvas.getPlainString(key), arguments));
}

// Appends under the mutex and starts the one worker thread the first time. After a stop request
// nothing more is queued. The state is set to sending in the same locked step, so a reader never
// sees a queued post with an older state.
void GameCanvas::queueSocialPost(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_socialMutex);
        if (m_socialStop) {
            return;
        }
        m_socialPosts.push_back(text);
        socialPostState = SocialPostSending;
        if (!m_socialThread.joinable()) {
            m_socialThread = std::thread([this] { socialPostLoop(); });
        }
    }
    // The notify comes after the lock is released, so the woken worker can take the mutex at once.
    m_socialChanged.notify_all();
}

// Runs on the worker thread and holds the mutex except while sending. Posts go out one at a time
// in queue order. The stop flag wins over any posts still queued.
void GameCanvas::socialPostLoop() {
    std::unique_lock<std::mutex> lock(m_socialMutex);
    for (;;) {
        // The predicate covers spurious wakeups and a notify that came before this wait began.
        m_socialChanged.wait(lock, [this] { return m_socialStop || !m_socialPosts.empty(); });
        if (m_socialStop) {
            return;
        }
        // The text is moved out before the lock is dropped, so queueSocialPost can push more while
        // this one is sent.
        const std::string text = std::move(m_socialPosts.front());
        m_socialPosts.pop_front();
        // The lock is released for the send, which may block on the network and the main thread.
        lock.unlock();
        const bool sent = sendSocialPost(text);
        lock.lock();
        // While more posts wait, the state stays sending; the last post sent decides between sent
        // and not sent.
        if (m_socialPosts.empty()) {
            socialPostState = sent ? SocialPostSent : SocialPostNotSent;
        }
    }
}

static void showCanvasPopup(GameCanvas& canvas, const std::string& text);

// Social-post thread: the manager's calls wait for the main thread and the network here.
bool GameCanvas::sendSocialPost(const std::string& text) {
    // The pointer is read once, so every check and call below uses the same manager.
    GCSocialManager* manager = socialManager;
    if (manager && !manager->isLogin() && manager->hasSession()) {
        // Logged in, but the service cannot be reached: the post is not dropped unsaid.
        debuglog("canvas: social post not sent: the service cannot be reached");
        showCanvasPopup(*this, getString("Social Network Unreachable"));
        return false;
    }
    // This check also catches a null manager.
    if (!manager || !manager->isLogin()) {
        debuglog("canvas: social post not sent: not logged in");
        return false;
    }
    // From here on, every return path lowers the busy state again.
    socialNetworkLoadingState = 1;
    if (!manager->requestForUserProfileSettingPermission()) {
        // The failed check was told; no story goes without it.
        socialNetworkLoadingState = 0;
        debuglog("canvas: social post failed");
        return false;
    }
    const bool sent =
        manager->publishFeedWithoutPrompt(kFeedTemplateBundleID, snJsonObject({{"content", text}}));
    // The busy state ends with the post, whatever the manager reported on the way.
    socialNetworkLoadingState = 0;
    debuglog(sent ? "canvas: social post sent" : "canvas: social post failed");
    return sent;
}

// The level picks a localized string key: level 3 looks up "Cone Level 3". The message arguments
// go in the order medal, level text, time.
void GameCanvas::sendDrivingExperimentDataToSNRequest(const std::string& medal, int level,
                                                      const std::string& time) {
    const std::string levelText = getPlainString("Cone Level " + std::to_string(level));
    publishExperience(*this, "Driving Experiment SN Message", {medal, levelText, time});
}

void GameCanvas::sendArtExperimentDataToSNRequest(int gameMode, int score) {
    // Mode 3 is taken as Survival and every other mode as Time Attack. Example: score 1200 in mode
    // 3 gives {"1200", Survival text}.
    const std::string mode = getPlainString(gameMode == 3 ? "Survival" : "Time Attack");
    publishExperience(*this, "Art Experiment SN Message", {std::to_string(score), mode});
}

// The level and the time are the two message arguments, in that order.
void GameCanvas::sendNatvigationExperimentDataToSNRequest(int level, const std::string& time) {
    publishExperience(*this, "Navigation Experiment SN Message", {std::to_string(level), time});
}

void GameCanvas::sendSNRequestToGetAlbumList() {
    // When not logged in, this returns without touching any state.
    if (!socialManager || !socialManager->isLogin()) {
        return;
    }
    socialNetworkLoadingState = 1;
    // In the album upload, 2 means the album list is requested, 3 that no usable album was found,
    // 4 that one is being created, 5 that an album id is known, 6 that a photo is uploading, 7
    // that the upload is done, and 0 that the flow is idle.
    socialUploadAlbumState = 2;
    // A failed call (the manager told the player why) ends the upload: the busy state, and the
    // album state that would otherwise wait for a reply that never comes.
    if (!socialManager->getAlbumList()) {
        endAlbumUpload();
    }
}

// Both states return to 0 together, so the screen neither shows busy nor waits for a reply.
void GameCanvas::endAlbumUpload() {
    socialNetworkLoadingState = 0;
    socialUploadAlbumState = 0;
}

void GameCanvas::sendSNRequestToCreateAlbum(const std::string& name,
                                            const std::string& description, int visibility) {
    if (!socialManager || !socialManager->isLogin()) {
        // Clears a busy state that an earlier step of the upload may have raised.
        socialNetworkLoadingState = 0;
        return;
    }
    socialUploadAlbumState = 4;
    if (!socialManager->createAlbum(name, description, visibility)) {
        endAlbumUpload();
    }
}

void GameCanvas::sendSNRequestToUploadCapture(const platform::Bytes& jpeg,
                                              const std::string& albumId,
                                              const std::string& caption) {
    if (!socialManager || !socialManager->isLogin()) {
        socialNetworkLoadingState = 0;
        return;
    }
    socialUploadAlbumState = 6;
    std::optional<SNPicture> picture;
    // An empty buffer is passed on as no picture at all.
    if (!jpeg.empty()) {
        picture = SNPicture{jpeg};
    }
    if (!socialManager->uploadPhoto(picture, albumId, caption)) {
        endAlbumUpload();
    }
}

// The name and the last string are ignored; the feed carries only the level, the score and a fixed
// link.
void GameCanvas::sendDataToSNRequestWithMiniGameName(const std::string&, int level, int score,
                                                     const std::string&) {
    if (!socialManager || !socialManager->isLogin()) {
        return;
    }
    socialManager->requestForUserProfileSettingPermission();
    networkLoadingState = 1;
    socialManager->publishFeed(kMiniGameTemplateBundleID,
                               snJsonObject({{"level", std::to_string(level)},
                                             {"score", std::to_string(score)},
                                             {"link", "https://www.qorj5.example/community"}}));
}

// Registers the logged-in account's id with the high-score server once for each new id.
// socialRegState is 2 while the request is built, 3 after it is submitted, and 0 when there is
// nothing to do.
void GameCanvas::sendSNReg() {
    if (!socialManager || !socialManager->isLogin()) {
        return;
    }
    const std::optional<GCSocialAccount> profile = socialManager->getSelfUserProfile();
    if (!profile) {
        // Nothing to register: try again at the next login.
        socialRegState = 0;
        return;
    }
    // strtoll reads the decimal id up to the first non-digit, so "12345" gives 12345 and an id
    // with no leading digits gives 0.
    newSocialId = std::strtoll(profile->userID.c_str(), nullptr, 10);
    if (newSocialId == currentSocialId) {
        socialRegState = 0;
        return;
    }
    socialRegState = 2;
    networkLoadingState = 1;
    // The id is stored before the submit, so a later call with the same profile returns early even
    // when this submit fails.
    currentSocialId = newSocialId.load();
    HSRegisterSocialNetworkRequest request(profile->userID, profile->displayName,
                                           profile->emailAddress, profile->profileURL, userid,
                                           "qorj5", profileName().value_or("NULL"), 0, gameVersion);
    if (!submitRequest(request)) {
        networkLoadingState = 3;  // not sent: no reply will end the busy state
    }
    // The profile is marked for saving whether or not the submit went through.
    isProfileNeedSave = true;
    socialRegState = 3;
}

// Callbacks ------------------------------------------------------------------------------------

static void showCanvasPopup(GameCanvas& canvas, const std::string& text) {
    // The popup is shown only when the current panel is a CanvasScreen; on any other panel, or on
    // none, the text is dropped.
    if (auto* screen = dynamic_cast<CanvasScreen*>(canvas.currentpanel().get())) {
        screen->showPopupContent("", text);
    }
}

// A login that came back without a network error sets registration to 1. Either way the dialog is
// gone and the busy state ends.
void GameCanvas::socialManagerTrySocialLoginWithNetworkError(GCSocialManager&, bool error) {
    if (!error) {
        socialRegState = 1;
    }
    isSocialPopupOn = false;
    socialNetworkLoadingState = 0;
}

void GameCanvas::socialManagerNetworkTimeout(GCSocialManager&) {
    // Each failure callback records its reason, shows its popup, then clears the busy and popup
    // flags.
    noteSocialFailure(RequestFailure::TimedOut);
    showCanvasPopup(*this, timeoutString);
    socialNetworkLoadingState = 0;
    isSocialPopupOn = false;
}

void GameCanvas::socialManagerWebDialogCannotShow(GCSocialManager&) {
    noteSocialFailure(RequestFailure::NoDisplay);
    showCanvasPopup(*this, getString("Web Dialog No Display"));
    socialNetworkLoadingState = 0;
    isSocialPopupOn = false;
}

void GameCanvas::socialManagerNetworkNotAvailable(GCSocialManager& manager) {
    // The same test picks both the recorded reason and the popup text: social network unreachable
    // when a network is present, no network otherwise.
    noteSocialFailure(manager.refusedWithNetworkPresent() ? RequestFailure::SocialUnreachable
                                                          : RequestFailure::NoNetwork);
    showCanvasPopup(*this, manager.refusedWithNetworkPresent()
                               ? getString("Social Network Unreachable")
                               : wifiFailString);
    socialNetworkLoadingState = 0;
    isSocialPopupOn = false;
}

void GameCanvas::socialManagerServiceFailed(GCSocialManager&) {
    noteSocialFailure(RequestFailure::SocialFailed);
    showCanvasPopup(*this, getString("Social Network Failed"));
    socialNetworkLoadingState = 0;
    isSocialPopupOn = false;
}

// Not a failure of the service: the log-in itself went through.
void GameCanvas::socialManagerLoginNotKept(GCSocialManager&) {
    showCanvasPopup(*this, getString("Social Login Not Kept"));
    socialNetworkLoadingState = 0;
    isSocialPopupOn = false;
}

// The permission page open (or told as unable to open) is the answer: nothing more to say.
void GameCanvas::socialManagerAwaitingPermission(GCSocialManager&) {
    socialNetworkLoadingState = 0;
}

void GameCanvas::socialManagerLoginDialogWillShow(GCSocialManager&) {
    // This flag is cleared again by the login result callback and by the failure callbacks.
    isSocialPopupOn = true;
}

void GameCanvas::socialManagerLoginSessionLoading(GCSocialManager&) {
    socialNetworkLoadingState = 1;
}

void GameCanvas::socialManagerReceiveAlbumList(GCSocialManager&,
                                               const std::vector<GCSocialAlbum>& albums) {
    // The loop does not stop at the first match, so the last matching album in the list wins. An
    // album matches when its name equals kAlbumName, its id is not empty, and its size parsed by
    // atoi is at most kAlbumMaxPhotos. A size of "40" with a maximum of 50 passes; a non-numeric
    // size parses as 0.
    bool found = false;
    for (const GCSocialAlbum& album : albums) {
        // An album without an id could take no upload.
        if (album.name == kAlbumName && !album.aid.empty() &&
            std::atoi(album.size.c_str()) <= kAlbumMaxPhotos) {
            currentAlbumId = album.aid;
            found = true;
        }
    }
    // 5 lets the upload use currentAlbumId; 3 means no album in the list qualified.
    socialUploadAlbumState = found ? 5 : 3;
}

void GameCanvas::socialManagerReceiveCreateAlbumResponse(GCSocialManager&,
                                                         const GCSocialAlbum& album) {
    // The new album's id becomes the upload target, with the same state 5 as when an existing
    // album was found.
    socialUploadAlbumState = 5;
    currentAlbumId = album.aid;
}

void GameCanvas::socialManagerReceiveUploadPhotoResponse(GCSocialManager&,
                                                         const GCSocialAlbumImage&) {
    showCanvasPopup(*this, getString("Success Upload Gallery"));
    // The flow ends at 7, and the busy state is cleared with it.
    socialUploadAlbumState = 7;
    socialNetworkLoadingState = 0;
}

void GameCanvas::socialManagerSessionExpired(GCSocialManager&) {
    noteSocialFailure(RequestFailure::LoggedOut);
    showCanvasPopup(*this, getString("Social Login Ended"));
    socialNetworkLoadingState = 0;
    isSocialPopupOn = false;
}
// These remaining callbacks only end the busy state; their results are not used here.
void GameCanvas::socialManagerTryPublishFeedWithNetworkError(GCSocialManager&, bool) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerTryGrantPermissiomWithNetworkError(GCSocialManager&, bool) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveRevokeStatusUpdate(GCSocialManager&, bool) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveSetStatusResponse(GCSocialManager&, bool) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveNotificationToUsers(GCSocialManager&,
                                                         const std::vector<std::string>&) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveFriendList(GCSocialManager&, const std::vector<std::string>&) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceivePublishFeedWithoutResponse(GCSocialManager&, bool) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveStatusUpdatePermitted(GCSocialManager&, bool) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveSelfProfile(GCSocialManager&, const GCSocialAccount&) {
    socialNetworkLoadingState = 0;
}
void GameCanvas::socialManagerReceiveUserProfilesFromUsersID(GCSocialManager&,
                                                             const std::vector<GCSocialAccount>&) {
    socialNetworkLoadingState = 0;
}
