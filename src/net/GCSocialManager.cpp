#include "net/GCSocialManager.h"

#include <algorithm>
#include <chrono>
#include <typeinfo>

#include "net/Reachability.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<GCSocialManager> g_instance;

const char* const kVisibility[] = {"friends", "friends-of-friends", "networks", "everyone",
                                   "custom"};

GCSocialAlbum albumFrom(const SNValue& record) {
    GCSocialAlbum album;
    album.aid = record.fieldText("aid").value_or("");
    album.cover_pid = record.fieldText("cover_pid").value_or("");
    album.created = record.fieldText("created").value_or("");
    album.name = record.fieldText("name").value_or("");
    album.modified = record.fieldText("modified").value_or("");
    album.location = record.fieldText("location").value_or("");
    album.description = record.fieldText("description").value_or("");
    album.link = record.fieldText("link").value_or("");
    album.size = record.fieldText("size").value_or("");
    album.ownerID = record.fieldText("owner").value_or("");
    album.visible = GCSocialAlbum::getVisibilityByString(record.fieldText("visible").value_or(""));
    return album;
}

bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string GCSocialAlbum::getVisibilityStringBy(int visible) {
    return visible >= 0 && visible <= 4 ? kVisibility[visible] : "custom";
}

int GCSocialAlbum::getVisibilityByString(const std::optional<std::string>& text) {
    if (text) {
        for (int i = 0; i < 5; ++i) {
            if (*text == kVisibility[i]) {
                return i;
            }
        }
    }
    return 4;
}

GCSocialManager* GCSocialManager::getInstanceWithApiKeyAndApiSecret(
    const std::optional<std::string>& key, const std::optional<std::string>& secret) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance) {
        return g_instance.get();
    }
    if (!key || !secret || key->empty() || secret->empty()) {
        platform::log("[ERROR] [GCSocialManager] getInstanceWithApiKeyandApiSecret, you must "
                      "enter apiKey and apiSecret");
        return nullptr;
    }
    g_instance = std::make_unique<GCSocialManager>(*key, *secret);
    return g_instance.get();
}

GCSocialManager* GCSocialManager::sharedInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance.get();
}

void GCSocialManager::destroy() {
    std::unique_ptr<GCSocialManager> old;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        old = std::move(g_instance);
    }
}

GCSocialManager::GCSocialManager(const std::string& key, const std::string& secret)
    : m_apiKey(key), m_apiSecret(secret) {
    // A blocking call's wait covers a network transfer: never shorter than the least time
    // limit the HTTP client gives one.
    m_waitSeconds = std::max(kWaitSeconds, double(platform::httpLeastTimeoutMs()) / 1000.0);
    m_session = SNSession::sessionForApplication(key, secret, this);
    m_loginButton = std::make_unique<SNLoginButton>(m_session.get());
    m_loginButton->setStyle(1);
    // Until the first login-state check: a session the player saved in an earlier run.
    m_hasSavedSession = m_session->hasSavedSession();
}

GCSocialManager::~GCSocialManager() {
    *m_alive = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_currentRequest) {
            m_currentRequest->setDelegate(nullptr);
            m_currentRequest.reset();
        }
        for (const auto& weak : m_abandoned) {
            if (const auto request = weak.lock()) {
                request->setDelegate(nullptr);
            }
        }
    }
    m_loginButton.reset();
    m_session.reset();
}

bool GCSocialManager::checkReachibility() {
    const auto parts = snParseUrl(SNSettings::serverBaseUrl());
    bool networkPresent = false;
    if (parts && !parts->host.empty() &&
        Reachability::sharedReachability().gate(parts->host, parts->port, &networkPresent)) {
        m_isLogin = m_session->isConnected();
        return true;
    }
    m_isLogin = false;
    m_refusedWithNetwork = networkPresent;
    if (m_delegate) {
        m_delegate->socialManagerNetworkNotAvailable(*this);
    }
    setRequestState(0);
    return false;
}

void GCSocialManager::updateLoginState(bool reachable) {
    // resume tells the session's delegates (this one too) of a saved login.
    m_isLogin = reachable && (m_session->isConnected() ||
                              (m_session->resume() && m_session->isConnected()));
    // Read here, not from drawing: a session that would resume once the host answers.
    m_hasSavedSession = m_isLogin.load() || m_session->hasSavedSession();
}

