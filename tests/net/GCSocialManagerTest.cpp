// The social-network manager against a REST service on loopback whose answers the test holds
// or scripts: replies of any HTTP status, the login state read from drawing, replies that come
// after their caller gave up, failed reachability gates and login dialogs without a display.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <limits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "FakeWebPlatform.h"
#include "GameThread.h"
#include "HangGuard.h"
#include "TempDir.h"
#include "net/GCSocialManager.h"
#include "net/Reachability.h"
#include "net/SNSettings.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/NetworkReachability.h"

namespace {

constexpr const char* kKey = "managerkey";
constexpr const char* kSecret = "managersecret";

// Reachable over Wi-Fi unless the host is made unreachable; a host check can be held until
// released. Called on the background checker's thread too.
class HeldReachability : public ReachabilityProvider {
  public:
    std::atomic<bool> hostReachable{true};
    std::atomic<int> hostQueries{0};
    std::optional<std::uint32_t> flagsForHost(const std::string&, int) override {
        ++hostQueries;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [this] { return !hold; });
        return hostReachable ? platform::kReachabilityReachable : 0u;
    }
    std::optional<std::uint32_t> flagsForDefaultRoute() override {
        return platform::kReachabilityReachable;
    }
    std::optional<std::uint32_t> flagsForLinkLocal() override {
        return platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    }
    void setHold(bool h) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = h;
        }
        released.notify_all();
    }

  private:
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
};

// "/restserver.php" on loopback: every call gets the scripted status and body; a held call
// waits until released.
class RestServer {
  public:
    RestServer() {
        // The client's multipart body has no closing delimiter: read it as plain bytes.
        m_server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
            auto& r = const_cast<httplib::Request&>(request);
            r.headers.erase("Content-Type");
            r.headers.emplace("Content-Type", "application/octet-stream");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.Post("/restserver.php", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_calls;
            const int call = m_calls;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return call != m_heldCall; });
            res.status = m_status;
            res.set_content(m_bodies.empty() ? m_body : m_bodies.at(std::size_t(call - 1) %
                                                                     m_bodies.size()),
                            "text/xml");
            ++m_answered;
            m_changed.notify_all();
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~RestServer() {
        release();
        m_server.stop();
        m_thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void answer(int status, std::string body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    // Call n (from 1) waits until release().
    void holdCall(int n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heldCall = n;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_heldCall = 0;
        }
        m_changed.notify_all();
    }
    void setBodies(std::vector<std::string> bodies) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies = std::move(bodies);
    }
    int calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int answered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answered;
    }

  private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status = 200;
    std::string m_body = "<r>1</r>";
    std::vector<std::string> m_bodies;
    int m_calls = 0, m_answered = 0, m_heldCall = 0;
    int m_port = 0;
    std::thread m_thread;
};

struct Recorder : GCSocialDelegate {
    std::atomic<int> expired{0}, notAvailable{0}, timeouts{0}, cannotShow{0}, logins{0},
        loginFailures{0}, serviceFailures{0};
    std::vector<std::vector<std::string>> friendLists;  // main thread
    void socialManagerSessionExpired(GCSocialManager&) override { ++expired; }
    void socialManagerNetworkNotAvailable(GCSocialManager&) override { ++notAvailable; }
    void socialManagerNetworkTimeout(GCSocialManager&) override { ++timeouts; }
    void socialManagerWebDialogCannotShow(GCSocialManager&) override { ++cannotShow; }
    void socialManagerServiceFailed(GCSocialManager&) override { ++serviceFailures; }
    void socialManagerTrySocialLoginWithNetworkError(GCSocialManager&, bool error) override {
        ++(error ? loginFailures : logins);
    }
    void socialManagerReceiveFriendList(GCSocialManager&,
                                        const std::vector<std::string>& uids) override {
        friendLists.push_back(uids);
    }
};

const std::string kFriends7 =
    "<friends_get_response list=\"true\"><uid>7</uid></friends_get_response>";
const std::string kFriends8 =
    "<friends_get_response list=\"true\"><uid>8</uid></friends_get_response>";

class SocialManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::MainQueue::shared().reopen();
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setWebPlatform(web);
        SNSettings::setServerBaseUrl(server.base());
        SNSettings::setSessionFilePath(dir.file("session"));
        Reachability::sharedReachability().setProvider(reachability);
        // The manager's waits for the loopback service only end a hang.
        platform::setHttpLeastTimeoutMs(testing_wait::kHangGuardMs);
    }
    void TearDown() override {
        platform::setHttpLeastTimeoutMs(0);
        reachability->setHold(false);
        server.release();
        Reachability::sharedReachability().waitForBackgroundChecks();
        platform::MainQueue::shared().runPending();
        Reachability::sharedReachability().setProvider(nullptr);
        SNSettings::setSessionFilePath("");
        platform::setWebPlatform(nullptr);
    }
    // Reporting to the recorder, the login-state check over, and logged in.
    void logIn(GCSocialManager& manager, Recorder& recorder) {
        manager.setDelegate(&recorder);
        settle();
        manager.session().begin(5, std::string("SK"), std::string("SS"), std::nullopt);
    }
    // The login-state check a new delegate starts, over.
    void settle() {
        Reachability::sharedReachability().waitForBackgroundChecks();
        platform::MainQueue::shared().runPending();
    }
    void pumpUntil(const std::function<bool()>& condition) {
        testing_wait::until(condition, [] {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
        });
    }

    TempDir dir;
    RestServer server;
    std::shared_ptr<FakeWebPlatform> web = std::make_shared<FakeWebPlatform>();
    std::shared_ptr<HeldReachability> reachability = std::make_shared<HeldReachability>();
};

}  // namespace

// The service answers a stale session with error 102 and HTTP status 500: the reply is read
// whatever its status, and the player is logged out.
TEST_F(SocialManagerTest, ErrorRepliesOfAnyStatusAreReadAndA102LogsOut) {
    GCSocialManager manager(kKey, kSecret);
    Recorder recorder;
    manager.setDelegate(&recorder);
    settle();
    manager.session().begin(5, std::string("SK"), std::string("SS"), std::nullopt);
    server.answer(500,
                  "<error_response><error_code>102</error_code>"
                  "<error_msg>Session key invalid</error_msg></error_response>");
    std::optional<std::vector<std::string>> friends{{"stale"}};
    onGameThread([&] { friends = manager.getUserFriendList(); });
    EXPECT_FALSE(friends);
    EXPECT_EQ(recorder.expired, 1);
    EXPECT_EQ(recorder.timeouts, 0);
    EXPECT_FALSE(manager.session().isConnected());
    EXPECT_FALSE(manager.isLogin());
    EXPECT_EQ(manager.requestState(), 0);

    // A reply cut short is a parse error, not a value: a failure of the service (not a
    // time-out), the session kept.
    manager.session().begin(5, std::string("SK"), std::string("SS"), std::nullopt);
    server.answer(200, "<friends_get_response list=\"true\"><uid>7</uid><ui");
    onGameThread([&] { friends = manager.getUserFriendList(); });
    EXPECT_FALSE(friends);
    EXPECT_EQ(recorder.serviceFailures, 1);
    EXPECT_EQ(recorder.timeouts, 0);
    EXPECT_TRUE(recorder.friendLists.empty());
    EXPECT_TRUE(manager.session().isConnected());
    manager.setDelegate(nullptr);
}

// A well-formed reply that is not the service's (a web server's or a proxy's page), whatever its
// status, or one that does not fit the call, is a failure of the service: nothing is delivered
// and the session is kept.
TEST_F(SocialManagerTest, APageInsteadOfTheServicesReplyIsAFailure) {
    GCSocialManager manager(kKey, kSecret);
    Recorder recorder;
    logIn(manager, recorder);
    const struct {
        int status;
        const char* body;
    } replies[] = {
        {500, "<html><body>Internal Server Error</body></html>"},
        {200, "<html><body>Internal Server Error</body></html>"},
        {502, "<HTML><HEAD><TITLE>Bad Gateway</TITLE></HEAD></HTML>"},
        {200, "<friends_get_response>7</friends_get_response>"},  // a text, not a list
    };
    int failures = 0;
    for (const auto& r : replies) {
        SCOPED_TRACE(r.body);
        server.answer(r.status, r.body);
        std::optional<std::vector<std::string>> friends{{"stale"}};
        onGameThread([&] { friends = manager.getUserFriendList(); });
        EXPECT_FALSE(friends);
        EXPECT_EQ(recorder.serviceFailures, ++failures);
        EXPECT_EQ(recorder.timeouts, 0);
        EXPECT_TRUE(recorder.friendLists.empty());
        EXPECT_TRUE(manager.session().isConnected());
        EXPECT_EQ(manager.requestState(), 0);
    }
    manager.setDelegate(nullptr);
}

