#pragma once
// Web pages in a dialog over the game: a web view with navigation decisions, load events,
// script evaluation and the shared cookie store. The default platform has no display and
// fails every load with a clear error; a real view or a test double replaces it.
// Everything here runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Geometry.h"

namespace platform {

struct WebNavigation {
    std::string url;
    std::string sourceUrl;   // the page the navigation starts from (empty: none)
    bool linkActivated = false;  // a tapped link
};

struct WebLoadError {
    std::string domain;
    int code = 0;
    std::string description;
};

// The frame load was interrupted by a navigation the listener refused (ignored by dialogs).
constexpr const char* kWebErrorDomain = "WebKitErrorDomain";
constexpr int kWebErrorFrameLoadInterrupted = 102;
// A page that could not be fetched (no connection to its host, say).
constexpr const char* kWebNetworkErrorDomain = "WebKitNetworkError";
// Without a display no view can be shown: every load fails with this domain and code.
constexpr const char* kWebNoDisplayDomain = "QORJ5WebDialog";
constexpr int kWebNoDisplayCode = 1;
constexpr const char* kWebNoDisplayDescription = "web dialogs need a display; none is available";

class WebViewListener {
  public:
    virtual ~WebViewListener() = default;
    // True: load it in the view.
    virtual bool webViewShouldStartLoad(const WebNavigation& navigation) = 0;
    virtual void webViewDidFinishLoad() = 0;
    virtual void webViewDidFailLoad(const WebLoadError& error) = 0;
    // The player closed the window.
    virtual void webViewDidClose() {}
};

struct WebLoadRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;  // a POST's multipart body
    // The same body as form fields (a view that cannot send a body posts them as a form).
    std::vector<std::pair<std::string, std::string>> formFields;
};

class WebView {
  public:
    virtual ~WebView() = default;
    virtual void setListener(WebViewListener* listener) = 0;
    // Opens the dialog window with its title.
    virtual void show(const std::string& title) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void load(const WebLoadRequest& request) = 0;
    // Runs the script in the page; done gets its result as text (none on failure).
    virtual void evaluateScript(const std::string& script,
                                std::function<void(std::optional<std::string>)> done) = 0;
    // Closes the window; no listener message follows.
    virtual void close() = 0;
};

class WebPlatform {
  public:
    virtual ~WebPlatform() = default;
    virtual std::unique_ptr<WebView> makeView() = 0;
    virtual void setCookie(const std::string& name, const std::string& value,
                           const std::string& domain, const std::string& path) = 0;
    virtual void deleteCookiesForHost(const std::string& host) = 0;
    // Opens the address in the system browser.
    virtual void openExternal(const std::string& url) = 0;
    // Scripted runs (main thread): waits, running the dialogs' loop for at most `seconds`,
    // until the last dialog shown is open with its page loaded, then acts on it. No script:
    // closes it as the player's close button does and waits until its window is gone. A
    // script: runs it in the page and waits for its end (an answer "false" is a failure); with
    // thenNavigates, also until the page has gone on (a navigation was decided and no page is
    // loading) or the dialog closed. Empty when done, else why not. The wait also ends once
    // `cutShort` (when given) answers true.
    virtual std::string driveDialog(const std::optional<std::string>& script, bool thenNavigates,
                                    double seconds,
                                    const std::function<bool()>& cutShort = nullptr);
};

// The game's window on the desktop: its top-left in screen pixels and its scale (pixels per
// point of the 480 x 320 landscape screen).
struct GameWindowPlace {
    int x = 0;
    int y = 0;
    int scale = 1;
};

// The web dialog's place on the desktop (screen pixels): the game's window less 10 points on
// each side.
inline Rect webDialogFrame(const GameWindowPlace& place) {
    constexpr int kWidth = 480, kHeight = 320, kMargin = 10;
    const int s = place.scale < 1 ? 1 : place.scale;
    return {float(place.x + kMargin * s), float(place.y + kMargin * s),
            float((kWidth - 2 * kMargin) * s), float((kHeight - 2 * kMargin) * s)};
}

// Main thread: the display tells where its window is (null when it closes); dialogs ask.
void setGameWindowPlaceSource(std::function<std::optional<GameWindowPlace>()> source);
std::optional<GameWindowPlace> gameWindowPlace();

// The platform in use: WebKitGTK when built with it and a display is available (and
// QORJ5_WEB_DIALOGS is not "headless"), else headless, unless replaced; nullptr restores the
// default.
WebPlatform& webPlatform();
// The WebKitGTK platform; none without WebKitGTK in the build, without a display, or with
// QORJ5_WEB_DIALOGS=headless.
std::shared_ptr<WebPlatform> makeWebKitPlatform();
void setWebPlatform(std::shared_ptr<WebPlatform> platform);

// No display: views fail to load with kWebNoDisplayDomain and kWebNoDisplayCode.
class HeadlessWebPlatform : public WebPlatform {
  public:
    std::unique_ptr<WebView> makeView() override;
    void setCookie(const std::string& name, const std::string& value, const std::string& domain,
                   const std::string& path) override;
    void deleteCookiesForHost(const std::string& host) override;
    void openExternal(const std::string& url) override;

    struct Cookie {
        std::string name, value, domain, path;
    };
    std::vector<Cookie> cookies() const { return m_cookies; }

  private:
    std::vector<Cookie> m_cookies;
};

}  // namespace platform
