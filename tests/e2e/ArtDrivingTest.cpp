// Art driving from the screen event on: the engine-start tap, a wandering drive with the
// accelerator held, the device tilted one way and the other and both paint colours changed now
// and then, the 600-second clock running out on the fast clock, the time-up menu's "finish", the
// end screen's "save". The paint is baked into the floor many times on the way; the floor and
// the paint stay as they were, and the saved picture holds every colour painted on the floor's
// own look. The picture lands in the documents folder and the gallery index names it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "platform/Jpeg.h"

namespace {

namespace fs = std::filesystem;

// Frames: the screen loads in about 25 frames; the clock starts with play (frame ~62) and runs
// out 12000 frames later; the time-up menu is in by frame 12075. The paint buttons stand at the
// screen's sides; each tap takes the next colour (blue, red, grey, yellow, purple, green).
std::string script() {
    std::string s =
        "40 down 240 160\n41 up 240 160\n"  // the engine-start button
        "70 down 407 259 1\n";               // hold the accelerator
    auto taps = [&](int frame, int x, int n) {
        for (int i = 0; i < n; ++i)
            s += std::to_string(frame + 20 * i) + " down " + std::to_string(x) + " 195\n" +
                 std::to_string(frame + 20 * i + 1) + " up " + std::to_string(x) + " 195\n";
    };
    taps(400, 455, 2);   // right wheel: red
    taps(900, 40, 5);    // left wheel: purple
    taps(1700, 455, 2);  // right wheel: yellow
    taps(2600, 40, 1);   // left wheel: green
    // Tilt one way and the other, so the drive wanders over the floor.
    const char* tilts[] = {"0.25", "-0.3", "0.35", "-0.2", "0.3", "-0.3", "0.25", "-0.35"};
    for (int k = 0; k < 12; ++k)
        s += std::to_string(k == 0 ? 120 : 1000 * k) + " tilt 0 " + tilts[k % 8] + " -0.9\n";
    s += "12000 up 407 259 1\n"
         "12090 down 80 66\n12091 up 80 66\n"   // time-up menu: finish
         "12120 down 20 20\n12121 up 20 20\n"   // the menu tab opens the end screen's menu
         "12140 down 80 22\n12141 up 80 22\n";  // save
    return s;
}
const int kFrames = 12160;
// Captures of the drive: every 400 frames from the third colour change on.
const int kDriveShots[] = {2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000};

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

// The paint colour a pixel shows, by hue, for clearly coloured pixels: 0 blue, 1 red, 2 yellow,
// 3 purple, 4 green; -1 for the floor and anything grey (the grey paint included).
int paintHue(const std::uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi - lo < 50)
        return -1;
    float h = 0;
    if (hi == r)
        h = 60.0f * float(g - b) / float(hi - lo);
    else if (hi == g)
        h = 120.0f + 60.0f * float(b - r) / float(hi - lo);
    else
        h = 240.0f + 60.0f * float(r - g) / float(hi - lo);
    if (h < 0)
        h += 360.0f;
    if (h < 20 || h > 335)
        return 1;
    if (h >= 35 && h < 70)
        return 2;
    if (h >= 80 && h < 160)
        return 4;
    if (h >= 195 && h < 250)
        return 0;
    if (h >= 255 && h < 300)
        return 3;
    return -1;
}
const char* const kHueNames[] = {"blue", "red", "yellow", "purple", "green"};

// Pixels of each paint colour in a rectangle.
std::array<int, 5> paintCounts(const platform::Image& img, int x0, int y0, int x1, int y1) {
    std::array<int, 5> n{};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (const int h = paintHue(img.at(x, y)); h >= 0)
                ++n[std::size_t(h)];
    return n;
}

std::vector<std::string> args(const std::string& docs, const std::string& script,
                              const std::string& shots,
                              const std::string& bundle = QORJ5_GAME_BUNDLE) {
    std::vector<std::string> a = {
        "--headless",  "--fast", "--frames", std::to_string(kFrames), "--bundle", bundle,
        "--documents", docs,     "--open",   "artworkdrive",          "--script", script};
    for (int frame : kDriveShots) {
        a.push_back("--capture");
        a.push_back(std::to_string(frame) + ":" + shots + "/drive-" + std::to_string(frame) + ".png");
    }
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
    dir.write("script.txt", script());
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
    // Baked many times on the way.
    int bakes = 0;
    for (std::size_t at = run.output.find("paint: baked into the floor"); at != std::string::npos;
         at = run.output.find("paint: baked into the floor", at + 1))
        ++bakes;
    EXPECT_GE(bakes, 3) << run.output;
    // Through the drive the corner map keeps the paint in its colours (it used to fade to grey
    // marks as the bakes went on), and the floor round the car keeps its look: light slabs, not
    // washed out to white.
    for (int frame : kDriveShots) {
        const auto drive = shot("drive-" + std::to_string(frame));
        const auto map = paintCounts(drive, 404, 32, 478, 104);
        int colours = 0;
        for (int n : map)
            colours += n >= 15;
        EXPECT_GE(colours, 1) << "corner map at frame " << frame;
        long sum = 0, n = 0, white = 0;
        for (int y = 200; y < 300; ++y) {
            for (int x : {90, 100, 110, 120, 130, 350, 360, 370}) {
                const std::uint8_t* p = drive.at(x, y);
                if (paintHue(p) >= 0)
                    continue;
                sum += p[1];
                white += p[0] > 245 && p[1] > 245 && p[2] > 245;
                ++n;
            }
        }
        if (n > 100) {
            EXPECT_LT(sum / n, 235) << "floor at frame " << frame;
            EXPECT_LT(white, n / 4) << "floor at frame " << frame;
        }
    }
    // The saved picture holds every colour painted (the grey paint aside) on the floor's own
    // look: light slabs with darker joints, not near white.
    {
        const auto jpgs = pictures(dir.file("docs"));
        ASSERT_EQ(jpgs.size(), 1u);
        const std::string bytes = readAll(dir.file("docs/" + jpgs[0]));
        const auto saved = platform::decodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size(), jpgs[0]);
        ASSERT_TRUE(saved);
        platform::writePng(*saved, shots + "/saved-picture.png");
        const auto counts = paintCounts(*saved, 0, 0, saved->width, saved->height);
        // Later paint covers some of the earlier: a stretch of track of each colour is enough.
        for (std::size_t c = 0; c < counts.size(); ++c)
            EXPECT_GT(counts[c], 100) << kHueNames[c] << " missing from the saved picture";
        long sum = 0, n = 0, darker = 0;
        for (int y = 0; y < saved->height; y += 2) {
            for (int x = 0; x < saved->width; x += 2) {
                const std::uint8_t* p = saved->at(x, y);
                if (paintHue(p) >= 0 || std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 30)
                    continue;
                sum += p[1];
                darker += p[1] < 195;
                ++n;
            }
        }
        ASSERT_GT(n, 1000);
        EXPECT_GT(sum / n, 160) << "floor level in the saved picture";
        EXPECT_LT(sum / n, 230) << "floor level in the saved picture";
        EXPECT_GT(darker, n / 50) << "no joints left in the saved picture";
    }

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

}  // namespace