// A least time limit too large for a clock reading is held to a day: the manager's waits built
// on it still wait for the reply instead of ending at once.
TEST_F(SocialManagerTest, AHugeLeastTimeLimitIsHeldToADay) {
    platform::setHttpLeastTimeoutMs(std::numeric_limits<long>::max());
    EXPECT_EQ(platform::httpLeastTimeoutMs(), platform::kHttpLeastTimeoutMaxMs);
    platform::setHttpLeastTimeoutMs(-5);
    EXPECT_EQ(platform::httpLeastTimeoutMs(), 0);
    platform::setHttpLeastTimeoutMs(std::numeric_limits<long>::max());
    GCSocialManager manager(kKey, kSecret);
    Recorder recorder;
    logIn(manager, recorder);
    server.answer(200, kFriends7);
    server.holdCall(1);
    std::optional<std::vector<std::string>> friends;
    std::atomic<bool> done{false};
    std::thread game([&] {
        friends = manager.getUserFriendList();
        done = true;
    });
    // A wait that ends at once gives up before the request is sent.
    pumpUntil([&] { return server.calls() == 1 || done.load(); });
    server.release();
    pumpUntil([&] { return done.load(); });
    game.join();
    ASSERT_TRUE(friends);
    EXPECT_EQ(*friends, std::vector<std::string>{"7"});
    EXPECT_EQ(recorder.timeouts, 0);
    manager.setDelegate(nullptr);
}

// Drawing asks for the login state every frame: it never waits for the network, and the host is
// checked in the background at most once per interval of the platform clock.
TEST_F(SocialManagerTest, LoginStateIsAValueTheBackgroundCheckKeepsCurrent) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::setClock(clock);
    {
        SNSession saved(kKey, std::string(kSecret), std::nullopt);
        saved.begin(5, std::string("SK"), std::string("SS"), std::nullopt);
    }
    GCSocialManager manager(kKey, kSecret);
    Recorder recorder;
    // The first check (a new delegate starts it) is held: the state answers at once all the
    // same.
    reachability->setHold(true);
    manager.setDelegate(&recorder);
    EXPECT_FALSE(manager.isLogin());
    EXPECT_FALSE(manager.isLogin());
    reachability->setHold(false);
    Reachability::sharedReachability().waitForBackgroundChecks();
    platform::MainQueue::shared().runPending();  // the saved session resumes on the main thread
    EXPECT_TRUE(manager.isLogin());
    EXPECT_EQ(recorder.logins, 1);
    EXPECT_EQ(reachability->hostQueries, 1);

    // Many frames within the interval: no new check.
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_TRUE(manager.isLogin());
    }
    Reachability::sharedReachability().waitForBackgroundChecks();
    EXPECT_EQ(reachability->hostQueries, 1);

    // After the interval the next frame starts one check; the host is gone: logged out of
    // sight, without a message and without touching the request state.
    reachability->hostReachable = false;
    clock->advance(Reachability::kRecheckSeconds);
    EXPECT_TRUE(manager.isLogin());  // the last value until the check ends
    Reachability::sharedReachability().waitForBackgroundChecks();
    platform::MainQueue::shared().runPending();
    EXPECT_FALSE(manager.isLogin());
    Reachability::sharedReachability().waitForBackgroundChecks();
    EXPECT_EQ(reachability->hostQueries, 2);
    EXPECT_EQ(recorder.notAvailable, 0);
    EXPECT_EQ(recorder.logins, 1);
    EXPECT_TRUE(manager.session().isConnected());
    manager.setDelegate(nullptr);
    platform::setClock(nullptr);
}

