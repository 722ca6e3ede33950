/*
 * Shows social-network web pages for login, permission and feed posting in a platform web view,
 * and turns their navigations into dialog results. A static list holds each shown dialog from show
 * until dismiss, which releases it through the main queue. Navigations to the snconnect scheme
 * never load. A cancel ends the dialog, and a success counts only when it comes from a page of the
 * web base origin and carries the dialog's random state. The login dialog trades the page's auth
 * token for a session through an SNRequest. The permission dialog, for offline access, loads the
 * login page after its first success. The login button logs out or opens a login dialog.
 */
#include "net/SNDialog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "net/GCSocialManager.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace {

// Strong references to every shown dialog. An entry is the only owner of a dialog whose creator
// let its pointer go.
std::vector<std::shared_ptr<SNDialog>>& shownDialogs() {
    static std::vector<std::shared_ptr<SNDialog>> dialogs;
    return dialogs;
}

bool hasScheme(const std::string& url, const char* scheme) {
    // scheme must be lower case, since only the URL side is folded. Example: SNConnect:cancel
    // matches snconnect because index 9 holds ':', while snconnect alone is too short to match.
    const std::size_t n = std::char_traits<char>::length(scheme);
    if (url.size() <= n || url[n] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

std::string queryOf(const std::string& url) {
    // Example: x?a=1#f gives a=1, and a URL without '?' gives an empty query.
    const std::size_t question = url.find('?');
    if (question == std::string::npos) {
        return {};
    }
    std::string query = url.substr(question + 1);
    const std::size_t hash = query.find('#');
    if (hash != std::string::npos) {
        query.resize(hash);
    }
    return query;
}

std::optional<std::uint64_t> parseUid(const std::string& text) {
    // At most 20 decimal digits, with no sign or spaces. strtoull then sets ERANGE for digit runs
    // beyond the 64-bit range, such as twenty nines.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) {
        return std::nullopt;
    }
    // 0 passes here; requestDidLoad rejects it.
    return std::uint64_t(value);
}

}  // namespace

SNDialog::SNDialog(SNSession* session)
    : m_session(session), m_view(platform::webPlatform().makeView()), m_state(snRandomHex(16)) {
    m_view->setListener(this);
}

SNDialog::~SNDialog() {
    if (m_view) {
        // The listener is cleared before close, so the view keeps no pointer to a destroyed
        // dialog.
        m_view->setListener(nullptr);
        m_view->close();
    }
}

std::size_t SNDialog::shownCount() { return shownDialogs().size(); }

std::string SNDialog::webBaseURL() {
    // Only scheme, host and port survive, and the port is always written. A server URL that cannot
    // be parsed gives an empty string.
    const auto parts = snParseUrl(SNSettings::serverBaseUrl());
    if (!parts) {
        return {};
    }
    return parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port);
}

void SNDialog::show() {
    // A second show does nothing, also after dismiss, since m_shown is never reset.
    if (m_shown) {
        return;
    }
    m_shown = true;
    // shared_from_this requires the dialog to be owned by a shared_ptr already.
    shownDialogs().push_back(shared_from_this());
    // The request is issued before the view appears, and dialogWillAppear runs last.
    load();
    m_view->show(m_title);
    dialogWillAppear();
}

void SNDialog::setTitle(const std::string& title) {
    m_title = title;
    m_view->setTitle(title);
}

std::string SNDialog::generateURL(const std::string& base, const SNQuery& params) {
    // Names go in as given and values percent-escaped, joined with &. A base that already holds a
    // query gets a second '?'.
    if (params.empty()) {
        return base;
    }
    std::string url = base + "?";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) {
            url += "&";
        }
        url += params[i].first + "=" + snPercentEscape(params[i].second);
    }
    return url;
}

