// Web dialogs without a display fail cleanly; with one (under Xvfb), the WebKitGTK window
// carries the dialog's own frame: title bar with the title, a spinner only while loading,
// Escape and the close button report a close, and closing sends nothing more.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "HangGuard.h"
#include "platform/MainQueue.h"
#include "platform/WebDialog.h"

#ifdef QORJ5_TEST_WEBKIT
#include <gtk/gtk.h>
#endif

namespace {

struct Listener : platform::WebViewListener {
    int finished = 0, failed = 0, closed = 0;
    platform::WebLoadError error;
    bool webViewShouldStartLoad(const platform::WebNavigation&) override { return true; }
    void webViewDidFinishLoad() override { ++finished; }
    void webViewDidFailLoad(const platform::WebLoadError& e) override {
        ++failed;
        error = e;
    }
    void webViewDidClose() override { ++closed; }
};

// Sets an environment variable for the scope, then restores it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A GET of the address.
platform::WebLoadRequest get(const std::string& url) {
    platform::WebLoadRequest request;
    request.url = url;
    return request;
}

}  // namespace

TEST(WebDialog, WithoutADisplayEveryLoadFailsWithAClearError) {
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(platform::makeWebKitPlatform(), nullptr);
    platform::setWebPlatform(nullptr);
    platform::MainQueue::shared().bindToCurrentThread();
    Listener listener;
    auto view = platform::webPlatform().makeView();
    view->setListener(&listener);
    view->show("Connect to Social Network");
    view->load(get("http://127.0.0.1:1/login.php"));
    EXPECT_EQ(listener.failed, 0);  // on the next turn of the main loop
    platform::MainQueue::shared().runPending();
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.error.domain, "QORJ5WebDialog");
    EXPECT_EQ(listener.error.code, 1);
    // A closed view says nothing more.
    view->load(get("http://127.0.0.1:1/login.php"));
    view->close();
    platform::MainQueue::shared().runPending();
    EXPECT_EQ(listener.failed, 1);
    platform::setWebPlatform(nullptr);
}

// The dialog covers the game's window, whatever its scale, less 10 points on each side.
TEST(WebDialog, TheDialogFitsTheGameWindowTenPointsIn) {
    const struct {
        platform::GameWindowPlace place;
        platform::Rect frame;
    } cases[] = {
        {{0, 0, 1}, {10, 10, 460, 300}},
        {{200, 100, 1}, {210, 110, 460, 300}},
        {{0, 0, 2}, {20, 20, 920, 600}},
        {{40, 30, 2}, {60, 50, 920, 600}},
        {{0, 0, 0}, {10, 10, 460, 300}},  // no scale yet: one pixel a point
    };
    for (const auto& c : cases) {
        const platform::Rect f = platform::webDialogFrame(c.place);
        EXPECT_EQ(f, c.frame) << "scale " << c.place.scale << " at " << c.place.x;
        const int s = std::max(1, c.place.scale);
        EXPECT_LE(f.x + f.width, c.place.x + 480 * s);
        EXPECT_LE(f.y + f.height, c.place.y + 320 * s);
    }
    EXPECT_FALSE(platform::gameWindowPlace());  // no display
    platform::setGameWindowPlaceSource([] { return platform::GameWindowPlace{5, 6, 2}; });
    ASSERT_TRUE(platform::gameWindowPlace());
    EXPECT_EQ(platform::gameWindowPlace()->scale, 2);
    platform::setGameWindowPlaceSource(nullptr);
    EXPECT_FALSE(platform::gameWindowPlace());
}

#ifdef QORJ5_TEST_WEBKIT

namespace {

GtkWindow* dialogWindow() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* w = windows; w; w = w->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WINDOW(w->data);
    }
    g_list_free(windows);
    return found;
}

// The first descendant carrying the style class.
GtkWidget* withClass(GtkWidget* widget, const char* styleClass) {
    if (gtk_style_context_has_class(gtk_widget_get_style_context(widget), styleClass)) {
        return widget;
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c && !found; c = c->next) {
            found = withClass(GTK_WIDGET(c->data), styleClass);
        }
        g_list_free(children);
    }
    return found;
}