// A reply that arrives after its caller gave up frees the manager without being delivered, and
// a later call gets its own reply.
TEST_F(SocialManagerTest, ALateReplyIsDropped) {
    GCSocialManager manager(kKey, kSecret);
    Recorder recorder;
    manager.setDelegate(&recorder);
    settle();
    manager.setWaitSeconds(0.5);
    manager.session().begin(5, std::string("SK"), std::string("SS"), std::nullopt);
    server.setBodies({kFriends7, kFriends8});
    server.holdCall(1);
    std::optional<std::vector<std::string>> first{{"stale"}}, second;
    onGameThread([&] { first = manager.getUserFriendList(); });  // gives up: the reply is held
    EXPECT_FALSE(first);
    EXPECT_EQ(recorder.timeouts, 1);
    EXPECT_EQ(manager.requestState(), 0);
    server.release();
    pumpUntil([&] { return server.answered() == 1; });

    manager.setWaitSeconds(double(testing_wait::kHangGuard.count()));
    onGameThread([&] { second = manager.getUserFriendList(); });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::vector<std::string>{"8"});
    EXPECT_EQ(recorder.friendLists, (std::vector<std::vector<std::string>>{{"8"}}));
    EXPECT_EQ(server.calls(), 2);
    manager.setDelegate(nullptr);
}

// A gate that fails while a request is pending zeroes the state: the waiting caller returns
// none at once and the pending reply is not delivered.
TEST_F(SocialManagerTest, AFailedGateZeroesTheState) {
    GCSocialManager manager(kKey, kSecret);
    Recorder recorder;
    logIn(manager, recorder);
    server.answer(200, kFriends7);
    server.holdCall(1);
    std::optional<std::vector<std::string>> friends{{"stale"}};
    std::atomic<bool> done{false};
    std::thread game([&] {
        friends = manager.getUserFriendList();
        done = true;
    });
    pumpUntil([&] { return server.calls() == 1; });
    EXPECT_EQ(manager.requestState(), 4);
    reachability->hostReachable = false;
    EXPECT_FALSE(manager.checkReachibility());  // any gate, here the main thread's
    pumpUntil([&] { return done.load(); });
    game.join();
    EXPECT_FALSE(friends);
    EXPECT_EQ(manager.requestState(), 0);
    EXPECT_EQ(recorder.notAvailable, 1);
    EXPECT_FALSE(manager.isLogin());

    server.release();
    pumpUntil([&] { return server.answered() == 1; });
    // The late reply's transfer over and its delivery run: nothing reached the delegate.
    platform::waitForHttpFetches();
    platform::MainQueue::shared().runPending();
    EXPECT_TRUE(recorder.friendLists.empty());
    EXPECT_EQ(manager.requestState(), 0);

    // Refused before anything is sent.
    onGameThread([&] { friends = manager.getUserFriendList(); });
    EXPECT_FALSE(friends);
    EXPECT_EQ(recorder.notAvailable, 2);
    EXPECT_EQ(server.calls(), 1);
    manager.setDelegate(nullptr);
}

// Without a display the login button's dialog cannot open its page: the player is told that
// the pages need a display (not that the server did not answer), and the login ends.
TEST_F(SocialManagerTest, ALoginDialogThatCannotOpenEndsAsAFailure) {
    platform::setWebPlatform(std::make_shared<platform::HeadlessWebPlatform>());
    GCSocialManager* manager = GCSocialManager::getInstanceWithApiKeyAndApiSecret(
        std::string(kKey), std::string(kSecret));
    ASSERT_NE(manager, nullptr);
    Recorder recorder;
    manager->setDelegate(&recorder);
    manager->showSocialLogin();
    pumpUntil([&] { return recorder.loginFailures.load() > 0; });
    EXPECT_EQ(recorder.cannotShow, 1);
    EXPECT_EQ(recorder.timeouts, 0);
    EXPECT_EQ(recorder.loginFailures, 1);
    EXPECT_EQ(recorder.logins, 0);
    EXPECT_EQ(SNDialog::shownCount(), 0u);
    EXPECT_EQ(manager->requestState(), 0);
    manager->setDelegate(nullptr);
    GCSocialManager::destroy();
}
