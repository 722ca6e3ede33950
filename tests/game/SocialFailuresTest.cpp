// The social network failing under the game: a service that is down, one that goes down after
// the last reachability check, one that stops in the middle of a request and one that answers
// with errors. Every path that shows a busy or popup state before talking to the service ends
// it, and the player is told what happened (a time-out only when one ran out, nothing more when
// the permission page is the answer).

#include <gtest/gtest.h>

#ifdef QORJ5_SOCIAL_LOOPBACK

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "FailingService.h"
#include "GameThread.h"
#include "HangGuard.h"
#include "LoopbackService.h"
#include "PopupPanel.h"
#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvas.h"
#include "game/pages/ConnectionObject.h"
#include "game/pages/LeaderboardObject.h"
#include "game/screens/AlbumUpload.h"
#include "kit/GCPanel.h"
#include "net/GCSocialManager.h"
#include "net/Reachability.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NetworkReachability.h"
#include "platform/Touch.h"
#include "platform/WebDialog.h"

namespace {

// The host answers the reachability check (it went down after it, or answers badly) unless made
// unreachable; the network itself can be taken away.
class SettableReachability : public ReachabilityProvider {
  public:
    std::atomic<bool> host{true}, network{true};
    std::optional<std::uint32_t> flagsForHost(const std::string&, int) override {
        return host ? platform::kReachabilityReachable : 0u;
    }
    std::optional<std::uint32_t> flagsForDefaultRoute() override {
        return network ? platform::kReachabilityReachable : 0u;
    }
    std::optional<std::uint32_t> flagsForLinkLocal() override {
        return network ? platform::kReachabilityReachable | platform::kReachabilityIsDirect : 0u;
    }
};

// A service that never answers: every transfer runs out of time (at once).
void silenceTheService() {
    platform::setHttpRequestTransport(
        [](const platform::HttpRequest&, const platform::HttpLimits&, const std::atomic<bool>&) {
            platform::HttpResponse response;
            response.error = "Timeout was reached";
            response.failure = platform::httpFailureOfCurlCode(28);  // CURLE_OPERATION_TIMEDOUT
            return response;
        });
}

const std::string kSessionEnded =
    "<error_response><error_code>102</error_code>"
    "<error_msg>Session key invalid or no longer valid</error_msg></error_response>";

// Records the popups a step of the gallery's upload shows.
struct RecordingHost : AlbumUpload::Host {
    void setEnableFastMenu(bool) override {}
    void showPopupContent(const std::string&, const std::string& content) override {
        popups.push_back(content);
    }
    std::vector<std::string> popups;
};

struct NoHost : AlbumUpload::Host {
    void setEnableFastMenu(bool) override {}
    void showPopupContent(const std::string&, const std::string&) override {}
};

class SocialFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogToStderr(false);
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setWebPlatform(std::make_shared<platform::HeadlessWebPlatform>());
        // The manager's own waits only end a hang: no case may turn on one running out.
        platform::setHttpLeastTimeoutMs(testing_wait::kHangGuardMs);
    }
    void TearDown() override {
        platform::setHttpLeastTimeoutMs(0);
        Reachability::sharedReachability().waitForBackgroundChecks();
        platform::MainQueue::shared().runPending();
        Reachability::sharedReachability().setProvider(nullptr);
        platform::setHttpRequestTransport({});
        SNSettings::setSessionFilePath("");
        platform::setWebPlatform(nullptr);
        platform::setLogToStderr(true);
    }
    void pumpUntil(const std::function<bool()>& condition) {
        testing_wait::until(condition, [] {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
        });
    }

    // A canvas with its manager pointed at the address, logged in when asked. The login state
    // follows a check of the address made here, not an earlier one of a port used before.
    struct Game {
        std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
        std::shared_ptr<PopupPanel> panel = std::make_shared<PopupPanel>("screen");
        std::unique_ptr<GCSocialManager> owned;
        GCSocialManager* manager = nullptr;
        bool shared = false;

        // The shared manager is the one the login button's dialog reports to.
        Game(const std::string& base, bool loggedIn, bool sharedManager = false)
            : shared(sharedManager) {
            // A saved session file of its own: none that an earlier game saved resumes.
            static int games = 0;
            SNSettings::setSessionFilePath(folder().file("session" + std::to_string(++games)));
            SNSettings::setServerBaseUrl(base);
            canvas->setCurrentpanel(panel);
            canvas->timeoutString = "Time out";
            canvas->wifiFailString = "No network";
            canvas->setProfileName("Ann");
            canvas->userid = 12;
            canvas->requestSink = [](const HSBaseRequest&) { return true; };
            if (shared) {
                GCSocialManager::destroy();
                manager = GCSocialManager::getInstanceWithApiKeyAndApiSecret(
                    std::string(LoopbackService::kKey), std::string(LoopbackService::kSecret));
            } else {
                owned = std::make_unique<GCSocialManager>(LoopbackService::kKey,
                                                          LoopbackService::kSecret);
                manager = owned.get();
            }
            if (loggedIn) {
                manager->session().begin(5, std::string("SK"), std::string("SS"), std::nullopt);
            }
            canvas->socialManager = manager;
            manager->setDelegate(canvas.get());
            checkLogin();
        }
        // A login-state check of the service's address, as the game makes one every few seconds.
        void checkLogin() {
            Reachability::sharedReachability().waitForBackgroundChecks();
            platform::MainQueue::shared().runPending();
            const auto parts = snParseUrl(SNSettings::serverBaseUrl());
            manager->updateLoginState(
                parts && Reachability::sharedReachability().gate(parts->host, parts->port));
        }
        ~Game() {
            canvas->socialManager = nullptr;
            manager->setDelegate(nullptr);
            if (shared) {
                GCSocialManager::destroy();
            }
        }
        static TempDir& folder() {
            static TempDir sessions;
            return sessions;
        }
        // Nothing holds the screens' touches: no busy state, no popup flag.
        bool answersTaps() const {
            return canvas->networkLoadingState != 1 && canvas->socialNetworkLoadingState != 1 &&
                   !canvas->isSocialPopupOn;
        }
    };

    std::shared_ptr<SettableReachability> reachability = std::make_shared<SettableReachability>();
};

}  // namespace

