// The gallery's album upload, step by step on a game thread, against the social service on
// loopback with a player logged in through the login page: album list, new album, upload,
// done; an album with room is reused; an unreadable picture or a lost login ends the upload.

#ifdef QORJ5_HAVE_SOCIAL_SERVICE

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "engine2d/Draw2DFixture.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/AlbumUpload.h"
#include "game/screens/SavedArtworkPanel.h"
#include "kit/XmlRWer.h"
#include "net/GCSocialManager.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/MainQueue.h"
#include "platform/Touch.h"

namespace {

using Names = std::vector<std::string>;

struct FakeHost : AlbumUpload::Host {
    void setEnableFastMenu(bool on) override { fastMenu = on; }
    void showPopupContent(const std::string&, const std::string& content) override {
        popups.push_back(content);
    }
    bool fastMenu = false;
    std::vector<std::string> popups;
};

class AlbumUploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setWebPlatform(web);
        platform::setDocumentsDir(docs.path());
        ann = *svc.store->addUser("ann", "secret pw", "Ann", "Lee");
        const auto jpeg = platform::encodeJpeg(platform::Image(64, 32), 80);
        docs.write("261212_101010.jpg", std::string(jpeg.begin(), jpeg.end()));
        manager =
            std::make_unique<GCSocialManager>(LoopbackService::kKey, LoopbackService::kSecret);
        canvas = std::make_unique<GameCanvas>();
        canvas->socialManager = manager.get();
        manager->setDelegate(canvas.get());
    }
    void TearDown() override {
        canvas.reset();
        manager.reset();
        platform::MainQueue::shared().runPending();
        platform::setWebPlatform(nullptr);
    }
    void pumpUntil(const std::function<bool()>& condition) {
        testing_wait::until(condition, [] {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
        });
    }
    // The player logs in through the login page.
    void login() {
        manager->showSocialLogin();
        pumpUntil([&] { return !web->views.empty() && !web->views.back()->page.empty(); });
        ASSERT_FALSE(web->views.empty());
        LoopbackWebView& view = *web->views.back();
        view.submit("/login.php", {{"api_key", view.hiddenField("api_key")},
                                   {"next", view.hiddenField("next")},
                                   {"state", view.hiddenField("state")},
                                   {"email", "ann"},
                                   {"pass", "secret pw"}});
        pumpUntil([&] { return manager->session().isConnected(); });
        ASSERT_TRUE(manager->isLogin());
    }
    // One gallery cycle's upload step on a game thread while this thread runs the main queue;
    // answers the state after it.
    int step(const std::optional<std::string>& picture = "261212_101010") {
        std::atomic<bool> done{false};
        std::thread game([&] {
            AlbumUpload::step(*canvas, picture, host);
            done = true;
        });
        pumpUntil([&] { return done.load(); });
        game.join();
        platform::MainQueue::shared().runPending();
        return canvas->socialUploadAlbumState;
    }
    // Steps from state 1 until idle; the states seen after each step.
    std::vector<int> upload(const std::optional<std::string>& picture = "261212_101010") {
        canvas->socialUploadAlbumState = AlbumUploadWanted;
        std::vector<int> seen;
        for (int i = 0; i < 10 && canvas->socialUploadAlbumState != AlbumUploadIdle; ++i)
            seen.push_back(step(picture));
        return seen;
    }
    std::vector<socialservice::AlbumRow> albums() { return svc.store->albums(ann); }

    LoopbackService svc;
    TempDir docs;
    std::shared_ptr<LoopbackWebPlatform> web = std::make_shared<LoopbackWebPlatform>();
    std::unique_ptr<GCSocialManager> manager;
    std::unique_ptr<GameCanvas> canvas;
    FakeHost host;
    std::uint64_t ann = 0;
};

}  // namespace