void SNDialog::loadURL(const std::string& url, const std::string& method, SNQuery get,
                       const SNQuery& post) {
    if (const auto parts = snParseUrl(webBaseURL())) {
        platform::webPlatform().setCookie("test_cookie", "1", parts->host, "/");
    }
    // get is a copy, so the caller's list is unchanged. state is always added, and locale only
    // when a language is set.
    get.emplace_back("state", m_state);
    if (const std::string language = SNSettings::language(); !language.empty()) {
        get.emplace_back("locale", language);  // the page's language
    }
    // Remembered so webViewShouldStartLoad recognises this load; dismiss clears it.
    m_loadingURL = generateURL(url, get);
    platform::WebLoadRequest request;
    request.url = m_loadingURL;
    if (!method.empty()) {
        request.method = method;
    }
    std::string upper = request.method;
    for (char& c : upper) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    // Compared in upper case, so post also sends the multipart form. Other methods send neither
    // form fields nor a body.
    if (upper == "POST") {
        request.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") +
                                                         SNRequest::kBoundary);
        request.formFields = post;
        // With no post fields, no body is built.
        if (!post.empty()) {
            SNParams params;
            for (const auto& [name, value] : post) {
                params[name] = value;
            }
            request.body = SNRequest::generatePostBody(params);
        }
    }
    m_view->load(request);
}

bool SNDialog::webViewShouldStartLoad(const platform::WebNavigation& navigation) {
    const std::string webOrigin = snOrigin(webBaseURL());
    // The snconnect scheme is handled here and never loaded, whatever the result.
    if (hasScheme(navigation.url, "snconnect")) {
        std::string rest = navigation.url.substr(std::string("snconnect:").size());
        rest = rest.substr(0, rest.find('?'));
        if (rest == "cancel") {
            // Cancel is accepted from any page, without the origin or state check.
            dismissWithSuccess(false, true);
        } else if (snOrigin(navigation.sourceUrl) != webOrigin ||
                   snQueryValue(queryOf(navigation.url), "state") != m_state) {
            // Success needs both the navigating page to share the web base origin and the
            // address's state parameter to equal m_state. A refused success only logs, and the
            // dialog stays open.
            platform::log("[ERROR] [SNDialog] refused a success address from an unknown page");
        } else {
            dialogDidSucceedWithURL(navigation.url);
        }
        return false;
    }
    // The dialog's own load, and any navigation not marked as link-activated, stay in the view
    // only on the web base origin.
    if (navigation.url == m_loadingURL || !navigation.linkActivated) {
        if (snOrigin(navigation.url) != webOrigin) {
            platform::log("[ERROR] [SNDialog] refused to load a page of another host");
            return false;
        }
        return true;
    }
    // Other link clicks never load in the view. They open externally unless a delegate declines.
    if (!m_delegate || m_delegate->dialogShouldOpenURLInExternalBrowser(*this, navigation.url)) {
        platform::webPlatform().openExternal(navigation.url);
    }
    return false;
}

void SNDialog::webViewDidFinishLoad() {
    std::weak_ptr<SNDialog> weak = weak_from_this();
    // The weak pointer lets the script reply arrive after the dialog is gone. A missing or empty
    // title leaves the current one.
    m_view->evaluateScript("document.title", [weak](std::optional<std::string> title) {
        if (auto self = weak.lock(); self && title && !title->empty()) {
            self->setTitle(*title);
        }
    });
    updateWebOrientation();
}

std::string SNDialog::webOrientationScript(int orientation) {
    // Orientations 3 and 4 set the attribute, and every other value removes it.
    const bool landscape = orientation == 3 || orientation == 4;
    return landscape ? "document.body.setAttribute('orientation', 90);"
                     : "document.body.removeAttribute('orientation');";
}

void SNDialog::updateWebOrientation() {
    m_view->evaluateScript(webOrientationScript(m_orientation), {});
}

void SNDialog::webViewDidFailLoad(const platform::WebLoadError& error) {
    // This one error does not end the dialog. Any other dismisses it with an error carrying the
    // view's domain, code and description.
    if (error.domain == platform::kWebErrorDomain &&
        error.code == platform::kWebErrorFrameLoadInterrupted) {
        return;
    }
    SNError snError;
    snError.domain = error.domain;
    snError.code = error.code;
    snError.description = error.description;
    dismissWithError(snError, true);
}

// The base dialog ignores the URL; subclasses override this to read it.
void SNDialog::dialogDidSucceedWithURL(const std::string&) { dismissWithSuccess(true, true); }

void SNDialog::dismissWithSuccess(bool success, bool animated) {
    // m_ended makes each end run once, so the delegate hears at most one result.
    if (m_ended) {
        return;
    }
    // keep holds the dialog alive through the delegate call and dismiss, which removes it from
    // shownDialogs.
    auto keep = shared_from_this();
    if (m_delegate) {
        if (success) {
            m_delegate->dialogDidSucceed(*this);
        } else {
            m_delegate->dialogDidCancel(*this);
        }
    }
    dismiss(animated);
}