bool GCSocialManager::hasSession() const {
    return m_session->isConnected() || m_hasSavedSession.load();
}

void GCSocialManager::setRequestState(int state) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requestState = state;
    }
    m_changed.notify_all();
}

bool GCSocialManager::onMainThreadRefused(const char* call) {
    if (platform::MainQueue::shared().isMainThread()) {
        platform::logf("[ERROR] [GCSocialManager] %s must not block the main thread", call);
        return true;
    }
    return false;
}

// Both waits end on a quit as well, then without a notice: the run is ending.
bool GCSocialManager::waitForNetworkIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (platform::waitUnlessQuit(m_changed, lock, m_waitSeconds.load(),
                                 [this] { return m_requestState.load() == 0; })) {
        return true;
    }
    lock.unlock();
    if (m_delegate && !platform::quitRequested()) {
        m_delegate->socialManagerNetworkTimeout(*this);
    }
    return false;
}

bool GCSocialManager::waitForActionFinish(int state) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (platform::waitUnlessQuit(m_changed, lock, m_waitSeconds.load(),
                                 [&] { return m_requestState.load() != state; })) {
        return m_replied;
    }
    // The caller gives up: a later reply to this request is not delivered (it is no longer the
    // current one). The request is the main thread's: it forgets its delegate there.
    if (auto abandoned = std::move(m_currentRequest)) {
        m_abandoned.push_back(abandoned);
        platform::MainQueue::shared().post([abandoned] { abandoned->setDelegate(nullptr); });
    }
    m_requestState = 0;
    lock.unlock();
    m_changed.notify_all();
    if (m_delegate && !platform::quitRequested()) {
        m_delegate->socialManagerNetworkTimeout(*this);
    }
    return false;
}

void GCSocialManager::clearResult(int state) {
    switch (state) {
        case 1:
        case 2: m_statusUpdatePermitted = false; break;
        case 3:
        case 7: m_setStatusSuccess = false; break;
        case 4:
        case 6: m_tempReturnList.reset(); break;
        case 5: m_friendProfiles.reset(); break;
        case 8: m_albumList.reset(); break;
        case 9: m_tempAlbum.reset(); break;
        case 10: m_tempAlbumImage.reset(); break;
        default: break;
    }
}

bool GCSocialManager::blockingCall(int state, CallArgs args) {
    if (!checkReachibility()) {
        return false;
    }
    if (onMainThreadRefused("a blocking call")) {
        return false;
    }
    if (!waitForNetworkIdle()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        clearResult(state);
        m_replied = false;
        m_requestState = state;
    }
    m_changed.notify_all();
    std::weak_ptr<bool> alive = m_alive;
    platform::MainQueue::shared().post([this, alive, state, args = std::move(args)] {
        if (alive.lock()) {
            internalCall(state, args);
        }
    });
    if (!m_isBlocked) {
        return false;
    }
    return waitForActionFinish(state);
}

void GCSocialManager::internalCall(int state, const CallArgs& args) {
    if (!checkReachibility() || m_requestState.load() != state) {
        return;
    }
    std::string method;
    SNParams params;
    switch (state) {
        case 1:
            method = "social.users.hasAppPermission";
            params["ext_perm"] = std::string("status_update");
            break;
        case 2:
            method = "social.auth.revokeExtendedPermission";
            params["perm"] = std::string("status_update");
            break;
        case 3:
        case 9:
        case 10:
            method = state == 3 ? "social.feed.publishUserAction"
                                : state == 9 ? "social.photos.createAlbum" : "social.photos.upload";
            params = args.params;
            break;
        case 4: method = "social.friends.get"; break;
        case 5: {
            method = "social.profiles.query";
            const auto query = profileQuery(args.uids);
            if (!query) {
                SNError error{"GCSocialManager", 1, "a user id is not a number", {}};
                failed(error);
                return;
            }
            params["query"] = *query;
            break;
        }
        case 6: {
            method = "social.notifications.send";
            std::string ids;
            for (std::size_t i = 0; i < args.uids.size(); ++i) {
                ids += (i ? "," : "") + args.uids[i];
            }
            params["to_ids"] = ids;
            params["notification"] = args.text;
            params["type"] = std::string("app_to_user");
            platform::logf("Send message: [%s] to friends: [%s]", args.text.c_str(), ids.c_str());
            break;
        }
        case 7:
            method = "social.users.setStatus";
            params["status"] = args.text;
            break;
        case 8: method = "social.photos.getAlbums"; break;
        default: platform::log("Nothing to process _internalCall"); return;
    }
    auto request = SNRequest::requestWithSession(m_session.get(), this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_currentRequest) {
            m_currentRequest->setDelegate(nullptr);
        }
        m_currentRequest = request;
        m_currentRequestState = state;
        std::erase_if(m_abandoned, [](const auto& weak) { return weak.expired(); });
    }
    request->call(method, params);
}