// Each path that shows a busy or popup state, against each way the service fails: the state
// ends, the screens answer taps again, and the gallery's upload can be asked for again.
TEST_F(SocialFailures, EveryBusyPathEndsWhateverTheServiceDoes) {
    const struct {
        const char* what;
        FailingService::Mode mode;
        bool checkedByTheSystem;    // else the host answered the last check
        const char* told;           // the login picture's notice ("" for the no-display one)
        const char* toldElsewhere;  // the gallery's and the ranking's notice ("" for none)
    } services[] = {
        {"down", FailingService::Down, true, "Social Network Unreachable", ""},
        {"gone down after the check", FailingService::Down, false, "",
         "Social Network Unreachable"},
        {"stopped in the middle of a request", FailingService::Stopped, false, "",
         "Social Network Failed"},
        {"answering with errors", FailingService::Refusing, false, "", "Social Network Failed"},
    };
    // All at once: each on a port of its own.
    std::vector<std::unique_ptr<FailingService>> running;
    for (const auto& s : services) {
        running.push_back(std::make_unique<FailingService>(s.mode));
    }
    for (std::size_t i = 0; i < std::size(services); ++i) {
        const auto& s = services[i];
        SCOPED_TRACE(s.what);
        FailingService& service = *running[i];
        ASSERT_GT(service.port, 0);
        Reachability::sharedReachability().setProvider(
            s.checkedByTheSystem ? nullptr : std::shared_ptr<ReachabilityProvider>(reachability));
        auto told = [&](Game& game, const char* key) {
            return game.canvas->getString(*key ? key : "Web Dialog No Display");
        };

        {  // Options > Connection > the login picture.
            Game game(service.baseUrl(), false, true);
            ConnectionObject page("connect", game.canvas.get());
            page.initShowSettingPage();
            const platform::Rect login = page.loginRect();
            const platform::Point at{login.x + 5, login.y + 5};
            page.touchesEnded(
                {std::make_shared<platform::Touch>(1, platform::Point{320 - at.y, at.x}, 1, 0.0,
                                                   std::weak_ptr<platform::View>())},
                {});
            pumpUntil([&] { return !game.panel->popups().empty(); });
            platform::MainQueue::shared().runPending();
            EXPECT_TRUE(game.answersTaps()) << "login picture";
            EXPECT_EQ(game.panel->popups(), std::vector<std::string>{told(game, s.told)});
        }
        {  // The gallery's album upload.
            Game game(service.baseUrl(), true);
            game.canvas->socialUploadAlbumState = AlbumUploadWanted;
            NoHost host;
            onGameThread([&] { AlbumUpload::step(*game.canvas, "picture", host); });
            EXPECT_EQ(game.canvas->socialUploadAlbumState, AlbumUploadIdle) << "gallery";
            EXPECT_TRUE(game.answersTaps()) << "gallery";
            EXPECT_EQ(game.panel->popups(),
                      *s.toldElsewhere ? std::vector<std::string>{told(game, s.toldElsewhere)}
                                       : std::vector<std::string>{})
                << "gallery";
        }
        {  // The friends' ranking.
            Game game(service.baseUrl(), true);
            onGameThread([&] { game.canvas->sendSNRankPageReqTypeB("cone", "0"); });
            EXPECT_EQ(game.canvas->socialNetworkLoadingState, 0) << "friends' ranking";
            if (*s.toldElsewhere) {
                const std::vector<std::string> popups = game.panel->popups();
                ASSERT_FALSE(popups.empty()) << "friends' ranking";
                EXPECT_EQ(popups.back(), told(game, s.toldElsewhere)) << "friends' ranking";
            }
        }
        {  // A post after a level.
            Game game(service.baseUrl(), true);
            game.canvas->queueSocialPost("Gold in level 1");
            pumpUntil([&] {
                return game.canvas->socialPostState.load() != GameCanvas::SocialPostSending;
            });
            EXPECT_EQ(game.canvas->socialPostState.load(), GameCanvas::SocialPostNotSent);
            EXPECT_EQ(game.canvas->socialNetworkLoadingState, 0) << "post";
            EXPECT_TRUE(game.answersTaps()) << "post";
        }
    }
}

