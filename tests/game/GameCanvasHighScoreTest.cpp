/*
 * Tests GameCanvas's high-score paths: the upload-score conversion and the guards before a
 * request, the manager callbacks that set networkLoadingState, the user id, the rank tables and
 * popups, the popups given when reachability refuses a request, and, against local servers that
 * fail in chosen ways, what the popup and the leaderboard page say once the client's attempts end.
 * The fixture gives each test a canvas whose current panel is a PopupPanel that records popups,
 * with fixed popup strings set. The network tests bind the main queue to the test thread and pump
 * it until a condition holds, fake reachability with FixedFlags, and restore the provider, bundle,
 * timeout and stored URL at the end. The last test is built only when QORJ5_SOCIAL_LOOPBACK is
 * defined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "FailingService.h"
#include "GameThread.h"
#include "HangGuard.h"
#ifdef QORJ5_SOCIAL_LOOPBACK
#include "LoopbackService.h"
#endif
#include "PopupPanel.h"
#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvas.h"
#include "game/pages/LeaderboardObject.h"
#include "kit/GCPanel.h"
#include "net/GCEncryptor.h"
#include "net/HSScoreHistoryResponse.h"
#include "net/HSSocialNetworkRankResponse.h"
#include "net/HighScoreManager.h"
#include "net/HighScoreResponseParser.h"
#include "net/HighScoreSettings.h"
#include "net/NMBinaryParser.h"
#include "net/Reachability.h"
#include "net/SNSession.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NetworkReachability.h"

namespace {

// Fixed reachability flags.
class FixedFlags : public ReachabilityProvider {
  public:
    // An empty optional means the flags could not be had, as in the case where the host name is
    // unknown.
    std::optional<std::uint32_t> host, route, local;
    std::optional<std::uint32_t> flagsForHost(const std::string&, int) override { return host; }
    std::optional<std::uint32_t> flagsForDefaultRoute() override { return route; }
    std::optional<std::uint32_t> flagsForLinkLocal() override { return local; }
};

class GameCanvasHighScore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Logging to stderr is turned off during each test and turned back on in TearDown.
        platform::setLogToStderr(false);
        // Popups go to the current panel, which is what panel->popups() reads back.
        canvas->setCurrentpanel(panel);
        canvas->timeoutString = "Time out";
        canvas->wifiFailString = "No WiFi";
        // The name is appended to this string in the popup, giving "Name taken, now Ann2.".
        canvas->nameExistString = "Name taken, now";
        canvas->successRegString = "Registered";
        canvas->rankingFailString = "Could not complete";
    }
    void TearDown() override { platform::setLogToStderr(true); }

    // Members are initialized in declaration order, so the canvas exists before client takes its
    // raw pointer.
    std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
    std::shared_ptr<PopupPanel> panel = std::make_shared<PopupPanel>("screen");
    HighScoreManager client{canvas.get(), true, false};  // only passed to the callbacks
};

}  // namespace

TEST_F(GameCanvasHighScore, UploadScoresAreRoundedHundredthsWithoutTheMedal) {
    // The medal digit is dropped and the time is taken in rounded hundredths: 300005.43 leaves
    // 5.43, giving 543, and 112345.67 leaves 12345.67, giving 1234567.
    EXPECT_EQ(GameCanvas::coneUploadScore(300005.43), 543);
    EXPECT_EQ(GameCanvas::coneUploadScore(5.43), 543);
    EXPECT_EQ(GameCanvas::coneUploadScore(112345.67), 1234567);
    EXPECT_LT(GameCanvas::coneUploadScore(-1.0), 1);  // an empty record

    canvas->networkLoadingState = 3;
    // With no upload flag set for the level, the call refuses and leaves the state at 3.
    EXPECT_FALSE(canvas->sendSHRRequestLevelBlocking("cone", 1, true));  // no pending upload
    EXPECT_EQ(canvas->networkLoadingState, 3);
    // The flag is set for level 1 and the record the test pairs with it, index 5, is made empty.
    // The call then refuses and resets the state to 0. Level 9 is refused as well.
    canvas->uploadFlag[1] = true;
    canvas->coneChallengeTimeRecords[5] = -1.0;
    EXPECT_FALSE(canvas->sendSHRRequestLevelBlocking("cone", 1, true));
    EXPECT_EQ(canvas->networkLoadingState, 0);
    EXPECT_FALSE(canvas->sendSHRRequestLevelBlocking("cone", 9, true));
}

TEST_F(GameCanvasHighScore, CallbacksSetTheCodesTablesAndPopups) {
    canvas->playerInputName = "Ann";
    canvas->networkLoadingState = 1;
    // Code 0 takes the id and the name from the reply. Because the name differs from the one
    // typed, it also gives the first "Name taken" popup.
    canvas->highScoreManagerReceiveRregisrationResponse(client,
                                                        HSRegistrationResponse(0, 42, "Ann2", ""));
    EXPECT_EQ(canvas->userid, 42);
    EXPECT_EQ(canvas->profileName(), std::optional<std::string>("Ann2"));
    EXPECT_TRUE(canvas->isProfileNeedSave);
    EXPECT_EQ(canvas->networkLoadingState, 0);
    // Code 2 leaves the id unchanged and gives the "too long" popup.
    canvas->highScoreManagerReceiveRregisrationResponse(client,
                                                        HSRegistrationResponse(2, -1, "x", ""));
    EXPECT_EQ(canvas->userid, 42);

    canvas->networkLoadingState = 1;
    // The level string "3" puts the two rows into table 3 of five. A rank reply adds no popup.
    canvas->highScoreManagerReceiveRankResponse(
        client, HSRankResponse("cone", "3", "NULL", {"Ann2", "555", 7, "t"},
                               {{"a", "100", 1, "t"}, {"b", "200", 2, "t"}}, -1, ""));
    EXPECT_EQ(canvas->networkLoadingState, 0);
    EXPECT_EQ(canvas->selfRank.rankIndex, 7);
    ASSERT_EQ(canvas->allLevelRankTalbeVector.size(), 5u);
    ASSERT_EQ(canvas->allLevelRankTalbeVector[3].size(), 2u);
    EXPECT_EQ(canvas->allLevelRankTalbeVector[3][1].userName, "b");

    // A score-history reply clears only the flag at uploadFlagIndex: index 7 leaves flag 2 set,
    // and index 2 clears it and marks the flags for saving.
    canvas->uploadFlag[2] = true;
    canvas->uploadFlagIndex = 7;
    canvas->networkLoadingState = 2;
    canvas->highScoreManagerReceiveScoreHistoryResponse(client, HSScoreHistoryResponse(0, -1, ""));
    EXPECT_TRUE(canvas->uploadFlag[2]);
    EXPECT_EQ(canvas->networkLoadingState, 0);
    canvas->uploadFlagIndex = 2;
    canvas->highScoreManagerReceiveScoreHistoryResponse(client, HSScoreHistoryResponse(0, -1, ""));
    EXPECT_FALSE(canvas->uploadFlag[2]);
    EXPECT_TRUE(canvas->isSaveUploadFlag());

    // Each failure callback sets the state to 3 and adds its own popup, in the order the list
    // below expects.
    canvas->highScoreManagerConnectionTimeOut(client);
    EXPECT_EQ(canvas->networkLoadingState, 3);
    canvas->networkLoadingState = 1;
    canvas->highScoreManagerReceiveGeneralErrorResponse(client, HSGeneralErrorResponse(1, "x"));
    EXPECT_EQ(canvas->networkLoadingState, 3);
    EXPECT_EQ(canvas->networkFailure.load(), GameCanvas::RequestFailure::ServerFailed);
    canvas->highScoreManagerNetworkNotAvailable(client);
    EXPECT_EQ(canvas->networkLoadingState, 3);

    EXPECT_EQ(panel->popups(),
              (std::vector<std::string>{"Name taken, now Ann2.", "Your name is too long.",
                                        "Time out", "Could not complete", "No WiFi"}));

    // Friends' rankings need a social-network login: nothing is sent, no code changes.
    canvas->networkLoadingState = 0;
    canvas->sendSNRankPageReqTypeB("cone", "1");
    EXPECT_EQ(canvas->networkLoadingState, 0);
}

// A refused request says what is missing: with the network there, the server (not the Wi-Fi).
TEST_F(GameCanvasHighScore, RefusalNamesTheNetworkOrTheServer) {
    using namespace platform;
    // R is the plain reachable flag; the cases combine it with the direct and WWAN flags.
    constexpr std::uint32_t R = kReachabilityReachable;
    canvas->serverFailString = "No server";
    const std::string oldPath = HighScoreManager::storedPath();
    // The reachability check asks the provider about this URL's host. Cases 2 to 4 expect "No
    // WiFi" whenever the route or the link-local network is missing: none at all, nothing known,
    // or a transient WWAN connection without a local link.
    client.setUrl(std::string("http://scores.test:8642/"));
    const struct {
        const char* what;
        std::optional<std::uint32_t> host, route, local;
        const char* popup;
    } cases[] = {
        {"server down, network up", 0u, R, R | kReachabilityIsDirect, "No server"},
        {"no network", 0u, 0u, 0u, "No WiFi"},
        {"name unknown, no network", std::nullopt, std::nullopt, std::nullopt, "No WiFi"},
        {"carrier only", R | kReachabilityTransientConnection | kReachabilityIsWWAN, R, 0u,
         "No WiFi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto flags = std::make_shared<FixedFlags>();
        flags->host = c.host;
        flags->route = c.route;
        flags->local = c.local;
        // The provider belongs to the shared singleton, so it is replaced for each case and
        // cleared after the loop.
        Reachability::sharedReachability().setProvider(flags);
        panel->clear();
        canvas->networkLoadingState = 1;
        EXPECT_FALSE(client.checkReachibility());
        EXPECT_EQ(panel->popups(), std::vector<std::string>{c.popup});
        EXPECT_EQ(canvas->networkLoadingState, 3);
    }
    Reachability::sharedReachability().setProvider(nullptr);
    // The stored path is restored only when there was one before.
    if (!oldPath.empty()) {
        client.setUrl(oldPath);
    }
}

namespace {

// Runs the main queue until `done` holds; the bound only ends a hung run.
bool pumpUntil(const std::function<bool()>& done) {
    return testing_wait::until(done, [] {
        platform::MainQueue::shared().waitForWork(0.01);
        platform::MainQueue::shared().runPending();
    });
}

}  // namespace

// The ranking server failing under the name registration and the Worldwide page, with the
// game's own client: after its two attempts (each held by the least time limit, ended here) the
// popup tells what the last one met, and the page under it says the same, in both languages.
TEST_F(GameCanvasHighScore, AFailingRankingServerIsToldAsWhatHappened) {
    const std::string bundle = std::string(QORJ5_BUILD_DIR) + "/bundle";
    if (!platform::fileExists(bundle + "/en/Localizable.strings")) {
        GTEST_SKIP() << "the bundle is not built";
    }
    const std::string oldBundle = platform::bundleDir();
    platform::setBundleDir(bundle);
    // With the queue bound to this thread, the client's callbacks run inside pumpUntil.
    platform::MainQueue::shared().bindToCurrentThread();
    // The least HTTP timeout is raised to the hang guard, so attempts end only through
    // expireAttempt; it is reset to 0 at the end.
    platform::setHttpLeastTimeoutMs(testing_wait::kHangGuardMs);
    auto flags = std::make_shared<FixedFlags>();
    flags->host = flags->route = platform::kReachabilityReachable;
    flags->local = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    Reachability::sharedReachability().setProvider(flags);
    const std::string oldPath = HighScoreManager::storedPath();

    // Both a 500 status and a closed connection are told as failed, while a silent server is told
    // as timed out, in English and German.
    const char* const failed[] = {
        "The ranking server could not complete the request. Please try again later.",
        "Der Ranglisten-Server konnte die Anfrage nicht ausführen. Bitte versuche es später "
        "noch einmal."};
    const char* const timedOut[] = {
        "The server did not answer in time. Please try again later.",
        "Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es später noch einmal."};
    const struct {
        const char* what;
        FailingService::Mode mode;
        const char* const* told;  // en, de
    } cases[] = {
        {"500 at once", FailingService::ErrorStatus, failed},
        {"connection closed", FailingService::Stopped, failed},
        {"silent", FailingService::Silent, timedOut},
    };
    const char* const languages[] = {"en", "de"};
    for (int language = 0; language < 2; ++language) {
        canvas->setPreferredLanguage(languages[language]);
        canvas->reloadPopupText();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(languages[language]) + ": " + c.what);
            FailingService server(c.mode);
            // A fresh manager for each case points at that case's server, so no attempt carries
            // over from the previous one.
            canvas->highScoreManager = std::make_unique<HighScoreManager>(canvas.get(), true, false);
            canvas->highScoreManager->setUrl(server.baseUrl() + HighScoreSettings::kProductionPath);
            NetworkManager& network = canvas->highScoreManager->networkManager();
            // Both attempts, each ended once it has met what the server does.
            auto runOut = [&] {
                const int before = server.requests;
                for (int seen = 1; seen <= 2; ++seen) {
                    ASSERT_TRUE(pumpUntil([&] {
                        return c.mode == FailingService::Silent ? server.requests >= before + seen
                                                                : network.attemptEndedUnanswered();
                    }));
                    EXPECT_TRUE(network.expireAttempt());
                }
                ASSERT_TRUE(pumpUntil([&] { return canvas->networkLoadingState != 1; }));
            };

            panel->clear();
            ASSERT_TRUE(canvas->sendRegRequest("Ann"));
            runOut();
            EXPECT_EQ(panel->popups(), std::vector<std::string>{c.told[language]});
            EXPECT_EQ(canvas->networkLoadingState, 3);

            panel->clear();
            LeaderboardObject page(canvas.get(), nullptr);
            // Selecting the Worldwide title sends the ranking request and puts the page in state 3
            // while it waits; one cycle after the client gives up, it shows failure in state 5.
            page.selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "");  // Worldwide, level 1
            ASSERT_EQ(page.leaderboardState(), 3);
            runOut();
            page.cycle();
            EXPECT_EQ(page.leaderboardState(), 5);
            EXPECT_EQ(panel->popups(), std::vector<std::string>{c.told[language]});
            std::string shown;
            // The page's failure lines, joined with single spaces, must equal the popup text.
            for (const std::string& line : page.failureLines()) {
                shown += (shown.empty() ? "" : " ") + line;
            }
            EXPECT_EQ(shown, c.told[language]);
            // The manager is dropped and pending work is run, so its queued callbacks do not reach
            // the next case.
            canvas->highScoreManager.reset();
            platform::MainQueue::shared().runPending();
        }
    }
    canvas->networkLoadingState = 0;
    Reachability::sharedReachability().setProvider(nullptr);
    platform::setHttpLeastTimeoutMs(0);
    platform::setBundleDir(oldBundle);
    if (!oldPath.empty()) {
        client.setUrl(oldPath);
    }
}

#ifdef QORJ5_SOCIAL_LOOPBACK

namespace {

// Builds a reply body the way the client reads one: the event is encoded by NMBinaryParser and
// then passed through GCEncryptor::encrypt.
std::string scrambledReply(const GCEventPtr& event) {
    NMBinaryParser parser;
    const platform::Bytes body = GCEncryptor::encrypt(*parser.encodeFrom({event}));
    return std::string(body.begin(), body.end());
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

// As onGameThread, for a call that makes social requests. The session starts at most three per
// burst window of the platform clock and holds the rest until the window ends; on the test's
// virtual clock a held request goes at once: the clock is moved on to its timer.
void onGameThreadPastBursts(platform::VirtualClock& clock, const SNSession& session,
                            const std::function<void()>& call) {
    platform::MainQueue& queue = platform::MainQueue::shared();
    std::atomic<bool> done{false};
    // The call runs on a separate thread while this thread runs the main queue, which the call's
    // work needs.
    std::thread game([&] {
        call();
        done = true;
        // Posting an empty task wakes waitForWork, so the loop sees done without waiting out its
        // timeout.
        queue.post([] {});  // the main thread stops waiting for work
    });
    while (!done) {
        queue.runPending();
        if (session.queuedRequestCount() > 0) {
            // While the session holds requests, the clock is moved by the smaller of the next
            // timer and one burst window, and the loop runs the queue again without waiting.
            clock.advance(std::min(queue.secondsToNextTimer(), SNSession::kBurstWindow));
            continue;
        }
        queue.waitForWork(0.05);
    }
    game.join();
    // A last run handles anything posted after the loop's final pass.
    queue.runPending();
}

}  // namespace

// Each call of the score client (registration, score upload, ranking under the Worldwide page,
// friends' ranking under the Friends page of a logged-in player) against each kind of answer of
// a stand-in server: what the player is told, in the popup and on the page under it, and what
// the call moved on. The page gives no verdict of its own while the client still waits: it is
// cycled past its own give-up before the client's attempts are ended.
TEST_F(GameCanvasHighScore, EveryCallAgainstEveryKindOfAnswer) {
    const std::string bundle = std::string(QORJ5_BUILD_DIR) + "/bundle";
    if (!platform::fileExists(bundle + "/en/Localizable.strings")) {
        GTEST_SKIP() << "the bundle is not built";
    }
    const std::string oldBundle = platform::bundleDir();
    platform::setBundleDir(bundle);
    platform::MainQueue::shared().bindToCurrentThread();
    // The platform clock stands still but where a held social request is let go.
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::setClock(clock);
    // The destructor also runs when an ASSERT returns early: it lets background reachability
    // checks finish before the system clock comes back.
    struct SystemClockAfter {
        ~SystemClockAfter() {
            Reachability::sharedReachability().waitForBackgroundChecks();
            platform::setClock(nullptr);
        }
    } systemClockAfter;
    LoopbackService svc;  // holds the least time limit at the hang guard
    auto flags = std::make_shared<FixedFlags>();
    flags->host = flags->route = platform::kReachabilityReachable;
    flags->local = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    Reachability::sharedReachability().setProvider(flags);
    const std::string oldPath = HighScoreManager::storedPath();
    canvas->setPreferredLanguage("en");
    canvas->reloadPopupText();

    // A logged-in player with one friend.
    const std::uint64_t ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
    const std::uint64_t bea = *svc.store->addUser("bea", "pw", "Bea", "Ray");
    svc.store->addFriends(ann, bea);
    // The session lasts an hour past the service's current time. The manager's session begins with
    // the same key and secret, so the loopback service accepts its requests.
    const auto session = svc.store->createSession(ann, svc.now + 3600);
    GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
    manager.session().begin(ann, session->key, session->secret, svc.now + 3600);
    manager.setDelegate(canvas.get());
    Reachability::sharedReachability().waitForBackgroundChecks();
    platform::MainQueue::shared().runPending();
    manager.updateLoginState(true);
    ASSERT_TRUE(manager.isLogin());
    canvas->socialManager = &manager;

    // Body indexes the bodies array and Told indexes the told array built in each case, so the
    // order of both enums must match those arrays.
    enum Body { CallReply, OwnError, Html, OtherXml, Text, Empty };
    enum Told { Reply, Nothing, Failed, TimedOut, Unreachable };
    using FS = FailingService;
    // The first request plus each redirect the client follows.
    constexpr int kRedirectLoop = NetworkManager::kMaxRedirects + 1;  // requests
    const struct {
        const char* what;
        FailingService::Mode mode;
        int status;
        Body body;
        Told told;
        int requests;
        int ended;  // attempts that end unanswered, each ended here
    } kinds[] = {
        {"the call's reply", FS::Answering, 200, CallReply, Reply, 1, 0},
        {"the server's own error reply", FS::Answering, 200, OwnError, Failed, 1, 0},
        {"200 with an HTML page", FS::Answering, 200, Html, Failed, 1, 0},
        {"200 with another XML record", FS::Answering, 200, OtherXml, Failed, 1, 0},
        {"200 with plain text", FS::Answering, 200, Text, Failed, 1, 0},
        {"200 empty", FS::Answering, 200, Empty, Failed, 1, 0},
        {"500 with an HTML page", FS::Answering, 500, Html, Failed, 2, 2},
        {"500 with another XML record", FS::Answering, 500, OtherXml, Failed, 2, 2},
        {"500 with plain text", FS::Answering, 500, Text, Failed, 2, 2},
        {"500 empty", FS::Answering, 500, Empty, Failed, 2, 2},
        {"closed before the reply", FS::Stopped, 0, Empty, Failed, 2, 2},
        {"reset before the reply", FS::Reset, 0, Empty, Failed, 2, 2},
        {"closed in the middle of the reply", FS::CutShort, 200, CallReply, Failed, 2, 2},
        {"silent", FS::Silent, 0, Empty, TimedOut, 2, 2},
        {"refused", FS::Down, 0, Empty, Unreachable, 0, 2},
        {"redirected on its own host", FS::RedirectHere, 200, CallReply, Reply, 2, 0},
        {"redirected to another host", FS::RedirectElsewhere, 0, Empty, Failed, 1, 0},
        {"redirected again and again", FS::RedirectLoop, 0, Empty, Failed, kRedirectLoop, 0},
        {"redirected without an address", FS::RedirectBare, 0, Empty, Failed, 2, 2},
    };
    enum Call { Registration, Upload, Ranking, Friends };
    // The server's own error refuses the score of a player without an account in a normal run:
    // to an upload it ends unsaid.
    const struct {
        const char* what;
        Call call;
        GCEventPtr reply;
        Told ownError;
    } calls[] = {
        {"registration", Registration,
         HighScoreResponseParser::eventFromResponse(HSRegistrationResponse(0, 42, "Ann", "")),
         Failed},
        {"score upload", Upload,
         HighScoreResponseParser::eventFromResponse(HSScoreHistoryResponse(0, -1, "")), Nothing},
        {"ranking", Ranking,
         HighScoreResponseParser::eventFromResponse(HSRankResponse(
             "cone", "0", "NULL", {"Ann", "1234", 1, "t"}, {{"Ann", "1234", 1, "t"}}, -1, "")),
         Failed},
        {"friends' ranking", Friends,
         HighScoreResponseParser::eventFromResponse(HSSocialNetworkRankResponse(
             "cone", "0", "NULL", {"Ann", "5000", 2, "", std::to_string(ann)},
             {{"Bea", "3900", 1, "", std::to_string(bea)}}, -1, "")),
         Failed},
    };
    const std::string ownError =
        scrambledReply(HighScoreResponseParser::eventFromResponse(HSGeneralErrorResponse(1, "no")));
    for (const auto& call : calls) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(call.what) + ", " + kind.what);
            // For the server's own error reply, each call gives its own verdict; the others come
            // from the kind of answer.
            const Told toldAs = kind.body == OwnError ? call.ownError : kind.told;
            const std::string bodies[] = {
                scrambledReply(call.reply),
                ownError,
                "<!DOCTYPE html><html><body><h1>Bad Gateway</h1></body></html>",
                "<Error><Code>InternalError</Code><Message>We hit a snag.</Message></Error>",
                "Service temporarily unavailable",
                ""};
            // Only these modes send a reply, so every other mode gets an empty reply list.
            const bool answers = kind.mode == FS::Answering || kind.mode == FS::CutShort ||
                                 kind.mode == FS::RedirectHere;
            FailingService server(kind.mode, answers ? std::vector<FailingService::Reply>{
                                                           {kind.status, bodies[kind.body]}}
                                                     : std::vector<FailingService::Reply>{});
            canvas->highScoreManager = std::make_unique<HighScoreManager>(canvas.get(), true, false);
            canvas->highScoreManager->setUrl(server.baseUrl() + HighScoreSettings::kProductionPath);
            NetworkManager& network = canvas->highScoreManager->networkManager();
            panel->clear();
            canvas->networkLoadingState = 0;
            // Every case starts from the same player: id 7, name Ann, and a pending upload for
            // level 1 with a medal-2 record of 200012.34.
            canvas->userid = 7;
            canvas->setProfileName("Ann");
            canvas->playerInputName = "Ann";
            for (auto& flag : canvas->uploadFlag) {
                flag = false;
            }
            canvas->uploadFlag[1] = true;
            canvas->coneChallengeTimeRecords[5] = 200012.34;
            {
                // The tables are cleared under the canvas's mutex, the same lock the check below
                // takes to read them.
                std::lock_guard<std::mutex> lock(canvas->rankTableMutex());
                canvas->allLevelRankTalbeVector.clear();
                canvas->snAllRankTBVector.clear();
            }

            std::optional<LeaderboardObject> page;
            switch (call.call) {
                case Registration:
                    ASSERT_TRUE(canvas->sendRegRequest("Ann"));
                    break;
                case Upload:
                    ASSERT_TRUE(canvas->sendSHRRequestLevelBlocking("cone", 1, true));
                    break;
                case Ranking:
                case Friends:
                    page.emplace(canvas.get(), nullptr);
                    // Selecting a title makes social requests, so it goes through the burst-aware
                    // runner. Title 0 is Worldwide and title 1 is Friends.
                    onGameThreadPastBursts(*clock, manager.session(), [&] {
                        page->selectedTitleIndexWithSubMenuIndexWithMenuName(
                            call.call == Ranking ? 0 : 1, 0, "");
                    });
                    ASSERT_EQ(page->leaderboardState(), 3);
                    break;
            }
            // The page's own give-up is long past before the client's attempts end.
            if (page) {
                onGameThreadPastBursts(*clock, manager.session(), [&] {
                    // kWaitCycles + 1 cycles run the page past its own give-up, so its verdict can
                    // only come from the client.
                    for (int i = 0; i <= LeaderboardObject::kWaitCycles; ++i) {
                        page->cycle();
                    }
                });
            }
            // Without a usable reply the client makes two attempts, each ended here once it has
            // met what the server does.
            for (int seen = 1; seen <= kind.ended; ++seen) {
                ASSERT_TRUE(pumpUntil([&] {
                    return kind.mode == FS::Silent ? server.requests >= seen
                                                   : network.attemptEndedUnanswered();
                }));
                EXPECT_TRUE(network.expireAttempt());
            }
            // Both the canvas, leaving state 1, and the network, reaching state 1, must settle
            // before the results are read.
            ASSERT_TRUE(pumpUntil(
                [&] { return canvas->networkLoadingState != 1 && network.state() == 1; }));
            if (page) {
                onGameThreadPastBursts(*clock, manager.session(), [&] { page->cycle(); });
            }

            // A reply shows a popup only for registration. The other entries follow the Told
            // order: Nothing is silent, then ranking failure, timeout and server failure.
            const std::string told[] = {call.call == Registration ? canvas->successRegString : "",
                                        "", canvas->rankingFailString, canvas->timeoutString,
                                        canvas->serverFailString};
            const std::string& popup = told[toldAs];
            EXPECT_EQ(panel->popups(),
                      popup.empty() ? std::vector<std::string>{} : std::vector<std::string>{popup});
            // Failed, TimedOut and Unreachable come last in Told, so one comparison covers all
            // three.
            const bool failed = toldAs >= Failed;
            EXPECT_EQ(canvas->networkLoadingState, failed ? 3 : 0);
            EXPECT_EQ(server.calls(), kind.requests);
            const bool movedOn = toldAs == Reply;
            switch (call.call) {
                case Registration:
                    // Only the reply's id of 42 replaces the id of 7 set at the start.
                    EXPECT_EQ(canvas->userid, movedOn ? 42 : 7);
                    break;
                case Upload:
                    // The upload flag stays set unless the reply came back.
                    EXPECT_EQ(canvas->uploadFlag[1].load(), !movedOn);
                    break;
                case Ranking:
                case Friends: {
                    std::lock_guard<std::mutex> lock(canvas->rankTableMutex());
                    const bool rows = call.call == Ranking
                                          ? !canvas->allLevelRankTalbeVector.empty() &&
                                                !canvas->allLevelRankTalbeVector[0].empty()
                                          : !canvas->snAllRankTBVector.empty();
                    EXPECT_EQ(rows, movedOn);
                    break;
                }
            }
            if (page) {
                // The page says what the popup says; a reply leaves the page shown.
                EXPECT_EQ(page->leaderboardState(), failed ? 5 : 4);
                if (failed) {
                    EXPECT_EQ(joined(page->failureLines()), popup);
                } else {
                    // With a reply, the page is shown with a rank list that is not empty.
                    EXPECT_EQ(page->rankList().empty(), !movedOn);
                }
                page.reset();
            }
            canvas->highScoreManager.reset();
            platform::MainQueue::shared().runPending();
        }
    }
    // The social manager is a local of this test, so the canvas's pointer to it and its delegate
    // are cleared before it goes out of scope.
    canvas->socialManager = nullptr;
    manager.setDelegate(nullptr);
    canvas->networkLoadingState = 0;
    Reachability::sharedReachability().setProvider(nullptr);
    platform::setBundleDir(oldBundle);
    if (!oldPath.empty()) {
        client.setUrl(oldPath);
    }
}

#endif  // QORJ5_SOCIAL_LOOPBACK
