#include "platform/WebDialog.h"

#include <algorithm>
#include <mutex>

#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<WebPlatform> g_platform;
std::function<std::optional<GameWindowPlace>()> g_windowPlace;  // main thread

// Fails every load on the next turn of the main loop.
class HeadlessWebView : public WebView {
  public:
    // The shared flag dies with the view. A posted task that holds only a weak pointer to it
    // therefore sees it expired and never calls into a destroyed view.
    HeadlessWebView() : m_alive(std::make_shared<bool>(true)) {}
    ~HeadlessWebView() override { *m_alive = false; }
    void setListener(WebViewListener* listener) override { m_listener = listener; }
    void show(const std::string&) override {}
    void setTitle(const std::string&) override {}
    void load(const WebLoadRequest&) override {
        std::weak_ptr<bool> alive = m_alive;
        // Reports the failure on a later main-loop turn rather than inside load. After close(),
        // m_listener is null, so nothing is delivered.
        MainQueue::shared().post([this, alive] {
            if (alive.lock() && m_listener) {
                m_listener->webViewDidFailLoad(
                    {kWebNoDisplayDomain, kWebNoDisplayCode, kWebNoDisplayDescription});
            }
        });
    }
    void evaluateScript(const std::string&,
                        std::function<void(std::optional<std::string>)> done) override {
        // Calls done at once, on the caller's stack, with no result.
        if (done) {
            done(std::nullopt);
        }
    }
    void close() override { m_listener = nullptr; }

  private:
    WebViewListener* m_listener = nullptr;
    std::shared_ptr<bool> m_alive;
};

}  // namespace

// The base returns a non-empty reason, which callers read as "not done".
std::string WebPlatform::driveDialog(const std::optional<std::string>&, bool, double,
                                     const std::function<bool()>&) {
    return kWebNoDisplayDescription;
}

WebPlatform& webPlatform() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_platform) {
        g_platform = makeWebKitPlatform();
        if (!g_platform) {
            g_platform = std::make_shared<HeadlessWebPlatform>();
        }
    }
    return *g_platform;
}

// Passing nullptr makes the next webPlatform() call build the default again.
void setWebPlatform(std::shared_ptr<WebPlatform> platform) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_platform = std::move(platform);
}

std::unique_ptr<WebView> HeadlessWebPlatform::makeView() {
    return std::make_unique<HeadlessWebView>();
}

void HeadlessWebPlatform::setCookie(const std::string& name, const std::string& value,
                                    const std::string& domain, const std::string& path) {
    // A cookie with the same name, domain and path is replaced, and the new one goes to the end.
    std::erase_if(m_cookies, [&](const Cookie& c) {
        return c.name == name && c.domain == domain && c.path == path;
    });
    m_cookies.push_back({name, value, domain, path});
}

void HeadlessWebPlatform::deleteCookiesForHost(const std::string& host) {
    std::erase_if(m_cookies, [&](const Cookie& c) {
        std::string domain = c.domain;
        if (!domain.empty() && domain[0] == '.') {
            domain.erase(0, 1);
        }
        return domain == host ||
               (host.size() > domain.size() &&
                host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                host[host.size() - domain.size() - 1] == '.');
    });
}

void HeadlessWebPlatform::openExternal(const std::string& url) {
    log("No display: cannot open " + url + " in a browser");
}

void setGameWindowPlaceSource(std::function<std::optional<GameWindowPlace>()> source) {
    // Not locked: the source is set and read on the main thread only.
    g_windowPlace = std::move(source);
}

std::optional<GameWindowPlace> gameWindowPlace() {
    return g_windowPlace ? g_windowPlace() : std::nullopt;
}

}  // namespace platform