// What comes back from the service, against what the player is told and where the gallery's
// upload and the friends' ranking are left: a reply that is not the service's (a web server's
// page) is a failure of the service whatever its status, as is the service's own error reply,
// and no album is made or used without an id.
TEST_F(SocialFailures, EachReplyIsToldForWhatItIsAndNothingGoesOnWithoutAnAlbum) {
    Reachability::sharedReachability().setProvider(reachability);
    using R = FailingService::Reply;
    const std::string page = "<html><body>Internal Server Error</body></html>";
    const std::string error = FailingService::kErrorReply;
    const struct {
        const char* what;
        FailingService::Mode mode;
        std::vector<R> replies;
        bool silent;           // the transfer runs out of time
        const char* told;      // a string key, or the canvas's own text
        int albumCalls;        // the service's calls the upload made
    } cases[] = {
        {"500 with an HTML page", FailingService::Answering, {{500, page}}, false,
         "Social Network Failed", 1},
        {"500 with the service's error reply", FailingService::Answering, {{500, error}}, false,
         "Social Network Failed", 1},
        {"200 with the service's error reply", FailingService::Answering, {{200, error}}, false,
         "Social Network Failed", 1},
        {"200 with an HTML page", FailingService::Answering, {{200, page}}, false,
         "Social Network Failed", 1},
        {"a new album without an id", FailingService::Answering,
         {{200, "<photos_getAlbums_response list=\"true\"/>"},
          {200, "<photos_createAlbum_response><name>QOR J5 Experience</name>"
                "</photos_createAlbum_response>"}},
         false, "Social Network Failed", 2},
        {"closed unanswered", FailingService::Stopped, {}, false, "Social Network Failed", 1},
        {"refused", FailingService::Down, {}, false, "Social Network Unreachable", 0},
        {"silent", FailingService::Down, {}, true, "Time out", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingService service(c.mode, c.replies);
        ASSERT_GT(service.port, 0);
        if (c.silent) {
            silenceTheService();
        }
        {  // The gallery's album upload, stepped until it rests.
            Game game(service.baseUrl(), true);
            const std::vector<std::string> told = {game.canvas->getString(c.told)};
            game.canvas->socialUploadAlbumState = AlbumUploadWanted;
            NoHost host;
            for (int step = 0; step < 8 && game.canvas->socialUploadAlbumState != AlbumUploadIdle;
                 ++step) {
                onGameThread([&] { AlbumUpload::step(*game.canvas, "picture", host); });
            }
            EXPECT_EQ(game.canvas->socialUploadAlbumState, AlbumUploadIdle) << "gallery";
            EXPECT_TRUE(game.answersTaps()) << "gallery";
            EXPECT_EQ(game.panel->popups(), told) << "gallery";
            EXPECT_EQ(service.calls(), c.albumCalls) << "gallery";
            EXPECT_EQ(game.canvas->currentAlbumId, "") << "gallery";
        }
        if (c.albumCalls < 2) {  // Records > Friends: the ranking's social calls.
            Game game(service.baseUrl(), true);
            onGameThread([&] { game.canvas->sendSNRankPageReqTypeB("cone", "0"); });
            EXPECT_EQ(game.canvas->socialNetworkLoadingState, 0) << "friends' ranking";
            const std::vector<std::string> popups = game.panel->popups();
            EXPECT_FALSE(popups.empty()) << "friends' ranking";
            for (const std::string& popup : popups) {
                EXPECT_EQ(popup, game.canvas->getString(c.told)) << "friends' ranking";
            }
        }
        platform::setHttpRequestTransport({});
    }
}

// Every call the game makes against every kind of answer: what the player is told and whether
// the call's result went on. Only the call's own reply with a 2xx status goes on; the service's
// error reply, a status outside 2xx, a body without what the call needs (a page, another XML
// record, plain text, nothing), a connection closed before or during the reply, a redirect,
// silence and a refused connection are each told as what they are, and nothing moves on.
TEST_F(SocialFailures, EveryCallAgainstEveryKindOfAnswer) {
    Reachability::sharedReachability().setProvider(reachability);
    TempDir docs;
    platform::setDocumentsDir(docs.path());
    const auto jpeg = platform::encodeJpeg(platform::Image(32, 16), 80);
    docs.write("picture.jpg", std::string(jpeg.begin(), jpeg.end()));

    // A step of the gallery's upload from the given state, on a game thread: where it rests.
    auto galleryStep = [](Game& game, int from, const char* albumId) {
        game.canvas->socialUploadAlbumState = from;
        game.canvas->currentAlbumId = albumId;
        NoHost host;
        onGameThread([&] { AlbumUpload::step(*game.canvas, "picture", host); });
        const int state = game.canvas->socialUploadAlbumState;
        return state;
    };
    const struct Call {
        const char* what;
        std::string reply;  // the service's answer to the call
        bool loggedIn;
        const char* toldOnSuccess;  // "" for nothing
        // Makes the call as the game does; true when its result went on.
        std::function<bool(Game&)> run;
    } calls[] = {
        {"log-in", "<auth_getSession_response><session_key>K</session_key><uid>5</uid>"
                   "<expires>0</expires><secret>S</secret></auth_getSession_response>",
         false, "",
         [](Game& game) {
             auto dialog = std::make_shared<SNLoginDialog>(&game.manager->session());
             dialog->setIsLogin(true);
             dialog->connectToGetSession("token");
             // The transfer over, its reply taken on this (main) thread.
             platform::waitForHttpFetches();
             platform::MainQueue::shared().runPending();
             platform::MainQueue::shared().runPending();
             return game.manager->session().isConnected();
         }},
        {"permission", "<users_hasAppPermission_response>1</users_hasAppPermission_response>",
         true, "",
         [](Game& game) {
             bool permitted = false;
             onGameThread([&] { permitted = game.manager->isUserProfileSettingPermitted(); });
             return permitted;
         }},
        {"post",
         "<feed_publishUserAction_response list=\"true\"><feed_publishUserAction_response_elt>1"
         "</feed_publishUserAction_response_elt></feed_publishUserAction_response>",
         true, "",
         [](Game& game) {
             bool sent = false;
             onGameThread([&] { sent = game.manager->publishFeedWithoutPrompt(1, "{}"); });
             return sent;
         }},
        {"friends", "<friends_get_response list=\"true\"><uid>7</uid></friends_get_response>",
         true, "",
         [](Game& game) {
             std::optional<std::vector<std::string>> friends;
             onGameThread([&] { friends = game.manager->getUserFriendList(); });
             return friends == std::vector<std::string>{"7"};
         }},
        {"profiles",
         "<profiles_query_response list=\"true\"><user><uid>7</uid><name>Bo Li</name></user>"
         "</profiles_query_response>",
         true, "",
         [](Game& game) {
             std::optional<std::vector<GCSocialAccount>> profiles;
             onGameThread([&] { profiles = game.manager->getUserProfileFromUsersID({"7"}); });
             return profiles && profiles->size() == 1 && profiles->at(0).userID == "7";
         }},
        {"album list",
         "<photos_getAlbums_response list=\"true\"><album><aid>3</aid><name>QOR J5 Experience"
         "</name><size>1</size></album></photos_getAlbums_response>",
         true, "",
         [galleryStep](Game& game) {
             const int state = galleryStep(game, AlbumUploadWanted, "");
             if (state != AlbumUploadReady) {
                 EXPECT_EQ(game.canvas->currentAlbumId, "");
             }
             return state == AlbumUploadReady && game.canvas->currentAlbumId == "3";
         }},
        {"new album", "<album><aid>4</aid><name>QOR J5 Experience</name><size>0</size></album>",
         true, "",
         [galleryStep](Game& game) {
             const int state = galleryStep(game, AlbumUploadNoAlbum, "");
             if (state != AlbumUploadReady) {
                 EXPECT_EQ(game.canvas->currentAlbumId, "");
             }
             return state == AlbumUploadReady && game.canvas->currentAlbumId == "4";
         }},
        {"upload",
         "<photos_upload_response><pid>9</pid><aid>3</aid><caption>c</caption>"
         "</photos_upload_response>",
         true, "Success Upload Gallery",
         [galleryStep](Game& game) {
             const int state = galleryStep(game, AlbumUploadReady, "3");
             return state == AlbumUploadDone;
         }},
    };
    const std::string record =
        "<Error><Code>InternalError</Code><Message>We encountered an internal error."
        "</Message></Error>";
    const std::string page = FailingService::kErrorPage;
    const std::string text = "Internal Server Error";
    using Mode = FailingService::Mode;
    const struct Answer {
        const char* what;
        Mode mode;
        int status;
        std::optional<std::string> body;  // none: the call's reply
        const char* told;                 // a string key, the canvas's own text, "" for success
        bool silent = false;              // the transfer runs out of time
        bool loggedOut = false;           // the service no longer knows the session
    } answers[] = {
        {"the call's reply", Mode::Answering, 200, std::nullopt, ""},
        {"the service's error reply", Mode::Answering, 200, FailingService::kErrorReply,
         "Social Network Failed"},
        {"the service's error reply, 500", Mode::Answering, 500, FailingService::kErrorReply,
         "Social Network Failed"},
        {"the service's session error (102)", Mode::Answering, 500, kSessionEnded,
         "Social Login Ended", false, true},
        {"the call's reply, 500", Mode::Answering, 500, std::nullopt, "Social Network Failed"},
        {"an HTML page, 200", Mode::Answering, 200, page, "Social Network Failed"},
        {"an HTML page, 500", Mode::Answering, 500, page, "Social Network Failed"},
        {"another XML record, 200", Mode::Answering, 200, record, "Social Network Failed"},
        {"another XML record, 500", Mode::Answering, 500, record, "Social Network Failed"},
        {"plain text, 200", Mode::Answering, 200, text, "Social Network Failed"},
        {"plain text, 500", Mode::Answering, 500, text, "Social Network Failed"},
        {"empty, 200", Mode::Answering, 200, std::string(), "Social Network Failed"},
        {"empty, 500", Mode::Answering, 500, std::string(), "Social Network Failed"},
        {"closed before the reply", Mode::Stopped, 200, std::nullopt, "Social Network Failed"},
        {"closed in the middle of the reply", Mode::CutShort, 200, std::nullopt,
         "Social Network Failed"},
        {"silent", Mode::Down, 200, std::nullopt, "Time out", true},
        {"refused", Mode::Down, 200, std::nullopt, "Social Network Unreachable"},
        {"redirected to another host", Mode::RedirectElsewhere, 200, std::nullopt,
         "Social Network Failed"},
        {"redirected again and again", Mode::RedirectLoop, 200, std::nullopt,
         "Social Network Failed"},
    };
    for (const Call& call : calls) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(call.what) + " answered with " + answer.what);
            FailingService service(answer.mode,
                                   answer.mode == Mode::Stopped
                                       ? std::vector<FailingService::Reply>{}
                                       : std::vector<FailingService::Reply>{
                                             {answer.status, answer.body.value_or(call.reply)}});
            ASSERT_GT(service.port, 0);
            Game game(service.baseUrl(), call.loggedIn, !call.loggedIn);
            if (answer.silent) {
                silenceTheService();
            }
            const bool wentOn = call.run(game);
            platform::setHttpRequestTransport({});
            platform::MainQueue::shared().runPending();  // a log-out the call asked for
            const bool success = !*answer.told;
            EXPECT_EQ(wentOn, success);
            const char* told = success ? call.toldOnSuccess : answer.told;
            EXPECT_EQ(game.panel->popups(), *told ? std::vector<std::string>{game.canvas->getString(told)}
                                                  : std::vector<std::string>{});
            EXPECT_EQ(game.manager->requestState(), 0);
            // A failure is no reason to log out.
            EXPECT_EQ(game.manager->session().isConnected(),
                      (call.loggedIn && !answer.loggedOut) || success);
            if (!success) {  // (a gallery's upload that goes on stays busy)
                EXPECT_EQ(game.canvas->socialUploadAlbumState, AlbumUploadIdle);
                EXPECT_EQ(game.canvas->socialNetworkLoadingState, 0);
                EXPECT_TRUE(game.answersTaps());
            }
        }
    }
    platform::setDocumentsDir("");
}

