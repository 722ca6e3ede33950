// The feed post after a level against the social service on loopback: the screens' call returns
// at once, the social-post thread sends the story while the main thread keeps running, and the
// outcome comes back through the canvas's state. Without a login nothing is sent.

#include <gtest/gtest.h>

#ifdef QORJ5_SOCIAL_LOOPBACK

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "game/canvas/GameCanvas.h"
#include "net/GCSocialManager.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/MainQueue.h"

namespace {

class GameCanvasSocialPostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setWebPlatform(web);
        ann = *svc.store->addUser("ann", "secret pw", "Ann", "Lee");
    }
    void TearDown() override {
        platform::MainQueue::shared().runPending();
        platform::setWebPlatform(nullptr);
    }
    void pumpUntil(const std::function<bool()>& condition) {
        testing_wait::until(condition, [] {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
        });
    }
    LoopbackWebView& view() { return *web->views.back(); }
    // The player logs in and allows status updates, as the dialogs ask.
    void logInAndPermit(GCSocialManager& manager, std::atomic<int>& logins) {
        manager.showSocialLogin();
        pumpUntil([&] { return !web->views.empty() && !view().page.empty(); });
        ASSERT_FALSE(web->views.empty());
        view().submit("/login.php", {{"api_key", view().hiddenField("api_key")},
                                     {"next", view().hiddenField("next")},
                                     {"state", view().hiddenField("state")},
                                     {"email", "ann"},
                                     {"pass", "secret pw"}});
        pumpUntil([&] { return logins.load() > 0; });
        std::thread game([&] { manager.requestForUserProfileSettingPermission(); });
        pumpUntil([&] { return web->views.size() == 2 && !view().page.empty(); });
        game.join();
        ASSERT_EQ(web->views.size(), 2u);
        view().submit("/connect/prompt_permission.php",
                      {{"session_key", view().hiddenField("session_key")},
                       {"ext_perm", view().hiddenField("ext_perm")},
                       {"next", view().hiddenField("next")},
                       {"state", view().hiddenField("state")}});
        platform::MainQueue::shared().runPending();
    }

    LoopbackService svc;
    std::shared_ptr<LoopbackWebPlatform> web = std::make_shared<LoopbackWebPlatform>();
    std::uint64_t ann = 0;
};

// Counts the logins the canvas is told of, and passes every call on to the canvas.
struct LoginCounter : GCSocialDelegate {
    explicit LoginCounter(GameCanvas& c) : canvas(c) {}
    void socialManagerTrySocialLoginWithNetworkError(GCSocialManager& m, bool error) override {
        canvas.socialManagerTrySocialLoginWithNetworkError(m, error);
        if (!error)
            ++logins;
    }
    void socialManagerNetworkTimeout(GCSocialManager& m) override {
        canvas.socialManagerNetworkTimeout(m);
    }
    void socialManagerTryGrantPermissiomWithNetworkError(GCSocialManager& m, bool e) override {
        canvas.socialManagerTryGrantPermissiomWithNetworkError(m, e);
    }
    GameCanvas& canvas;
    std::atomic<int> logins{0};
};

TEST_F(GameCanvasSocialPostTest, PostsAfterALevelNeverWaitOnTheCallersThread) {
    GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
    GameCanvas canvas;
    LoginCounter delegate(canvas);
    manager.setDelegate(&delegate);
    canvas.socialManager = &manager;
    logInAndPermit(manager, delegate.logins);
    ASSERT_TRUE(manager.isLogin());

    // The cone's and the colour mode's posts: the calls return while nothing has been sent,
    // for the sending needs this (main) thread, which the calls do not give up.
    canvas.sendDrivingExperimentDataToSNRequest("Gold Medal", 1, "00:24:34");
    canvas.sendArtExperimentDataToSNRequest(3, 1200);
    EXPECT_EQ(canvas.socialPostState.load(), GameCanvas::SocialPostSending);
    EXPECT_EQ(svc.store->storyCount(ann), 0);
    pumpUntil([&] { return canvas.socialPostState.load() != GameCanvas::SocialPostSending; });
    EXPECT_EQ(canvas.socialPostState.load(), GameCanvas::SocialPostSent);
    EXPECT_EQ(svc.store->storyCount(ann), 2);
    EXPECT_EQ(canvas.socialNetworkLoadingState.load(), 0) << "the busy state has ended";
    manager.setDelegate(nullptr);
}

