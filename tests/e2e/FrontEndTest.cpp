// The player's way in, from a fresh documents folder with the built bundle: the first splash,
// tap to start, both films skipped by a tap, the sound choice, the loading screen, the main menu,
// the Play list scrolled to free driving, the car menu and the default car, a drive (engine
// start, accelerator held, tilted), the in-game pause, finish and back to the main menu. The
// captures of each screen are checked by a few pixels and kept for a look.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "PixelBox.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

const std::string kScript =
    "30 down 240 160\n31 up 240 160\n"    // ignored: the first splash keeps touches away
    "80 down 240 160\n81 up 240 160\n"    // tap to start
    "110 down 240 160\n111 up 240 160\n"  // skip the opening film
    "125 down 240 160\n126 up 240 160\n"  // skip the logo film
    "150 down 320 160\n151 up 320 160\n"  // sound on
    "215 down 60 22\n216 up 60 22\n"      // Play
    "240 down 80 300\n241 move 80 260\n242 move 80 220\n243 move 80 180\n"
    "244 move 80 140\n245 move 80 100\n246 move 80 60\n247 up 80 60\n"  // scroll the list
    "280 down 70 168\n281 up 70 168\n"                                  // Free Driving
    "330 down 60 22\n331 up 60 22\n"                                    // Default Car
    "390 down 240 160\n391 up 240 160\n"                                // start the engine
    "420 down 407 259 1\n470 tilt 0 0.25 -0.9\n"                        // drive and steer
    "620 up 407 259 1\n621 tilt 0 0 -1\n"
    "640 down 20 20\n641 up 20 20\n"                                    // pause: the menu tab
    "680 down 80 22\n681 up 80 22\n"                                    // Finish
    "740 down 20 20\n741 up 20 20\n"                                    // the end screen's menu
    "770 down 80 110\n771 up 80 110\n";                                 // Main Menu

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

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

// The mean colour of a box of the capture.
std::vector<int> mean(const platform::Image& image, int x0, int y0, int x1, int y1) {
    long sum[3] = {0, 0, 0};
    long n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int k = 0; k < 3; ++k) {
                sum[k] += image.at(x, y)[k];
            }
            ++n;
        }
    }
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

// Pixels of a box whose red lies well off the box's mean (a picture rather than a plain page).
int detail(const platform::Image& image, int x0, int y0, int x1, int y1) {
    const int m = mean(image, x0, y0, x1, y1)[0];
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += std::abs(image.at(x, y)[0] - m) > 25;
    return n;
}

// Pixels of a box darker than a level in red (text on a light panel).
int darkPixels(const platform::Image& image, int x0, int y0, int x1, int y1, int level) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += image.at(x, y)[0] < level;
    return n;
}

TEST(FrontEnd, FromTheFirstSplashThroughFilmsAndSoundToTheMainMenuAndFreeDriving) {
    TempDir dir;
    dir.write("way-in.txt", kScript);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../front-end-shots";
    std::filesystem::create_directories(shots);
    const std::vector<std::pair<int, std::string>> captures = {
        {20, "first-splash"}, {70, "tap-to-start"}, {100, "opening-film"},
        {115, "logo-film"},   {145, "sound-page"},  {175, "loading"},
        {230, "main-menu"},   {275, "play-list"},   {320, "car-menu"},
        {600, "free-driving"}, {660, "paused"},     {730, "end-screen"},
        {860, "main-menu-again"}};
    std::vector<std::string> args = {
        "--headless",      "--fast",      "--frames",       "880",      "--bundle",
        QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"), "--script", dir.file("way-in.txt")};
    for (const auto& [frame, name] : captures) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"canvas: first screen presplash", "splash: film j5_logo_opening.m4v",
              "splash: film finished", "splash: film trelklogo_fullscreen.m4v",
              "splash: film finished", "splash: sound on",
              "main menu: mainMenuFULL.xml choice 0, -1", "main menu: mainMenuFULL.xml choice 0, 5",
              "main menu: mainMenuSelectCar_1.xml choice 0, -1", "main menu: posts freedrive",
              "panel freedrive: state 1", "panel freedrive: state 9", "panel freedrive: state 6",
              "name=mainMenu>"}))
        << run.output;
    EXPECT_EQ(count(run.output, "name=splashPanel>, retain"), 2u) << "added and removed once";
    EXPECT_EQ(count(run.output, "GCPM_ADD: panel=<GCBasePanel"), 5u)
        << "first splash, start screen, main menu, the driving screen, main menu again";

    // The opening film was seen once: the store says so. The sound choice only reaches the
    // canvas; it is not stored.
    std::ifstream store(dir.file("docs/RMS.txt"));
    std::stringstream text;
    text << store.rdbuf();
    EXPECT_NE(text.str().find("<key>RMS_INTRO</key>"), std::string::npos) << text.str();

    auto shot = [&](const std::string& name) {
        auto image = platform::readPng(shots + "/" + name + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << name;
        return image ? *image : platform::Image(480, 320);
    };
    // The splash's road across the bottom, and the tap-to-start picture on the tap page only.
    const auto road = mean(shot("first-splash"), 0, 290, 480, 320);
    EXPECT_LT(road[0], 90);
    EXPECT_GT(mean(shot("first-splash"), 12, 188, 60, 206)[0], 180);
    EXPECT_LT(mean(shot("tap-to-start"), 12, 188, 60, 206)[0], 150);
    // Films are full-screen and differ from each other and from the splash.
    const auto opening = mean(shot("opening-film"), 0, 0, 480, 200);
    const auto logo = mean(shot("logo-film"), 0, 0, 480, 40);
    EXPECT_LT(logo[0], 60);
    EXPECT_GT(std::abs(opening[2] - logo[2]), 40);
    // The sound page: light page, two dark buttons.
    EXPECT_GT(mean(shot("sound-page"), 0, 250, 480, 320)[0], 180);
    EXPECT_LT(mean(shot("sound-page"), 120, 140, 200, 180)[0], 140);
    EXPECT_LT(mean(shot("sound-page"), 280, 140, 360, 180)[0], 140);
    // The loading screen's second look shows its progress picture and digits at the bottom.
    const auto loadingBottom = mean(shot("loading"), 130, 300, 300, 320);
    EXPECT_LT(loadingBottom[0], 235);
    // Main menu and car menu: the light bar with its dark item texts on the left, a background
    // picture on the right.
    for (const char* name : {"main-menu", "play-list", "car-menu", "main-menu-again"}) {
        EXPECT_GT(mean(shot(name), 20, 100, 140, 300)[0], 170) << name;
        EXPECT_GT(darkPixels(shot(name), 20, 0, 140, 300, 80), 60) << name;
        // A picture beside the menu; the first capture falls in the cross-fade after "Play".
        if (std::string(name) != "main-menu") {
            EXPECT_GT(detail(shot(name), 200, 40, 470, 240), 1500) << name << ": the background";
        }
    }
    // Driving: the dark speed bar at the top, the car in the middle; paused: the in-game menu
    // over the scene on the left; the end screen: the board with the painted floor.
    const auto driving = shot("free-driving");
    EXPECT_LT(mean(driving, 200, 2, 300, 26)[0], 90);
    EXPECT_GT(darkPixels(driving, 180, 190, 300, 300, 120), 2000) << "the car";
    const auto paused = shot("paused");
    EXPECT_GT(mean(paused, 20, 100, 140, 130)[0], 170);
    EXPECT_GT(darkPixels(paused, 20, 0, 140, 220, 80), 100);
    EXPECT_LT(mean(shot("end-screen"), 20, 40, 30, 270)[0], 90) << "the board's frame";
}

}  // namespace

