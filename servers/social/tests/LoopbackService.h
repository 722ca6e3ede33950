/*
 * Runs the social service on a loopback port for one test and points the client's process-wide
 * settings at it, and supplies a web platform whose views load the service's pages over real HTTP.
 * LoopbackService opens the store in its own folder, mounts the service on a BoundedServer and
 * serves it from a thread. Only then does it set the client's base URL, credentials, session file
 * and clock. Its destructor restores the HTTP timeout, stops the server and clears the clock and
 * session file. LoopbackWebView performs each load itself, one redirect hop at a time, asking its
 * listener before each hop, and LoopbackWebPlatform keeps a pointer to every view it makes.
 */
#pragma once
// The social service on a loopback port for one test, with its own folder and a settable clock,
// and a web platform whose dialogs talk to it over HTTP: the test fills a page's form, the
// view follows the service's redirects and hands each navigation to the dialog.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpHangGuard.h"
#include "TempDir.h"
#include "common/BoundedServer.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/HttpClient.h"
#include "platform/WebDialog.h"
#include "social/SocialService.h"
#include "social/SocialStore.h"

class LoopbackService {
  public:
    // The same key and secret go into the service's config and into SNSettings, so requests the
    // client signs are checked against matching credentials.
    static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
    static constexpr const char* kSecret = "fedcba9876543210fedcba9876543210";

    // `adjust` changes the service's settings and `setUpServer` the server's before it starts;
    // `vfs` names the store's SQLite file layer (the default when null).
    explicit LoopbackService(std::function<void(socialservice::ServiceConfig&)> adjust = {},
                             std::function<void(servercommon::BoundedServer&)> setUpServer = {},
                             const char* vfs = nullptr) {
        std::string error;
        // The store lives in the test's own folder; vfs is passed straight through so a test can
        // open the file over its own SQLite layer.
        store = socialservice::SocialStore::open(dir.file("social.sqlite"), error, vfs);
        socialservice::ServiceConfig config;
        config.apiKey = kKey;
        config.apiSecret = kSecret;
        config.dataDir = dir.file("data");
        config.maxPhotoBytes = 64 * 1024;
        config.sessionSeconds = 3600;
        // The service reads the clock through this lambda on each use, so a test that moves `now`
        // moves the service's time without rebuilding anything.
        config.now = [this] { return now.load(); };
        // adjust runs after the defaults, so what it sets wins, and before the service is built,
        // which is when the config is taken.
        if (adjust) adjust(config);
        service = std::make_unique<socialservice::SocialService>(*store, config);
        // Routes are mounted first, so setUpServer sees a server that already carries them, and it
        // runs before the port is bound.
        service->mount(server);
        if (setUpServer) setUpServer(server);
        // Binding to any free port on the loopback address lets tests run side by side; the chosen
        // port is what baseUrl reports.
        port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), so it needs its own thread.
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waiting here keeps the test's first request from reaching the port before the server
        // accepts connections.
        server.waitUntilListening();
        SNSettings::setServerBaseUrl(baseUrl());
        SNSettings::setApiCredentials(kKey, kSecret);
        SNSettings::setSessionFilePath(dir.file("session"));
        // The client's clock reads the same atomic as the service's, as a double, so both sides
        // agree on when sessions expire.
        SNSettings::setNowForTesting([this] { return double(now.load()); });
        // The client's requests to it, and its waits for their replies, only end a hang.
        leastTimeoutBefore = platform::httpLeastTimeoutMs();
        platform::setHttpLeastTimeoutMs(testing_wait::kHangGuardMs);
    }
    ~LoopbackService() {
        platform::setHttpLeastTimeoutMs(leastTimeoutBefore);
        // stop() makes listen_after_bind return so join can finish; a std::thread still joinable
        // when destroyed would call std::terminate.
        server.stop();
        thread.join();
        // Cleared because the clock hook captures this object and the path names its folder, and
        // neither exists after destruction.
        SNSettings::setNowForTesting({});
        SNSettings::setSessionFilePath("");
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Declared first so it exists before the constructor names files in it, and destroyed last,
    // after the store has closed its file.
    TempDir dir;
    // Seconds on both clocks; tests add to it to step time. It is atomic because the server thread
    // reads it while the test thread writes it.
    std::atomic<std::int64_t> now{1700000000};
    std::unique_ptr<socialservice::SocialStore> store;
    std::unique_ptr<socialservice::SocialService> service;
    servercommon::BoundedServer server;
    int port = 0;
    std::thread thread;
    long leastTimeoutBefore = 0;
};

// A dialog view that loads pages of the service over HTTP.
class LoopbackWebView : public platform::WebView {
  public:
    // Only one listener is kept; a later call replaces it.
    void setListener(platform::WebViewListener* l) override { listener = l; }
    void show(const std::string&) override {}
    void setTitle(const std::string&) override {}
    // The request is copied field by field and performed at once, so the listener's callbacks have
    // run before load returns.
    void load(const platform::WebLoadRequest& request) override {
        platform::HttpRequest http;
        http.method = request.method;
        http.url = request.url;
        http.headers = request.headers;
        http.body = request.body;
        perform(http);
    }
    // No script runs: every evaluation answers at once with no result.
    void evaluateScript(const std::string&,
                        std::function<void(std::optional<std::string>)> done) override {
        if (done) done(std::nullopt);
    }
    void close() override { closed = true; }

