// A web dialog in the real view (WebKitGTK) on pages of a loopback web host: after each page
// has loaded, the page's body carries the landscape orientation. Runs only with a display
// (CTest runs it under xvfb-run); skipped otherwise.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "HangGuard.h"
#include "TempDir.h"
#include "net/SNDialog.h"
#include "net/SNSettings.h"
#include "platform/MainQueue.h"

namespace {

// Two pages whose own scripts never touch the body's attributes.
class PageHost {
  public:
    PageHost() {
        auto page = [](const char* title) {
            return [title](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::string("<!DOCTYPE html><html><head><title>") + title +
                                    "</title></head><body><p>" + title + "</p></body></html>",
                                "text/html");
            };
        };
        m_server.Get("/first", page("First"));
        m_server.Get("/second", page("Second"));
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~PageHost() {
        m_server.stop();
        m_thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A dialog that shows the host's first page.
class PageDialog : public SNDialog {
  public:
    using SNDialog::SNDialog;
    void load() override { loadURL(webBaseURL() + "/first", "GET", {}, {}); }
    platform::WebView& webView() { return *view(); }
};

void pumpUntil(const std::function<bool()>& done,
               double seconds = double(testing_wait::kHangGuard.count())) {
    for (int i = 0; i < int(seconds / 0.02) && !done(); ++i) {
        platform::MainQueue::shared().waitForWork(0.02);
        platform::MainQueue::shared().runPending();
    }
}

// Asks the page until it answers `expected` (or the time runs out); returns the last answer.
std::optional<std::string> askUntil(platform::WebView& view, const std::string& script,
                                    const std::string& expected) {
    // Answers may arrive after this returns: the slot outlives the call.
    auto answer = std::make_shared<std::optional<std::string>>();
    pumpUntil([&] {
        view.evaluateScript(script, [answer](std::optional<std::string> text) { *answer = text; });
        return *answer == expected;
    });
    return *answer;
}

TEST(SNDialogWebKitTest, EveryLoadedPageCarriesTheLandscapeOrientation) {
    platform::MainQueue::shared().bindToCurrentThread();
    auto web = platform::makeWebKitPlatform();
    if (!web) {
        GTEST_SKIP() << "no display or no WebKitGTK";
    }
    platform::setWebPlatform(web);
    PageHost host;
    TempDir dir;
    SNSettings::setServerBaseUrl(host.base());
    SNSettings::setSessionFilePath(dir.file("session"));
    SNSession session("apikey", std::string("appsecret"), std::nullopt);
    {
        auto dialog = std::make_shared<PageDialog>(&session);
        dialog->show();
        // Title and orientation of the document shown now.
        const std::string state =
            "document.title + '|' + document.body.getAttribute('orientation')";
        const std::string first = "First|90", second = "Second|90";
        EXPECT_EQ(askUntil(dialog->webView(), state, first), first);
        EXPECT_EQ(dialog->title(), "First");

        // The page goes on to another page of the host: it is told the orientation again.
        dialog->webView().evaluateScript("location.href = '/second';", {});
        EXPECT_EQ(askUntil(dialog->webView(), state, second), second);
        EXPECT_TRUE(dialog->isShown());
        dialog->cancel();
    }
    pumpUntil([] { return SNDialog::shownCount() == 0; });  // the window fades out and goes
    EXPECT_EQ(SNDialog::shownCount(), 0u);
    platform::setWebPlatform(nullptr);
    SNSettings::setSessionFilePath("");
}

}  // namespace
