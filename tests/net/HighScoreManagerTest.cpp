/*
 * Tests the high-score client, `HighScoreManager`, which posts requests to an HTTP endpoint
 * through its network manager and reports each outcome to a `Recorder` on the main thread. When a
 * score-server program is compiled in, the client runs against that real server process; otherwise
 * it runs against in-process fake servers and a failing service. Each test follows the same order:
 * send, pump the main queue until the expected callbacks arrive, then drain until the worker has
 * ended and count again. Because the retry period is set far longer than any run, attempts end
 * only by a reply or by the test calling `expireAttempt`.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "FailingService.h"
#include "HangGuard.h"
#include "TempDir.h"
#include "net/GCEncryptor.h"
#include "net/HighScoreManager.h"
#include "net/HighScoreSettings.h"
#include "net/NMBinaryParser.h"
#include "net/Reachability.h"
#include "platform/Device.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/NetworkReachability.h"
#include "score/ServerProcess.h"

namespace {

// The fake servers' route and every client URL use the production path, so a client aimed at
// loopback posts on the same path it would use in production.
const char* kPath = HighScoreSettings::kProductionPath;
// Longer than any test runs.
constexpr double kNoRetryPeriod = 24 * 3600;
// SetUp makes device A the device identifier, and requests override it per call. This lets one
// client act as two devices: the same name from device B gets a numbered name, while from device A
// it returns the same account.
const std::string kDeviceA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kDeviceB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// Records every callback, its thread and copies of what it carried.
class Recorder : public HSNetworkEventReceiver {
  public:
    // `calls` and `threads` grow together in `note`, so `threads[i]` is the thread that ran
    // `calls[i]`. Tests count callbacks by `calls.size()`.
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    // Each optional keeps only the latest response of its kind; a later callback of that kind
    // overwrites it.
    std::optional<HSRegistrationResponse> registration;
    std::optional<HSRankResponse> rank;
    std::optional<HSSocialNetworkRankResponse> friends;
    std::optional<HSGeneralErrorResponse> error;
    std::string errorAnswered;  // the request the general error answers

    void highScoreManagerNetworkNotAvailable(HighScoreManager&) override { note("NotAvailable"); }
    void highScoreManagerConnectionTimeOut(HighScoreManager&) override { note("TimeOut"); }
    void highScoreManagerServerFailed(HighScoreManager&) override { note("ServerFailed"); }
    // The misspelled name must match the receiver interface for `override` to compile.
    void highScoreManagerReceiveRregisrationResponse(HighScoreManager&,
                                                     const HSRegistrationResponse& r) override {
        registration = r;
        note("Registration");
    }
    void highScoreManagerReceiveRankResponse(HighScoreManager&, const HSRankResponse& r) override {
        rank = r;
        note("Rank");
    }
    void highScoreManagerReceiveScoreHistoryResponse(HighScoreManager&,
                                                     const HSScoreHistoryResponse&) override {
        note("ScoreHistory");
    }
    void highScoreManagerReceiveSocialNetworkRankResponse(
        HighScoreManager&, const HSSocialNetworkRankResponse& r) override {
        friends = r;
        note("SocialRank");
    }
    void highScoreManagerReceiveRegisterSocialNetworkResponse(
        HighScoreManager&, const HSRegisterSocialNetworkResponse&) override {
        note("SocialRegistration");
    }
    void highScoreManagerReceiveGeneralErrorResponse(HighScoreManager& client,
                                                     const HSGeneralErrorResponse& r) override {
        error = r;
        // `answeredRequest` is read inside the callback because the client clears it afterwards,
        // as the registration test checks.
        errorAnswered = client.answeredRequest();
        note("GeneralError");
    }

  private:
    void note(const std::string& call) {
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
    }
};

// An HTTP server in this process that answers with the test's handler.
class FakeServer {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Only POSTs on `kPath` are routed. `posts` is counted before the handler runs, so a post
    // whose handler blocks is already counted. The constructor spins until the server is running,
    // so `url()` can be used as soon as it returns.
    explicit FakeServer(Handler handler) : m_handler(std::move(handler)) {
        m_server.Post(kPath, [this](const httplib::Request& request, httplib::Response& response) {
            ++posts;
            m_handler(request, response);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    // `listen_after_bind` blocks its thread until `stop`, so stopping must come before the join or
    // the destructor would hang.
    ~FakeServer() {
        m_server.stop();
        m_thread.join();
    }
    // Unlike a base URL, this includes the path, so it can be passed straight to `setUrl`.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + kPath; }
    // Atomic because server threads increment it while the test thread reads and resets it.
    std::atomic<int> posts{0};

  private:
    Handler m_handler;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Fixed statuses: reachable over Wi-Fi unless told otherwise.
class FakeReachability : public ReachabilityProvider {
  public:
    // Link-local flags. Setting this to 0 leaves only a carrier route, and the gate then refuses
    // (see `TheGateRefusesWithoutPosting`).
    std::uint32_t local = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    std::optional<std::uint32_t> flagsForHost(const std::string&, int) override {
        return platform::kReachabilityReachable;
    }
    std::optional<std::uint32_t> flagsForDefaultRoute() override {
        return platform::kReachabilityReachable;
    }
    std::optional<std::uint32_t> flagsForLinkLocal() override { return local; }
};

// Builds a reply body the way the client expects to read one: the events are encoded by
// `NMBinaryParser`, then encrypted. The bytes are returned as a string so httplib can send them as
// content.
std::string scrambled(const std::vector<GCEventPtr>& events) {
    NMBinaryParser parser;
    const platform::Bytes body = GCEncryptor::encrypt(*parser.encodeFrom(events));
    return std::string(body.begin(), body.end());
}

// A rank response event with a fixed user row and the given level. Level "7" is used below to get
// a general error instead of a rank.
GCEventPtr rankReply(const std::string& level) {
    return HighScoreResponseParser::eventFromResponse(
        HSRankResponse("cone", level, "NULL", {"me", "100", 3, "t"}, {}, -1, ""));
}

// User id -1 sends the request with no account; such a rank reply has rank index -1 for the own
// row.
HSRankRequest rankRequest(int userId, const std::string& level = "2") {
    return HSRankRequest(1, 20, "cone", level, "NULL", userId, "qorj5", "NULL", "1.0");
}

class HighScoreClient : public ::testing::Test {
  protected:
    // The queue is reopened and bound to this thread so that callbacks the worker posts run here,
    // inside the pumps. The long least time limit only ends a hung transfer.
    void SetUp() override {
        platform::MainQueue::shared().reopen();
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setDeviceUniqueIdentifier(kDeviceA);
        Reachability::sharedReachability().setProvider(nullptr);
        // The client's own transfer limits only end a hung run; tests that want a time-out
        // end the attempt themselves.
        platform::setHttpLeastTimeoutMs(testing_wait::kHangGuardMs);
    }
    // Resets the shared settings (time limit, provider, device) so that no test sees another's
    // values.
    void TearDown() override {
        platform::setHttpLeastTimeoutMs(0);
        Reachability::sharedReachability().setProvider(nullptr);
        platform::setDeviceUniqueIdentifier(kDeviceA);
    }

    // Runs the main queue until `done` holds. The bound only ends a hung run; no verdict
    // depends on it.
    template <typename Done>
    bool pumpWhileNot(Done done) {
        // Deadline for a hung run; the caller still asserts on the returned `done()`, so a timeout
        // fails the test instead of hanging it.
        const auto guard = std::chrono::steady_clock::now() + testing_wait::kHangGuard;
        while (!done() && std::chrono::steady_clock::now() < guard) {
            // Pending work runs before each wait, so callbacks already queued are delivered
            // without a 10 ms delay.
            platform::MainQueue::shared().runPending();
            platform::MainQueue::shared().waitForWork(0.01);
        }
        return done();
    }
    // Runs the main queue until the recorder holds `count` calls.
    bool pumpUntil(const Recorder& recorder, std::size_t count) {
        return pumpWhileNot([&] { return recorder.calls.size() >= count; });
    }
    // Runs the main queue until the client's worker has ended.
    void drain(HighScoreManager& client) {
        // State 1 is the client's idle state with no worker. The extra `runPending` delivers
        // anything the worker posted as it ended, so a count taken after `drain` would catch a
        // second callback.
        pumpWhileNot([&] { return client.networkManager().state() == 1; });
        platform::MainQueue::shared().runPending();
    }
    // Lets the server see `count` posts, each attempt ended as if its retry period ran out.
    void expireEachAttempt(HighScoreManager& client, const std::atomic<int>& posts, int count) {
        // For count 2, this waits for post 1 and ends that attempt, then waits for the retry's
        // post 2 and ends it too. The client then reports once.
        for (int seen = 1; seen <= count; ++seen) {
            ASSERT_TRUE(pumpWhileNot([&] { return posts.load() >= seen; }));
            EXPECT_TRUE(client.networkManager().expireAttempt());
        }
    }
    // The same for attempts that end without a usable reply: each is ended once it has.
    void expireEachUnansweredAttempt(HighScoreManager& client, int count) {
        for (int seen = 1; seen <= count; ++seen) {
            // Used where the server does answer, but not usably: the test waits for the client to
            // mark the attempt unanswered before ending it.
            ASSERT_TRUE(pumpWhileNot([&] { return client.networkManager().attemptEndedUnanswered(); }));
            EXPECT_TRUE(client.networkManager().expireAttempt());
        }
    }

    std::unique_ptr<HighScoreManager> clientFor(Recorder& recorder, const std::string& url) {
        // Each test gets a fresh client reporting to its own recorder.
        auto client = std::make_unique<HighScoreManager>(&recorder, true, false);
        client->setUrl(url);
        // A reply always comes first; tests that want a time-out end the attempt themselves.
        client->networkManager().setRetryPeriod(kNoRetryPeriod);
        return client;
    }
};

}  // namespace

#ifdef QORJ5_SCORE_SERVER_PROGRAM

class HighScoreAgainstServer : public HighScoreClient {
  protected:
    // Starts the score-server program on a SQLite file in the temporary directory; the error text
    // is printed if it fails to start.
    void SetUp() override {
        HighScoreClient::SetUp();
        std::string error;
        ASSERT_TRUE(server.start(QORJ5_SCORE_SERVER_PROGRAM, dir.file("scores.sqlite"), error))
            << error;
    }
    std::string url() const { return server.baseUrl() + kPath; }

    TempDir dir;
    scoreserver::ServerProcess server;
};

TEST_F(HighScoreAgainstServer, RegistrationUploadAndBothRankings) {
    Recorder recorder;
    auto client = clientFor(recorder, url());
    const auto mainThread = std::this_thread::get_id();
    std::size_t expected = 0;
    // Sets the device for this one request, sends it, and waits for exactly one more callback;
    // `expected` keeps the total for the final count.
    auto send = [&](auto request, const std::string& device) {
        request.deviceUniqueIdentifier = device;
        EXPECT_TRUE(client->sendRequest(request));
        ++expected;
        EXPECT_TRUE(pumpUntil(recorder, expected));
    };
    auto registerName = [&](const std::string& name, const std::string& device) {
        send(HSRegistrationRequest(name, "", -1, "qorj5", true, "1.0"), device);
        // Returns a copy of the registration just received.
        return *recorder.registration;
    };

    const HSRegistrationResponse ann = registerName("Ann", kDeviceA);
    EXPECT_EQ(ann.responseCode, 0);
    EXPECT_GT(ann.userID, 0);
    EXPECT_EQ(ann.userName, "Ann");
    // Names are unique without regard to case: another device gets a numbered name.
    const HSRegistrationResponse bob = registerName("ann", kDeviceB);
    EXPECT_EQ(bob.responseCode, 0);
    EXPECT_EQ(bob.userName, "ann2");
    EXPECT_EQ(registerName("Ann", kDeviceA).userID, ann.userID);  // the same device: same account
    // A 21-character name is refused with code 2; a name with a space, or "NULL", is refused with
    // code 3.
    EXPECT_EQ(registerName("abcdefghijklmnopqrstu", kDeviceA).responseCode, 2);
    EXPECT_EQ(registerName("a b", kDeviceA).responseCode, 3);
    EXPECT_EQ(registerName("NULL", kDeviceA).responseCode, 3);

    auto upload = [&](int user, const std::string& result, const std::string& device) {
        send(HSScoreHistoryRequest("cone", "2", "NULL", result, user, "qorj5", "x", "1.0"), device);
        EXPECT_EQ(recorder.calls.back(), "ScoreHistory");
    };
    upload(ann.userID, "4321", kDeviceA);
    upload(ann.userID, "5000", kDeviceA);  // worse: the best stays
    upload(bob.userID, "1234", kDeviceB);
    // A score for someone else's account is refused.
    send(HSScoreHistoryRequest("cone", "2", "NULL", "1", bob.userID, "qorj5", "x", "1.0"),
         kDeviceA);
    // The refused upload arrives as a general error, and `errorAnswered` names the request it
    // answers.
    EXPECT_EQ(recorder.calls.back(), "GeneralError");
    EXPECT_EQ(recorder.errorAnswered, "HS_SCORE_HISTORY_REQUEST");
    // Read after the callback has returned, so it must be empty.
    EXPECT_TRUE(client->answeredRequest().empty());  // only during the callback

    send(rankRequest(ann.userID), kDeviceA);
    ASSERT_EQ(recorder.calls.back(), "Rank");
    const HSRankResponse& rank = *recorder.rank;
    EXPECT_EQ(rank.x_type_2, "2");
    // Results rank in ascending order: ann2's 1234 ranks 1 and Ann's 4321 ranks 2. Ann's later
    // 5000 did not replace her 4321.
    EXPECT_EQ(rank.userTable.rankIndex, 2);
    EXPECT_EQ(rank.userTable.rankResult, "4321");
    ASSERT_EQ(rank.otherUserTable.size(), 2u);
    EXPECT_EQ(rank.otherUserTable[0].userName, "ann2");
    EXPECT_EQ(rank.otherUserTable[0].rankResult, "1234");
    EXPECT_EQ(rank.otherUserTable[0].rankIndex, 1);
    EXPECT_EQ(rank.otherUserTable[1].userName, "Ann");
    EXPECT_EQ(rank.otherUserTable[1].historyCreateTime.size(), 19u);  // "YYYY-MM-DD hh:mm:ss"

    send(HSRegisterSocialNetworkRequest("900", "Ann", "ann@example.org", "http://example.org/a",
                                        ann.userID, "qorj5", "Ann", 0, "1.0"),
         kDeviceA);
    EXPECT_EQ(recorder.calls.back(), "SocialRegistration");
    send(HSRegisterSocialNetworkRequest("901", "Bob", "bob@example.org", "http://example.org/b",
                                        bob.userID, "qorj5", "ann2", 0, "1.0"),
         kDeviceB);
    // Friend ids 901 and 999: 999 was never registered, so only 901 (Bob, at 1234) comes back,
    // ranking ahead of Ann's 2.
    send(HSSocialNetworkRankRequest(1, 20, "cone", "2", "NULL", {"901", "999"}, ann.userID, "qorj5",
                                    "Ann", 0, "900", "1.0"),
         kDeviceA);
    ASSERT_EQ(recorder.calls.back(), "SocialRank");
    const HSSocialNetworkRankResponse& friends = *recorder.friends;
    EXPECT_EQ(friends.userTable.rankIndex, 2);
    ASSERT_EQ(friends.otherUserTable.size(), 1u);
    EXPECT_EQ(friends.otherUserTable[0].socialNetworkUserID, "901");
    EXPECT_EQ(friends.otherUserTable[0].rankIndex, 1);

    // Every callback in this test ran on the main thread, not on the worker.
    for (std::thread::id thread : recorder.threads) {
        EXPECT_EQ(thread, mainThread);
    }
    drain(*client);
    EXPECT_EQ(recorder.calls.size(), expected);  // one callback per request, no more
}

TEST_F(HighScoreAgainstServer, TwoQueuedRequestsTravelTogetherAndAnswerInOrder) {
    Recorder recorder;
    auto client = clientFor(recorder, url());
    const HSRankRequest rank = rankRequest(-1, "4");
    const HSRegistrationRequest registration("Cy", "", -1, "qorj5", true, "1.0");
    // Both requests go out in one call and are answered in the order given.
    EXPECT_TRUE(client->sendRequests({&rank, &registration}));
    ASSERT_TRUE(pumpUntil(recorder, 2));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Rank", "Registration"}));
    EXPECT_EQ(recorder.rank->x_type_2, "4");
    EXPECT_EQ(recorder.rank->userTable.rankIndex, -1);  // no own row yet
    drain(*client);
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(HighScoreAgainstServer, RedirectsAreFollowedOnlyOnTheSameHostAndNotKept) {
    const std::string target = url();
    FakeServer sameHost([&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(target, 302);
    });
    FakeServer otherHost([&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://localhost:" + std::to_string(server.port()) + kPath, 302);
    });
    Recorder recorder;
    auto client = clientFor(recorder, sameHost.url());
    ASSERT_TRUE(client->sendRequest(rankRequest(-1)));
    ASSERT_TRUE(pumpUntil(recorder, 1));
    EXPECT_EQ(recorder.calls.back(), "Rank");
    ASSERT_TRUE(client->sendRequest(rankRequest(-1)));
    ASSERT_TRUE(pumpUntil(recorder, 2));
    EXPECT_EQ(recorder.calls.back(), "Rank");
    EXPECT_EQ(sameHost.posts, 2);  // the redirect did not re-point later requests
    // The stored path is still the one set by `setUrl`, not the redirect target.
    EXPECT_EQ(HighScoreManager::storedPath(), sameHost.url());

    client->setUrl(otherHost.url());
    ASSERT_TRUE(client->sendRequest(rankRequest(-1)));
    ASSERT_TRUE(pumpUntil(recorder, 3));
    // The unfollowed redirect counts as the server failing; there is one post and no retry.
    EXPECT_EQ(recorder.calls.back(), "ServerFailed");  // the server's failure, not a time-out
    drain(*client);
    EXPECT_EQ(otherHost.posts, 1);
    EXPECT_EQ(recorder.calls.size(), 3u);
}

#endif  // QORJ5_SCORE_SERVER_PROGRAM

TEST_F(HighScoreClient, AServerThatNeverAnswersGetsTwoPostsAndOneTimeOut) {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    // Every post blocks in the handler until `done` is set, so no reply ever comes.
    auto silent = std::make_unique<FakeServer>([&](const httplib::Request&, httplib::Response&) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return done; });
    });
    // Whatever path leaves the test, the held posts are let go before the server stops.
    struct Release {
        std::mutex& mutex;
        std::condition_variable& released;
        bool& done;
        // `release` is declared after `silent`, so it is destroyed first. The blocked handlers are
        // thus freed before `FakeServer`'s destructor stops the server and joins its thread.
        ~Release() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            released.notify_all();
        }
    } release{mutex, released, done};
    Recorder recorder;
    auto client = clientFor(recorder, silent->url());
    ASSERT_TRUE(client->sendRequest(rankRequest(-1)));
    // Two posts, each ended by the test, lead to a single `TimeOut`.
    expireEachAttempt(*client, silent->posts, 2);
    ASSERT_TRUE(pumpUntil(recorder, 1));
    drain(*client);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"TimeOut"});
    EXPECT_EQ(recorder.threads[0], std::this_thread::get_id());  // not the worker
    EXPECT_EQ(silent->posts, 2);
}

TEST_F(HighScoreClient, EachReplyEndsItsRequestInExactlyOneCallback) {
    std::mutex mutex;
    std::string body;
    int status = 200;
    FakeServer fake([&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        response.status = status;
        response.set_content(body, "application/octet-stream");
    });
    // An event of a type the client does not handle; a reply holding only this ends as a time-out.
    const GCEventPtr unknown = GCEvent::initWithSenderImmediateTypeNameDataTargets(
        "", true, std::nullopt, "HS_SOMETHING_ELSE", HSItems{}, {});
    NMBinaryParser parser;
    // One encoded event block without the header that `encodeFrom` adds; encrypted alone, it is
    // still read as a rank reply.
    const platform::Bytes bareBlock = parser.eventToNSData(*rankReply("1"));
    // A header with no event after it.
    const platform::Bytes header{0x00, 0x0a};
    struct Case {
        const char* what;
        std::string body;
        int status;
        std::vector<std::string> calls;
        int posts;
    } cases[] = {
        {"one known reply", scrambled({rankReply("0")}), 200, {"Rank"}, 1},
        {"only an unknown event", scrambled({unknown}), 200, {"TimeOut"}, 1},
        {"level outside 0..4", scrambled({rankReply("7")}), 200, {"GeneralError"}, 1},
        {"no event at all", std::string(header.begin(), header.end()), 200, {"TimeOut"}, 1},
        {"malformed bytes", "\x47\x49\x33\x0a\x31", 200, {"TimeOut"}, 1},
        {"a bare block without header",
         [&] {
             const platform::Bytes s = GCEncryptor::encrypt(bareBlock);
             return std::string(s.begin(), s.end());
         }(),
         200,
         {"Rank"},
         1},
        {"a reply for another request",
         scrambled({rankReply("1"),
                    HighScoreResponseParser::eventFromResponse(HSScoreHistoryResponse(0, -1, ""))}),
         200,
         {"Rank"},
         1},
        {"server error", scrambled({rankReply("0")}), 500, {"ServerFailed"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(mutex);
            body = c.body;
            status = c.status;
        }
        // The fake answers on plain bytes when scrambling is off: every case is scrambled.
        fake.posts = 0;
        Recorder recorder;
        auto client = clientFor(recorder, fake.url());
        ASSERT_TRUE(client->sendRequest(rankRequest(-1)));
        // A 200 reply ends at its first post. Other statuses leave each attempt unanswered, so the
        // test ends both attempts itself.
        if (c.status != 200) {
            expireEachUnansweredAttempt(*client, c.posts);  // no usable reply: each runs out
        }
        // Not asserted here: `drain` follows, and the comparison of `calls` decides the case.
        pumpUntil(recorder, c.calls.size());
        drain(*client);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(fake.posts, c.posts);
        // Only the level-7 case produces a general error, and it must name the rank request.
        EXPECT_EQ(recorder.errorAnswered, recorder.error ? "HS_RANK_REQUEST" : "");
        // A time-out here is a reply that held no response, told apart from no reply.
        EXPECT_EQ(client->replyHeldNoResponse(), c.calls == std::vector<std::string>{"TimeOut"});
        EXPECT_FALSE(client->awaitingReply());
    }
}

// Two attempts, each held by the HTTP client's least time limit alone (the retry period is 0),
// then one callback that tells what the last attempt met.
TEST_F(HighScoreClient, AnUnansweredRequestIsToldByWhatItsLastAttemptMet) {
    const struct {
        const char* what;
        FailingService::Mode mode;
        std::string call;
        int requests;
    } cases[] = {
        {"500 at once", FailingService::ErrorStatus, "ServerFailed", 2},
        {"closed unanswered", FailingService::Stopped, "ServerFailed", 2},
        {"no connection taken after the gate", FailingService::Down, "NotAvailable", 0},
        {"silent", FailingService::Silent, "TimeOut", 2},
    };
    Reachability::sharedReachability().setProvider(std::make_shared<FakeReachability>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingService server(c.mode);
        Recorder recorder;
        auto client = clientFor(recorder, server.baseUrl() + kPath);
        // A retry period of 0 leaves each attempt to the HTTP client's least time limit, as the
        // test's own comment states.
        client->networkManager().setRetryPeriod(0);
        ASSERT_TRUE(client->sendRequest(rankRequest(-1)));
        EXPECT_TRUE(client->awaitingReply());
        // The silent service is tracked by counting its requests; the others answer unusably, so
        // the test waits for each attempt to be marked unanswered.
        if (c.mode == FailingService::Silent) {
            expireEachAttempt(*client, server.requests, 2);
        } else {
            expireEachUnansweredAttempt(*client, 2);
        }
        ASSERT_TRUE(pumpUntil(recorder, 1));
        drain(*client);
        EXPECT_EQ(recorder.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(server.requests, c.requests);
        // Only the Down case passes the gate but then takes no connection, so it alone is refused
        // while a network is present, and it makes no request.
        EXPECT_EQ(client->refusedWithNetworkPresent(), c.call == "NotAvailable");
        EXPECT_FALSE(client->replyHeldNoResponse());
        EXPECT_FALSE(client->awaitingReply());
    }
}

// The gate refuses on its own, with no request made: the callback comes at once and nothing is
// posted.
TEST_F(HighScoreClient, TheGateRefusesWithoutPosting) {
    FakeServer fake([](const httplib::Request&, httplib::Response& response) {
        response.set_content(scrambled({rankReply("0")}), "application/octet-stream");
    });
    auto reachability = std::make_shared<FakeReachability>();
    reachability->local = 0;  // a carrier connection only
    Reachability::sharedReachability().setProvider(reachability);
    Recorder recorder;
    auto client = clientFor(recorder, fake.url());
    EXPECT_FALSE(client->sendRequest(rankRequest(-1)));
    // Checked before `runPending`: `NotAvailable` is delivered synchronously, inside
    // `sendRequest`.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"NotAvailable"});
    EXPECT_EQ(client->networkManager().state(), 1);  // no worker
    // Runs anything queued, then confirms that nothing was posted.
    platform::MainQueue::shared().runPending();
    EXPECT_EQ(fake.posts, 0);

    // A request of an unknown kind is refused without a word.
    HSBaseRequest odd("HS_ODD_REQUEST", -1, "qorj5", "x", "1.0");
    reachability->local = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    // With the gate open again, the odd kind is still refused, and the callback count stays at 1.
    EXPECT_FALSE(client->sendRequest(odd));
    EXPECT_EQ(recorder.calls.size(), 1u);

    // An address without a host is not reachable; nothing stops the program.
    client->setUrl("http:///gameslist/leaderboard");
    // A URL with no host is refused and adds one callback; the test continues.
    EXPECT_FALSE(client->sendRequest(rankRequest(-1)));
    EXPECT_EQ(recorder.calls.size(), 2u);
    // No URL: the production address for sending, the stored path unchanged.
    client->setUrl(std::nullopt);
    // With no URL the client sends to the production address, while `storedPath` keeps the last
    // URL set.
    EXPECT_EQ(client->networkManager().url(), HighScoreSettings::productionUrl());
    EXPECT_EQ(HighScoreManager::storedPath(), "http:///gameslist/leaderboard");
}
