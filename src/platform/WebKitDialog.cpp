// Web dialogs with WebKitGTK: a window over the game holding a web view in the dialog's own
// frame (grey border, blue title bar with the icon, the title and a close button, a spinner
// while a page loads), faded in when shown and out when closed; Escape closes it. GTK's loop is
// run from our main loop (a repeating main-queue task while a window is open). Used when a
// display is available, unless the environment sets QORJ5_WEB_DIALOGS=headless. Built as a
// module that the game loads on the first web dialog, so WebKitGTK and its libraries are not
// loaded at start; the module takes the game's own symbols (log, main queue) from the program.

#include <memory>

#include "platform/WebDialog.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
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

// The frame's look: grey border 10 points wide, the title bar in the service's blue with a
// darker edge, white bold title, a dark edge round the page.
constexpr const char* kFrameStyle =
    ".sn-frame { background-color: rgba(77, 77, 77, 0.8); padding: 10px; border-radius: 10px; }"
    ".sn-title-bar { background-color: #6d84b4; border: 1px solid #3b5998; }"
    ".sn-title { color: #ffffff; font-weight: bold; font-size: 14px; }"
    ".sn-close { color: #a7b8d8; font-weight: bold; font-size: 12px; padding: 0 6px;"
    " background: none; border: none; box-shadow: none; }"
    ".sn-close:hover { color: #ffffff; }"
    ".sn-page { border: 1px solid #4d4d4d; background-color: #ffffff; }";
constexpr double kTransitionSeconds = 0.3;
constexpr int kFadeSteps = 10;

