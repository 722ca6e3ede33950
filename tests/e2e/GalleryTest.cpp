// The gallery in the headless game. First run: a free drive saves a picture and opens the gallery;
// the picture is picked from the "Artwork" list, pinched larger, double-tapped back to rest,
// then deleted through the confirmation menu: its file and its index entry are both gone.
// Second run: with a player logged in to our social-network service (a session the service
// issued, saved where the game keeps it), the upload icon sends the shown picture to a new
// "QOR J5 Experience" album on the service.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClosedPort.h"
#include "GameRun.h"
#include "HangGuard.h"
#include "LanguageRun.h"
#include "SavedPictures.h"
#include "ScopedEnv.h"
#include "SocialProcess.h"
#include "TempDir.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

#ifdef QORJ5_SOCIAL_SERVICE_PROGRAM
#include "social/SocialStore.h"
#endif

namespace {

namespace fs = std::filesystem;

// A free drive saves a picture from its end screen (as the picture-save runs: the save at
// frame ~189), then the gallery loads: the menu is out after loading.
const std::string kDriveAndSave =
    "40 down 240 160\n41 up 240 160\n"  // engine start
    "100 down 20 20\n101 up 20 20\n"    // menu tab
    "120 down 80 22\n121 up 80 22\n"    // Finish
    "160 down 20 20\n161 up 20 20\n"    // menu tab
    "180 down 80 22\n181 up 80 22\n";   // Save
const std::string kGallery =
    "260 down 60 22\n261 up 60 22\n"      // Artwork
    "280 down 70 90\n281 up 70 90\n"      // its first picture
    "310 down 300 300\n311 up 300 300\n"  // put the menu away
    // Pinch: two fingers 80 points apart, the second moving away in 2-point steps.
    "340 down 200 160 1\n341 down 280 160 2\n"
    "342 move 282 160 2\n343 move 284 160 2\n344 move 286 160 2\n345 move 288 160 2\n"
    "346 move 290 160 2\n347 move 292 160 2\n348 move 294 160 2\n349 move 296 160 2\n"
    "350 move 298 160 2\n351 move 300 160 2\n352 move 302 160 2\n353 move 304 160 2\n"
    "354 move 306 160 2\n355 move 308 160 2\n356 move 310 160 2\n357 move 312 160 2\n"
    "358 move 314 160 2\n359 move 316 160 2\n360 move 318 160 2\n361 move 320 160 2\n"
    "364 up 320 160 2\n365 up 200 160 1\n"
    "380 down 240 160\n381 up 240 160\n383 down 240 160\n384 up 240 160\n"  // double tap
    "420 down 300 300\n421 up 300 300\n"  // the taps brought the menu out: away again
    "450 down 455 20\n451 up 455 20\n"    // the delete icon
    "500 down 60 90\n501 up 60 90\n";     // Delete
const int kGalleryFrames = 560;

std::vector<std::string> captures(const std::string& shots,
                                  const std::vector<std::pair<int, std::string>>& frames) {
    std::vector<std::string> a;
    for (const auto& [frame, name] : frames) {
        a.push_back("--capture");
        a.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    return a;
}

platform::Image shot(const std::string& shots, const std::string& name) {
    auto image = platform::readPng(shots + "/" + name + ".png");
    EXPECT_TRUE(image && image->width == 480 && image->height == 320) << name;
    return image ? *image : platform::Image(480, 320);
}

bool dark(const platform::Image& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return p[0] < 90 && p[1] < 90 && p[2] < 110;
}

// The default picture's sun (yellow) at the middle of the board's opening.
bool sunShows(const platform::Image& img) {
    const std::uint8_t* p = img.at(335, 119);
    return p[0] > 200 && p[1] > 170 && p[2] < 140;
}

// The gallery with one saved picture shown and its upload icon tapped, for a player whose
// session is saved where the game keeps it.
const std::string kUploadTap =
    "40 down 60 22\n41 up 60 22\n"      // Artwork
    "60 down 70 90\n61 up 70 90\n"      // the picture
    "90 down 300 300\n91 up 300 300\n"  // menu away
    "130 down 240 15\n131 up 240 15\n"; // the upload icon

void prepareUpload(LanguageRun& language, const std::string& session) {
    fs::create_directories(language.dir.file("docs"));
    const auto jpeg = platform::encodeJpeg(platform::Image(256, 128), 85);
    language.dir.write("docs/251224_101010.jpg", std::string(jpeg.begin(), jpeg.end()));
    language.dir.write("docs/artworkMenu.xml", artworkIndexNaming("251224_101010"));
    language.dir.write("docs/social-session", session);
    fs::permissions(language.dir.file("docs/social-session"),
                    fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace

TEST(Gallery, DrivingPictureIsShownZoomedAndDeletedWithItsEntry) {
    TempDir dir;
    dir.write("script.txt", kDriveAndSave + kGallery);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../gallery-shots";
    fs::create_directories(shots);
    std::vector<std::string> args = {
        "--headless", "--fast",          "--frames",    std::to_string(kGalleryFrames),
        "--bundle",   QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"),
        "--open",     "freedrive",       "--script",    dir.file("script.txt")};
    for (const auto& a : captures(shots, {{255, "opened"},
                                          {335, "shown"},
                                          {362, "zoomed"},
                                          {415, "rest"},
                                          {490, "confirm"},
                                          {550, "deleted"}}))
        args.push_back(a);
    GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    if (run.logged("race: no tyre painting in this build"))
        GTEST_SKIP() << "the driving scene has no tyre painting yet";

    // The saved picture is the one the gallery lists, shows and deletes.
    const std::size_t at = run.output.find("race: picture ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string name = run.output.substr(at + 14, 13);
    EXPECT_TRUE(inOrder(run, {"race: picture " + name + ".jpg saved", "gallery: 1 artworks",
                              "gallery: showing " + name, "gallery: delete asked",
                              "gallery: " + name + " deleted"}))
        << run.output;
    EXPECT_TRUE(pictures(dir.file("docs")).empty());
    const std::string index = readAll(dir.file("docs/artworkMenu.xml"));
    EXPECT_EQ(index.find(name), std::string::npos) << index;
    EXPECT_NE(index.find("<Titletext>Artwork</Titletext>"), std::string::npos) << index;

    // Opened: the menu and the default picture in the board.
    const auto opened = shot(shots, "opened");
    EXPECT_TRUE(sunShows(opened));
    EXPECT_TRUE(
        dark(opened, 451, 160));  // the board's frame (right side; the menu is out on the left)
    // Shown: the painted floor replaces the default picture, inside the board.
    const auto shown = shot(shots, "shown");
    EXPECT_FALSE(sunShows(shown));
    EXPECT_TRUE(dark(shown, 451, 160));
    // Zoomed: the picture grows past the board (which is not drawn while zooming).
    EXPECT_FALSE(dark(shot(shots, "zoomed"), 451, 160));
    // The double tap put it back at rest in its board.
    EXPECT_TRUE(dark(shot(shots, "rest"), 451, 160));
    // After the deletion the default picture is back.
    EXPECT_TRUE(sunShows(shot(shots, "deleted")));
}

// A player whose saved session's service cannot be reached (nothing answers at its address)
// still sees the upload icon; its tap says the social network cannot be reached.
TEST(Gallery, TheUploadIconOfALoggedInPlayerWithTheServiceDownSaysItCannotBeReached) {
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    ScopedEnv social("QORJ5_SOCIAL_SERVER", closed.baseUrl());
    for (const ToldIn& c : kSocialUnreachable) {
        SCOPED_TRACE(c.lang);
        LanguageRun language;
        prepareUpload(language, "SNUserId=5&SNSessionKey=SK&SNSessionSecret=SS\n");
        const GameRun run = language.run(c.lang, "gallery", 170, kUploadTap,
                                         {{125, "gallery-icon-down"}, {150, "gallery-down"}});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(inOrder(run, {"gallery: showing 251224_101010", "gallery: upload asked",
                                  "gallery upload stopped: the service cannot be reached"}))
            << run.output;
        EXPECT_TRUE(dark(language.shot("gallery-icon-down", c.lang), 300, 22));  // the icon
        const std::string shown = shownText(language.path("gallery-down", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
    }
}

#ifdef QORJ5_SOCIAL_SERVICE_PROGRAM

TEST(Gallery, UploadsTheShownPictureToANewAlbumOnTheService) {
    TempDir dir;
    fs::create_directories(dir.file("docs"));
    fs::create_directories(dir.file("social"));
    // The player's account and a session the service issued, saved where the game keeps it.
    std::uint64_t uid = 0;
    {
        std::string error;
        auto store = socialservice::SocialStore::open(dir.file("social/social.sqlite"), error);
        ASSERT_TRUE(store) << error;
        uid = *store->addUser("ann", "secret pw", "Ann", "Lee");
        const auto session = store->createSession(uid, std::int64_t(time(nullptr)) + 3600);
        ASSERT_TRUE(session);
        dir.write("docs/social-session",
                  "SNUserId=" + std::to_string(uid) + "&SNSessionKey=" + session->key +
                      "&SNSessionSecret=" + session->secret +
                      "&SNSessionExpires=" + std::to_string(time(nullptr) + 3600) + "\n");
        fs::permissions(dir.file("docs/social-session"),
                        fs::perms::owner_read | fs::perms::owner_write);
    }
    SocialProcess service;
    ASSERT_TRUE(service.start(dir.file("social")));

    // One saved artwork: a picture the test paints (warm stripes).
    platform::Image picture(1024, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            std::uint8_t* p = picture.at(x, y);
            p[0] = 230, p[1] = std::uint8_t((x / 64) % 2 ? 120 : 200), p[2] = 40, p[3] = 255;
        }
    const auto jpeg = platform::encodeJpeg(picture, 85);
    dir.write("docs/251224_101010.jpg", std::string(jpeg.begin(), jpeg.end()));
    dir.write("docs/artworkMenu.xml", artworkIndexNaming("251224_101010"));
    dir.write("script.txt",
              "40 down 60 22\n41 up 60 22\n"          // Artwork
              "60 down 70 90\n61 up 70 90\n"          // the picture
              "90 down 300 300\n91 up 300 300\n"      // menu away
              "130 down 240 15\n131 up 240 15\n"      // the upload icon
              // A tap on the delete icon under the success popup only closes the popup.
              "200 down 455 20\n201 up 455 20\n");
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../gallery-shots";
    fs::create_directories(shots);
    setenv("QORJ5_SOCIAL_SERVER", ("http://127.0.0.1:" + std::to_string(service.port)).c_str(), 1);
    // On the fast clock, which stands still while the game thread waits for a reply.
    std::vector<std::string> args = {"--headless", "--fast",    "--frames",
                                     "240",        "--bundle",  QORJ5_GAME_BUNDLE,
                                     "--documents", dir.file("docs"), "--open",
                                     "gallery",    "--script",  dir.file("script.txt")};
    for (const auto& a :
         captures(shots, {{125, "upload-icon"}, {150, "uploaded"}, {235, "popup-closed"}}))
        args.push_back(a);
    GameRun run = runGame(args);
    unsetenv("QORJ5_SOCIAL_SERVER");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        inOrder(run, {"gallery: showing 251224_101010", "gallery: upload asked",
                      "gallery upload: album list", "gallery upload: new album",
                      "gallery upload: 251224_101010.jpg into album", "gallery upload: done"}))
        << run.output;
    EXPECT_FALSE(run.logged("gallery: delete asked")) << run.output;

    // The service holds the album with the picture.
    std::string error;
    auto store = socialservice::SocialStore::open(dir.file("social/social.sqlite"), error);
    ASSERT_TRUE(store) << error;
    const auto albums = store->albums(uid);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].name, "QOR J5 Experience");
    const auto photos = store->photos(albums[0].aid);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].caption, "Painted with my car");

    // The upload icon and its label show while logged in; the success popup after the upload.
    const auto icon = shot(shots, "upload-icon");
    EXPECT_TRUE(dark(icon, 300, 22));  // the icon plate beside its label
    const auto uploaded = shot(shots, "uploaded");
    int light = 0;
    for (int x = 140; x < 340; ++x)
        light += uploaded.at(x, 160)[0] > 200 && uploaded.at(x, 160)[2] > 200;
    EXPECT_GT(light, 0);
    // The file and the index stay as they were.
    EXPECT_EQ(pictures(dir.file("docs")), std::vector<std::string>{"251224_101010.jpg"});
}

// A saved session the service no longer knows (error 102): the upload icon's tap says the
// log-in has ended, and the icon goes.
TEST(Gallery, AnUploadWithASessionTheServiceNoLongerKnowsSaysTheLogInHasEnded) {
    const ToldIn cases[] = {{"en", "Your log-in to the social network has ended."},
                            {"de", "Deine Anmeldung beim sozialen Netzwerk ist abgelaufen."}};
    for (const ToldIn& c : cases) {
        SCOPED_TRACE(c.lang);
        LanguageRun language;
        fs::create_directories(language.dir.file("social"));
        {
            std::string error;
            auto store =
                socialservice::SocialStore::open(language.dir.file("social/social.sqlite"), error);
            ASSERT_TRUE(store) << error;
            ASSERT_TRUE(store->addUser("ann", "secret pw", "Ann", "Lee"));
        }
        SocialProcess service;
        ASSERT_TRUE(service.start(language.dir.file("social")));
        ScopedEnv social("QORJ5_SOCIAL_SERVER", "http://127.0.0.1:" + std::to_string(service.port));
        prepareUpload(language, "SNUserId=1&SNSessionKey=forgotten&SNSessionSecret=SS\n");
        const GameRun run = language.run(c.lang, "gallery", 230, kUploadTap,
                                         {{150, "gallery-login-ended"}, {220, "gallery-logged-out"}});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(inOrder(run, {"gallery: upload asked", "gallery upload: album list"}))
            << run.output;
        const std::string shown = shownText(language.path("gallery-login-ended", c.lang));
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_FALSE(dark(language.shot("gallery-logged-out", c.lang), 300, 22));  // no icon
    }
}

#endif  // QORJ5_SOCIAL_SERVICE_PROGRAM