std::optional<std::string> GCSocialManager::profileQuery(const std::vector<std::string>& uids) {
    std::string query = kProfileQueryPrefix;
    for (std::size_t i = 0; i < uids.size(); ++i) {
        if (!isDecimal(uids[i])) {
            return std::nullopt;
        }
        query += (i ? " OR uid == " : "uid == ") + uids[i];
    }
    return query;
}

void GCSocialManager::requestDidLoad(SNRequest& request, const SNValue& result) {
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_currentRequest.get() != &request) {
            return;
        }
        m_currentRequest.reset();
        state = m_requestState.load();
    }
    handleReply(state, result);
}

bool GCSocialManager::replyFits(int state, const SNValue& result) {
    const auto isList = [&](const char* entryField) {
        return result.kind == SNValue::List &&
               (!entryField || std::all_of(result.list.begin(), result.list.end(),
                                           [&](const SNValue& entry) {
                                               return entry.fieldText(entryField).has_value();
                                           }));
    };
    const auto hasId = [&](const char* name) {
        return result.kind == SNValue::Record && !result.fieldText(name).value_or("").empty();
    };
    switch (state) {
        case 1:
        case 2: return result.isText() && (result.text == "0" || result.text == "1");
        case 3: {
            if (!isList(nullptr) || result.list.empty()) {
                return false;
            }
            const auto published = result.list[0].fieldText("feed_publishUserAction_response_elt");
            return published == "0" || published == "1";
        }
        case 4:
        case 5: return isList("uid");
        case 8: return isList(nullptr);
        case 9: return hasId("aid");
        case 10: return hasId("pid");
        default: return result.kind == SNValue::Text || result.kind == SNValue::Null;
    }
}

