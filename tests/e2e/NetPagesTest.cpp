// The profile and leaderboard pages against our score server on loopback: from the main menu's
// options the profile page's "Create" opens the name entry, a typed name registers, and after
// going back the leaderboard's global list of cone level 1 uploads the player's stored time and
// shows it among the seeded players, on the player's own (highlighted) row.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClosedPort.h"
#include "FailingService.h"
#include "GameRun.h"
#include "LanguageRun.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/Image.h"

#ifdef QORJ5_SCORE_SERVER_PROGRAM
#include "score/ScoreStore.h"
#include "score/ServerProcess.h"

namespace {

const std::string kScript =
    "60 down 60 154\n61 up 60 154\n"      // Options
    "120 down 60 198\n121 up 60 198\n"    // Profile
    "150 down 300 145\n151 up 300 145\n"  // Create
    "175 type Ann_9\n"                    // the name entry
    "177 key return\n"
    "230 down 240 160\n231 up 240 160\n"  // the registration popup away
    "250 down 60 242\n251 up 60 242\n"    // Save: back to the main menu
    "300 down 60 242\n301 up 60 242\n"    // Leaderboard
    "340 down 60 22\n341 up 60 22\n"      // Worldwide
    "370 down 70 90\n371 up 70 90\n";     // Level 1

::testing::AssertionResult inOrder(const GameRun& run, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        std::size_t found = run.output.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing or out of order: " << line;
        }
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// Pixels of a box passing a test.
template <typename Test>
int pixels(const platform::Image& image, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto* p = image.at(x, y);
            n += test(int(p[0]), int(p[1]), int(p[2]));
        }
    }
    return n;
}

// A cone record store: level 1's best time 42.17 s (bronze), waiting for upload.
std::string recordStore() {
    std::string records;
    for (int i = 0; i < 25; ++i) {
        records += i == 0 ? "<real>100042.17</real>" : "<real>-1</real>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>RMS_CR</key><array>" +
           records +
           "</array>\n<key>RMS_UPFL</key><array><true/><false/><false/><false/><false/></array>\n"
           "</dict>\n</plist>\n";
}

}  // namespace

TEST(NetPages, TypedNameRegistersAndTheLeaderboardShowsTheUploadedTime) {
    TempDir dir;
    // Four players with cone level 1 times around the player's.
    {
        std::string error;
        auto store = scoreserver::ScoreStore::open(dir.file("scores.sqlite"), error);
        ASSERT_TRUE(store) << error;
        const std::pair<const char*, int> seeds[] = {
            {"Bea", 3900}, {"Cy", 4500}, {"Dee", 5000}, {"Eve", 6100}};
        for (const auto& [name, time] : seeds) {
            auto user = store->registerUser(name, std::string("seed-") + name);
            ASSERT_TRUE(user);
            ASSERT_TRUE(store->addScore(user->userId, std::string("seed-") + name, "cone", 0, time));
        }
    }
    scoreserver::ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(QORJ5_SCORE_SERVER_PROGRAM, dir.file("scores.sqlite"), error))
        << error;

    std::filesystem::create_directories(dir.file("docs"));
    dir.write("docs/RMS.txt", recordStore());
    dir.write("script.txt", kScript);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../netpages-shots";
    std::filesystem::create_directories(shots);
    const std::vector<std::pair<int, std::string>> captures = {
        {140, "profile-create"}, {176, "name-entry"}, {215, "registered"},
        {245, "profile-named"},  {440, "leaderboard"}};
    std::vector<std::string> args = {"--headless",      "--fast",       "--frames",
                                     "460",             "--bundle",     QORJ5_GAME_BUNDLE,
                                     "--documents",     dir.file("docs"), "--open",
                                     "mainMenu",        "--script",     dir.file("script.txt"),
                                     "--score-server",  server.baseUrl()};
    for (const auto& [frame, name] : captures) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    GameRun run = runGame(args);
    server.stop();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"main menu: mainMenuFULL.xml choice 3, -1", "options: page 7",
                              "connect: registering a name of 5 characters",
                              "options: saved, back to the main menu",
                              "main menu: mainMenuFULL.xml choice 5, -1",
                              "main menu: leaderboardMenu.xml choice 0, 0",
                              "leaderboard: global level 0, 7 rows"}))
        << run.output;
    EXPECT_FALSE(run.logged("leaderboard: connection failed")) << run.output;

    // The registered name is in the record store.
    std::ifstream storeFile(dir.file("docs/RMS.txt"));
    std::stringstream text;
    text << storeFile.rdbuf();
    EXPECT_NE(text.str().find("<key>RMS_PN</key>\n\t<string>Ann_9</string>"), std::string::npos)
        << text.str();

    auto shot = [&](const std::string& name) {
        auto image = platform::readPng(shots + "/" + name + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << name;
        return image ? *image : platform::Image(480, 320);
    };
    auto dark = [](int r, int g, int b) { return r < 60 && g < 60 && b < 60; };
    auto white = [](int r, int g, int b) { return r > 250 && g > 250 && b > 250; };
    // The white field with the typed name in it.
    EXPECT_GT(pixels(shot("name-entry"), 150, 85, 390, 112, white), 5000);
    EXPECT_LT(pixels(shot("profile-create"), 150, 85, 390, 112, white), 100);
    EXPECT_GT(pixels(shot("name-entry"), 90, 85, 145, 112, dark), 40);
    // The profile button shows the name in white once registered.
    EXPECT_GT(pixels(shot("profile-named"), 222, 128, 300, 150, white), 20);
    EXPECT_LT(pixels(shot("profile-create"), 222, 128, 300, 150, white), 5);
    // Leaderboard rows right of the bar: the player's row (second, 42.17 s between 39.00 and
    // 45.00) in the own blue, the first row without it.
    const platform::Image board = shot("leaderboard");
    auto ownBlue = [](int r, int, int b) { return b - r > 70; };
    EXPECT_GT(pixels(board, 215, 60, 480, 90, ownBlue), 30);
    EXPECT_LT(pixels(board, 215, 17, 480, 47, ownBlue), 5);
    EXPECT_GT(pixels(board, 215, 17, 480, 47, dark), 20);  // "1." and "Bea" in black
    // The own row's light blue time stands on a dark ground, its dark blue rank and name on a
    // light one.
    auto lightBlue = [](int r, int g, int b) { return r > 100 && g > 150 && b > 200 && b - r > 60; };
    auto ground = [](int r, int g, int b) { return r < 70 && g < 70 && b < 90; };
    auto darkBlue = [](int r, int, int b) { return r < 60 && b - r > 70; };
    EXPECT_GT(pixels(board, 262, 62, 345, 88, lightBlue), 60) << "the own time";
    EXPECT_GT(pixels(board, 262, 62, 345, 88, ground), 900) << "the ground under the own time";
    EXPECT_GT(pixels(board, 215, 62, 262, 88, darkBlue) + pixels(board, 345, 62, 480, 88, darkBlue),
              30)
        << "the own rank and name";
}