TEST_F(AlbumUploadTest, FirstUploadMakesTheAlbumThenUploadsIntoIt) {
    login();
    // 1 -> list (no album: 3) -> create (5) -> upload (7) -> 0, each request issued once.
    EXPECT_EQ(upload(), (std::vector<int>{AlbumUploadNoAlbum, AlbumUploadReady, AlbumUploadDone,
                                          AlbumUploadIdle}));
    EXPECT_EQ(canvas->socialNetworkLoadingState, 0);
    EXPECT_TRUE(host.fastMenu);
    ASSERT_EQ(albums().size(), 1u);
    EXPECT_EQ(albums()[0].name, "QOR J5 Experience");
    EXPECT_EQ(albums()[0].visible, "everyone");
    const auto photos = svc.store->photos(albums()[0].aid);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].caption, canvas->getPlainString("Caption"));

    // The second picture goes into the same album: list (5), upload (7), 0.
    EXPECT_EQ(upload(), (std::vector<int>{AlbumUploadReady, AlbumUploadDone, AlbumUploadIdle}));
    ASSERT_EQ(albums().size(), 1u);
    EXPECT_EQ(svc.store->photos(albums()[0].aid).size(), 2u);
}

TEST_F(AlbumUploadTest, AFullAlbumGetsASuccessorAndTheLastUsableOneWins) {
    login();
    const auto first = *svc.store->createAlbum(ann, "QOR J5 Experience", "", "everyone", svc.now);
    for (int i = 0; i < 59; ++i)
        svc.store->addPhoto(first.aid, ann, "x.jpg", "", svc.now);
    // 59 pictures: still room.
    upload();
    EXPECT_EQ(svc.store->photos(first.aid).size(), 60u);
    ASSERT_EQ(albums().size(), 1u);
    // 60: a new album of that name is made first.
    EXPECT_EQ(upload(), (std::vector<int>{AlbumUploadNoAlbum, AlbumUploadReady, AlbumUploadDone,
                                          AlbumUploadIdle}));
    ASSERT_EQ(albums().size(), 2u);
    // With two usable albums the last one listed receives the picture.
    const auto third = *svc.store->createAlbum(ann, "QOR J5 Experience", "", "everyone", svc.now);
    upload();
    EXPECT_EQ(svc.store->photos(third.aid).size(), 1u);
}

TEST_F(AlbumUploadTest, UnreadablePictureOrLostLoginEndsTheUploadUsable) {
    login();
    // The picture was removed after it was shown: idle again, requests idle, a popup.
    canvas->socialUploadAlbumState = AlbumUploadReady;
    canvas->socialNetworkLoadingState = 1;
    EXPECT_EQ(step("gone"), AlbumUploadIdle);
    EXPECT_EQ(canvas->socialNetworkLoadingState, 0);
    ASSERT_EQ(host.popups.size(), 1u);
    EXPECT_EQ(host.popups[0], canvas->getString(AlbumUpload::kUnreadableKey));
    // Not a JPEG, or a name outside the documents folder: the same.
    docs.write("bad.jpg", "not a picture");
    for (const char* name : {"bad", "../261212_101010"}) {
        canvas->socialUploadAlbumState = AlbumUploadReady;
        EXPECT_EQ(step(name), AlbumUploadIdle) << name;
    }
    EXPECT_TRUE(albums().empty());

    // Logged out: the step stops instead of asking again every cycle.
    manager->logoutSocial();
    platform::MainQueue::shared().runPending();
    for (int state : {AlbumUploadWanted, AlbumUploadNoAlbum, AlbumUploadReady}) {
        canvas->socialUploadAlbumState = state;
        canvas->socialNetworkLoadingState = 1;
        EXPECT_EQ(step(), AlbumUploadIdle) << state;
        EXPECT_EQ(canvas->socialNetworkLoadingState, 0);
    }
    // States waiting for an answer are left alone.
    for (int state : {AlbumUploadListing, AlbumUploadCreating, AlbumUploadUploading}) {
        canvas->socialUploadAlbumState = state;
        EXPECT_EQ(step(), state);
    }
}