void SNDialog::dismissWithError(const SNError& error, bool animated) {
    if (m_ended) {
        return;
    }
    auto keep = shared_from_this();
    // Stored before the delegate call and dismiss, so dialogWillDisappear can read it through
    // failure().
    m_failure = error;
    if (m_delegate) {
        m_delegate->dialogDidFailWithError(*this, error);
    }
    dismiss(animated);
}

void SNDialog::cancel() { dismissWithSuccess(false, true); }

void SNDialog::dismiss(bool) {
    if (m_ended) {
        return;
    }
    // Set first, so a re-entrant end returns early. dialogWillDisappear runs while the view is
    // still open, which the login dialog needs for its script. Calling dismiss directly tells the
    // delegate nothing.
    m_ended = true;
    dialogWillDisappear();
    m_loadingURL.clear();
    m_view->setListener(nullptr);
    m_view->close();
    // Dropped on the next turn of the main loop, not inside the view's callback.
    auto self = shared_from_this();
    auto& dialogs = shownDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), self), dialogs.end());
    // The posted lambda holds the last reference once the list entry is erased.
    platform::MainQueue::shared().post([self] {});
}

// Login ---------------------------------------------------------------------------------------

SNLoginDialog::~SNLoginDialog() { dropRequest(); }

void SNLoginDialog::load() { loadLoginPage(); }

void SNLoginDialog::loadLoginPage() {
    // With no session, the api key is sent empty.
    loadURL(webBaseURL() + kLoginPath, "GET",
            {{"snconnect", "1"},
             {"connect_display", "touch"},
             {"api_key", session() ? session()->apiKey() : std::string()},
             {"next", "snconnect://success"}},
            {});
}

std::optional<std::string> SNLoginDialog::authTokenOf(const std::string& url) {
    auto token = snQueryValue(queryOf(url), "auth_token");
    // An empty auth_token counts as none. A success without a token then does nothing and leaves
    // the dialog open.
    if (token && token->empty()) {
        return std::nullopt;
    }
    return token;
}

void SNLoginDialog::dialogDidSucceedWithURL(const std::string& url) {
    if (const auto token = authTokenOf(url)) {
        connectToGetSession(*token);
    }
}

void SNLoginDialog::connectToGetSession(const std::string& token) {
    // Drops any earlier request, so only one exchange is in flight and an older reply cannot reach
    // the dialog.
    dropRequest();
    m_getSessionRequest = SNRequest::requestWithSession(session(), this);
    SNParams params;
    params["auth_token"] = token;
    // A session secret is requested when there is no session or the session holds none.
    if (!session() || !session()->apiSecret()) {
        params["generate_session_secret"] = std::string("1");
    }
    if (m_isLogin) {
        // The web log-in is over; the player waits for the session as for any social call.
        if (GCSocialManager* manager = GCSocialManager::sharedInstance()) {
            if (GCSocialDelegate* delegate = manager->delegate()) {
                delegate->socialManagerLoginSessionLoading(*manager);
            }
        }
    }
    const auto proxy = session() ? session()->getSessionProxy() : std::nullopt;
    // A session proxy, when set, takes the request as a post; otherwise the named method is
    // called.
    if (proxy) {
        m_getSessionRequest->post(*proxy, params);
    } else {
        m_getSessionRequest->call("social.auth.getSession", params);
    }
}