void GCSocialManager::handleReply(int state, const SNValue& result) {
    if (state != 0 && !replyFits(state, result)) {
        failed(SNError{"GCSocialManager", 1, "the reply does not fit the call", {}}, state);
        return;
    }
    const bool isOne = result.isText() && result.text == "1";
    std::unique_lock<std::mutex> lock(m_mutex);
    GCSocialDelegate* d = m_delegate;
    switch (state) {
        case 1:
        case 2: {
            m_statusUpdatePermitted = isOne;
            lock.unlock();
            if (d && state == 1) d->socialManagerReceiveStatusUpdatePermitted(*this, isOne);
            if (d && state == 2) d->socialManagerReceiveRevokeStatusUpdate(*this, isOne);
            break;
        }
        case 3: {
            if (result.list[0].fieldText("feed_publishUserAction_response_elt") != "1") {
                lock.unlock();
                // The service declined the story: a failed post.
                failed(SNError{"GCSocialManager", 2, "the service did not publish the story", {}},
                       state);
                return;
            }
            m_setStatusSuccess = true;
            lock.unlock();
            if (d) d->socialManagerReceivePublishFeedWithoutResponse(*this, true);
            break;
        }
        case 4: {
            std::vector<std::string> uids;
            for (const SNValue& entry : result.list) {
                if (auto uid = entry.fieldText("uid")) {
                    uids.push_back(*uid);
                }
            }
            m_tempReturnList = uids;
            lock.unlock();
            if (d) d->socialManagerReceiveFriendList(*this, uids);
            break;
        }
        case 5: {
            std::vector<GCSocialAccount> accounts;
            for (const SNValue& entry : result.list) {
                GCSocialAccount a;
                a.displayName = entry.fieldText("name").value_or("");
                a.emailAddress = entry.fieldText("proxied_email").value_or("");
                a.profileURL = entry.fieldText("profile_url").value_or("");
                a.smallImage = entry.fieldText("pic_square").value_or("");
                a.userID = entry.fieldText("uid").value_or("");
                a.firstName = entry.fieldText("first_name").value_or("");
                a.lastName = entry.fieldText("last_name").value_or("");
                accounts.push_back(std::move(a));
            }
            m_friendProfiles = accounts;
            lock.unlock();
            if (d) {
                if (accounts.size() == 1 && accounts[0].userID == getUserID()) {
                    d->socialManagerReceiveSelfProfile(*this, accounts[0]);
                } else {
                    d->socialManagerReceiveUserProfilesFromUsersID(*this, accounts);
                }
            }
            break;
        }
        case 6: {
            std::vector<std::string> ids;
            if (result.isText() && !result.text.empty()) {
                std::size_t start = 0;
                for (;;) {
                    const std::size_t comma = result.text.find(',', start);
                    ids.push_back(result.text.substr(start, comma - start));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            m_tempReturnList = ids;
            lock.unlock();
            if (d) d->socialManagerReceiveNotificationToUsers(*this, ids);
            break;
        }
        case 7:
            m_setStatusSuccess = isOne;
            lock.unlock();
            if (d) d->socialManagerReceiveSetStatusResponse(*this, isOne);
            break;
        case 8: {
            std::vector<GCSocialAlbum> albums;
            for (const SNValue& entry : result.list) {
                albums.push_back(albumFrom(entry));
            }
            m_albumList = albums;
            lock.unlock();
            if (d) d->socialManagerReceiveAlbumList(*this, albums);
            break;
        }
        case 9:
        case 10: {
            if (state == 9) {
                GCSocialAlbum album = albumFrom(result);
                m_tempAlbum = album;
                lock.unlock();
                if (d) d->socialManagerReceiveCreateAlbumResponse(*this, album);
            } else {
                GCSocialAlbumImage image;
                image.pid = result.fieldText("pid").value_or("");
                image.aid = result.fieldText("aid").value_or("");
                image.caption = result.fieldText("caption").value_or("");
                image.owner = result.fieldText("owner").value_or("");
                image.src = result.fieldText("src").value_or("");
                image.src_big = result.fieldText("src_big").value_or("");
                image.src_small = result.fieldText("src_small").value_or("");
                image.link = result.fieldText("link").value_or("");
                image.created = result.fieldText("created").value_or("");
                image.story_snid = result.fieldText("story_snid").value_or("");
                m_tempAlbumImage = image;
                lock.unlock();
                if (d) d->socialManagerReceiveUploadPhotoResponse(*this, image);
            }
            break;
        }
        default: lock.unlock(); break;
    }
    {
        std::lock_guard<std::mutex> relock(m_mutex);
        m_replied = state != 0;
        m_requestState = 0;
    }
    m_changed.notify_all();
}

void GCSocialManager::requestDidFailWithError(SNRequest& request, const SNError& error) {
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_currentRequest.get() != &request) {
            return;
        }
        m_currentRequest.reset();
        state = m_currentRequestState;
    }
    failed(error, state);
}

void GCSocialManager::failed(const SNError& error, int state) {
    setRequestState(0);
    platform::logf("Error(%d) %s", error.code, error.description.c_str());
    GCSocialDelegate* d = m_delegate;
    const bool transport = error.domain == SNRequest::kTransportErrorDomain;
    if (error.code == SNRequest::kErrorSessionInvalid) {
        logoutSocial();
        if (d) {
            d->socialManagerSessionExpired(*this);
        }
    } else if (error.domain == platform::kWebNoDisplayDomain &&
               error.code == platform::kWebNoDisplayCode) {
        if (d) {
            d->socialManagerWebDialogCannotShow(*this);
        }
    } else if (error.domain == SNDialog::kErrorDomain &&
               error.code == SNDialog::kErrorSessionNotSaved) {
        if (d) {
            d->socialManagerLoginNotKept(*this);
        }
    } else if (transport && error.code == SNRequest::kTransportTimedOut) {
        if (d) {
            d->socialManagerNetworkTimeout(*this);
        }
    } else if ((transport && error.code == SNRequest::kTransportCannotConnect) ||
               error.domain == platform::kWebNetworkErrorDomain) {
        // The host answered the gate, so the network was there.
        m_refusedWithNetwork = true;
        if (d) {
            d->socialManagerNetworkNotAvailable(*this);
        }
    } else if (state == 3 && error.code == kErrorPermissionDenied && !transport &&
               m_permissionPageAsked.load()) {
        if (d) {
            d->socialManagerAwaitingPermission(*this);
        }
    } else if (d) {
        d->socialManagerServiceFailed(*this);
    }
}