// The whole gallery: the upload icon tapped, then the gallery's cycles on a game thread while
// this (main) thread serves the main queue and keeps calling into the panel's locked state. A
// cycle that held the panel's lock while its request waits for the main thread would stop this
// thread, and the upload would time out.
class HeadlessGalleryUploadTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/QOR_menu.anu"))
            GTEST_SKIP() << "the bundle is not built";
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setDocumentsDir(docs.path());
        platform::MainQueue::shared().bindToCurrentThread();
        platform::setWebPlatform(web);
        ann = *svc.store->addUser("ann", "secret pw", "Ann", "Lee");
        manager =
            std::make_unique<GCSocialManager>(LoopbackService::kKey, LoopbackService::kSecret);
        canvas.socialManager = manager.get();
        manager->setDelegate(&canvas);
    }
    void TearDown() override {
        panel.reset();
        canvas.socialManager = nullptr;
        manager.reset();
        platform::MainQueue::shared().runPending();
        platform::setWebPlatform(nullptr);
        Headless2DDrawTest::TearDown();
    }
    void pumpUntil(const std::function<bool()>& condition, const std::function<void()>& each) {
        testing_wait::until(condition, [&] {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
            each();
        });
    }

    LoopbackService svc;
    TempDir docs;
    std::shared_ptr<LoopbackWebPlatform> web = std::make_shared<LoopbackWebPlatform>();
    std::unique_ptr<GCSocialManager> manager;
    GameCanvas canvas;
    std::shared_ptr<SavedArtworkPanel> panel;
    std::uint64_t ann = 0;
};

TEST_F(HeadlessGalleryUploadTest, CyclesWaitForRepliesWithoutHoldingThePanelsLock) {
    manager->showSocialLogin();
    pumpUntil([&] { return !web->views.empty() && !web->views.back()->page.empty(); }, [] {});
    ASSERT_FALSE(web->views.empty());
    LoopbackWebView& view = *web->views.back();
    view.submit("/login.php", {{"api_key", view.hiddenField("api_key")},
                               {"next", view.hiddenField("next")},
                               {"state", view.hiddenField("state")},
                               {"email", "ann"},
                               {"pass", "secret pw"}});
    pumpUntil([&] { return manager->session().isConnected(); }, [] {});
    ASSERT_TRUE(manager->session().isConnected());

    const Names artworks = {"251224_101010"}, cars;
    docs.write("artworkMenu.xml",
               XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars));
    const auto jpeg = platform::encodeJpeg(platform::Image(100, 50), 80);
    docs.write("251224_101010.jpg", std::string(jpeg.begin(), jpeg.end()));
    panel = std::make_shared<SavedArtworkPanel>("gallery", &canvas);
    for (int p = 0; p <= 100; p += 5)
        panel->load(p);
    panel->setIsMenuBarEnableIsAnimated(false, false);
    panel->selectedTitleIndexWithSubMenuIndexWithMenuName(0, 0, "");
    for (int i = 0; i < 15 && panel->artworkIndex() != 0; ++i)
        panel->cycle();
    ASSERT_EQ(panel->artworkIndex(), 0);

    // The upload icon (top centre) is there while logged in: a tap records the wish.
    auto t = std::make_shared<platform::Touch>(1, platform::Point{305, 240}, 1, 0.0,
                                               std::weak_ptr<platform::View>());
    platform::TouchEventInfo info{0.0, {t}};
    panel->touchesBegan({t}, info);
    panel->touchesEnded({t}, info);
    EXPECT_EQ(canvas.socialUploadAlbumState, AlbumUploadIdle);  // acted on by the cycle

    int lockedCalls = 0;
    for (int cycle = 0; cycle < 6 && (cycle == 0 || canvas.socialUploadAlbumState != 0); ++cycle) {
        std::atomic<bool> done{false};
        std::thread game([&] {
            panel->cycle();
            done = true;
        });
        pumpUntil([&] { return done.load(); },
                  [&] {
                      panel->isShowingMenuBar();  // the panel's lock
                      panel->touchesMoved({t}, info);
                      ++lockedCalls;
                  });
        game.join();
        platform::MainQueue::shared().runPending();
    }
    EXPECT_GT(lockedCalls, 0);
    EXPECT_EQ(canvas.socialUploadAlbumState, AlbumUploadIdle);
    const auto albums = svc.store->albums(ann);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(svc.store->photos(albums[0].aid).size(), 1u);
}

#endif  // QORJ5_HAVE_SOCIAL_SERVICE