// The story after a level against what the service says of it: only a story it published
// counts as sent; one it declined (published "0"), or an answer of no such value, is told as
// a failed post is.
TEST_F(SocialFailures, AStoryTheServiceDeclinesIsToldAsAFailedPost) {
    Reachability::sharedReachability().setProvider(reachability);
    const std::string permitted =
        "<users_hasAppPermission_response>1</users_hasAppPermission_response>";
    const struct {
        const char* published;
        bool sent;
    } cases[] = {{"1", true}, {"0", false}, {"yes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published);
        const std::string post = std::string("<feed_publishUserAction_response list=\"true\">"
                                             "<feed_publishUserAction_response_elt>") +
                                 c.published +
                                 "</feed_publishUserAction_response_elt>"
                                 "</feed_publishUserAction_response>";
        FailingService service(FailingService::Answering, {{200, permitted}, {200, post}});
        Game game(service.baseUrl(), true);
        game.canvas->queueSocialPost("Gold in level 1");
        pumpUntil(
            [&] { return game.canvas->socialPostState.load() != GameCanvas::SocialPostSending; });
        EXPECT_EQ(game.canvas->socialPostState.load(),
                  c.sent ? GameCanvas::SocialPostSent : GameCanvas::SocialPostNotSent);
        const std::string failed = game.canvas->getString("Social Network Failed");
        EXPECT_EQ(game.panel->popups(),
                  c.sent ? std::vector<std::string>{} : std::vector<std::string>{failed});
        EXPECT_TRUE(game.answersTaps());
        EXPECT_EQ(service.calls(), 2);
    }
}

// The log-in's session call, made once the web log-in is over, shows the busy sign of the other
// social calls while the service holds it, and the sign goes when the call ends either way. A
// session that cannot be saved (a folder at its name) is told as a log-in not kept on this
// computer, not as the service's failure; a reply the log-in cannot take still is.
TEST_F(SocialFailures, TheLogInsSessionCallIsBusyUntilItEnds) {
    Reachability::sharedReachability().setProvider(reachability);
    const std::string session =
        "<auth_getSession_response><session_key>K</session_key><uid>5</uid>"
        "<expires>0</expires><secret>S</secret></auth_getSession_response>";
    const struct {
        const char* what;
        bool held;
        bool folderAtTheSession;
        std::string reply;
        const char* told;  // a string key, "" for nothing
    } cases[] = {
        {"held, then closed unanswered", true, false, session, "Social Network Failed"},
        {"answered", false, false, session, ""},
        {"answered, a folder at the session's name", false, true, session, "Social Login Not Kept"},
        {"answered without a user id", false, false,
         "<auth_getSession_response><session_key>K</session_key></auth_getSession_response>",
         "Social Network Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto service = std::make_unique<FailingService>(
            c.held ? FailingService::Silent : FailingService::Answering,
            std::vector<FailingService::Reply>{{200, c.reply}});
        Game game(service->baseUrl(), false, true);
        if (c.folderAtTheSession) {
            ASSERT_TRUE(platform::makeDirectories(SNSettings::sessionFilePath()));
        }
        auto dialog = std::make_shared<SNLoginDialog>(&game.manager->session());
        dialog->setIsLogin(true);
        dialog->connectToGetSession("token");
        EXPECT_EQ(game.canvas->socialNetworkLoadingState, 1);
        if (c.held) {
            pumpUntil([&] { return service->calls() == 1; });
            platform::MainQueue::shared().runPending();
            EXPECT_EQ(game.canvas->socialNetworkLoadingState, 1) << "while the call is held";
            service.reset();  // the held connection closes unanswered
        }
        platform::waitForHttpFetches();
        platform::MainQueue::shared().runPending();
        platform::MainQueue::shared().runPending();
        EXPECT_TRUE(game.answersTaps());
        EXPECT_EQ(game.manager->session().isConnected(), !*c.told);
        EXPECT_EQ(game.panel->popups(),
                  *c.told ? std::vector<std::string>{game.canvas->getString(c.told)}
                          : std::vector<std::string>{});
    }
}

// The log-in that could not be kept is told in the game's language, from its string table.
TEST_F(SocialFailures, ALogInNotKeptIsToldInTheGamesLanguage) {
    Reachability::sharedReachability().setProvider(reachability);
    const std::string oldBundle = platform::bundleDir();
    platform::setBundleDir(std::string(QORJ5_TEST_DATA) + "/../../assets/strings");
    const std::string session =
        "<auth_getSession_response><session_key>K</session_key><uid>5</uid>"
        "<expires>0</expires><secret>S</secret></auth_getSession_response>";
    const struct {
        const char* lang;
        const char* told;
    } cases[] = {
        {"en", "Your log-in to the social network could not be kept on this computer."},
        {"de",
         "Deine Anmeldung beim sozialen Netzwerk konnte auf diesem Computer nicht "
         "gespeichert werden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        FailingService service(FailingService::Answering,
                               std::vector<FailingService::Reply>{{200, session}});
        Game game(service.baseUrl(), false, true);
        game.canvas->setLanguageBundle(c.lang);
        ASSERT_TRUE(platform::makeDirectories(SNSettings::sessionFilePath()));
        auto dialog = std::make_shared<SNLoginDialog>(&game.manager->session());
        dialog->setIsLogin(true);
        dialog->connectToGetSession("token");
        platform::waitForHttpFetches();
        platform::MainQueue::shared().runPending();
        platform::MainQueue::shared().runPending();
        EXPECT_EQ(game.panel->popups(), std::vector<std::string>{c.told});
    }
    platform::setBundleDir(oldBundle);
}

// A player with a session whose service cannot be reached is logged in all the same: where
// the player acts (the gallery's upload, the post after a gold medal) the player is told that
// the service cannot be reached, not left without a word. Without a session nothing is said.
TEST_F(SocialFailures, APlayerWithASessionWhoseServiceIsDownIsToldWhereThePlayerActs) {
    const std::string unreachable = "Social Network Unreachable";
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "a saved session" : "no session");
        FailingService down(FailingService::Down);
        Reachability::sharedReachability().setProvider(nullptr);  // the port refuses the check
        Game game(down.baseUrl(), false);
        if (saved) {
            SNSession earlier(LoopbackService::kKey, std::string(LoopbackService::kSecret),
                              std::nullopt);
            earlier.begin(5, std::string("SK"), std::string("SS"), std::nullopt);
            game.checkLogin();
        }
        ASSERT_FALSE(game.manager->isLogin());
        ASSERT_EQ(game.manager->hasSession(), saved);
        const std::vector<std::string> told =
            saved ? std::vector<std::string>{game.canvas->getString(unreachable)}
                  : std::vector<std::string>{};

        // The gallery's upload icon, tapped.
        game.canvas->socialUploadAlbumState = AlbumUploadWanted;
        RecordingHost host;
        onGameThread([&] { AlbumUpload::step(*game.canvas, "picture", host); });
        EXPECT_EQ(game.canvas->socialUploadAlbumState, AlbumUploadIdle);
        EXPECT_EQ(host.popups, told) << "gallery";

        // The post after a gold medal.
        game.canvas->queueSocialPost("Gold in level 1");
        pumpUntil(
            [&] { return game.canvas->socialPostState.load() != GameCanvas::SocialPostSending; });
        EXPECT_EQ(game.canvas->socialPostState.load(), GameCanvas::SocialPostNotSent);
        EXPECT_EQ(game.panel->popups(), told) << "post";
        EXPECT_TRUE(game.answersTaps());
        EXPECT_EQ(down.calls(), 0);
    }
}

