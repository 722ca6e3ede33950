// The social network's log-in page from Options > Connection, with our score server and social
// service on loopback. In a window (under Xvfb): the page opens over the game, and after it is
// cancelled, and again after a log-in, the game's window is drawn as before the tap (the web
// view draws with GL on the game's main thread). Headless: the log-in picture says that the
// pages need a display, in English and German.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "PixelMean.h"
#include "ScopedEnv.h"
#include "SocialProcess.h"
#include "TempDir.h"

#if defined(QORJ5_SCORE_SERVER_PROGRAM) && defined(QORJ5_SOCIAL_SERVICE_PROGRAM)
#include "score/ServerProcess.h"
#include "social/SocialStore.h"

namespace {

namespace fs = std::filesystem;

// Options, Connection, then the log-in picture at frame 200.
const std::string kToTheLogIn =
    "60 down 60 154\n61 up 60 154\n"
    "120 down 60 154\n121 up 60 154\n"
    "200 down 358 214\n201 up 358 214\n";

// Both servers as the README starts them, the player "ann" known to the social service, and a
// profile with a name and uploads on.
struct Servers {
    TempDir dir;
    SocialProcess social;
    scoreserver::ServerProcess scores;

    ::testing::AssertionResult start(const std::string& language) {
        fs::create_directories(dir.file("docs"));
        fs::create_directories(dir.file("social"));
        std::string error;
        {
            auto store = socialservice::SocialStore::open(dir.file("social/social.sqlite"), error);
            if (!store || !store->addUser("ann", "secret", "Ann", "Lee")) {
                return ::testing::AssertionFailure() << "social store: " << error;
            }
        }
        if (!social.start(dir.file("social"))) {
            return ::testing::AssertionFailure() << "the social service did not start";
        }
        if (!scores.start(QORJ5_SCORE_SERVER_PROGRAM, dir.file("scores.sqlite"), error)) {
            return ::testing::AssertionFailure() << error;
        }
        dir.write("docs/RMS.txt",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "<key>RMS_PN</key><string>Ann</string>\n<key>RMS_AUS</key><true/>\n"
                  "<key>RMS_LANG</key><string>" + language + "</string>\n</dict>\n</plist>\n");
        return ::testing::AssertionSuccess();
    }
    std::string socialUrl() const { return "http://127.0.0.1:" + std::to_string(social.port); }
};

// The script lines that log "ann" in on the page open at `frame`.
std::string logInAsAnn(int frame) {
    const std::string at = std::to_string(frame);
    return at + " web set email ann\n" + at + " web set pass secret\n" + at + " web click login\n";
}

// A windowed run of `frames` frames on the servers' documents and script, from the main menu.
std::vector<std::string> windowedRun(const Servers& servers, int frames) {
    return {"--scale", "1", "--fast", "--frames", std::to_string(frames), "--bundle",
            QORJ5_GAME_BUNDLE, "--documents", servers.dir.file("docs"), "--open", "mainMenu",
            "--script", servers.dir.file("script.txt"), "--score-server",
            servers.scores.baseUrl()};
}

std::string webDialogShots() {
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../webdialog-shots";
    fs::create_directories(shots);
    return shots;
}

}  // namespace

TEST(WebDialogWindow, TheGameIsDrawnAgainAfterTheLogInPageIsCancelledAndAfterALogIn) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no display for the game's window (CTest runs this under Xvfb)";
    }
    Servers servers;
    ASSERT_TRUE(servers.start("en"));
    const ScopedEnv socialServer("QORJ5_SOCIAL_SERVER", servers.socialUrl());
    // The page is cancelled at 220 and the log-in picture tapped again at 300; the second page
    // logs "ann" in at 320. Web actions wait for the page (the frames wait with them).
    servers.dir.write("script.txt", kToTheLogIn +
                                        "220 web close\n"
                                        "300 down 358 214\n301 up 358 214\n" +
                                        logInAsAnn(320));
    const std::string shots = webDialogShots();
    const std::vector<std::pair<int, std::string>> captures = {
        {190, "before"}, {221, "cancelled"}, {321, "logged-in"}, {380, "later"}};
    std::vector<std::string> args = windowedRun(servers, 380);
    for (const auto& [frame, name] : captures) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    const GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.logged("script line 7: web close done")) << run.output;
    EXPECT_TRUE(run.logged("script line 12: web click done")) << run.output;
    EXPECT_TRUE(fs::exists(servers.dir.file("docs/social-session"))) << "not logged in";

    // The options page (light grey) before the tap, and the game drawn again after each page:
    // a window the game no longer draws reads black.
    const double before = meanPixel(shots + "/before.png");
    EXPECT_GT(before, 150) << "before the tap";
    for (const char* name : {"cancelled", "logged-in", "later"}) {
        EXPECT_GT(meanPixel(shots + "/" + name + ".png"), 0.6 * before) << name;
    }
}

