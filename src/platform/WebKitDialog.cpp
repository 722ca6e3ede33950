// Web dialogs with WebKitGTK: a window over the game holding a web view. GTK's loop is run from
// our main loop (a repeating main-queue task while a window is open). Built as a module that
// the game loads on the first web dialog, so WebKitGTK and its libraries are not loaded at start;
// the module takes the game's own symbols (log, main queue) from the program.

#include <memory>

#include "platform/WebDialog.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace platform {

namespace {

int g_openViews = 0;
bool g_pumping = false;

// Runs GTK's pending events while a window is open (one chain of turns at a time).
void pumpGtk() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_pumping = g_openViews > 0;
    if (g_pumping) {
        MainQueue::shared().postAfter(0.01, pumpGtk);
    }
}

std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

class WebKitView : public WebView {
  public:
    WebKitView() : m_alive(std::make_shared<bool>(true)) {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(m_window), 460, 420);
        gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
        gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(m_window, "delete-event", G_CALLBACK(onDelete), this);
        ++g_openViews;
        if (!g_pumping) {
            g_pumping = true;
            MainQueue::shared().post(pumpGtk);
        }
    }
    ~WebKitView() override {
        *m_alive = false;
        close();
    }
    void setListener(WebViewListener* listener) override { m_listener = listener; }
    void show(const std::string& title) override {
        if (m_window) {
            gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
            gtk_widget_show_all(m_window);
        }
    }
    void setTitle(const std::string& title) override {
        if (m_window) gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    }
    void load(const WebLoadRequest& request) override {
        if (!m_view) return;
        m_failed = false;
        if (request.method == "POST") {
            // The view cannot send a body of its own: a page posts the fields as a form.
            std::string html = "<html><body onload=\"document.forms[0].submit()\">"
                               "<form method=\"post\" enctype=\"multipart/form-data\" action=\"" +
                               htmlEscape(request.url) + "\">";
            for (const auto& [name, value] : request.formFields) {
                html += "<input type=\"hidden\" name=\"" + htmlEscape(name) + "\" value=\"" +
                        htmlEscape(value) + "\">";
            }
            html += "</form></body></html>";
            webkit_web_view_load_html(m_view, html.c_str(), request.url.c_str());
            return;
        }
        WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest);
        for (const auto& [name, value] : request.headers) {
            if (headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        webkit_web_view_load_request(m_view, uriRequest);
        g_object_unref(uriRequest);
    }
    void evaluateScript(const std::string& script,
                        std::function<void(std::optional<std::string>)> done) override {
        if (!m_view) {
            if (done) done(std::nullopt);
            return;
        }
        struct Pending {
            std::weak_ptr<bool> alive;
            std::function<void(std::optional<std::string>)> done;
        };
        auto* pending = new Pending{m_alive, std::move(done)};
        webkit_web_view_evaluate_javascript(
            m_view, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, &error);
                std::optional<std::string> text;
                if (value) {
                    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                        char* s = jsc_value_to_string(value);
                        if (s) text = s;
                        g_free(s);
                    }
                    g_object_unref(value);
                }
                if (error) g_error_free(error);
                if (p->alive.lock() && p->done) p->done(text);
            },
            pending);
    }
    void close() override {
        m_listener = nullptr;
        if (m_window) {
            GtkWidget* window = m_window;
            g_signal_handlers_disconnect_by_data(m_view, this);
            g_signal_handlers_disconnect_by_data(window, this);
            webkit_web_view_stop_loading(m_view);
            m_window = nullptr;
            m_view = nullptr;
            gtk_widget_destroy(window);
            --g_openViews;
        }
    }

  private:
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        // The page the navigation comes from: the one whose request is under way (a server
        // redirect moves the view's own address first), else the view's address.
        const char* current = webkit_web_view_get_uri(view);
        const std::string source = !self->m_pendingUri.empty() ? self->m_pendingUri
                                                               : std::string(current ? current : "");
        WebNavigation navigation{uri ? uri : "", source,
                                 webkit_navigation_action_get_navigation_type(action) ==
                                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED};
        g_object_ref(decision);
        const bool allow = self->m_listener && self->m_listener->webViewShouldStartLoad(navigation) &&
                           type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
        if (allow) {
            self->m_pendingUri = navigation.url;
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        g_object_unref(decision);
        return TRUE;
    }
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            self->m_failed = false;
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            self->m_pendingUri.clear();
        } else if (event == WEBKIT_LOAD_FINISHED && !self->m_failed && self->m_listener) {
            self->m_listener->webViewDidFinishLoad();
        }
    }
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                 gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        self->m_failed = true;
        WebLoadError failure{"WebKitNetworkError", error ? error->code : 0,
                             error && error->message ? error->message : "load failed"};
        if (error && error->domain == WEBKIT_POLICY_ERROR) {
            failure.domain = kWebErrorDomain;
        }
        if (self->m_listener) {
            self->m_listener->webViewDidFailLoad(failure);
        }
        return TRUE;
    }
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        if (self->m_listener) {
            self->m_listener->webViewDidClose();
        }
        return TRUE;  // the dialog closes the window itself
    }

    WebViewListener* m_listener = nullptr;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    bool m_failed = false;
    std::string m_pendingUri;  // allowed navigation not yet committed
    std::shared_ptr<bool> m_alive;
};

class WebKitPlatform : public WebPlatform {
  public:
    std::unique_ptr<WebView> makeView() override { return std::make_unique<WebKitView>(); }
    void setCookie(const std::string& name, const std::string& value, const std::string& domain,
                   const std::string& path) override {
        WebKitCookieManager* manager = cookieManager();
        SoupCookie* cookie = soup_cookie_new(name.c_str(), value.c_str(), domain.c_str(),
                                             path.c_str(), -1);
        webkit_cookie_manager_add_cookie(manager, cookie, nullptr, nullptr, nullptr);
        soup_cookie_free(cookie);
    }
    void deleteCookiesForHost(const std::string& host) override {
        WebKitCookieManager* manager = cookieManager();
        const std::string uri = "http://" + host + "/";
        webkit_cookie_manager_get_cookies(
            manager, uri.c_str(), nullptr,
            [](GObject* object, GAsyncResult* result, gpointer) {
                auto* manager = WEBKIT_COOKIE_MANAGER(object);
                GList* cookies = webkit_cookie_manager_get_cookies_finish(manager, result, nullptr);
                for (GList* item = cookies; item; item = item->next) {
                    auto* cookie = static_cast<SoupCookie*>(item->data);
                    webkit_cookie_manager_delete_cookie(manager, cookie, nullptr, nullptr, nullptr);
                }
                g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            },
            nullptr);
    }
    void openExternal(const std::string& url) override {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
            log("Cannot open " + url + " in a browser");
            if (error) g_error_free(error);
        }
    }

  private:
    static WebKitCookieManager* cookieManager() {
        WebKitWebsiteDataManager* data =
            webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
        return webkit_website_data_manager_get_cookie_manager(data);
    }
};

}  // namespace

}  // namespace platform

// The module's entry, found with dlsym by the game (see WebKitLoader.cpp): a new platform, or
// null when GTK cannot open the display.
extern "C" __attribute__((visibility("default"))) platform::WebPlatform*
qorj5_makeWebKitPlatform() {
    if (!gtk_init_check(nullptr, nullptr)) {
        platform::log("Web dialogs: the display cannot be opened");
        return nullptr;
    }
    return new platform::WebKitPlatform();
}
