#pragma once
// Web dialogs of the social network: a dialog window with a web view that loads one page of
// the service and watches its navigation for "snconnect:" addresses, by which the pages report
// success or cancellation. Login (turns the returned token into a session), permission and feed
// dialogs, and the login button. Main thread only.
//
// Only pages of the service's own web host load in a dialog, and an "snconnect:" success is
// accepted only from a page of that host carrying the dialog's own state value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/SNRequest.h"
#include "net/SNSession.h"
#include "platform/WebDialog.h"

class SNDialog;

class SNDialogDelegate {
  public:
    virtual ~SNDialogDelegate() = default;
    virtual void dialogDidSucceed(SNDialog&) {}
    virtual void dialogDidCancel(SNDialog&) {}
    virtual void dialogDidFailWithError(SNDialog&, const SNError&) {}
    // False: a tapped link to another page is ignored instead of opened in the browser.
    virtual bool dialogShouldOpenURLInExternalBrowser(SNDialog&, const std::string&) {
        return true;
    }
};

using SNQuery = std::vector<std::pair<std::string, std::string>>;

class SNDialog : public platform::WebViewListener, public std::enable_shared_from_this<SNDialog> {
  public:
    static constexpr const char* kDefaultTitle = "Connect to Social Network";
    static constexpr const char* kLoginPath = "/login.php";
    static constexpr const char* kPermissionPath = "/connect/prompt_permission.php";
    static constexpr const char* kFeedPath = "/connect/prompt_feed.php";
    // Interface orientations: 1 portrait, 2 portrait upside down, 3 landscape right,
    // 4 landscape left. The game's window, and so every dialog, is landscape.
    static constexpr int kLandscapeRight = 3;
    // A dialog's own failures: a session reply it cannot take, and a log-in whose session cannot
    // be saved on this computer.
    static constexpr const char* kErrorDomain = "SNDialogErrorDomain";
    static constexpr int kErrorUnusableReply = 1;
    static constexpr int kErrorSessionNotSaved = 2;

    explicit SNDialog(SNSession* session = SNSession::session());
    ~SNDialog() override;

    // Loads the page and opens the window; the dialog stays alive until it ends.
    void show();
    void dismissWithSuccess(bool success, bool animated);
    void dismissWithError(const SNError& error, bool animated);
    void cancel();

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    SNDialogDelegate* delegate() const { return m_delegate; }
    void setDelegate(SNDialogDelegate* delegate) { m_delegate = delegate; }
    SNSession* session() const { return m_session; }
    void setSession(SNSession* session) { m_session = session; }
    bool isShown() const { return m_shown && !m_ended; }
    const std::string& stateValue() const { return m_state; }
    const std::string& loadingURL() const { return m_loadingURL; }

    // Subclass hooks.
    virtual void load() {}
    virtual void dialogWillAppear() {}
    virtual void dialogWillDisappear() {}
    // An accepted "snconnect:" success address.
    virtual void dialogDidSucceedWithURL(const std::string& url);

    // The interface orientation the dialog is laid out for.
    int orientation() const { return m_orientation; }
    // The script that tells a page the orientation: in landscape the page's body carries the
    // attribute orientation="90", otherwise it has none.
    static std::string webOrientationScript(int orientation);
    // Runs it in the page shown now.
    void updateWebOrientation();

    // address?name=value&... with values percent-escaped; the address alone without parameters.
    static std::string generateURL(const std::string& base, const SNQuery& params);
    void loadURL(const std::string& url, const std::string& method, SNQuery get,
                 const SNQuery& post);
    // The service's web host (scheme://host:port).
    static std::string webBaseURL();

    // platform::WebViewListener
    bool webViewShouldStartLoad(const platform::WebNavigation& navigation) override;
    void webViewDidFinishLoad() override;
    void webViewDidFailLoad(const platform::WebLoadError& error) override;
    void webViewDidClose() override { cancel(); }

    // The dialogs being shown (kept alive by this list).
    static std::size_t shownCount();