namespace {

// From the main menu to the cone challenge's records of level 1, with a stored gold time.
TEST(FrontEnd, ConeRecordsPageShowsTheStoredTimes) {
    TempDir dir;
    std::string records;
    for (int i = 0; i < 25; ++i) {
        records += i == 0 ? "<real>300012.25</real>" : "<real>-1</real>";
    }
    std::filesystem::create_directories(dir.file("docs"));
    dir.write("docs/RMS.txt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>RMS_CR</key><array>" +
                  records + "</array>\n</dict>\n</plist>\n");
    std::string script = kScript.substr(0, kScript.find("240 down"));
    script +=
        "240 down 80 300\n241 move 80 270\n242 move 80 240\n243 move 80 210\n244 up 80 200\n"
        "270 down 70 266\n271 up 70 266\n"   // Cone Challenge
        "320 down 60 66\n321 up 60 66\n"     // its records title
        "345 down 70 134\n346 up 70 134\n";  // level 1
    dir.write("records.txt", script);
    const std::string shot = std::string(QORJ5_GAME_BUNDLE) + "/../front-end-shots/records.png";
    GameRun run = runGame({"--headless", "--fast", "--frames", "400", "--bundle", QORJ5_GAME_BUNDLE,
                           "--documents", dir.file("docs"), "--script", dir.file("records.txt"),
                           "--capture", "395:" + shot});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"main menu: mainMenuFULL.xml choice 0, 3", "main menu: ConeSlalom.xml choice 1, -1",
              "main menu: ConeSlalom.xml choice 1, 0"}))
        << run.output;
    auto image = platform::readPng(shot);
    ASSERT_TRUE(image);
    // Five rows right of the bar, one under another, light under the black rank and dark under
    // the white time, ending on the screen.
    for (int row = 0; row < 4; ++row) {
        EXPECT_LT(mean(*image, 430, 75 + row * 51, 460, 90 + row * 51)[0], 120) << row;
        EXPECT_GT(mean(*image, 240, 75 + row * 51, 255, 90 + row * 51)[0], 180) << row;
        EXPECT_GT(mean(*image, 476, 75 + row * 51, 480, 90 + row * 51)[0], 180) << row;
        EXPECT_GT(mean(*image, 230, 98 + row * 51, 250, 112 + row * 51)[0], 180) << row;
    }
    // The gold medal of the one stored record whole inside the first row, none on the next
    // three (the fifth is under the brand bar).
    const PixelBox gold = pixelBox(*image, 213, 60, 480, 110, goldPixel);
    EXPECT_GT(gold.count, 20) << gold;
    EXPECT_GT(gold.y0, 70) << gold;
    EXPECT_LT(gold.y1, 102) << gold;
    EXPECT_LT(gold.x1, 476) << gold;
    EXPECT_EQ(pixelBox(*image, 213, 110, 480, 260, goldPixel).count, 0);
}

}  // namespace
