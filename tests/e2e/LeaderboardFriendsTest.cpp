// The leaderboard's friends ranking against our score server and our social service on
// loopback: the player (logged in through a saved session) has two friends with times on cone
// level 1; the first friend's profile picture comes from the social service and shows on its
// row, the second friend's picture is too large and the row keeps "noprofile.png".

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "GameRun.h"
#include "PixelBox.h"
#include "TempDir.h"
#include "platform/Image.h"

#if defined(QORJ5_SCORE_SERVER_PROGRAM) && defined(QORJ5_SOCIAL_SERVICE_PROGRAM)
#include <httplib.h>

#include "common/BoundedServer.h"
#include "score/ScoreStore.h"
#include "score/ServerProcess.h"
#include "social/SocialService.h"
#include "social/SocialStore.h"

namespace {

namespace fs = std::filesystem;

const std::string kDevice = "0123456789abcdef0123456789abcdef";
// The application's credentials, given to the game through its environment.
constexpr const char* kApiKey = "00112233445566778899aabbccddeeff";
constexpr const char* kApiSecret = "ffeeddccbbaa99887766554433221100";

const std::string kScript =
    "60 down 60 242\n61 up 60 242\n"  // Leaderboard
    "100 down 60 66\n101 up 60 66\n"  // Friends Ranking
    "130 down 70 110\n131 up 70 110\n";  // Level 1

// The social service in this process, profile pictures included ("/pic.php?id=N").
class SocialServer {
  public:
    explicit SocialServer(const std::string& folder) {
        std::string error;
        store = socialservice::SocialStore::open(folder + "/social.sqlite", error);
        port = server.bind_to_any_port("127.0.0.1");
        socialservice::ServiceConfig config;
        config.apiKey = kApiKey;
        config.apiSecret = kApiSecret;
        config.dataDir = folder;
        config.publicBase = baseUrl();
        service = std::make_unique<socialservice::SocialService>(*store, config);
        service->mount(server);
        thread = std::thread([this] { server.listen_after_bind(); });
        server.waitUntilListening();
    }
    ~SocialServer() {
        server.stop();
        thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<socialservice::SocialStore> store;
    std::unique_ptr<socialservice::SocialService> service;
    servercommon::BoundedServer server;
    int port = 0;
    std::thread thread;
};

platform::Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    platform::Image image(w, h);
    image.fill(r, g, b, 255);
    return image;
}

}  // namespace