void GCSocialManager::dialogDidSucceed(SNDialog& dialog) {
    if (m_delegate) {
        if (typeid(dialog) == typeid(SNPermissionDialog)) {
            m_delegate->socialManagerTryGrantPermissiomWithNetworkError(*this, false);
        } else if (typeid(dialog) == typeid(SNFeedDialog)) {
            m_delegate->socialManagerTryPublishFeedWithNetworkError(*this, false);
        }
    }
    setRequestState(0);
}

void GCSocialManager::dialogDidCancel(SNDialog& dialog) {
    if (m_delegate) {
        if (typeid(dialog) == typeid(SNPermissionDialog)) {
            m_delegate->socialManagerTryGrantPermissiomWithNetworkError(*this, true);
        } else if (typeid(dialog) == typeid(SNLoginDialog)) {
            m_delegate->socialManagerTrySocialLoginWithNetworkError(*this, true);
        } else if (typeid(dialog) == typeid(SNFeedDialog)) {
            m_delegate->socialManagerTryPublishFeedWithNetworkError(*this, true);
        }
    }
    setRequestState(0);
}

void GCSocialManager::dialogDidFailWithError(SNDialog&, const SNError& error) { failed(error); }

void GCSocialManager::sessionDidLogin(SNSession&, std::uint64_t) {
    m_isLogin = m_session->isConnected();
    if (m_delegate) {
        m_delegate->socialManagerTrySocialLoginWithNetworkError(*this, false);
    }
}

void GCSocialManager::sessionDidLogout(SNSession&) {
    m_isLogin = false;
    m_hasSavedSession = false;
    platform::log("Social Network Logout");
}

void GCSocialManager::setDelegate(GCSocialDelegate* delegate) {
    m_delegate = delegate;
    if (delegate) {
        refreshLoginState();
    }
}

bool GCSocialManager::isLogin() {
    refreshLoginState();
    if (m_isLogin.load()) {
        return true;
    }
    // The host answered the last check: a session in memory counts at once, and a saved one is
    // resumed here (a file read, at most once per check interval while logged out).
    const auto parts = snParseUrl(SNSettings::serverBaseUrl());
    if (!parts || Reachability::sharedReachability().lastVerdict(parts->host, parts->port) != true) {
        return false;
    }
    if (m_session->isConnected()) {
        m_isLogin = true;
        return true;
    }
    const double now = platform::clock().now();
    if (now >= m_nextResumeAt.load()) {
        m_nextResumeAt = now + Reachability::kRecheckSeconds;
        if (m_session->resume() && m_session->isConnected()) {
            m_isLogin = true;
        }
    }
    return m_isLogin.load();
}

void GCSocialManager::refreshLoginState() {
    const auto parts = snParseUrl(SNSettings::serverBaseUrl());
    if (parts && !parts->host.empty()) {
        std::weak_ptr<bool> alive = m_alive;
        Reachability::sharedReachability().checkInBackground(
            parts->host, parts->port, [this, alive](bool reachable) {
                platform::MainQueue::shared().post([this, alive, reachable] {
                    if (const auto live = alive.lock(); live && *live) {
                        updateLoginState(reachable);
                    }
                });
            });
    }
}

void GCSocialManager::loginDialogFailed(const SNError& error) { failed(error); }

void GCSocialManager::showSocialLogin() {
    if (!checkReachibility()) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    platform::MainQueue::shared().post([this, alive] {
        if (alive.lock() && !m_session->isConnected() && !m_session->resume()) {
            if (m_delegate) {
                m_delegate->socialManagerLoginDialogWillShow(*this);
            }
            m_loginButton->touchUpInside();
        }
    });
}

void GCSocialManager::logoutSocial() {
    if (!checkReachibility()) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    platform::MainQueue::shared().post([this, alive] {
        if (alive.lock() && m_session->isConnected()) {
            m_loginButton->touchUpInside();
        }
    });
}

std::string GCSocialManager::getUserID() const { return std::to_string(m_session->uid()); }