void installFrameStyle() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kFrameStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// One of the dialog's pictures ("SNConnect.bundle/images/<name>"), or none.
// A picture of the bundle, by its path in the bundle.
GtkWidget* bundleImage(const char* name) {
    const std::string path = bundleDir() + "/" + name;
    return fileExists(path) ? gtk_image_new_from_file(path.c_str()) : nullptr;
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

class WebKitView;
std::vector<WebKitView*> g_shownViews;  // open and shown, oldest first

class WebKitView : public WebView {
  public:
    WebKitView() : m_alive(std::make_shared<bool>(true)) {
        installFrameStyle();
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Over the game's window, 10 points in from each side; centred when its place is unknown.
        const auto place = gameWindowPlace();
        const Rect f = webDialogFrame(place.value_or(GameWindowPlace{}));
        gtk_window_set_default_size(GTK_WINDOW(m_window), int(f.width), int(f.height));
        gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
        if (place) {
            gtk_window_move(GTK_WINDOW(m_window), int(f.x), int(f.y));
        } else {
            gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
        }
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);  // the frame is our own
        // Clear around the rounded frame where the screen can show it.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_window))) {
            gtk_widget_set_visual(m_window, rgba);
            gtk_widget_set_app_paintable(m_window, TRUE);
        }

        GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(frame), "sn-frame");
        gtk_container_add(GTK_CONTAINER(m_window), frame);

        // Title bar: icon, title, close button; dragging it moves the window.
        GtkWidget* barEvents = gtk_event_box_new();
        GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_style_context_add_class(gtk_widget_get_style_context(bar), "sn-title-bar");
        gtk_container_add(GTK_CONTAINER(barEvents), bar);
        gtk_box_pack_start(GTK_BOX(frame), barEvents, FALSE, FALSE, 0);
        if (GtkWidget* icon = bundleImage("SNConnect.bundle/images/snicon.png")) {
            gtk_widget_set_margin_start(icon, 8);
            gtk_box_pack_start(GTK_BOX(bar), icon, FALSE, FALSE, 0);
        }
        m_title = gtk_label_new("");
        gtk_style_context_add_class(gtk_widget_get_style_context(m_title), "sn-title");
        gtk_label_set_xalign(GTK_LABEL(m_title), 0);
        gtk_label_set_ellipsize(GTK_LABEL(m_title), PANGO_ELLIPSIZE_END);
        gtk_widget_set_margin_top(m_title, 4);
        gtk_widget_set_margin_bottom(m_title, 4);
        gtk_box_pack_start(GTK_BOX(bar), m_title, TRUE, TRUE, 0);
        GtkWidget* close = gtk_button_new();
        if (GtkWidget* closeImage = bundleImage("SNConnect.bundle/images/close.png")) {
            gtk_button_set_image(GTK_BUTTON(close), closeImage);
        } else {
            gtk_button_set_label(GTK_BUTTON(close), "\u00d7");
        }
        gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
        gtk_widget_set_can_focus(close, FALSE);
        gtk_style_context_add_class(gtk_widget_get_style_context(close), "sn-close");
        gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);

        // The page, with the spinner over it while it loads.
        GtkWidget* page = gtk_overlay_new();
        gtk_style_context_add_class(gtk_widget_get_style_context(page), "sn-page");
        gtk_box_pack_start(GTK_BOX(frame), page, TRUE, TRUE, 0);
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(page), GTK_WIDGET(m_view));
        m_spinner = gtk_spinner_new();
        gtk_widget_set_size_request(m_spinner, 37, 37);
        gtk_widget_set_halign(m_spinner, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(m_spinner, GTK_ALIGN_CENTER);
        gtk_widget_set_no_show_all(m_spinner, TRUE);
        gtk_overlay_add_overlay(GTK_OVERLAY(page), m_spinner);

        g_signal_connect(m_view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(m_window, "delete-event", G_CALLBACK(onDelete), this);
        g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKeyPress), this);
        g_signal_connect(close, "clicked", G_CALLBACK(onCloseClicked), this);
        g_signal_connect(barEvents, "button-press-event", G_CALLBACK(onTitleBarPress), this);
        m_closeButton = close;
        m_titleBar = barEvents;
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
    // For scripted runs: the view's state as the loop has last seen it.
    bool open() const { return m_window != nullptr; }
    bool pageLoaded() const { return open() && m_pagesLoaded > 0 && !m_loading; }
    // From a navigation's allowing, not only from its load's start: the load starts later.
    bool loading() const { return m_loading || m_loadDue; }
    int navigations() const { return m_navigations; }
    std::weak_ptr<bool> alive() const { return m_alive; }
    void closeAsPlayer() { closedByPlayer(); }
    void setListener(WebViewListener* listener) override { m_listener = listener; }
    void show(const std::string& title) override {
        if (m_window) {
            setTitle(title);
            // Fades in (where the screen composites windows), the page taking the keys.
            gtk_widget_set_opacity(m_window, 0);
            gtk_widget_show_all(m_window);
            std::erase(g_shownViews, this);
            g_shownViews.push_back(this);
            gtk_widget_grab_focus(GTK_WIDGET(m_view));
            fade(m_window, 0, 1, false);
        }
    }
    void setTitle(const std::string& title) override {
        if (!m_window) return;
        gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
        gtk_label_set_text(GTK_LABEL(m_title), title.c_str());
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
    // The window fades out and goes; no listener message follows.
    void close() override {
        m_listener = nullptr;
        std::erase(g_shownViews, this);
        if (m_window) {
            GtkWidget* window = m_window;
            g_signal_handlers_disconnect_by_data(m_view, this);
            g_signal_handlers_disconnect_by_data(window, this);
            g_signal_handlers_disconnect_by_data(m_closeButton, this);
            g_signal_handlers_disconnect_by_data(m_titleBar, this);
            webkit_web_view_stop_loading(m_view);
            m_window = nullptr;
            m_view = nullptr;
            m_title = nullptr;
            m_spinner = nullptr;
            m_closeButton = nullptr;
            m_titleBar = nullptr;
            gtk_widget_set_sensitive(window, FALSE);
            fade(window, gtk_widget_get_opacity(window), 0, true);
        }
    }

  private:
    // Opacity from `from` to `to` over the transition time on GTK's clock; the window is
    // destroyed at the end when asked (it keeps the GTK loop running until then).
    static void fade(GtkWidget* window, double from, double to, bool destroyAtEnd) {
        struct Fade {
            GtkWidget* window;
            double from, to;
            int step;
            bool destroy;
        };
        auto* f = new Fade{GTK_WIDGET(g_object_ref(window)), from, to, 0, destroyAtEnd};
        g_timeout_add(
            guint(kTransitionSeconds * 1000 / kFadeSteps),
            [](gpointer data) -> gboolean {
                auto* f = static_cast<Fade*>(data);
                ++f->step;
                gtk_widget_set_opacity(f->window,
                                       f->from + (f->to - f->from) * f->step / kFadeSteps);
                if (f->step < kFadeSteps) {
                    return G_SOURCE_CONTINUE;
                }
                if (f->destroy) {
                    gtk_widget_destroy(f->window);
                    --g_openViews;
                }
                g_object_unref(f->window);
                delete f;
                return G_SOURCE_REMOVE;
            },
            f);
    }
    void setLoading(bool loading) {
        if (!m_spinner) return;
        if (loading) {
            gtk_widget_show(m_spinner);
            gtk_spinner_start(GTK_SPINNER(m_spinner));
        } else {
            gtk_spinner_stop(GTK_SPINNER(m_spinner));
            gtk_widget_hide(m_spinner);
        }
    }
    void closedByPlayer() {
        if (m_listener) {
            m_listener->webViewDidClose();
        }
    }
    static void onCloseClicked(GtkButton*, gpointer data) {
        static_cast<WebKitView*>(data)->closedByPlayer();
    }
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
        if (event->keyval == GDK_KEY_Escape) {
            static_cast<WebKitView*>(data)->closedByPlayer();
            return TRUE;
        }
        return FALSE;  // everything else goes to the page
    }
    static gboolean onTitleBarPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        if (event->type == GDK_BUTTON_PRESS && event->button == 1 && self->m_window) {
            gtk_window_begin_move_drag(GTK_WINDOW(self->m_window), int(event->button),
                                       int(event->x_root), int(event->y_root), event->time);
            return TRUE;
        }
        (void)widget;
        return FALSE;
    }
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
        ++self->m_navigations;
        WebNavigation navigation{uri ? uri : "", source,
                                 webkit_navigation_action_get_navigation_type(action) ==
                                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED};
        g_object_ref(decision);
        const bool allow = self->m_listener && self->m_listener->webViewShouldStartLoad(navigation) &&
                           type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
        if (allow) {
            self->m_pendingUri = navigation.url;
            self->m_loadDue = true;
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
            self->m_loadDue = false;
            self->m_failed = false;
            self->m_loading = true;
            self->setLoading(true);
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            self->m_pendingUri.clear();
        } else if (event == WEBKIT_LOAD_FINISHED) {
            self->m_loadDue = false;
            self->m_loading = false;
            self->m_pagesLoaded += self->m_failed ? 0 : 1;
            self->setLoading(false);
            if (!self->m_failed && self->m_listener) {
                self->m_listener->webViewDidFinishLoad();
            }
        }
    }
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                 gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        self->m_failed = true;
        WebLoadError failure{kWebNetworkErrorDomain, error ? error->code : 0,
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
        static_cast<WebKitView*>(data)->closedByPlayer();
        return TRUE;  // the dialog closes the window itself
    }

    WebViewListener* m_listener = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_title = nullptr;
    GtkWidget* m_spinner = nullptr;
    GtkWidget* m_closeButton = nullptr;
    GtkWidget* m_titleBar = nullptr;
    WebKitWebView* m_view = nullptr;
    bool m_failed = false;
    bool m_loading = false;   // between a load's start and its end
    bool m_loadDue = false;   // a navigation allowed whose load has not started or ended yet
    int m_pagesLoaded = 0;    // loads that ended without failing
    int m_navigations = 0;    // navigations decided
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

    std::string driveDialog(const std::optional<std::string>& script, bool thenNavigates,
                            double seconds, const std::function<bool()>& cutShort) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Runs GTK's loop (timers included) until done; false when the time is up or the wait
        // is cut short.
        auto runUntil = [&](const std::function<bool()>& done) {
            while (!done()) {
                if (std::chrono::steady_clock::now() > end || (cutShort && cutShort())) {
                    return false;
                }
                if (!g_main_context_iteration(nullptr, FALSE)) {
                    g_usleep(2000);
                }
            }
            return true;
        };
        auto front = [] { return g_shownViews.empty() ? nullptr : g_shownViews.back(); };
        if (!runUntil([&] { return front() && front()->pageLoaded(); })) {
            return front() ? "the web dialog's page did not load" : "no web dialog opened";
        }
        WebKitView* view = front();
        const std::weak_ptr<bool> alive = view->alive();
        auto gone = [&] { return alive.expired() || !view->open(); };
        if (!script) {
            const int windows = g_openViews;
            view->closeAsPlayer();
            return runUntil([&] { return g_openViews < windows; }) ? ""
                                                                   : "the web dialog did not close";
        }
        const int navigations = view->navigations();
        auto ran = std::make_shared<bool>(false);
        auto answer = std::make_shared<std::optional<std::string>>();
        view->evaluateScript(*script, [ran, answer](std::optional<std::string> text) {
            *ran = true;
            *answer = std::move(text);
        });
        if (!runUntil([&] { return *ran || gone(); })) {
            return "the script did not end in the web dialog";
        }
        if (*answer == "false") {
            return "the script found nothing to act on in the page";
        }
        if (thenNavigates &&
            !runUntil([&] { return gone() || (view->navigations() > navigations && !view->loading()); })) {
            return "the web dialog's page did not go on";
        }
        return "";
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