    // Submits the page's form as the browser would (its hidden fields, then the given ones in
    // their place; escaped; POST).
    void submit(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
        // A hidden field the caller also gives is skipped here and the caller's value appended
        // after, so each name is sent once. Example: hidden state=S1 and nonce=N with fields
        // {state=X} send nonce=N&state=X.
        std::vector<std::pair<std::string, std::string>> all;
        for (const std::string& name : hiddenNames()) {
            bool given = false;
            for (const auto& field : fields) given = given || field.first == name;
            if (!given) all.emplace_back(name, hiddenField(name));
        }
        all.insert(all.end(), fields.begin(), fields.end());
        std::string body;
        for (const auto& [name, value] : all) {
            body += (body.empty() ? "" : "&") + snPercentEscape(name) + "=" + snPercentEscape(value);
        }
        platform::HttpRequest http;
        http.method = "POST";
        http.url = origin() + path;
        http.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        http.body.assign(body.begin(), body.end());
        // The post is offered to the listener as a navigation from the current page first; if it
        // declines, nothing is sent and the page stays as it was.
        if (listener && listener->webViewShouldStartLoad({http.url, currentUrl, false})) {
            perform(http);
        }
    }
    // The value of a hidden field of the page (entities of the page undone).
    std::string hiddenField(const std::string& name) const {
        // Matches only the exact text name="…" value="…" in that order; a missing field gives an
        // empty string.
        const std::string key = "name=\"" + name + "\" value=\"";
        const std::size_t at = page.find(key);
        if (at == std::string::npos) return {};
        const std::size_t start = at + key.size();
        std::string value = page.substr(start, page.find('"', start) - start);
        // &amp; is undone last so an escaped entity stays literal: "&amp;lt;" contains no "&lt;"
        // for the earlier passes and becomes "&lt;" only at the end.
        for (const auto& [entity, text] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                           {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}}) {
            // Searching again from p + 1 skips past the replacement, so "&amp;amp;" becomes
            // "&amp;" and not "&".
            for (std::size_t p = value.find(entity); p != std::string::npos; p = value.find(entity, p + 1)) {
                value.replace(p, entity.size(), text);
            }
        }
        return value;
    }
    // Names in page order, found only where an input is written exactly as <input type="hidden"
    // name="; hiddenField looks up each value separately.
    std::vector<std::string> hiddenNames() const {
        std::vector<std::string> names;
        const std::string key = "<input type=\"hidden\" name=\"";
        for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
            const std::size_t start = at + key.size();
            names.push_back(page.substr(start, page.find('"', start) - start));
        }
        return names;
    }

    platform::WebViewListener* listener = nullptr;
    std::string currentUrl, page;
    bool closed = false;

  private:
    std::string origin() const { return currentUrl.substr(0, currentUrl.find('/', 8)); }
    void perform(platform::HttpRequest http) {
        // At most five requests per navigation; a longer redirect chain ends with no load reported
        // and the page unchanged.
        for (int hop = 0; hop < 5; ++hop) {
            // The client never follows redirects itself, so every hop passes through the listener,
            // which is how a dialog sees its callback URL.
            http.followRedirects = false;
            platform::HttpResponse response =
                platform::httpRequest(http, testing_wait::httpLimits());
            if (!response.redirectUrl.empty() || (response.status >= 300 && response.status < 400)) {
                std::string target = response.redirectUrl;
                // A 3xx reply with no target ends the navigation silently.
                if (target.empty()) return;
                if (!listener || !listener->webViewShouldStartLoad({target, currentUrl, false})) {
                    return;
                }
                // The next hop is a fresh request carrying only the URL: a POST's method, headers
                // and body are not carried over.
                http = platform::HttpRequest();
                http.url = target;
                continue;
            }
            // currentUrl is the last URL actually loaded, which origin() and later submits build
            // on.
            currentUrl = http.url;
            page.assign(response.body.begin(), response.body.end());
            if (listener) {
                // Status 0 marks a request that got no HTTP reply; it is reported as a failure
                // with the client's error text, and whatever body there is still becomes the page.
                if (response.status == 0) {
                    listener->webViewDidFailLoad({"QORJ5WebDialog", 2, response.error});
                } else {
                    listener->webViewDidFinishLoad();
                }
            }
            return;
        }
    }
};

class LoopbackWebPlatform : public platform::WebPlatform {
  public:
    std::unique_ptr<platform::WebView> makeView() override {
        // The caller owns the view; views keeps only a plain pointer so a test can reach the view
        // a dialog made.
        auto view = std::make_unique<LoopbackWebView>();
        views.push_back(view.get());
        return view;
    }
    // Cookies and external opens are ignored; the service's pages carry their state in forms and
    // query strings.
    void setCookie(const std::string&, const std::string&, const std::string&,
                   const std::string&) override {}
    void deleteCookiesForHost(const std::string&) override {}
    void openExternal(const std::string&) override {}
    std::vector<LoopbackWebView*> views;
};