#endif

#ifdef QORJ5_SCORE_SERVER_PROGRAM

// A taken name: the popup tells, in the game's language, that the wanted name was taken and
// which one the player got.
TEST(NetPages, ATakenNameIsToldWithTheNameGiven) {
    TempDir serverDir;
    {
        std::string error;
        auto store = scoreserver::ScoreStore::open(serverDir.file("scores.sqlite"), error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->registerUser("Ann_9", "seed"));
    }
    scoreserver::ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(QORJ5_SCORE_SERVER_PROGRAM, serverDir.file("scores.sqlite"), error))
        << error;
    // The English run takes the next name, so the German one gets the one after it.
    const struct {
        const char* lang;
        const char* told;
        const char* given;
    } cases[] = {{"en", "The name you chose is taken; you are now", "Ann_92."},
                 {"de", "Name ist schon vergeben; du hei", "Ann_93."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        LanguageRun language;
        language.extraArgs = {"--score-server", server.baseUrl()};
        const std::string toThePopup = kScript.substr(0, kScript.find("230 "));
        const GameRun run =
            language.run(c.lang, "mainMenu", 220, toThePopup, {{215, "name-taken"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string shown = shownText(language.path("name-taken", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.given), std::string::npos) << shown;
    }
    server.stop();
}

#endif

// Records > Worldwide > level 1 against a score server that redirects every request to another
// host: the redirect is refused and told, at once, as the server's failure (never as a
// time-out), in the popup and on the page.
TEST(NetPages, AScoreServerThatRedirectsElsewhereIsToldItCouldNotCompleteTheRequest) {
    const std::string script =
        "60 down 60 242\n61 up 60 242\n"   // Records
        "100 down 60 22\n101 up 60 22\n"   // Worldwide
        "130 down 70 90\n131 up 70 90\n";  // level 1
    const ToldIn cases[] = {{"en", "The ranking server could not complete the request."},
                            {"de", "Der Ranglisten-Server konnte die Anfrage nicht"}};
    for (const ToldIn& c : cases) {
        SCOPED_TRACE(c.lang);
        FailingService server(FailingService::RedirectElsewhere);
        ASSERT_GT(server.port, 0);
        LanguageRun language;
        language.extraArgs = {"--score-server", server.baseUrl()};
        const GameRun run =
            language.run(c.lang, "mainMenu", 190, script, {{185, "worldwide-redirected"}});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("Redirect to another host refused: ")) << run.output;
        EXPECT_EQ(server.calls(), 1);
        const std::string shown = shownText(language.path("worldwide-redirected", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_EQ(shown.find("did not answer"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("nicht rechtzeitig"), std::string::npos) << shown;
    }
}

// Options > Connection > the social login picture with nothing at the social service's address
// (a port bound but not listening refuses every connection): the player is told that the social
// network cannot be reached, and the menu goes on answering (the popup goes with a tap, the
// Language tab opens its page).
TEST(NetPages, TheLoginPictureWithTheServiceDownSaysSoAndTheMenuAnswers) {
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    ScopedEnv social("QORJ5_SOCIAL_SERVER", closed.baseUrl());
    const std::string script =
        "60 down 60 154\n61 up 60 154\n"      // Options
        "120 down 60 154\n121 up 60 154\n"    // Connection
        "160 down 358 214\n161 up 358 214\n"  // the login picture
        "200 down 240 160\n201 up 240 160\n"  // the popup away
        "230 down 60 110\n231 up 60 110\n";   // Language
    for (const ToldIn& c : kSocialUnreachable) {
        SCOPED_TRACE(c.lang);
        LanguageRun language;
        language.records = "<key>RMS_PN</key><string>Ann</string>\n";
        const GameRun run = language.run(c.lang, "mainMenu", 270, script,
                                         {{180, "social-unreachable"}, {265, "after-unreachable"}});
        ASSERT_EQ(run.status, 0) << run.output;
        // The Connection page, then (taps answered) the Language page.
        const std::size_t connection = run.output.find("options: page 6");
        ASSERT_NE(connection, std::string::npos) << run.output;
        EXPECT_NE(run.output.find("options: page 5", connection), std::string::npos) << run.output;
        const std::string shown = shownText(language.path("social-unreachable", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
    }
}

// Records > Friends for a player logged in by a saved session while nothing answers at the
// social service's address: the page says the social network cannot be reached (the player is
// logged in), not that the player should log in.
TEST(NetPages, TheFriendsPageOfALoggedInPlayerWithTheServiceDownSaysItCannotBeReached) {
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    ScopedEnv social("QORJ5_SOCIAL_SERVER", closed.baseUrl());
    const std::string script =
        "60 down 60 242\n61 up 60 242\n"      // Records
        "100 down 60 66\n101 up 60 66\n"      // Friends
        "130 down 70 110\n131 up 70 110\n";   // Level 1
    const struct {
        const char* lang;
        const char* told;
        const char* notTold;
    } cases[] = {{"en", "Could not reach the social network.", "Please log in first."},
                 {"de", "Das soziale Netzwerk ist nicht erreichbar.", "Bitte melde dich zuerst an."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        LanguageRun language;
        language.records = "<key>RMS_PN</key><string>Ann</string>\n"
                           "<key>RMS_SUI</key><integer>12</integer>\n";
        std::filesystem::create_directories(language.dir.file("docs"));
        language.dir.write("docs/social-session",
                           "SNUserId=5&SNSessionKey=SK&SNSessionSecret=SS\n");
        std::filesystem::permissions(language.dir.file("docs/social-session"),
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
        const GameRun run =
            language.run(c.lang, "mainMenu", 200, script, {{190, "friends-unreachable"}});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("main menu: leaderboardMenu.xml choice 1, 0")) << run.output;
        const std::string shown = shownText(language.path("friends-unreachable", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.notTold), std::string::npos) << shown;
    }
}

// Options > Connection for a player whose saved session's service cannot be reached: the page
// shows the player logged in (the log-out picture, not the log-in one a player without a session
// sees), and a tap on it says the social network cannot be reached.
TEST(NetPages, TheConnectionPageOfALoggedInPlayerWithTheServiceDownShowsThePlayerLoggedIn) {
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    ScopedEnv social("QORJ5_SOCIAL_SERVER", closed.baseUrl());
    const std::string script =
        "60 down 60 154\n61 up 60 154\n"       // Options
        "120 down 60 154\n121 up 60 154\n"     // Connection
        "160 down 358 214\n161 up 358 214\n";  // the picture
    // The picture's box.
    const auto picture = [](const platform::Image& image) {
        std::vector<int> values;
        for (int y = 179; y < 249; ++y)
            for (int x = 258; x < 458; ++x)
                values.insert(values.end(), image.at(x, y), image.at(x, y) + 3);
        return values;
    };
    LanguageRun reference;
    reference.records = "<key>RMS_PN</key><string>Ann</string>\n";
    const GameRun none =
        reference.run("en", "mainMenu", 155, script, {{150, "connection-no-session"}});
    ASSERT_EQ(none.status, 0) << none.output;
    const auto loginPicture = picture(reference.shot("connection-no-session", "en"));
    for (const ToldIn& c : kSocialUnreachable) {
        SCOPED_TRACE(c.lang);
        LanguageRun language;
        language.records = "<key>RMS_PN</key><string>Ann</string>\n";
        std::filesystem::create_directories(language.dir.file("docs"));
        language.dir.write("docs/social-session",
                           "SNUserId=5&SNSessionKey=SK&SNSessionSecret=SS\n");
        std::filesystem::permissions(language.dir.file("docs/social-session"),
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);
        const GameRun run = language.run(
            c.lang, "mainMenu", 200, script,
            {{150, "connection-session-down"}, {185, "connection-session-unreachable"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto shownPicture = picture(language.shot("connection-session-down", c.lang));
        int differing = 0;
        for (std::size_t i = 0; i < shownPicture.size(); ++i)
            differing += std::abs(shownPicture[i] - loginPicture[i]) > 40;
        EXPECT_GT(differing, int(shownPicture.size() / 20)) << "the log-in picture is shown";
        const std::string shown = shownText(language.path("connection-session-unreachable", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
    }
}