TEST(LeaderboardFriends, AFriendsPictureComesFromTheSocialServiceAndAnOversizedOneIsRefused) {
    TempDir dir;
    fs::create_directories(dir.file("docs"));
    fs::create_directories(dir.file("social"));
    SocialServer social(dir.file("social"));
    ASSERT_TRUE(social.store);
    const std::uint64_t ann = *social.store->addUser("ann", "pw", "Ann", "Lee");
    const std::uint64_t bea = *social.store->addUser("bea", "pw", "Bea", "Ray");
    const std::uint64_t cy = *social.store->addUser("cy", "pw", "Cy", "Dow");
    ASSERT_TRUE(social.store->addFriends(ann, bea));
    ASSERT_TRUE(social.store->addFriends(ann, cy));
    const auto session = social.store->createSession(ann, std::int64_t(time(nullptr)) + 3600);
    ASSERT_TRUE(session);
    // Bea's picture: magenta, 48 x 48; Cy's: 600 x 600, which the service keeps but the game
    // refuses to show.
    auto picture = [](const platform::Image& image) {
        const std::vector<std::uint8_t> png = platform::encodePng(image);
        return std::string(png.begin(), png.end());
    };
    ASSERT_TRUE(social.service->setPicture(bea, picture(solid(48, 48, 255, 0, 255))));
    ASSERT_TRUE(social.service->setPicture(cy, picture(solid(600, 600, 0, 255, 0))));

    int annId = 0;
    {
        std::string error;
        auto store = scoreserver::ScoreStore::open(dir.file("scores.sqlite"), error);
        ASSERT_TRUE(store) << error;
        const auto player = store->registerUser("Ann", kDevice);
        ASSERT_TRUE(player);
        annId = player->userId;
        ASSERT_TRUE(store->registerSocial(annId, kDevice, "SocialNetwork", std::to_string(ann),
                                          "Ann Lee", "", ""));
        const std::pair<std::uint64_t, int> friends[] = {{bea, 3900}, {cy, 4500}};
        for (const auto& [uid, time] : friends) {
            const std::string device = "seed-" + std::to_string(uid);
            const auto user = store->registerUser("F" + std::to_string(uid), device);
            ASSERT_TRUE(user);
            ASSERT_TRUE(store->addScore(user->userId, device, "cone", 0, time));
            ASSERT_TRUE(store->registerSocial(user->userId, device, "SocialNetwork",
                                              std::to_string(uid), "", "", ""));
        }
    }
    scoreserver::ServerProcess scores;
    std::string error;
    ASSERT_TRUE(scores.start(QORJ5_SCORE_SERVER_PROGRAM, dir.file("scores.sqlite"), error))
        << error;

    dir.write("docs/device-id", kDevice + "\n");
    dir.write("docs/RMS.txt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>RMS_PN</key><string>Ann</string>\n"
              "<key>RMS_SUI</key><integer>" + std::to_string(annId) + "</integer>\n"
              "<key>RMS_SNI</key><integer>" + std::to_string(ann) + "</integer>\n"
              "</dict>\n</plist>\n");
    dir.write("docs/social-session",
              "SNUserId=" + std::to_string(ann) + "&SNSessionKey=" + session->key +
                  "&SNSessionSecret=" + session->secret +
                  "&SNSessionExpires=" + std::to_string(time(nullptr) + 3600) + "\n");
    fs::permissions(dir.file("docs/social-session"), fs::perms::owner_read | fs::perms::owner_write);
    dir.write("script.txt", kScript);

    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../friends-shots";
    fs::create_directories(shots);
    setenv("QORJ5_SOCIAL_SERVER", social.baseUrl().c_str(), 1);
    setenv("QORJ5_SOCIAL_API_KEY", kApiKey, 1);
    setenv("QORJ5_SOCIAL_API_SECRET", kApiSecret, 1);
    // In real time: the social requests of the page (five within moments) pass the session's
    // throttle of three per 2 s, whose timer the fast clock would hold while the game thread
    // waits for their replies.
    std::vector<std::string> args = {"--headless",     "--frames",
                                     "260",            "--bundle",       QORJ5_GAME_BUNDLE,
                                     "--documents",    dir.file("docs"), "--open",
                                     "mainMenu",       "--script",       dir.file("script.txt"),
                                     "--score-server", scores.baseUrl()};
    for (const auto& [frame, name] :
         std::vector<std::pair<int, std::string>>{{90, "menu"}, {120, "friends"}, {250, "board"}}) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    GameRun run = runGame(args);
    unsetenv("QORJ5_SOCIAL_SERVER");
    unsetenv("QORJ5_SOCIAL_API_KEY");
    unsetenv("QORJ5_SOCIAL_API_SECRET");
    scores.stop();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.logged("main menu: leaderboardMenu.xml choice 1, 0")) << run.output;
    EXPECT_TRUE(run.logged("leaderboard: friends level 0, 3 rows")) << run.output;
    EXPECT_FALSE(run.logged("leaderboard: connection failed")) << run.output;
    // The oversized picture is refused with a line naming it; the fitting one is not.
    const std::string cyPicture = social.baseUrl() + "/pic.php?id=" + std::to_string(cy);
    const std::string beaPicture = social.baseUrl() + "/pic.php?id=" + std::to_string(bea);
    EXPECT_TRUE(run.logged("Fail " + cyPicture)) << run.output;
    EXPECT_FALSE(run.logged("Fail " + beaPicture)) << run.output;

    const auto board = platform::readPng(shots + "/board.png");
    ASSERT_TRUE(board && board->width == 480 && board->height == 320);
    // Rows from y 15 (head space), each the friend row's height: Bea's picture (magenta) on the
    // first row, none of Cy's green anywhere.
    auto magenta = [](int r, int g, int b) { return r > 200 && g < 60 && b > 200; };
    auto green = [](int r, int g, int b) { return r < 60 && g > 200 && b < 60; };
    EXPECT_GT(pixelBox(*board, 400, 15, 480, 110, magenta).count, 400);
    EXPECT_EQ(pixelBox(*board, 0, 0, 480, 320, green).count, 0);
}

#endif
