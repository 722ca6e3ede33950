/*
 * Drives GCSocialManager end to end against a loopback service: the login and permission pages are
 * submitted through loopback web views, and blocking manager calls run on a separate game thread
 * while the test thread pumps the main queue until they return. CanvasRecorder counts delegate
 * callbacks in atomics so the test thread can wait on them. SetUp binds the main queue to the test
 * thread and installs the loopback web platform, and TearDown drains the queue before removing it.
 * A second manager built over the same service is expected to come up logged in from the session
 * the first one saved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "net/GCSocialManager.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/MainQueue.h"

namespace {

// Each counter is atomic so the test thread can poll it while a game thread is still inside a
// manager call.
struct CanvasRecorder : GCSocialDelegate {
    std::atomic<int> logins{0}, loginFailures{0}, granted{0}, expired{0}, timeouts{0};
    std::atomic<int> albumLists{0}, uploads{0}, selfProfiles{0};
    void socialManagerTrySocialLoginWithNetworkError(GCSocialManager&, bool error) override {
        // One increment per callback: an error counts as a failure, anything else as a login.
        ++(error ? loginFailures : logins);
    }
    void socialManagerTryGrantPermissiomWithNetworkError(GCSocialManager&, bool error) override {
        // Only successful grants are counted; a failed grant leaves every counter unchanged.
        if (!error) ++granted;
    }
    void socialManagerSessionExpired(GCSocialManager&) override { ++expired; }
    void socialManagerNetworkTimeout(GCSocialManager&) override { ++timeouts; }
    void socialManagerReceiveAlbumList(GCSocialManager&, const std::vector<GCSocialAlbum>&) override {
        ++albumLists;
    }
    void socialManagerReceiveUploadPhotoResponse(GCSocialManager&, const GCSocialAlbumImage&) override {
        ++uploads;
    }
    void socialManagerReceiveSelfProfile(GCSocialManager&, const GCSocialAccount&) override {
        ++selfProfiles;
    }
};

class SocialManagerLoopbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Work the manager posts runs only when this thread calls runPending or waitForWork, which
        // pumpUntil and onGameThread do.
        platform::MainQueue::shared().bindToCurrentThread();
        // Login and permission dialogs open as views in web->views, where the test finds and
        // submits them.
        platform::setWebPlatform(web);
        ann = *svc.store->addUser("ann", "secret pw", "Ann", "Lee");
        bob = *svc.store->addUser("bob", "pw", "Bob", "Ray");
        // Friends in the store, so the first test's friend list is exactly bob's uid.
        svc.store->addFriends(ann, bob);
    }
    void TearDown() override {
        // Runs work still queued from the test before the web platform is taken away.
        platform::MainQueue::shared().runPending();
        platform::setWebPlatform(nullptr);
    }
    // Runs a call on a game thread while this (main) thread runs the main queue.
    template <typename F>
    auto onGameThread(F call) {
        // Set by the game thread and polled by the pump loop, so it must be atomic.
        std::atomic<bool> done{false};
        // The result type must be default-constructible; the game thread overwrites it before
        // setting done, and it is read only after join.
        decltype(call()) result{};
        std::thread game([&] {
            result = call();
            done = true;
        });
        pumpUntil([&] { return done.load(); });
        game.join();
        // A delegate callback posted near the end of the call runs here, so counters such as
        // selfProfiles are current when this returns.
        platform::MainQueue::shared().runPending();
        return result;
    }
    void pumpUntil(const std::function<bool()>& condition) {
        // Each round waits at most 0.05 s for posted work and then runs whatever is queued.
        testing_wait::until(condition, [] {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
        });
    }
    // The newest view; callers check that web->views is not empty first.
    LoopbackWebView& view() { return *web->views.back(); }

    LoopbackService svc;
    std::shared_ptr<LoopbackWebPlatform> web = std::make_shared<LoopbackWebPlatform>();
    std::uint64_t ann = 0, bob = 0;
};

TEST_F(SocialManagerLoopbackTest, LoginPostAlbumUploadThenResumeAndExpire) {
    CanvasRecorder canvas;
    platform::Image picture(8, 8);
    const platform::Bytes jpeg = platform::encodeJpeg(picture, 75);
    {
        GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
        manager.setDelegate(&canvas);
        EXPECT_FALSE(manager.isLogin());
        manager.showSocialLogin();
        // Waits until the login view exists and has loaded its page, so hiddenField can read the
        // form.
        pumpUntil([&] { return !web->views.empty() && !view().page.empty(); });
        ASSERT_FALSE(web->views.empty());
        // The player fills the login form.
        view().submit("/login.php", {{"api_key", view().hiddenField("api_key")},
                                     {"next", view().hiddenField("next")},
                                     {"state", view().hiddenField("state")},
                                     {"email", "ann"},
                                     {"pass", "secret pw"}});
        pumpUntil([&] { return canvas.logins.load() > 0; });
        EXPECT_EQ(canvas.logins.load(), 1);
        EXPECT_TRUE(manager.isLogin());
        EXPECT_EQ(manager.getUserID(), std::to_string(ann));

        // Permission through its dialog, then a feed story without a prompt.
        std::thread game([&] { manager.requestForUserProfileSettingPermission(); });
        pumpUntil([&] { return web->views.size() == 2 && !view().page.empty(); });
        // The request returns once the dialog is shown; the grant itself is reported later through
        // the delegate.
        game.join();
        ASSERT_EQ(web->views.size(), 2u);
        view().submit("/connect/prompt_permission.php",
                      {{"session_key", view().hiddenField("session_key")},
                       {"ext_perm", view().hiddenField("ext_perm")},
                       {"next", view().hiddenField("next")},
                       {"state", view().hiddenField("state")}});
        pumpUntil([&] { return canvas.granted.load() > 0; });
        EXPECT_EQ(canvas.granted.load(), 1);
        EXPECT_TRUE(onGameThread([&] { return manager.isUserProfileSettingPermitted(); }));
        EXPECT_TRUE(onGameThread(
            [&] { return manager.publishFeedWithoutPrompt(794428680375, "{\"content\":\"done\"}"); }));
        EXPECT_EQ(svc.store->storyCount(ann), 1);

        const auto friends = onGameThread([&] { return manager.getUserFriendList(); });
        ASSERT_TRUE(friends);
        EXPECT_EQ(*friends, std::vector<std::string>{std::to_string(bob)});
        const auto self = onGameThread([&] { return manager.getSelfUserProfile(); });
        ASSERT_TRUE(self);
        EXPECT_EQ(self->displayName, "Ann Lee");
        // getSelfUserProfile reports to the delegate as well as returning the profile.
        EXPECT_EQ(canvas.selfProfiles.load(), 1);

        const auto albums = onGameThread([&] { return manager.getAlbumList(); });
        ASSERT_TRUE(albums);
        EXPECT_TRUE(albums->empty());
        const auto album =
            onGameThread([&] { return manager.createAlbum("QOR J5 Experience", "Pictures", 3); });
        ASSERT_TRUE(album);
        EXPECT_EQ(album->visible, 3);
        const auto image = onGameThread(
            [&] { return manager.uploadPhoto(SNPicture{jpeg}, album->aid, "My car"); });
        ASSERT_TRUE(image);
        EXPECT_EQ(image->caption, "My car");
        EXPECT_EQ(canvas.uploads.load(), 1);
        // The album's aid is the store's numeric album id as decimal text.
        EXPECT_EQ(svc.store->photos(std::stoll(album->aid)).size(), 1u);
        // Zero after every call has returned: no request is left outstanding.
        EXPECT_EQ(manager.requestState(), 0);
    }
    // A second run is logged in from the saved session.
    {
        CanvasRecorder second;
        GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
        manager.setDelegate(&second);
        EXPECT_TRUE(manager.isLogin());
        // The saved session counts as a login for the new delegate as soon as it is set.
        EXPECT_EQ(second.logins.load(), 1);
        const auto albums = onGameThread([&] { return manager.getAlbumList(); });
        ASSERT_TRUE(albums);
        EXPECT_EQ(albums->size(), 1u);
        EXPECT_EQ(albums->front().size, "1");

        // The service ends the session: error 102 logs out; the earlier list is not returned.
        svc.now += 3600;
        SNSettings::setNowForTesting([] { return 1700000000.0; });  // the client still trusts it
        const auto failed = onGameThread([&] { return manager.getAlbumList(); });
        EXPECT_FALSE(failed);
        EXPECT_EQ(second.expired.load(), 1);
        // Disconnecting is waited on through the main queue, so it may finish after the call has
        // returned.
        pumpUntil([&] { return !manager.session().isConnected(); });
        EXPECT_FALSE(manager.session().isConnected());
        EXPECT_FALSE(manager.session().resume());
    }
}

TEST_F(SocialManagerLoopbackTest, BlockingCallsRefuseBadArgumentsAndAnAbsentSession) {
    CanvasRecorder canvas;
    GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
    manager.setDelegate(&canvas);
    EXPECT_FALSE(onGameThread([&] { return manager.createAlbum("", "d", 3); }));
    // Neither bad call reaches the service: requestState stays zero.
    EXPECT_FALSE(onGameThread([&] { return manager.uploadPhoto(std::nullopt, "1", "c"); }));
    EXPECT_EQ(manager.requestState(), 0);
    // No session key: error 102 without a request.
    EXPECT_FALSE(onGameThread([&] { return manager.getUserFriendList(); }));
    EXPECT_EQ(canvas.expired.load(), 1);
    EXPECT_EQ(manager.requestState(), 0);
    // Not on the main thread.
    EXPECT_FALSE(manager.getAlbumList());
    EXPECT_EQ(GCSocialManager::profileQuery({}), std::string(GCSocialManager::kProfileQueryPrefix));
    EXPECT_EQ(GCSocialManager::profileQuery({"1", "22"}),
              std::string(GCSocialManager::kProfileQueryPrefix) + "uid == 1 OR uid == 22");
    // A uid that is not plain digits makes profileQuery return nothing instead of a query.
    EXPECT_FALSE(GCSocialManager::profileQuery({"1 OR 1==1"}));
}

TEST(GCSocialAlbumTest, VisibilityMapsBothWays) {
    EXPECT_EQ(GCSocialAlbum::getVisibilityStringBy(0), "friends");
    EXPECT_EQ(GCSocialAlbum::getVisibilityStringBy(3), "everyone");
    EXPECT_EQ(GCSocialAlbum::getVisibilityStringBy(-1), "custom");
    EXPECT_EQ(GCSocialAlbum::getVisibilityStringBy(5), "custom");
    EXPECT_EQ(GCSocialAlbum::getVisibilityByString("friends-of-friends"), 1);
    EXPECT_EQ(GCSocialAlbum::getVisibilityByString("networks"), 2);
    // Strings it does not match, including a capitalised one, an empty one or none, map to 4.
    EXPECT_EQ(GCSocialAlbum::getVisibilityByString("Everyone"), 4);
    EXPECT_EQ(GCSocialAlbum::getVisibilityByString(""), 4);
    EXPECT_EQ(GCSocialAlbum::getVisibilityByString(std::nullopt), 4);
}

}  // namespace
