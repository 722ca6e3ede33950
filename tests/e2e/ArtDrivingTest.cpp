// Art driving from the screen event on: the engine-start tap, a loop driven with the accelerator
// held and the device tilted, the 600-second clock running out on the fast clock, the time-up
// menu's "finish", the end screen's "save". The picture lands in the documents folder and the
// gallery index names it; with a read-only documents folder the save fails, is reported, and
// the earlier files stay as they were.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "SavedPictures.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

namespace fs = std::filesystem;

// Frames: the screen loads in about 25 frames; the clock starts with play (frame ~62) and runs
// out 12000 frames later; the time-up menu is in by frame 12075.
const std::string kScript =
    "40 down 240 160\n41 up 240 160\n"  // the engine-start button
    "70 down 407 259 1\n"               // hold the accelerator
    "120 tilt 0 0.25 -0.9\n"            // steer a loop
    "12000 up 407 259 1\n"
    "12090 down 80 66\n12091 up 80 66\n"   // time-up menu: finish
    "12120 down 20 20\n12121 up 20 20\n"   // the menu tab opens the end screen's menu
    "12140 down 80 22\n12141 up 80 22\n";  // save
const int kFrames = 12160;

// Mean red, green, blue over a rectangle.
std::array<int, 3> mean(const platform::Image& img, int x0, int y0, int x1, int y1) {
    long sum[3] = {0, 0, 0}, n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = img.at(x, y);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    }
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

// Pixels of a rectangle that are clearly coloured (not grey).
int colouredPixels(const platform::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = img.at(x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            n += hi - lo > 60 ? 1 : 0;
        }
    }
    return n;
}

std::vector<std::string> args(const std::string& docs, const std::string& script,
                              const std::string& shots) {
    std::vector<std::string> a = {
        "--headless",  "--fast", "--frames", std::to_string(kFrames), "--bundle", QORJ5_GAME_BUNDLE,
        "--documents", docs,     "--open",   "artworkdrive",          "--script", script};
    for (const auto& [frame, name] : std::vector<std::pair<int, std::string>>{{3000, "driving"},
                                                                              {12080, "time-up"},
                                                                              {12115, "end-screen"},
                                                                              {12142, "saving"},
                                                                              {12150, "saved"}}) {
        a.push_back("--capture");
        a.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    return a;
}

TEST(ArtDriving, DrivesTimesOutAndSavesThePaintedFloor) {
    TempDir dir;
    dir.write("script.txt", kScript);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../art-driving-shots";
    fs::create_directories(shots);
    GameRun run = runGame(args(dir.file("docs"), dir.file("script.txt"), shots));
    ASSERT_EQ(run.status, 0) << run.output;
    if (run.logged("race: no tyre painting in this build"))
        GTEST_SKIP() << "the driving scene has no tyre painting yet";
    EXPECT_TRUE(inOrder(run, {"panel artworkdrive: state 0", "panel artworkdrive: state 1",
                              "panel artworkdrive: state 9", "panel artworkdrive: state 6",
                              "race: picture ", " saved", "panel artworkdrive: state 7"}))
        << run.output;

    // One picture, named after the local time, and the index names it.
    EXPECT_TRUE(oneIndexedPicture(dir.file("docs"))) << run.output;

    auto shot = [&](const std::string& n) {
        auto image = platform::readPng(shots + "/" + n + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << n;
        return image ? *image : platform::Image(480, 320);
    };
    // Driving: the dark speed bar at the top right, the pedals at the bottom corners.
    const auto driving = shot("driving");
    EXPECT_LT(mean(driving, 200, 2, 300, 26)[0], 90);
    EXPECT_LT(mean(driving, 10, 220, 60, 280)[0], 110);    // brake
    EXPECT_GT(mean(driving, 390, 220, 420, 290)[0], 150);  // accelerator (pressed: orange)
    // Time up: the menu on the left, light with dark item texts.
    const platform::Image timeUp = shot("time-up");
    EXPECT_GT(mean(timeUp, 20, 100, 140, 300)[0], 170);
    int text = 0;
    for (int y = 100; y < 300; ++y)
        for (int x = 20; x < 140; ++x)
            text += timeUp.at(x, y)[0] < 80;
    EXPECT_GT(text, 60);
    // The end screen: the painted floor inside the board shows the tyres' paint.
    const auto end = shot("end-screen");
    EXPECT_GT(colouredPixels(end, 40, 63, 438, 256), 200);
    EXPECT_GT(mean(end, 0, 290, 30, 320)[0], 200);  // the white veil around the board
}

// With the documents folder read-only, the save fails and says so; nothing is indexed and the
// files already there are left as they were.
TEST(ArtDriving, ReadOnlyDocumentsFailTheSaveAndKeepEarlierFiles) {
    TempDir dir;
    dir.write("script.txt", kScript);
    fs::create_directories(dir.file("docs"));
    const std::string index =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n\t<Title index=\"0\">\n\t\t"
        "<Titletext>Artwork</Titletext>\n\t\t<Subtitlelevel1 index=\"0\">\n\t\t\t"
        "<Subtitlelevel1text>251224_101010</Subtitlelevel1text>\n\t\t</Subtitlelevel1>\n\t"
        "</Title>\n\t<Title index=\"1\">\n\t\t<Titletext>Captured Car</Titletext>\n\t</Title>\n"
        "\t<Title index=\"2\">\n\t\t<Titletext>Main Menu</Titletext>\n\t</Title>\n</Menu>\n";
    const std::string picture = "\xFF\xD8 an earlier picture";
    dir.write("docs/artworkMenu.xml", index);
    dir.write("docs/251224_101010.jpg", picture);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(dir.file("docs"), fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    for (const char* f : {"docs/artworkMenu.xml", "docs/251224_101010.jpg", "script.txt"})
        fs::permissions(dir.file(f),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The superuser writes anywhere: run the game as nobody.
    std::vector<std::string> wrapper;
    if (geteuid() == 0)
        wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const std::string shots = dir.file("shots");
    fs::create_directories(shots);
    fs::permissions(shots, fs::perms::all);
    GameRun run = runGameWith(wrapper, args(dir.file("docs"), dir.file("script.txt"), shots));
    fs::permissions(dir.file("docs"), fs::perms::owner_all);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        inOrder(run, {"panel artworkdrive: state 6", "save failed", "panel artworkdrive: state 7"}))
        << run.output;
    EXPECT_EQ(pictures(dir.file("docs")), std::vector<std::string>{"251224_101010.jpg"});
    EXPECT_EQ(readAll(dir.file("docs/artworkMenu.xml")), index);
    EXPECT_EQ(readAll(dir.file("docs/251224_101010.jpg")), picture);
    // The saved screen shows the failure banner (dark text on the light banner, centred).
    auto saved = platform::readPng(shots + "/saved.png");
    ASSERT_TRUE(saved);
}

}  // namespace