// The gallery's upload of a player whose saved session the service no longer knows (error
// 102): the player is told that the log-in has ended, and is logged out (the icon goes).
TEST_F(SocialFailures, AnUploadWithASessionTheServiceNoLongerKnowsSaysTheLogInHasEnded) {
    Reachability::sharedReachability().setProvider(reachability);
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        FailingService service(FailingService::Answering, {{status, kSessionEnded}});
        Game game(service.baseUrl(), true);
        ASSERT_TRUE(game.manager->isLogin());
        game.canvas->socialUploadAlbumState = AlbumUploadWanted;
        NoHost host;
        onGameThread([&] { AlbumUpload::step(*game.canvas, "picture", host); });
        platform::MainQueue::shared().runPending();
        EXPECT_EQ(game.canvas->socialUploadAlbumState, AlbumUploadIdle);
        EXPECT_EQ(game.panel->popups(),
                  std::vector<std::string>{game.canvas->getString("Social Login Ended")});
        EXPECT_TRUE(game.answersTaps());
        EXPECT_FALSE(game.manager->hasSession());
        EXPECT_FALSE(game.manager->isLogin());
    }
}

// Records > Friends for a player with a session whose service cannot be reached, from the
// start or from the middle of the page's requests: the page says the service cannot be
// reached, not that the player should log in (which stays for a player without a session).
TEST_F(SocialFailures, TheFriendsPageOfALoggedInPlayerWhoseServiceIsDownSaysSo) {
    const struct {
        const char* what;
        bool saved;         // a saved session (else none)
        bool midRequest;    // the host answered the check; the service went at the request
        const char* shown;  // the page's text
    } cases[] = {
        {"a saved session, the service down", true, false, "Social Network Unreachable"},
        {"logged in, the service killed mid-request", true, true, "Social Network Unreachable"},
        {"no session, the service down", false, false, "Please log in first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingService down(FailingService::Down);
        reachability->host = true;
        Reachability::sharedReachability().setProvider(
            c.midRequest ? std::shared_ptr<ReachabilityProvider>(reachability) : nullptr);
        Game game(down.baseUrl(), c.midRequest);
        if (c.saved && !c.midRequest) {
            // Saved by an earlier run: only the file has it.
            SNSession earlier(LoopbackService::kKey, std::string(LoopbackService::kSecret),
                              std::nullopt);
            earlier.begin(5, std::string("SK"), std::string("SS"), std::nullopt);
            game.checkLogin();
        }
        ASSERT_EQ(game.manager->isLogin(), c.midRequest);
        LeaderboardObject page(game.canvas.get(), nullptr);
        onGameThread([&] { page.selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, ""); });
        if (c.midRequest) {
            // The friends' list failed: the request ends there, told as the popup told it.
            EXPECT_EQ(page.leaderboardState(), 5);
            const std::string unreachable = game.canvas->getString("Social Network Unreachable");
            EXPECT_EQ(game.panel->popups(), std::vector<std::string>{unreachable});
            // The host answers the next check no more.
            reachability->host = false;
            game.checkLogin();
            onGameThread([&] { page.cycle(); });
        }
        EXPECT_EQ(page.leaderboardState(), c.midRequest ? 5 : 4);
        EXPECT_FALSE(game.manager->isLogin());
        EXPECT_EQ(page.notice(), std::vector<std::string>{game.canvas->getString(c.shown)});
    }
}