bool GCSocialManager::isUserProfileSettingPermitted() {
    if (!blockingCall(1, {})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statusUpdatePermitted;
}

bool GCSocialManager::sendRevokeStatusUpdateRequest() {
    if (!blockingCall(2, {})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statusUpdatePermitted;
}

bool GCSocialManager::requestForUserProfileSettingPermission() {
    if (!checkReachibility()) {
        return false;
    }
    const bool wasBlocked = m_isBlocked;
    m_isBlocked = true;
    m_permissionPageAsked = false;
    const bool answered = blockingCall(1, {});
    bool permitted = false;
    if (answered) {
        std::lock_guard<std::mutex> lock(m_mutex);
        permitted = m_statusUpdatePermitted;
    }
    // A failed check (the delegate was told why) opens no page: the service refused nothing.
    if (answered && permitted) {
        platform::log("Already permitted");
    } else if (answered) {
        m_permissionPageAsked = true;
        std::weak_ptr<bool> alive = m_alive;
        platform::MainQueue::shared().post([this, alive] {
            if (!alive.lock()) {
                return;
            }
            auto dialog = std::make_shared<SNPermissionDialog>(m_session.get());
            dialog->setPermission("status_update");
            dialog->setDelegate(this);
            dialog->show();
        });
    }
    m_isBlocked = wasBlocked;
    return answered;
}

bool GCSocialManager::publishFeedWithoutPrompt(std::int64_t templateBundleID,
                                               const std::string& templateData) {
    CallArgs args;
    args.params["template_bundle_id"] = std::to_string(templateBundleID);
    args.params["template_data"] = templateData;
    if (!blockingCall(3, std::move(args))) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setStatusSuccess;
}

void GCSocialManager::publishFeed(std::int64_t templateBundleID, const std::string& templateData) {
    if (!checkReachibility() || onMainThreadRefused("publishFeed") || !waitForNetworkIdle()) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    platform::MainQueue::shared().post([this, alive, templateBundleID, templateData] {
        if (!alive.lock()) {
            return;
        }
        setRequestState(3);
        auto dialog = std::make_shared<SNFeedDialog>(m_session.get());
        dialog->setTemplateBundleId(templateBundleID);
        dialog->setTemplateData(templateData);
        dialog->setDelegate(this);
        dialog->show();
    });
}

std::optional<std::vector<std::string>> GCSocialManager::getUserFriendList() {
    if (!blockingCall(4, {})) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tempReturnList;
}

std::optional<std::vector<GCSocialAccount>> GCSocialManager::getUserProfileFromUsersID(
    const std::vector<std::string>& uids) {
    CallArgs args;
    args.uids = uids;
    if (!blockingCall(5, std::move(args))) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_friendProfiles;
}

std::optional<GCSocialAccount> GCSocialManager::getSelfUserProfile() {
    const auto profiles = getUserProfileFromUsersID({getUserID()});
    if (!profiles || profiles->size() != 1) {
        return std::nullopt;
    }
    return profiles->front();
}

std::optional<std::vector<std::string>> GCSocialManager::sendNotification(
    const std::string& message, const std::vector<std::string>& uids) {
    CallArgs args;
    args.uids = uids;
    args.text = message;
    if (!blockingCall(6, std::move(args))) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tempReturnList;
}

bool GCSocialManager::setStatus(const std::string& status) {
    CallArgs args;
    args.text = status;
    if (!blockingCall(7, std::move(args))) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setStatusSuccess;
}

std::optional<std::vector<GCSocialAlbum>> GCSocialManager::getAlbumList() {
    if (!blockingCall(8, {})) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_albumList;
}

std::optional<GCSocialAlbum> GCSocialManager::createAlbum(const std::string& name,
                                                          const std::string& description,
                                                          int visible) {
    if (name.empty() || description.empty()) {
        platform::log("[ERROR] createAlbum with invalid parameters");
        setRequestState(0);
        return std::nullopt;
    }
    CallArgs args;
    args.params["name"] = name;
    args.params["description"] = description;
    args.params["visible"] = GCSocialAlbum::getVisibilityStringBy(visible);
    if (!blockingCall(9, std::move(args))) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tempAlbum;
}

std::optional<GCSocialAlbumImage> GCSocialManager::uploadPhoto(
    const std::optional<SNPicture>& picture, const std::string& aid, const std::string& caption) {
    if (!picture || picture->jpeg.empty() || aid.empty() || caption.empty()) {
        platform::log("[ERROR] uploadPhoto with invalid parameters");
        setRequestState(0);
        return std::nullopt;
    }
    CallArgs args;
    args.params["aid"] = aid;
    args.params["caption"] = caption;
    args.params["picture"] = *picture;
    if (!blockingCall(10, std::move(args))) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tempAlbumImage;
}
