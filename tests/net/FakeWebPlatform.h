#pragma once
// A scriptable web platform for the dialog tests: records the views made and what they were
// asked to load; the test plays the page's navigations and load events.

#include <memory>
#include <string>
#include <vector>

#include "platform/WebDialog.h"

class FakeWebView : public platform::WebView {
  public:
    void setListener(platform::WebViewListener* listener) override { this->listener = listener; }
    void show(const std::string& t) override {
        shown = true;
        title = t;
    }
    void setTitle(const std::string& t) override { title = t; }
    void load(const platform::WebLoadRequest& request) override { loads.push_back(request); }
    void evaluateScript(const std::string& script,
                        std::function<void(std::optional<std::string>)> done) override {
        scripts.push_back(script);
        if (done) done(script == "document.title" ? std::optional<std::string>(pageTitle)
                                                  : std::nullopt);
    }
    void close() override { closed = true; }

    // A navigation from the current page; true when the view would load it.
    bool navigate(const std::string& url, bool linkActivated = false) {
        const std::string source = loads.empty() ? std::string() : loads.back().url;
        return listener && listener->webViewShouldStartLoad({url, source, linkActivated});
    }

    platform::WebViewListener* listener = nullptr;
    std::vector<platform::WebLoadRequest> loads;
    std::vector<std::string> scripts;
    std::string title, pageTitle = "Page";
    bool shown = false, closed = false;
};

class FakeWebPlatform : public platform::WebPlatform {
  public:
    std::unique_ptr<platform::WebView> makeView() override {
        auto view = std::make_unique<FakeWebView>();
        views.push_back(view.get());
        return view;
    }
    void setCookie(const std::string& name, const std::string& value, const std::string& domain,
                   const std::string&) override {
        cookies.push_back(name + "=" + value + "@" + domain);
    }
    void deleteCookiesForHost(const std::string& host) override { deletedHosts.push_back(host); }
    void openExternal(const std::string& url) override { opened.push_back(url); }

    std::vector<FakeWebView*> views;  // owned by their dialogs
    std::vector<std::string> cookies, deletedHosts, opened;
};