void SNLoginDialog::requestDidLoad(SNRequest&, const SNValue& result) {
    dropRequest();
    const auto uid = parseUid(result.fieldText("uid").value_or(""));
    const auto key = result.fieldText("session_key");
    // A reply the dialog cannot take ends it with this error.
    const auto refuse = [this](const char* why, int code = kErrorUnusableReply) {
        SNError error;
        error.domain = kErrorDomain;
        error.code = code;
        error.description = why;
        dismissWithError(error, true);
    };
    // Example: a uid of 00 parses as 0 and is refused, as is 12a. A missing or empty session key,
    // or no session, is refused too.
    if (!uid || *uid == 0 || !key || key->empty() || !session()) {
        refuse("the session reply lacks a user id or a session key");
        return;
    }
    std::optional<std::int64_t> expires;
    // A missing expiry reads as 0 and leaves expires empty. 3600 gives 3600 seconds, while 12x or
    // an empty value fails the check below.
    const std::string expiresText = result.fieldText("expires").value_or("0");
    errno = 0;
    char* end = nullptr;
    const long long seconds = std::strtoll(expiresText.c_str(), &end, 10);
    // An expiry that cannot be read is no session: it would never end.
    if (errno != 0 || end == expiresText.c_str() || *end != '\0') {
        refuse("the session reply's expiry cannot be read");
        return;
    }
    if (seconds != 0) {
        expires = seconds;
    }
    // If begin does not store the session, the dialog ends with kErrorSessionNotSaved instead of
    // the reply error.
    if (!session()->begin(*uid, key, result.fieldText("secret"), expires)) {
        refuse("the session cannot be saved", kErrorSessionNotSaved);
        return;
    }
    session()->resume();
    // Set before dismissing, so dialogWillDisappear does not report a failed login.
    m_isSuccess = true;
    dismissWithSuccess(true, true);
}

void SNLoginDialog::requestDidFailWithError(SNRequest&, const SNError& error) {
    dropRequest();
    dismissWithError(error, true);
}

void SNLoginDialog::dropRequest() {
    if (m_getSessionRequest) {
        // The delegate is cleared before cancel, so nothing the cancel triggers reaches this
        // dialog through the request.
        m_getSessionRequest->setDelegate(nullptr);
        m_getSessionRequest->cancel();
        m_getSessionRequest.reset();
    }
}

void SNLoginDialog::dialogWillDisappear() {
    if (view()) {
        // Runs while the view is still open, since dismiss closes it only afterwards.
        view()->evaluateScript("email.blur();", {});
    }
    // Any unsuccessful end of a login dialog counts here, a cancel included.
    if (!m_isSuccess && m_isLogin) {
        if (GCSocialManager* manager = GCSocialManager::sharedInstance()) {
            // The button's dialog has no delegate of its own: a page that could not be shown
            // (no display, no connection) ends as the manager's other failures do.
            if (failure() && !delegate()) {
                manager->loginDialogFailed(*failure());
            }
            if (GCSocialDelegate* delegate = manager->delegate()) {
                // The manager's delegate hears of it whether or not a failure was recorded.
                delegate->socialManagerTrySocialLoginWithNetworkError(*manager, true);
            }
        }
    }
    // A reply arriving after the dialog ends cannot reach it.
    dropRequest();
}

// Permission ----------------------------------------------------------------------------------

SNPermissionDialog::~SNPermissionDialog() {
    if (m_redirectTimer) {
        // A pending redirect timer is cancelled along with the dialog.
        platform::MainQueue::shared().cancelTimer(m_redirectTimer);
    }
}

void SNPermissionDialog::load() {
    loadURL(webBaseURL() + kPermissionPath, "GET",
            {{"display", "touch"},
             {"api_key", session() ? session()->apiKey() : std::string()},
             {"session_key", session() ? session()->sessionKey().value_or("") : std::string()},
             {"ext_perm", m_permission},
             {"next", "snconnect:success"},
             {"cancel", "snconnect:cancel"}},
            {});
}

void SNPermissionDialog::dialogDidSucceedWithURL(const std::string& url) {
    // For offline access, the first success only leads on to the login page. The success after
    // that goes through the login dialog's token exchange.
    if (m_permission == "offline_access") {
        if (m_redirected) {
            SNLoginDialog::dialogDidSucceedWithURL(url);
        } else {
            redirectToLogin();
        }
        return;
    }
    // Any other permission ends the dialog with success once.
    if (!m_alerted) {
        m_alerted = true;
        dismissWithSuccess(true, true);
    }
}

void SNPermissionDialog::redirectToLogin() {
    // Only one redirect can be pending.
    if (m_redirectTimer) {
        return;
    }
    std::weak_ptr<SNDialog> weak = weak_from_this();
    // The login page is loaded from the main queue after 0.01 s, not inside the navigation check
    // that reported success. The weak pointer makes a timer that outlives the dialog do nothing.
    // The cast is needed because weak_from_this yields the base type.
    m_redirectTimer = platform::MainQueue::shared().postAfter(0.01, [weak] {
        if (auto self = std::dynamic_pointer_cast<SNPermissionDialog>(weak.lock())) {
            self->redirectToLoginDelayed();
        }
    });
}