// Records > Friends when a social call under the friends' ranking fails: the ranking is not
// asked for, the page says what the popup says (never that no times are recorded), and a second
// tap on the same level asks again. A saved session whose service could not be reached is asked
// for again too, once the service is back.
TEST_F(SocialFailures, AFailedFriendsListEndsTheFriendsPageAsToldAndATapAsksAgain) {
    Reachability::sharedReachability().setProvider(reachability);
    using R = FailingService::Reply;
    const std::string page = "<html><body>Internal Server Error</body></html>";
    const struct {
        const char* what;
        FailingService::Mode mode;
        std::vector<R> replies;
        bool silent;       // the transfer runs out of time
        const char* told;  // a string key
    } cases[] = {
        {"refused", FailingService::Down, {}, false, "Social Network Unreachable"},
        {"closed unanswered", FailingService::Stopped, {}, false, "Social Network Failed"},
        {"the service's error reply", FailingService::Refusing, {}, false,
         "Social Network Failed"},
        {"200 with an HTML page", FailingService::Answering, {{200, page}}, false,
         "Social Network Failed"},
        {"500 with an HTML page", FailingService::Answering, {{500, page}}, false,
         "Social Network Failed"},
        {"silent", FailingService::Down, {}, true, "Connection Time Out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reachability->host = true;
        FailingService service(c.mode, c.replies);
        ASSERT_GT(service.port, 0);
        if (c.silent) {
            silenceTheService();
        }
        Game game(service.baseUrl(), true);
        game.canvas->timeoutString = game.canvas->getString("Connection Time Out");
        const std::vector<std::string> told = {game.canvas->getString(c.told)};
        int rankings = 0;
        game.canvas->requestSink = [&](const HSBaseRequest&) {
            ++rankings;
            return true;
        };
        LeaderboardObject leaderboard(game.canvas.get(), nullptr);
        for (const char* tap : {"first tap", "the same level again"}) {
            SCOPED_TRACE(tap);
            game.panel->clear();
            onGameThread(
                [&] { leaderboard.selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, ""); });
            onGameThread([&] { leaderboard.cycle(); });
            EXPECT_EQ(game.panel->popups(), told);
            EXPECT_EQ(leaderboard.leaderboardState(), 5);
            EXPECT_EQ(leaderboard.notice(), told);
            EXPECT_EQ(rankings, 0);
            EXPECT_EQ(game.canvas->networkLoadingState, 3);
            EXPECT_TRUE(game.answersTaps());
        }
        platform::setHttpRequestTransport({});
    }

    // A saved session, the service down: the page says so; the service back, the same level
    // asks again.
    FailingService refusing(FailingService::Refusing);
    reachability->host = false;
    Game game(refusing.baseUrl(), false);
    SNSession earlier(LoopbackService::kKey, std::string(LoopbackService::kSecret), std::nullopt);
    earlier.begin(5, std::string("SK"), std::string("SS"), std::nullopt);
    game.checkLogin();
    ASSERT_FALSE(game.manager->isLogin());
    LeaderboardObject leaderboard(game.canvas.get(), nullptr);
    onGameThread([&] { leaderboard.selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, ""); });
    EXPECT_EQ(leaderboard.leaderboardState(), 4);
    EXPECT_EQ(leaderboard.notice(),
              std::vector<std::string>{game.canvas->getString("Social Network Unreachable")});
    reachability->host = true;
    game.checkLogin();
    ASSERT_TRUE(game.manager->isLogin());
    onGameThread([&] { leaderboard.selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, ""); });
    EXPECT_EQ(refusing.calls(), 1);
    EXPECT_EQ(leaderboard.leaderboardState(), 5);
    EXPECT_EQ(leaderboard.notice(),
              std::vector<std::string>{game.canvas->getString("Social Network Failed")});
}