// The stories the service stored for the user, as it received them.
std::vector<std::string> storedStories(LoopbackService& svc) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(svc.dir.file("social.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT data FROM stories ORDER BY id", -1, &st, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// German posts reach the service in UTF-8, umlauts and all, never as the bitmap fonts' codes.
TEST_F(GameCanvasSocialPostTest, GermanPostsCarryTheirUmlautsInUtf8) {
    // A bundle of the German texts posted and the fonts' special characters.
    TempDir bundle;
    bundle.write("font.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Content><key>#\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc"
                             "</key></Content>\n");
    std::filesystem::create_directories(bundle.file("de"));
    bundle.write("de/Localizable.strings",
                 "\"Survival\" = \"\xc3\x9c" "berleben\";\n"
                 "\"Art Experiment SN Message\" = \"Ich habe %d Punkte im Farbmodus (%s) gemalt!\";\n"
                 "\"Navigation Experiment SN Message\" = \"Navigations-Level %d in %s "
                 "gel\xc3\xb6st!\";\n");
    struct Folders {
        std::string bundle = platform::bundleDir(), documents = platform::documentsDir();
        ~Folders() {
            platform::setBundleDir(bundle);
            platform::setDocumentsDir(documents);
        }
    } restore;
    platform::setBundleDir(bundle.path());
    platform::setDocumentsDir(svc.dir.path());
    GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
    GameCanvas canvas;
    canvas.preLoad();  // the fonts' special characters
    canvas.setPreferredLanguage("de");
    ASSERT_NE(canvas.getString("Survival"), "\xc3\x9c" "berleben");  // Ü as a font code
    LoginCounter delegate(canvas);
    manager.setDelegate(&delegate);
    canvas.socialManager = &manager;
    logInAndPermit(manager, delegate.logins);
    ASSERT_TRUE(manager.isLogin());

    canvas.sendArtExperimentDataToSNRequest(3, 1200);
    canvas.sendNatvigationExperimentDataToSNRequest(4, "01:02:03");
    pumpUntil([&] { return canvas.socialPostState.load() != GameCanvas::SocialPostSending; });
    EXPECT_EQ(canvas.socialPostState.load(), GameCanvas::SocialPostSent);
    const std::vector<std::string> expected = {
        "{\"content\":\"Ich habe 1200 Punkte im Farbmodus (\xc3\x9c" "berleben) gemalt!\"}",
        "{\"content\":\"Navigations-Level 4 in 01:02:03 gel\xc3\xb6st!\"}"};
    EXPECT_EQ(storedStories(svc), expected);
    manager.setDelegate(nullptr);
}

TEST_F(GameCanvasSocialPostTest, WithoutALoginNothingIsSent) {
    {
        GameCanvas canvas;  // no manager
        canvas.sendDrivingExperimentDataToSNRequest("Gold Medal", 1, "00:24:34");
        pumpUntil([&] { return canvas.socialPostState.load() != GameCanvas::SocialPostSending; });
        EXPECT_EQ(canvas.socialPostState.load(), GameCanvas::SocialPostNotSent);
    }
    GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
    GameCanvas canvas;
    canvas.socialManager = &manager;
    canvas.sendNatvigationExperimentDataToSNRequest(3, "01:02:03");
    pumpUntil([&] { return canvas.socialPostState.load() != GameCanvas::SocialPostSending; });
    EXPECT_EQ(canvas.socialPostState.load(), GameCanvas::SocialPostNotSent);
    EXPECT_EQ(svc.store->storyCount(ann), 0);
    EXPECT_EQ(canvas.socialNetworkLoadingState.load(), 0);
}

// A canvas going away with posts still queued drops them and ends its thread.
TEST_F(GameCanvasSocialPostTest, QueuedPostsAreDroppedWithTheCanvas) {
    GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
    {
        GameCanvas canvas;
        canvas.socialManager = &manager;
        for (int i = 0; i < 5; ++i)
            canvas.sendArtExperimentDataToSNRequest(2, i);
    }
    EXPECT_EQ(svc.store->storyCount(ann), 0);
}

}  // namespace

#endif  // QORJ5_SOCIAL_LOOPBACK