// A new view of the platform, listened to and shown with the title.
std::unique_ptr<platform::WebView> shownView(platform::WebPlatform& web, Listener& listener,
                                             const char* title) {
    auto view = web.makeView();
    view->setListener(&listener);
    view->show(title);
    return view;
}

void pumpUntil(const std::function<bool()>& done) {
    testing_wait::until(done, [] {
        platform::MainQueue::shared().waitForWork(0.02);
        platform::MainQueue::shared().runPending();
    });
}

}  // namespace

TEST(WebDialog, TheWebKitWindowHasTheDialogsFrame) {
    platform::MainQueue::shared().bindToCurrentThread();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        GTEST_SKIP() << "no display for a WebKit window (the Xvfb run has one)";
    }
    auto web = platform::makeWebKitPlatform();
    ASSERT_TRUE(web) << "no WebKitGTK window on the display";
    Listener listener;
    auto view = shownView(*web, listener, "Connect to Social Network");
    GtkWindow* window = dialogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(gtk_window_get_decorated(window));  // the frame is the dialog's own
    GtkWidget* title = withClass(GTK_WIDGET(window), "sn-title");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "Connect to Social Network");
    view->setTitle("Log in");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "Log in");
    ASSERT_NE(withClass(GTK_WIDGET(window), "sn-close"), nullptr);

    view->load(get("data:text/html,<title>Page</title><p>hello</p>"));
    pumpUntil([&] { return listener.finished + listener.failed > 0; });
    EXPECT_EQ(listener.finished, 1);
    // The spinner sits over the page and is hidden once the page has loaded.
    std::function<GtkWidget*(GtkWidget*)> findSpinner = [&](GtkWidget* w) -> GtkWidget* {
        if (GTK_IS_SPINNER(w)) return w;
        GtkWidget* found = nullptr;
        if (GTK_IS_CONTAINER(w)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* c = children; c && !found; c = c->next) found = findSpinner(GTK_WIDGET(c->data));
            g_list_free(children);
        }
        return found;
    };
    GtkWidget* spinner = findSpinner(GTK_WIDGET(window));
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(spinner));

    // Escape and the close button ask the dialog to close; it closes the window itself.
    GdkEvent* escape = gdk_event_new(GDK_KEY_PRESS);
    escape->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    escape->key.keyval = GDK_KEY_Escape;
    escape->key.send_event = TRUE;
    gboolean handled = FALSE;
    g_signal_emit_by_name(window, "key-press-event", escape, &handled);
    gdk_event_free(escape);
    EXPECT_TRUE(handled);
    EXPECT_EQ(listener.closed, 1);
    gtk_button_clicked(GTK_BUTTON(withClass(GTK_WIDGET(window), "sn-close")));
    EXPECT_EQ(listener.closed, 2);
    view->close();
    pumpUntil([&] { return dialogWindow() == nullptr; });  // faded out and gone
    EXPECT_EQ(dialogWindow(), nullptr);
    EXPECT_EQ(listener.closed, 2);
}

// The WebKitGTK window takes the game window's size and place at scales 1 and 2.
TEST(WebDialog, TheWebKitWindowFitsTheGameWindow) {
    platform::MainQueue::shared().bindToCurrentThread();
    auto web = platform::makeWebKitPlatform();
    if (!web) {
        GTEST_SKIP() << "no display or no WebKitGTK";
    }
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        platform::setGameWindowPlaceSource(
            [scale] { return platform::GameWindowPlace{30, 40, scale}; });
        Listener listener;
        auto view = shownView(*web, listener, "Log in");
        GtkWindow* window = dialogWindow();
        ASSERT_NE(window, nullptr);
        int width = 0, height = 0;
        gtk_window_get_default_size(window, &width, &height);
        EXPECT_EQ(width, 460 * scale);
        EXPECT_EQ(height, 300 * scale);
        gtk_window_get_size(window, &width, &height);  // the frame's contents ask no more
        EXPECT_EQ(width, 460 * scale);
        EXPECT_EQ(height, 300 * scale);
        view->close();
        pumpUntil([&] { return dialogWindow() == nullptr; });
        ASSERT_EQ(dialogWindow(), nullptr);
    }
    platform::setGameWindowPlaceSource(nullptr);
}

#endif