// What the player is told when a request fails, by what happened.
TEST_F(SocialFailures, ThePlayerIsToldWhatHappened) {
    Reachability::sharedReachability().setProvider(reachability);
    FailingService refusing(FailingService::Refusing), stopped(FailingService::Stopped),
        down(FailingService::Down);
    const struct {
        const char* what;
        std::string base;
        bool hostAtTheCall, network, timesOut;
        const char* told;  // a string key, or the canvas's own text
    } cases[] = {
        {"a service answering with an error", refusing.baseUrl(), true, true, false,
         "Social Network Failed"},
        {"a connection closed unanswered", stopped.baseUrl(), true, true, false,
         "Social Network Failed"},
        {"a refused connection", down.baseUrl(), true, true, false, "Social Network Unreachable"},
        {"a host that answers no check", down.baseUrl(), false, true, false,
         "Social Network Unreachable"},
        {"no network", down.baseUrl(), false, false, false, "No network"},
        {"a time-out", refusing.baseUrl(), true, true, true, "Time out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reachability->host = true;
        reachability->network = true;
        Game game(c.base, true);
        reachability->host = c.hostAtTheCall;
        reachability->network = c.network;
        if (c.timesOut) {
            silenceTheService();
        }
        std::optional<std::vector<GCSocialAlbum>> albums = std::vector<GCSocialAlbum>{};
        onGameThread([&] { albums = game.manager->getAlbumList(); });
        platform::setHttpRequestTransport({});
        EXPECT_FALSE(albums);
        EXPECT_EQ(game.panel->popups(), std::vector<std::string>{game.canvas->getString(c.told)});
    }

    // No display: the login page is told as not shown.
    reachability->host = true;
    reachability->network = true;
    {
        Game game(refusing.baseUrl(), false, true);
        game.manager->showSocialLogin();
        pumpUntil([&] { return !game.panel->popups().empty(); });
        platform::MainQueue::shared().runPending();
        EXPECT_TRUE(game.answersTaps());
        EXPECT_EQ(game.panel->popups(),
                  std::vector<std::string>{game.canvas->getString("Web Dialog No Display")});
    }
}

// A post after a level, made while the permission is asked for: the service refuses the story
// for want of the permission, and the permission page (or its notice) is all the player gets.
TEST_F(SocialFailures, AStoryRefusedForThePermissionBeingAskedForIsNotToldAsAFailure) {
    const std::string language = SNSettings::language();
    SNSettings::setLanguage("en");  // the pages' language, whatever an earlier test left
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "with a display" : "headless");
        LoopbackService svc;
        auto web = std::make_shared<LoopbackWebPlatform>();
        if (display) {
            platform::setWebPlatform(web);
        } else {
            platform::setWebPlatform(std::make_shared<platform::HeadlessWebPlatform>());
        }
        const std::uint64_t ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
        const auto session = svc.store->createSession(ann, svc.now + 3600);
        ASSERT_TRUE(session);
        Game game(svc.baseUrl(), false);
        game.manager->session().begin(ann, session->key, session->secret, svc.now + 3600);
        game.manager->updateLoginState(true);
        ASSERT_TRUE(game.manager->isLogin());

        game.canvas->queueSocialPost("Gold in level 1");
        pumpUntil(
            [&] { return game.canvas->socialPostState.load() != GameCanvas::SocialPostSending; });
        platform::MainQueue::shared().runPending();
        EXPECT_EQ(game.canvas->socialPostState.load(), GameCanvas::SocialPostNotSent);
        EXPECT_EQ(svc.store->storyCount(ann), 0);
        EXPECT_TRUE(game.answersTaps());
        if (display) {
            ASSERT_FALSE(web->views.empty());
            EXPECT_NE(web->views.back()->page.find("Allow the game to post status updates?"),
                      std::string::npos)
                << web->views.back()->page;
            EXPECT_EQ(game.panel->popups(), std::vector<std::string>{});
            web->views.back()->listener->webViewDidClose();  // the player closes the page
            EXPECT_TRUE(game.answersTaps());
        } else {
            EXPECT_EQ(game.panel->popups(),
                      std::vector<std::string>{game.canvas->getString("Web Dialog No Display")});
        }
    }
    SNSettings::setLanguage(language);
}

#endif  // QORJ5_SOCIAL_LOOPBACK
