// The permission and posting pages in the real view (WebKitGTK) over a game window, against the
// social service on loopback with a live session: each page opens, is cancelled (by the window's
// close or by the page's own link), and the window, composed and captured as the game does it,
// shows its picture again at its next capture. The view draws with GL on the main thread, where
// the window's context must be made current again. Runs only with a display (CTest runs it
// under xvfb-run); skipped otherwise.

#include <gtest/gtest.h>

#ifdef QORJ5_SOCIAL_LOOPBACK

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "PixelMean.h"
#include "net/SNDialog.h"
#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/MainQueue.h"
#include "platform/View.h"

namespace {

// Far above what any page of the loopback service needs; it only ends a run that hangs.
constexpr double kPageWaitSeconds = double(testing_wait::kHangGuard.count());

// The display for the test, shut down at its end.
struct WindowedDisplay {
    bool open = platform::Display::initialize(false, 1);
    ~WindowedDisplay() {
        platform::setWebPlatform(nullptr);
        platform::Display::shutdown();
    }
};

struct Outcome : SNDialogDelegate {
    int cancelled = 0, succeeded = 0, failed = 0;
    void dialogDidSucceed(SNDialog&) override { ++succeeded; }
    void dialogDidCancel(SNDialog&) override { ++cancelled; }
    void dialogDidFailWithError(SNDialog&, const SNError&) override { ++failed; }
};

// The game's screen: a light grey picture over the whole window, new for every capture (the
// compositor uploads it again).
void showPicture(platform::View& screen, std::uint8_t grey) {
    auto picture = std::make_shared<platform::Image>(320, 480);
    picture->fill(grey, grey, grey, 255);
    screen.setContents(picture);
}

// The window captured as the game does it (composed, read back, shown): the mean of its colour
// values, -1 when the capture failed.
double capturedMean(const std::string& path) {
    if (!platform::Display::instance().capture(path)) {
        return -1;
    }
    return meanPixel(path);
}

void pumpUntil(const std::function<bool()>& done) {
    testing_wait::until(done, [] {
        platform::MainQueue::shared().runPending();
        platform::MainQueue::shared().waitForWork(0.01);
    });
}

std::string elementPresent(const std::string& id) {
    return "(function() { return !!document.getElementById('" + id + "'); })()";
}

TEST(SNDialogWebKitWindowTest, TheWindowIsDrawnAgainAfterThePermissionAndPostingPagesAreCancelled) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no display for the window (CTest runs this under Xvfb)";
    }
    platform::MainQueue::shared().bindToCurrentThread();
    WindowedDisplay window;
    ASSERT_TRUE(window.open);
    auto web = platform::makeWebKitPlatform();
    if (!web) {
        GTEST_SKIP() << "no display or no WebKitGTK";
    }
    platform::setWebPlatform(web);
    LoopbackService svc;
    const auto ann = svc.store->addUser("ann", "secret pw", "Ann", "Lee");
    ASSERT_TRUE(ann);
    const auto live = svc.store->createSession(*ann, svc.now.load() + 3600);
    ASSERT_TRUE(live);
    SNSession session(LoopbackService::kKey, std::string(LoopbackService::kSecret), std::nullopt);
    session.begin(*ann, live->key, live->secret, live->expires);

    auto screen = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 480});
    platform::Display::instance().rootView()->addSubview(screen);
    showPicture(*screen, 200);
    const double before = capturedMean(svc.dir.file("before.png"));
    ASSERT_GT(before, 150);

    enum class Page { Permission, Posting };
    // The window's close first: each waits until its window is gone, so no window of an
    // earlier page is still fading out when it counts the windows.
    const struct {
        const char* name;
        Page page;
        bool byLink;      // the page's cancel link, else the window's close
        const char* form;  // what the page asks with a live session
    } cases[] = {
        {"permission, window closed", Page::Permission, false, "allow"},
        {"posting, window closed", Page::Posting, false, "publish"},
        {"permission, page's cancel", Page::Permission, true, "allow"},
        {"posting, page's cancel", Page::Posting, true, "publish"},
    };
    int shot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        std::shared_ptr<SNDialog> dialog;
        if (c.page == Page::Permission) {
            auto permission = std::make_shared<SNPermissionDialog>(&session);
            permission->setPermission("status_update");
            dialog = permission;
        } else {
            auto feed = std::make_shared<SNFeedDialog>(&session);
            feed->setTemplateBundleId(794428680375);
            feed->setTemplateData("{\"level\": \"3\"}");
            dialog = feed;
        }
        dialog->setDelegate(&outcome);
        dialog->show();

        // The service's page with its form (a page on the way there, such as the posting
        // page's own form post, has none yet).
        std::string why = "not asked";
        testing_wait::until([&] { return why.empty(); }, [&] {
            why = web->driveDialog(elementPresent(c.form), false, kPageWaitSeconds);
        });
        ASSERT_EQ(why, "");
        // A frame of the game while the page is shown.
        showPicture(*screen, 201);
        platform::Display::instance().compose();

        const std::optional<std::string> cancel =
            c.byLink ? std::optional<std::string>(
                           "(function() { var e = document.getElementById('cancel');"
                           " if (e) e.click(); return !!e; })()")
                     : std::nullopt;
        ASSERT_EQ(web->driveDialog(cancel, c.byLink, kPageWaitSeconds), "");
        EXPECT_EQ(outcome.cancelled, 1);
        EXPECT_EQ(outcome.succeeded + outcome.failed, 0);

        // The next capture shows the game's picture again, as before the page.
        showPicture(*screen, 200);
        const std::string path = svc.dir.file("after-" + std::to_string(++shot) + ".png");
        EXPECT_GT(capturedMean(path), 0.9 * before) << path;

        // And once the dialog has gone (it is dropped on a later turn of the main loop).
        pumpUntil([&] { return SNDialog::shownCount() == 0 && dialog.use_count() == 1; });
        EXPECT_EQ(SNDialog::shownCount(), 0u);
        EXPECT_EQ(dialog.use_count(), 1);
        dialog.reset();
        showPicture(*screen, 200);
        EXPECT_GT(capturedMean(svc.dir.file("gone-" + std::to_string(shot) + ".png")),
                  0.9 * before);
    }
    screen->removeFromSuperview();
}

}  // namespace

#endif