  protected:
    platform::WebView* view() { return m_view.get(); }
    // The error the dialog ended with; none while shown or after success or cancel.
    const std::optional<SNError>& failure() const { return m_failure; }

  private:
    void dismiss(bool animated);

    SNDialogDelegate* m_delegate = nullptr;
    SNSession* m_session = nullptr;
    std::string m_loadingURL;
    std::unique_ptr<platform::WebView> m_view;
    std::string m_title = kDefaultTitle;
    std::string m_state;
    std::optional<SNError> m_failure;
    int m_orientation = kLandscapeRight;
    bool m_shown = false;
    bool m_ended = false;
};

class SNLoginDialog : public SNDialog, public SNRequestDelegate {
  public:
    using SNDialog::SNDialog;
    ~SNLoginDialog() override;

    bool isLogin() const { return m_isLogin; }
    void setIsLogin(bool isLogin) { m_isLogin = isLogin; }
    bool isSuccess() const { return m_isSuccess; }

    void load() override;
    void loadLoginPage();
    void dialogDidSucceedWithURL(const std::string& url) override;
    void dialogWillDisappear() override;
    void connectToGetSession(const std::string& token);

    // The whole "auth_token" parameter of a success address's query.
    static std::optional<std::string> authTokenOf(const std::string& url);

    void requestDidLoad(SNRequest& request, const SNValue& result) override;
    void requestDidFailWithError(SNRequest& request, const SNError& error) override;

  protected:
    void dropRequest();

    std::shared_ptr<SNRequest> m_getSessionRequest;
    bool m_isSuccess = false;
    bool m_isLogin = false;
};

class SNPermissionDialog : public SNLoginDialog {
  public:
    using SNLoginDialog::SNLoginDialog;
    ~SNPermissionDialog() override;

    const std::string& permission() const { return m_permission; }
    void setPermission(const std::string& permission) { m_permission = permission; }

    void load() override;
    void dialogDidSucceedWithURL(const std::string& url) override;
    void redirectToLogin();
    void redirectToLoginDelayed();

  private:
    std::string m_permission;
    std::uint64_t m_redirectTimer = 0;
    bool m_redirected = false;
    bool m_alerted = false;
};

class SNFeedDialog : public SNDialog {
  public:
    using SNDialog::SNDialog;

    std::int64_t templateBundleId() const { return m_templateBundleId; }
    void setTemplateBundleId(std::int64_t id) { m_templateBundleId = id; }
    const std::string& templateData() const { return m_templateData; }
    void setTemplateData(const std::string& data) { m_templateData = data; }
    const std::string& bodyGeneral() const { return m_bodyGeneral; }
    void setBodyGeneral(const std::string& body) { m_bodyGeneral = body; }

    void load() override;
    // {"template_id": N,"template_data": {...},"body_general": "..."} with the entries that apply.
    std::string generateFeedInfo() const;

  private:
    std::int64_t m_templateBundleId = 0;
    std::string m_templateData;
    std::string m_bodyGeneral;
};

// Logs a connected session out, or opens a login dialog. The game presses it in code.
class SNLoginButton : public SNSessionDelegate {
  public:
    explicit SNLoginButton(SNSession* session = SNSession::session());
    ~SNLoginButton() override;

    int style() const { return m_style; }
    void setStyle(int style);
    SNSession* session() const { return m_session; }
    void setSession(SNSession* session);
    void setHighlighted(bool highlighted);
    void touchUpInside();

    // The image shown now (empty: none).
    const std::string& imageName() const { return m_imageName; }
    std::string buttonImage() const;
    std::string buttonHighlightedImage() const;

    void sessionDidLogin(SNSession& session, std::uint64_t uid) override;
    void sessionDidLogout(SNSession& session) override;

  private:
    void updateImage();

    int m_style = 0;
    SNSession* m_session = nullptr;
    bool m_highlighted = false;
    std::string m_imageName;
};
