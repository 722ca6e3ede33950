/*
 * Tests the web dialogs (the plain SNDialog, log-in, permission and feed dialogs) and the log-in
 * button against FakeWebPlatform, which records each view's loads, scripts and closing, plus the
 * cookies, opened links and deleted hosts. The fixture installs the fake platform, a loopback
 * server base URL and a session file in a temporary folder; TearDown drains the main queue before
 * removing them. Each test shows a dialog, then plays navigations or load events through the
 * newest fake view and checks which addresses load, which end the dialog and which delegate call
 * fires. sessionReply and logInWith hand a log-in dialog a canned session reply directly, so
 * expiry parsing and session saving can be checked without a network.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FakeWebPlatform.h"
#include "net/SNDialog.h"
#include "net/SNRequest.h"
#include "net/SNValue.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "TempDir.h"

namespace {

// Counts each delegate callback and keeps the code and domain of the last error. allowBrowser is
// the answer given when a dialog asks whether a link may open outside, so a test can flip it and
// check that a refusal opens nothing.
struct DialogRecorder : SNDialogDelegate {
    int succeeded = 0, cancelled = 0, failed = 0;
    int lastCode = 0;
    std::string lastDomain;
    bool allowBrowser = true;
    void dialogDidSucceed(SNDialog&) override { ++succeeded; }
    void dialogDidCancel(SNDialog&) override { ++cancelled; }
    void dialogDidFailWithError(SNDialog&, const SNError& error) override {
        ++failed;
        lastCode = error.code;
        lastDomain = error.domain;
    }
    bool dialogShouldOpenURLInExternalBrowser(SNDialog&, const std::string&) override {
        return allowBrowser;
    }
};

class SNDialogTest : public ::testing::Test {
  protected:
    // The web platform is set first so that every dialog made in the test gets a fake view. The
    // session file lives in the per-test temporary folder, so saved sessions never leak between
    // tests.
    void SetUp() override {
        platform::setWebPlatform(web);
        SNSettings::setServerBaseUrl("http://127.0.0.1:8643");
        SNSettings::setSessionFilePath(dir.file("session"));
    }
    // Pending main-queue work runs while the fake platform and settings are still installed. The
    // language is reset because one test sets it and a later test would otherwise inherit it.
    void TearDown() override {
        platform::MainQueue::shared().runPending();
        platform::setWebPlatform(nullptr);
        SNSettings::setSessionFilePath("");
        SNSettings::setLanguage("");
    }
    // Each shown dialog adds a view, so after a second dialog is shown this refers to that
    // dialog's view, not the first one's.
    FakeWebView& view() { return *web->views.back(); }
    // Success addresses are honoured only when they carry the dialog's own state value, so tests
    // build that parameter from the dialog itself.
    std::string stateQuery(const std::shared_ptr<SNDialog>& dialog) {
        return "state=" + dialog->stateValue();
    }

    std::shared_ptr<FakeWebPlatform> web = std::make_shared<FakeWebPlatform>();
    TempDir dir;
    SNSession session{"apikey", std::string("appsecret"), std::nullopt};
};

// The token must be a parameter named exactly auth_token. It is percent-decoded, so a%2Fb gives
// a/b. An empty value, a name such as xauth_token, or no parameter at all gives no token.
TEST(SNLoginDialogStatic, AuthTokenIsAWholeQueryParameter) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"snconnect://success?auth_token=abc&state=1", "abc"},
        {"snconnect://success?state=1&auth_token=abc", "abc"},
        {"snconnect://success?auth_token=a%2Fb", "a/b"},
        {"snconnect://success?xauth_token=abc", std::nullopt},
        {"snconnect://success?auth_token=", std::nullopt},
        {"snconnect://success", std::nullopt},
        {"snconnect:success?state=1", std::nullopt},
    };
    for (const auto& [url, token] : cases) {
        EXPECT_EQ(SNLoginDialog::authTokenOf(url), token) << url;
    }
}

// Entries appear in a fixed order, and a zero template id or empty template data is left out.
// template_data is inserted as raw JSON, while body_general is escaped as a JSON string: say "hi"
// plus a newline becomes say \"hi\"\n.
TEST_F(SNDialogTest, FeedInfoJoinsTheEntriesThatApply) {
    SNFeedDialog feed(&session);
    EXPECT_EQ(feed.generateFeedInfo(), "{}");
    feed.setTemplateBundleId(794428680375);
    EXPECT_EQ(feed.generateFeedInfo(), "{\"template_id\": 794428680375}");
    feed.setTemplateData("{\"content\":\"x\"}");
    EXPECT_EQ(feed.generateFeedInfo(),
              "{\"template_id\": 794428680375,\"template_data\": {\"content\":\"x\"}}");
    feed.setBodyGeneral("say \"hi\"\n");
    EXPECT_EQ(feed.generateFeedInfo(),
              "{\"template_id\": 794428680375,\"template_data\": {\"content\":\"x\"},"
              "\"body_general\": \"say \\\"hi\\\"\\n\"}");
    feed.setTemplateBundleId(0);
    feed.setTemplateData("");
    EXPECT_EQ(feed.generateFeedInfo(), "{\"body_general\": \"say \\\"hi\\\"\\n\"}");
}

TEST_F(SNDialogTest, CancelAndSuccessAddressesEndTheDialogOnce) {
    DialogRecorder recorder;
    auto dialog = std::make_shared<SNDialog>(&session);
    dialog->setDelegate(&recorder);
    dialog->loadURL("http://127.0.0.1:8643/page", "GET", {{"a", "x y"}}, {});
    dialog->show();
    // loadURL percent-encodes the parameters ("x y" becomes x%20y) and appends the dialog's state
    // last. Showing the dialog also sets a test cookie for the service's host.
    ASSERT_EQ(view().loads.size(), 1u);
    EXPECT_EQ(view().loads[0].url, "http://127.0.0.1:8643/page?a=x%20y&" + stateQuery(dialog));
    EXPECT_EQ(web->cookies, std::vector<std::string>{"test_cookie=1@127.0.0.1"});

    // A success address never loads; without the dialog's state it is refused.
    EXPECT_FALSE(view().navigate("snconnect:success"));
    EXPECT_EQ(recorder.succeeded, 0);
    // With the right state the success address is still not loaded, but the delegate hears of
    // success once and the view closes.
    EXPECT_FALSE(view().navigate("snconnect://success?x=1&" + stateQuery(dialog)));
    EXPECT_EQ(recorder.succeeded, 1);
    EXPECT_TRUE(view().closed);
    EXPECT_FALSE(dialog->isShown());

    auto other = std::make_shared<SNDialog>(&session);
    other->setDelegate(&recorder);
    // This dialog is shown before loadURL, the reverse of the first one's order; cancel works
    // either way and needs no state.
    other->show();
    other->loadURL("http://127.0.0.1:8643/page", "GET", {}, {});
    EXPECT_FALSE(view().navigate("snconnect:cancel"));
    EXPECT_EQ(recorder.cancelled, 1);
    EXPECT_FALSE(view().navigate("snconnect:cancel"));  // ended already
    EXPECT_EQ(recorder.cancelled, 1);
    EXPECT_EQ(recorder.succeeded, 1);
}

TEST_F(SNDialogTest, OnlyTheServicePagesLoadAndLinksGoToTheBrowser) {
    DialogRecorder recorder;
    auto dialog = std::make_shared<SNDialog>(&session);
    dialog->setDelegate(&recorder);
    dialog->show();
    dialog->loadURL("http://127.0.0.1:8643/page", "GET", {}, {});
    // The dialog's own first address and further pages on the service's host may load.
    EXPECT_TRUE(view().navigate(view().loads.back().url));
    EXPECT_TRUE(view().navigate("http://127.0.0.1:8643/next"));      // a form post, a redirect
    EXPECT_FALSE(view().navigate("http://elsewhere.example/next"));  // another host: refused
    EXPECT_TRUE(web->opened.empty());
    // The second argument marks the navigation as one the dialog may hand to the external browser;
    // it goes there only while the delegate allows it.
    EXPECT_FALSE(view().navigate("http://elsewhere.example/help", true));
    EXPECT_EQ(web->opened.size(), 1u);
    recorder.allowBrowser = false;
    EXPECT_FALSE(view().navigate("http://elsewhere.example/help", true));
    EXPECT_EQ(web->opened.size(), 1u);
    // A success address from a page of another host is refused.
    FakeWebView& v = view();
    // The request carries the address, the address of the page it comes from, and the same flag as
    // above. Here the page is on another host, so even a correct state is refused.
    EXPECT_FALSE(v.listener->webViewShouldStartLoad(
        {"snconnect:success?" + stateQuery(dialog), "http://elsewhere.example/x", false}));
    EXPECT_EQ(recorder.succeeded, 0);

    // Title from the page; an interrupted frame load is ignored, any other error ends it.
    v.pageTitle = "Log in";
    v.listener->webViewDidFinishLoad();
    EXPECT_EQ(dialog->title(), "Log in");
    // The load error with code 102 in the web error domain, which the test labels interrupted,
    // reports nothing. An error in any other domain ends the dialog with that error's code.
    v.listener->webViewDidFailLoad({platform::kWebErrorDomain, 102, "interrupted"});
    EXPECT_EQ(recorder.failed, 0);
    v.listener->webViewDidFailLoad({"QORJ5WebDialog", 1, "no display"});
    EXPECT_EQ(recorder.failed, 1);
    EXPECT_EQ(recorder.lastCode, 1);
}

// After every page load the dialog takes the page's title and then tells the page its
// orientation: the game's window is landscape, so the body gets orientation="90".
TEST_F(SNDialogTest, EveryLoadedPageGetsItsTitleAndTheLandscapeOrientation) {
    auto dialog = std::make_shared<SNDialog>(&session);
    dialog->show();
    dialog->loadURL("http://127.0.0.1:8643/page", "GET", {}, {});
    FakeWebView& v = view();
    // The title and orientation scripts wait for webViewDidFinishLoad, so loading alone runs
    // nothing.
    EXPECT_TRUE(v.scripts.empty()) << "nothing runs before the page has loaded";
    EXPECT_EQ(dialog->orientation(), SNDialog::kLandscapeRight);
    const std::string landscape = "document.body.setAttribute('orientation', 90);";
    v.listener->webViewDidFinishLoad();
    EXPECT_EQ(v.scripts, (std::vector<std::string>{"document.title", landscape}));
    // The next page of the dialog (a form post on the service's host) gets it again.
    EXPECT_TRUE(v.navigate("http://127.0.0.1:8643/next"));
    v.listener->webViewDidFinishLoad();
    EXPECT_EQ(v.scripts,
              (std::vector<std::string>{"document.title", landscape, "document.title", landscape}));
    dialog->cancel();

    const std::string portrait = "document.body.removeAttribute('orientation');";
    // Values 3 and 4 give the landscape script; 1, 2 and 0 remove the attribute.
    const std::pair<int, std::string> cases[] = {{1, portrait}, {2, portrait}, {3, landscape},
                                                 {4, landscape}, {0, portrait}};
    for (const auto& [orientation, script] : cases) {
        EXPECT_EQ(SNDialog::webOrientationScript(orientation), script) << orientation;
    }
}

TEST_F(SNDialogTest, HeadlessPlatformFailsTheLoadWithAClearError) {
    // The headless platform has no view to show. Binding the main queue to this thread lets
    // runPending deliver the queued failure here.
    platform::setWebPlatform(std::make_shared<platform::HeadlessWebPlatform>());
    platform::MainQueue::shared().bindToCurrentThread();
    DialogRecorder recorder;
    auto dialog = std::make_shared<SNFeedDialog>(&session);
    dialog->setDelegate(&recorder);
    dialog->show();
    platform::MainQueue::shared().runPending();
    EXPECT_EQ(recorder.failed, 1);
    EXPECT_FALSE(dialog->isShown());
    // A second pass lets the ended dialog be released, after which no dialog counts as shown.
    platform::MainQueue::shared().runPending();
    EXPECT_EQ(SNDialog::shownCount(), 0u);
}

TEST_F(SNDialogTest, PermissionSucceedsOnceAndFeedPostsItsBody) {
    DialogRecorder recorder;
    // begin with a user id and session key gives the session the live state the permission page is
    // asked for with.
    session.begin(5, std::string("sk"), std::nullopt, std::nullopt);
    auto permission = std::make_shared<SNPermissionDialog>(&session);
    permission->setPermission("status_update");
    permission->setDelegate(&recorder);
    permission->show();
    const auto query = snParseQuery(view().loads[0].url.substr(view().loads[0].url.find('?') + 1));
    EXPECT_EQ(snQueryValue(view().loads[0].url.substr(view().loads[0].url.find('?') + 1), "ext_perm"),
              "status_update");
    // The permission page's query has seven parameters, ext_perm among them. The repeated success
    // address after the dialog has ended counts nothing.
    EXPECT_EQ(query.size(), 7u);
    view().navigate("snconnect:success?" + stateQuery(permission));
    view().navigate("snconnect:success?" + stateQuery(permission));
    EXPECT_EQ(recorder.succeeded, 1);

    auto feed = std::make_shared<SNFeedDialog>(&session);
    feed->setTemplateBundleId(12);
    feed->show();
    const platform::WebLoadRequest& load = view().loads[0];
    // The feed dialog posts its fields as a multipart body; the feed info with only a template id
    // is {"template_id": 12}, and feed_target_type is self_feed.
    EXPECT_EQ(load.method, "POST");
    const std::string body(load.body.begin(), load.body.end());
    EXPECT_NE(body.find("name=\"feed_info\"\r\n\r\n{\"template_id\": 12}\r\n"), std::string::npos);
    EXPECT_NE(body.find("name=\"feed_target_type\"\r\n\r\nself_feed\r\n"), std::string::npos);
    feed->cancel();
}

// Every page is asked for in the game's language; without one the service's default serves.
TEST_F(SNDialogTest, PagesAreAskedForInTheGamesLanguage) {
    session.begin(5, std::string("sk"), std::nullopt, std::nullopt);
    for (const std::string language : {"de", "en", ""}) {
        SCOPED_TRACE(language);
        SNSettings::setLanguage(language);
        // Upcast to shared_ptr<SNDialog> so all three makers share one std::function type.
        auto permission = [&] {
            auto dialog = std::make_shared<SNPermissionDialog>(&session);
            dialog->setPermission("status_update");
            return std::shared_ptr<SNDialog>(dialog);
        };
        const std::function<std::shared_ptr<SNDialog>()> makers[] = {
            [&] { return std::make_shared<SNLoginDialog>(&session); },
            [&] { return std::make_shared<SNFeedDialog>(&session); }, permission};
        for (const auto& make : makers) {
            const auto dialog = make();  // its view is the newest
            dialog->show();
            ASSERT_FALSE(view().loads.empty());
            const std::string url = view().loads[0].url;
            // An empty language leaves the locale parameter out altogether rather than sending it
            // empty.
            EXPECT_EQ(snQueryValue(url.substr(url.find('?') + 1), "locale"),
                      language.empty() ? std::nullopt : std::optional<std::string>(language))
                << url;
            dialog->cancel();
        }
    }
}

// The service's answer to a log-in's session call: a user and a session key.
SNValue sessionReply() {
    // Only the user id and session key, as text; callers add a secret or expiry as a case needs.
    SNValue reply = SNValue::makeRecord();
    reply.setField("uid", SNValue::makeText("12"));
    reply.setField("session_key", SNValue::makeText("k"));
    return reply;
}

// A log-in dialog of `session` shown and given `reply` to its session call.
void logInWith(SNSession& session, DialogRecorder& recorder, const SNValue& reply) {
    auto dialog = std::make_shared<SNLoginDialog>(&session);
    dialog->setDelegate(&recorder);
    dialog->show();
    // The reply goes straight to requestDidLoad, skipping the network. runPending then runs any
    // work the dialog queued, so its delegate calls land before the caller checks them.
    dialog->requestDidLoad(*SNRequest::request(), reply);
    platform::MainQueue::shared().runPending();
}

// The session reply's expiry: none or "0" is a session without end, a number its end, and
// anything else no session at all (it would never end).
TEST_F(SNDialogTest, ASessionReplyWhoseExpiryCannotBeReadFailsTheLogin) {
    struct Case {
        const char* what;
        std::optional<std::string> expires;
        bool succeeds;
        std::optional<std::int64_t> expiration;
    };
    // "0" and a missing expiry both leave no expiration date. A value with trailing text, no
    // digits, or too large for a 64-bit integer fails with kErrorUnusableReply and leaves the
    // session unconnected.
    const Case cases[] = {
        {"no expiry", std::nullopt, true, std::nullopt},
        {"zero", "0", true, std::nullopt},
        {"a time", "4102444800", true, 4102444800},
        {"empty", "", false, std::nullopt},
        {"words", "soon", false, std::nullopt},
        {"trailing text", "4102444800x", false, std::nullopt},
        {"past every number", "99999999999999999999999", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SNSession fresh{"apikey", std::string("appsecret"), std::nullopt};
        DialogRecorder recorder;
        SNValue reply = sessionReply();
        reply.setField("secret", SNValue::makeText("s"));
        if (c.expires) reply.setField("expires", SNValue::makeText(*c.expires));
        logInWith(fresh, recorder, reply);
        EXPECT_EQ(recorder.succeeded, c.succeeds ? 1 : 0) << c.what;
        EXPECT_EQ(recorder.failed, c.succeeds ? 0 : 1) << c.what;
        EXPECT_EQ(fresh.isConnected(), c.succeeds) << c.what;
        if (c.succeeds) {
            EXPECT_EQ(fresh.expirationDate(), c.expiration) << c.what;
        } else {
            EXPECT_EQ(recorder.lastCode, SNDialog::kErrorUnusableReply) << c.what;
        }
    }
}

// A log-in ends as a success only once its session is saved: over a FIFO the save puts the file
// in its place; a folder there cannot be replaced, so the log-in fails, as one that could not be
// kept, and nobody is logged in.
TEST_F(SNDialogTest, ASessionThatCannotBeSavedFailsTheLogin) {
    const struct {
        const char* what;
        std::function<bool(const std::string&)> make;
        bool succeeds;
    } cases[] = {
        {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, true},
        {"a folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The FIFO or folder is made at the session file's path before the log-in tries to save
        // there.
        ASSERT_TRUE(c.make(dir.file("session")));
        SNSession fresh{"apikey", std::string("appsecret"), std::nullopt};
        DialogRecorder recorder;
        logInWith(fresh, recorder, sessionReply());
        EXPECT_EQ(recorder.succeeded, c.succeeds ? 1 : 0);
        EXPECT_EQ(recorder.failed, c.succeeds ? 0 : 1);
        if (!c.succeeds) {
            EXPECT_EQ(recorder.lastDomain, SNDialog::kErrorDomain);
            EXPECT_EQ(recorder.lastCode, SNDialog::kErrorSessionNotSaved);
        }
        EXPECT_EQ(fresh.isConnected(), c.succeeds);
        SNSession later{"apikey", std::string("appsecret"), std::nullopt};
        // A new session resumes only when the log-in really left a readable session file behind.
        EXPECT_EQ(later.resume(), c.succeeds);
        std::error_code ec;
        // The error_code form keeps a leftover path from throwing; the next case needs the path
        // free to make its own node.
        std::filesystem::remove_all(dir.file("session"), ec);
    }
}

TEST_F(SNDialogTest, LoginButtonLogsOutOrOpensALoginDialog) {
    SNLoginButton button(&session);
    button.setStyle(1);
    // Style 1 gives the login2 image while nobody is logged in. A touch then opens a log-in dialog
    // whose next parameter is the encoded success address.
    EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/login2.png");
    button.touchUpInside();
    ASSERT_EQ(web->views.size(), 1u);
    EXPECT_NE(view().loads[0].url.find("/login.php?snconnect=1&connect_display=touch&api_key=apikey"
                                       "&next=snconnect%3A%2F%2Fsuccess&state="),
              std::string::npos);
    // A success address of another dialog is refused; one of this dialog without a token
    // keeps the login dialog open and asks the service for nothing.
    FakeWebView& loginView = view();
    loginView.navigate("snconnect://success?state=wrong");
    EXPECT_FALSE(loginView.closed);
    const std::string loginUrl = loginView.loads[0].url;
    const auto state = snQueryValue(loginUrl.substr(loginUrl.find('?') + 1), "state");
    ASSERT_TRUE(state);
    std::atomic<int> sent{0};
    // The transport counts every HTTP request, proving that a success address without a usable
    // token sends nothing to the service.
    platform::setHttpRequestTransport(
        [&](const platform::HttpRequest&, const platform::HttpLimits&, const std::atomic<bool>&) {
            ++sent;
            return platform::HttpResponse{};
        });
    for (const std::string& url : {"snconnect://success?state=" + *state,
                                  "snconnect://success?state=" + *state + "&auth_token=",
                                  "snconnect://success?xauth_token=t&state=" + *state}) {
        EXPECT_FALSE(loginView.navigate(url)) << url;
        EXPECT_FALSE(loginView.closed) << url;
    }
    // Queued work runs first, so a request queued by any of the addresses above would be counted
    // before the check.
    platform::MainQueue::shared().runPending();
    platform::setHttpRequestTransport({});
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(session.isConnected());
    // With a session begun and resumed the button shows logout. Touching it ends the session and
    // deletes the cookies of 127.0.0.1.
    session.begin(5, std::string("sk"), std::nullopt, std::nullopt);
    session.resume();
    EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/logout.png");
    button.touchUpInside();
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(web->deletedHosts, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(button.imageName(), "SNConnect.bundle/images/login2.png");
    SNDialog::shownCount();
    // The log-in dialog is still open; cancelling it ends it within the test, before TearDown
    // drains the queue.
    loginView.navigate("snconnect:cancel");
}

}  // namespace