void SNPermissionDialog::redirectToLoginDelayed() {
    // Cleared so the destructor does not cancel a timer that has already fired.
    m_redirectTimer = 0;
    m_redirected = true;
    loadLoginPage();
}

// Feed ----------------------------------------------------------------------------------------

void SNFeedDialog::load() {
    // As a POST, only display goes in the query; the session keys and feed info travel in the
    // multipart body.
    loadURL(webBaseURL() + kFeedPath, "POST", {{"display", "touch"}},
            {{"api_key", session() ? session()->apiKey() : std::string()},
             {"session_key", session() ? session()->sessionKey().value_or("") : std::string()},
             {"preview", "1"},
             {"callback", "snconnect:success"},
             {"cancel", "snconnect:cancel"},
             {"feed_info", generateFeedInfo()},
             {"feed_target_type", "self_feed"}});
}

std::string SNFeedDialog::generateFeedInfo() const {
    std::vector<std::string> entries;
    // A zero id and empty fields are left out, giving {} when all are. m_templateData goes in
    // unquoted, so it must already be JSON text. Example: id 7 with only a body gives
    // {"template_id": 7,"body_general": ...}, where the body is quoted by snJsonQuote.
    if (m_templateBundleId != 0) {
        entries.push_back("\"template_id\": " + std::to_string(m_templateBundleId));
    }
    if (!m_templateData.empty()) {
        entries.push_back("\"template_data\": " + m_templateData);
    }
    if (!m_bodyGeneral.empty()) {
        entries.push_back("\"body_general\": " + snJsonQuote(m_bodyGeneral));
    }
    std::string joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        joined += (i ? "," : "") + entries[i];
    }
    return "{" + joined + "}";
}

// Login button --------------------------------------------------------------------------------

SNLoginButton::SNLoginButton(SNSession* session) { setSession(session); }

SNLoginButton::~SNLoginButton() {
    // Unregisters so the session keeps no pointer to a destroyed button.
    if (m_session) {
        m_session->removeDelegate(this);
    }
}

void SNLoginButton::setStyle(int style) {
    m_style = style;
    updateImage();
}

void SNLoginButton::setSession(SNSession* session) {
    // Setting the same session again changes nothing. Otherwise the delegate registration moves
    // from the old session to the new one.
    if (session == m_session) {
        return;
    }
    if (m_session) {
        m_session->removeDelegate(this);
    }
    m_session = session;
    if (m_session) {
        m_session->addDelegate(this);
    }
    updateImage();
}

void SNLoginButton::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    updateImage();
}

std::string SNLoginButton::buttonImage() const {
    // A connected session shows the logout images whatever the style. Styles other than 0 and 1
    // get no image.
    if (m_session && m_session->isConnected()) {
        return "SNConnect.bundle/images/logout.png";
    }
    if (m_style == 0) {
        return "SNConnect.bundle/images/login.png";
    }
    if (m_style == 1) {
        return "SNConnect.bundle/images/login2.png";
    }
    return {};
}

std::string SNLoginButton::buttonHighlightedImage() const {
    if (m_session && m_session->isConnected()) {
        return "SNConnect.bundle/images/logout_down.png";
    }
    if (m_style == 0) {
        return "SNConnect.bundle/images/login_down.png";
    }
    if (m_style == 1) {
        return "SNConnect.bundle/images/login2_down.png";
    }
    return {};
}

void SNLoginButton::updateImage() {
    m_imageName = m_highlighted ? buttonHighlightedImage() : buttonImage();
}

void SNLoginButton::touchUpInside() {
    // A connected session logs out instead of opening a dialog.
    if (m_session && m_session->isConnected()) {
        m_session->logout();
        return;
    }
    // After show, the shown list is the dialog's only owner, since this pointer ends here.
    auto dialog = std::make_shared<SNLoginDialog>(m_session);
    dialog->setIsLogin(true);
    dialog->show();
}

// Both session changes refresh the image, since the connection decides which set is shown.
void SNLoginButton::sessionDidLogin(SNSession&, std::uint64_t) { updateImage(); }

void SNLoginButton::sessionDidLogout(SNSession&) { updateImage(); }
