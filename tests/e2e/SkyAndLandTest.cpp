// The 3D views of every cone level, both colour modes and free driving, each camera in turn
// (the camera button steps through them): above the horizon there is sky, never the plain white
// the scene clears to, and the free-driving top camera, with the car against the kerb, sees land
// beyond it. One run per level and mode; the frames are kept for a look by eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

namespace fs = std::filesystem;

// Close the objective popup, start the engine: playing from about frame 161.
const std::string kToPlay =
    "100 down 240 160\n101 up 240 160\n"
    "140 down 240 160\n141 up 240 160\n";
// The camera button at the right end of the speed bar.
const std::string kCameraTaps =
    "190 down 453 15\n191 up 453 15\n"
    "220 down 453 15\n221 up 453 15\n";
// Free driving: start the engine, hold the accelerator straight into the far kerb (reached
// about frame 180), switch the cameras there.
const std::string kFreeDrive =
    "40 down 240 160\n41 up 240 160\n"
    "70 down 407 259 1\n"
    "200 down 453 15\n201 up 453 15\n"
    "220 down 453 15\n221 up 453 15\n";
const int kFrames = 240;

struct View {
    int frame;
    const char* camera;
    int bandBottom;  // the checked band runs from below the speed bar to here
    bool land;       // grass beyond the kerb in view
};
// The chase camera's horizon lies about y 160, the driver's (looking down a little) about 70;
// the top camera has none: all of its view is checked.
View chase(int frame) {
    return {frame, "chase", 150, false};
}
View driver(int frame) {
    return {frame, "driver", 64, false};
}
View top(int frame, bool land = false) {
    return {frame, "top", 320, land};
}

struct Case {
    std::string open;
    std::string script;
    std::vector<View> views;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (int level = 1; level <= 5; ++level)  // the cone screen steps chase -> driver
        out.push_back(
            {"cone:" + std::to_string(level), kToPlay + kCameraTaps, {chase(185), driver(210)}});
    for (const char* mode : {"color:2", "color:3"})  // chase -> top -> driver
        out.push_back({mode, kToPlay + kCameraTaps, {chase(185), top(210), driver(235)}});
    out.push_back({"freedrive", kFreeDrive, {chase(195), top(210, true), driver(235)}});
    return out;
}

// HUD pictures over the 3D view: menu tab, speed bar (with the colour mode's score plates),
// stability button, colour mode's map, pedals, the free drive's steering marks.
const std::array<std::array<int, 4>, 9> kHud = {{{0, 0, 42, 42},
                                                 {186, 0, 480, 34},
                                                 {186, 28, 290, 54},
                                                 {300, 32, 386, 78},
                                                 {400, 28, 480, 96},
                                                 {0, 205, 76, 292},
                                                 {376, 200, 438, 312},
                                                 {14, 168, 66, 222},
                                                 {432, 168, 480, 222}}};

struct Census {
    int pixels = 0;
    int white = 0;  // the clear colour, or as near it as makes no difference
    int sky = 0;    // blue over red: the sky's gradient and its far hills
    int land = 0;   // grass
};

Census census(const platform::Image& img, int y0, int y1) {
    Census c;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width; ++x) {
            bool hud = false;
            for (const auto& r : kHud)
                hud = hud || (x >= r[0] && y >= r[1] && x < r[2] && y < r[3]);
            if (hud)
                continue;
            const std::uint8_t* p = img.at(x, y);
            const int red = p[0], green = p[1], blue = p[2];
            ++c.pixels;
            c.white += red >= 250 && green >= 250 && blue >= 250;
            c.sky += red > 100 && blue > red + 15 && blue >= green;
            c.land += green > red + 15 && green > blue + 25;
        }
    return c;
}

// Pixels of the whole frame that two views do not share.
int differing(const platform::Image& a, const platform::Image& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k]));
            n += d > 60;
        }
    return n;
}

TEST(SkyAndLand, NoPlainWhiteAboveTheHorizonInAnyDrivingView) {
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../sky-shots";
    fs::create_directories(shots);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.open);
        TempDir dir;
        dir.write("script.txt", c.script);
        std::string stem = c.open;
        std::replace(stem.begin(), stem.end(), ':', '-');
        std::vector<std::string> args = {"--headless",  "--fast",
                                         "--bundle",    QORJ5_GAME_BUNDLE,
                                         "--documents", dir.file("docs"),
                                         "--open",      c.open,
                                         "--script",    dir.file("script.txt"),
                                         "--frames",    std::to_string(kFrames)};
        for (const View& v : c.views) {
            args.push_back("--capture");
            args.push_back(std::to_string(v.frame) + ":" + shots + "/" + stem + "-" + v.camera +
                           ".png");
        }
        const GameRun run = runGame(args);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(run.logged(": state 1\n")) << "never played\n" << run.output;

        std::vector<platform::Image> images;
        for (const View& v : c.views) {
            SCOPED_TRACE(v.camera);
            auto image = platform::readPng(shots + "/" + stem + "-" + v.camera + ".png");
            ASSERT_TRUE(image && image->width == 480 && image->height == 320);
            const Census n = census(*image, 34, v.bandBottom);
            // A speck (a sunlit kerb block seen from above) is no white region.
            EXPECT_LT(n.white, n.pixels / 100) << n.white << " of " << n.pixels << " white";
            if (v.bandBottom < 320) {
                EXPECT_GT(n.sky, n.pixels * 3 / 4) << n.sky << " of " << n.pixels << " sky";
            }
            if (v.land) {
                EXPECT_GT(n.land, n.pixels / 5) << n.land << " of " << n.pixels << " land";
            }
            images.push_back(std::move(*image));
        }
        // The camera button did switch: each view differs from the one before.
        for (std::size_t i = 1; i < images.size(); ++i)
            EXPECT_GT(differing(images[i - 1], images[i]), 480 * 320 / 10)
                << c.views[i - 1].camera << " -> " << c.views[i].camera;
    }
}

}  // namespace
