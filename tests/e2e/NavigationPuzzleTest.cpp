// The navigation puzzle headless: level 0_0 opened from the command line, the objective popup
// tapped away, the cities tapped in the stored shortest order and the tour closed on the first
// one; the meter counts up, the level is won, its time lands in the record store, and the result
// menu's first title opens the next level. Captures (kept in navigation-shots beside the
// bundle) show the map, the route and the meter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GameRun.h"
#include "TempDir.h"
#include "layout/LayoutCheck.h"
#include "platform/Image.h"

namespace {

// Level 0_0's cities in the stored tour order, as screen points of the centred overview (map
// 960 x 640 at 0.55: x * 0.55 - 24, y * 0.55 - 16 + 8).
const std::string kScript =
    "60 down 240 160\n61 up 240 160\n"  // the objective popup fades
    "80 down 415 274\n81 up 415 274\n"  // city 0
    "90 down 394 120\n91 up 394 120\n"  // city 3
    "100 down 130 133\n101 up 130 133\n"  // city 1
    "110 down 155 256\n111 up 155 256\n"  // city 2
    "120 down 415 274\n121 up 415 274\n"  // city 0 again: the tour is closed
    "240 down 80 22\n241 up 80 22\n";     // result menu: next level
const int kFrames = 300;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pixels of the route's colour (1, 0.35, 0.13) in the capture.
int routePixels(const platform::Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            n += p[0] > 230 && p[1] > 60 && p[1] < 120 && p[2] < 70;
        }
    }
    return n;
}

// Sum of differences over the meter's digits (x 190..255, y 2..24).
long meterDifference(const platform::Image& a, const platform::Image& b) {
    long sum = 0;
    for (int y = 2; y < 24; ++y) {
        for (int x = 190; x < 255; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
            }
        }
    }
    return sum;
}

TEST(NavigationPuzzle, PlayingTheStoredTourWinsLevelOneAndOpensTheNext) {
    TempDir dir;
    dir.write("script.txt", kScript);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../navigation-shots";
    std::filesystem::create_directories(shots);
    const std::string map = shots + "/map.png", route = shots + "/route.png",
                      meter = shots + "/meter.png", result = shots + "/result.png";
    GameRun run = runGame({"--headless", "--fast", "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                           dir.file("docs"), "--open", "tjm:0", "--script",
                           dir.file("script.txt"), "--frames", std::to_string(kFrames),
                           "--capture", "75:" + map, "--capture", "105:" + route, "--capture",
                           "150:" + meter, "--capture", "225:" + result});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.logged("navigation: level 0_0.ts loaded: 4 cities")) << run.output;
    EXPECT_TRUE(run.logged("navigation: tour closed")) << run.output;

    // Won, with the time in whole seconds.
    const std::size_t won = run.output.find("navigation: level 0 won in ");
    ASSERT_NE(won, std::string::npos) << run.output;
    const int seconds = std::atoi(run.output.c_str() + won + 27);
    EXPECT_GT(seconds, 0);
    EXPECT_TRUE(run.logged(" s, new record"));
    // The next level opens on the same screen.
    EXPECT_TRUE(run.logged("navigation: level 0_1.ts loaded")) << run.output;

    // The record store holds the time in slot 0 and the opened level 1.
    const std::string rms = readAll(dir.file("docs/RMS.txt"));
    const std::size_t records = rms.find("<key>RMS_TJM_RECORD_TIME</key>");
    ASSERT_NE(records, std::string::npos) << rms;
    const std::size_t first = rms.find("<integer>", records);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(std::atoi(rms.c_str() + first + 9), seconds) << rms;
    const std::size_t opened = rms.find("<key>RMS_TJM_OPENED_LEVEL</key>");
    ASSERT_NE(opened, std::string::npos);
    EXPECT_EQ(std::atoi(rms.c_str() + rms.find("<integer>", opened) + 9), 1);

    // The map without a route, the route while it is built, the meter counting up.
    auto mapImage = platform::readPng(map);
    auto routeImage = platform::readPng(route);
    auto meterImage = platform::readPng(meter);
    auto resultImage = platform::readPng(result);
    ASSERT_TRUE(mapImage && routeImage && meterImage && resultImage);
    EXPECT_LT(routePixels(*mapImage), 20);
    EXPECT_GT(routePixels(*routeImage), 150);
    EXPECT_GT(routePixels(*meterImage), routePixels(*routeImage));
    EXPECT_GT(meterDifference(*mapImage, *meterImage), 2000) << "the meter shows no length";
    EXPECT_GT(meterDifference(*routeImage, *meterImage), 2000) << "the meter does not count";
    // The result page lays the white veil over the map.
    const std::uint8_t* veil = resultImage->at(400, 240);
    EXPECT_GT(int(veil[0]) + veil[1] + veil[2], 3 * 200);
}

// The clock's white digits stand on a plate like the meter's, so they read on every map: the
// sand and the city are nearly white.
TEST(NavigationPuzzle, TheClockReadsOnTheLightMaps) {
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../navigation-shots";
    std::filesystem::create_directories(shots);
    for (const char* level : {"14", "22", "29"}) {
        SCOPED_TRACE(level);
        TempDir dir;
        dir.write("script.txt", "60 down 240 160\n61 up 240 160\n");  // the objective popup
        const std::string clock = shots + "/clock-" + level + ".png";
        const GameRun run = runGame({"--headless", "--fast", "--bundle", QORJ5_GAME_BUNDLE,
                                     "--documents", dir.file("docs"), "--open",
                                     std::string("tjm:") + level, "--script",
                                     dir.file("script.txt"), "--frames", "100", "--capture",
                                     "95:" + clock});
        ASSERT_EQ(run.status, 0) << run.output;
        int clocks = 0;
        for (const layout::Text& t : layout::parseFile(clock + ".layout").texts) {
            if (t.text.size() == 8 && t.text[2] == ':' && t.text[5] == ':') {
                ++clocks;
                EXPECT_GE(layout::textContrast(t), 4.5f) << t.text;
            }
        }
        EXPECT_EQ(clocks, 1);
    }
}

}  // namespace
