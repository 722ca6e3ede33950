// Login through the real web dialog (WebKitGTK) against the service. Runs only with a display
// (CTest runs it under xvfb-run); skipped otherwise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "net/GCSocialManager.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/MainQueue.h"

namespace {

// The real platform, remembering its views so the test can run scripts in their pages.
class RecordingPlatform : public platform::WebPlatform {
  public:
    // Keeps the wrapped platform alive and forwards every call but makeView to it unchanged.
    explicit RecordingPlatform(std::shared_ptr<platform::WebPlatform> real) : m_real(std::move(real)) {}
    std::unique_ptr<platform::WebView> makeView() override {
        auto view = m_real->makeView();
        // Only a raw pointer is stored while the caller receives the owning pointer, so an entry
        // is valid only while that caller keeps its view; entries stay in creation order, so
        // back() is the newest dialog.
        views.push_back(view.get());
        return view;
    }
    void setCookie(const std::string& n, const std::string& v, const std::string& d,
                   const std::string& p) override {
        m_real->setCookie(n, v, d, p);
    }
    void deleteCookiesForHost(const std::string& host) override { m_real->deleteCookiesForHost(host); }
    void openExternal(const std::string& url) override { m_real->openExternal(url); }
    std::vector<platform::WebView*> views;

  private:
    std::shared_ptr<platform::WebPlatform> m_real;
};

struct Recorder : GCSocialDelegate {
    // Only callbacks reporting no error are counted; the counters are atomic because the main
    // thread polls them while they change.
    std::atomic<int> logins{0}, granted{0};
    void socialManagerTrySocialLoginWithNetworkError(GCSocialManager&, bool error) override {
        if (!error) ++logins;
    }
    void socialManagerTryGrantPermissiomWithNetworkError(GCSocialManager&, bool error) override {
        if (!error) ++granted;
    }
};

void pumpUntil(const std::function<bool()>& condition,
               double seconds = double(testing_wait::kHangGuard.count())) {
    // The wait is cut into 20 ms rounds (0.2 s gives 10), each waiting for main-queue work and
    // then running it. A timeout returns silently, so callers assert the condition afterwards.
    for (int i = 0; i < int(seconds / 0.02) && !condition(); ++i) {
        platform::MainQueue::shared().waitForWork(0.02);
        platform::MainQueue::shared().runPending();
    }
}

template <typename F>
auto onGameThread(F call) {
    std::atomic<bool> done{false};
    decltype(call()) result{};
    std::thread game([&] {
        result = call();
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    game.join();
    return result;
}

// Runs a script in the page once the page shows the element.
void runWhenReady(platform::WebView& view, const std::string& element, const std::string& script) {
    // Answers may arrive after this returns: the flag outlives the call.
    auto ready = std::make_shared<std::atomic<bool>>(false);
    // Every round sends a fresh query, and its answer arrives later through the callback. That is
    // why the flag is shared: callbacks that land after return still write to live memory.
    pumpUntil([&] {
        view.evaluateScript("document.getElementById('" + element + "') ? 'yes' : 'no'",
                            [ready](std::optional<std::string> answer) {
                                if (answer == "yes") *ready = true;
                            });
        return ready->load();
    });
    ASSERT_TRUE(ready->load()) << element;
    // The script's own answer is ignored.
    view.evaluateScript(script, {});
}

TEST(SocialWebKitLoginTest, LogsInPostsCreatesAnAlbumAndUploadsThroughTheRealDialog) {
    // The queue is bound to this thread before anything can post to it.
    platform::MainQueue::shared().bindToCurrentThread();
    auto real = platform::makeWebKitPlatform();
    if (!real) {
        GTEST_SKIP() << "no display or no WebKitGTK";
    }
    auto web = std::make_shared<RecordingPlatform>(real);
    platform::setWebPlatform(web);
    LoopbackService svc;
    const auto ann = *svc.store->addUser("ann", "secret pw", "Ann", "Lee");
    Recorder recorder;
    {
        GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
        manager.setDelegate(&recorder);
        // Opening the login dialog makes a view through the recording platform; the wait below
        // catches it.
        manager.showSocialLogin();
        pumpUntil([&] { return !web->views.empty(); });
        ASSERT_FALSE(web->views.empty());
        runWhenReady(*web->views.back(), "email",
                     "document.getElementById('email').value = 'ann';"
                     "document.getElementById('pass').value = 'secret pw';"
                     "document.forms[0].submit();");
        pumpUntil([&] { return recorder.logins.load() > 0; });
        ASSERT_EQ(recorder.logins.load(), 1);

        // The permission request runs on another thread while this thread pumps until a second
        // dialog view exists.
        std::thread game([&] { manager.requestForUserProfileSettingPermission(); });
        pumpUntil([&] { return web->views.size() == 2; });
        game.join();
        ASSERT_EQ(web->views.size(), 2u);
        // The grant form is submitted as-is once its "allow" element appears.
        runWhenReady(*web->views.back(), "allow", "document.forms[0].submit();");
        pumpUntil([&] { return recorder.granted.load() > 0; });
        ASSERT_EQ(recorder.granted.load(), 1);

        EXPECT_TRUE(onGameThread([&] { return manager.publishFeedWithoutPrompt(794428680375, "{}"); }));
        const auto album = onGameThread([&] { return manager.createAlbum("QOR J5 Experience", "d", 3); });
        ASSERT_TRUE(album);
        platform::Image picture(8, 8);
        const auto image = onGameThread([&] {
            return manager.uploadPhoto(SNPicture::fromImage(picture), album->aid, "caption");
        });
        ASSERT_TRUE(image);
        EXPECT_EQ(svc.store->storyCount(ann), 1);
        // The album's aid is a string that the store looks up as a number.
        EXPECT_EQ(svc.store->photos(std::stoll(album->aid)).size(), 1u);
    }
    {
        // A second run is logged in from the saved session.
        Recorder second;
        // Built only after the first manager's scope has ended, so it sees only what that run
        // saved. A login callback (count 1) is expected without any dialog.
        GCSocialManager manager(LoopbackService::kKey, LoopbackService::kSecret);
        manager.setDelegate(&second);
        EXPECT_TRUE(manager.isLogin());
        EXPECT_EQ(second.logins.load(), 1);
    }
    // Pumps 10 idle rounds so late queued work runs before the platform is cleared.
    pumpUntil([] { return false; }, 0.2);
    platform::setWebPlatform(nullptr);
}

}  // namespace