// A log-in whose session cannot be saved (a folder at its place) is told as such over the
// options, not as a failure of the social network, in English and German; the captures are kept
// with the other pages' pictures.
TEST(WebDialogWindow, ALogInThatCannotBeKeptIsToldAsSuch) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no display for the game's window (CTest runs this under Xvfb)";
    }
    const struct {
        const char* lang;
        const char* told;
        const char* blamesTheNetwork;
    } cases[] = {
        {"en", "Your log-in to the social network could not be kept on this computer.",
         "could not complete the request"},
        {"de", "Deine Anmeldung beim sozialen Netzwerk konnte auf diesem Computer nicht "
               "gespeichert werden.",
         "konnte die Anfrage nicht ausf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        Servers servers;
        ASSERT_TRUE(servers.start(c.lang));
        const ScopedEnv socialServer("QORJ5_SOCIAL_SERVER", servers.socialUrl());
        fs::create_directories(servers.dir.file("docs/social-session"));
        // The click's frame waits until the page has gone on, the session call started from
        // it; the next frame waits for its reply. The popup has faded in fully by 226.
        servers.dir.write("script.txt", kToTheLogIn + logInAsAnn(220));
        const std::string before = servers.dir.file("before.png");
        const std::string capture = webDialogShots() + "/login-not-kept-" + c.lang + ".png";
        std::vector<std::string> args = windowedRun(servers, 226);
        for (const std::string& frame : {"219:" + before, "226:" + capture}) {
            args.push_back("--capture");
            args.push_back(frame);
        }
        const GameRun run = runGame(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("script line 9: web click done")) << run.output;
        EXPECT_TRUE(run.logged("Error(2) the session cannot be saved")) << run.output;
        EXPECT_TRUE(fs::is_directory(servers.dir.file("docs/social-session")));
        const std::string shown = shownText(capture);
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.blamesTheNetwork), std::string::npos) << shown;
        EXPECT_EQ(shownText(before).find(c.told), std::string::npos);
        // The popup is drawn, not only laid out.
        EXPECT_GT(std::abs(meanPixel(capture) - meanPixel(before)), 5.0);
    }
}

// Without a display the log-in picture tells so, not that the server did not answer.
TEST(WebDialogNoDisplay, TheLogInPictureSaysThePagesNeedADisplay) {
    const struct {
        const char* lang;
        const char* told;
    } cases[] = {{"en", "cannot be shown: there is no display"},
                 {"de", "nicht gezeigt werden: Es gibt keinen Bildschirm"}};
    // A display in the environment would still open the pages in a window of their own.
    const ScopedEnv headlessDialogs("QORJ5_WEB_DIALOGS", "headless");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        Servers servers;
        ASSERT_TRUE(servers.start(c.lang));
        const ScopedEnv socialServer("QORJ5_SOCIAL_SERVER", servers.socialUrl());
        servers.dir.write("script.txt", kToTheLogIn);
        const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../webdialog-shots";
        fs::create_directories(shots);
        const std::string capture = shots + "/no-display-" + c.lang + ".png";
        const GameRun run = runGame({"--headless", "--fast", "--frames", "240", "--bundle",
                                     QORJ5_GAME_BUNDLE, "--documents", servers.dir.file("docs"),
                                     "--open", "mainMenu", "--script",
                                     servers.dir.file("script.txt"), "--score-server",
                                     servers.scores.baseUrl(), "--capture", "240:" + capture});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("web dialogs need a display")) << run.output;
        const std::string shown = shownText(capture);
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_EQ(shown.find("did not answer"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("nicht rechtzeitig"), std::string::npos) << shown;
    }
}

#endif
