// The colour mode headless in time attack: opened from the command line, the intro film, the
// objective popup, the engine start, a drive in tight circles (the accelerator pulsed, the
// device tilted fully) that bursts balls by circling them, the run to its end on the fast
// clock with its record, the end screen with the painted floor and its save: the picture is
// written and the gallery index names it. The frames are kept for a look by eye.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "GameRun.h"
#include "SavedPictures.h"
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/Image.h"

namespace {

namespace fs = std::filesystem;

// Frames: play from about 140; the 180-second clock (less 3 s a failure, plus 2 s a circled
// ball) runs out well before 3860, where the end-of-run menu's "finish" is picked.
std::string script() {
    std::ostringstream s;
    s << "79 down 240 160\n80 up 240 160\n"     // the objective popup fades out
         "110 down 240 160\n111 up 240 160\n"   // engine start
         "140 tilt 0 0.9 -0.9\n";               // full lock
    for (int f = 140; f < 3700; f += 24)         // accelerator 18 frames of 24: tight circles
        s << f << " down 420 260\n" << f + 18 << " up 420 260\n";
    s << "3860 down 80 22\n3861 up 80 22\n"     // end-of-run menu: finish
         "3900 down 20 20\n3901 up 20 20\n"     // the menu tab
         "3930 down 80 22\n3931 up 80 22\n";    // save
    return s.str();
}
const int kFrames = 4000;
// The score of the scripted run (the ball spawns follow the seed of the virtual clock).
const int kSeededScore = 60;

int numberAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

struct Pixels {
    int black = 0;     // the ink of hit and self-burst balls
    int coloured = 0;  // the ink of circled balls (and tyre tracks, on the scene)
};
// Pixels of a rectangle, leaving out the rectangles in skip.
Pixels classify(const platform::Image& img, int x0, int y0, int x1, int y1,
                const std::vector<std::array<int, 4>>& skip = {}) {
    Pixels n;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (std::any_of(skip.begin(), skip.end(), [&](const std::array<int, 4>& r) {
                    return x >= r[0] && y >= r[1] && x < r[2] && y < r[3];
                }))
                continue;
            const std::uint8_t* p = img.at(x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            n.black += hi < 40 ? 1 : 0;
            n.coloured += hi - lo > 70 ? 1 : 0;
        }
    }
    return n;
}

int meanRed(const platform::Image& img, int x0, int y0, int x1, int y1) {
    long sum = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += img.at(x, y)[0];
    return int(sum / n);
}

TEST(ColourMode, TimeAttackCirclesBallsAndSavesThePaintedFloor) {
    TempDir dir;
    dir.write("script.txt", script());
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../colour-mode-shots";
    fs::create_directories(shots);
    std::vector<std::string> args = {"--headless", "--fast",   "--bundle", QORJ5_GAME_BUNDLE,
                                     "--documents", dir.file("docs"), "--open", "color:2",
                                     "--script",   dir.file("script.txt"), "--frames",
                                     std::to_string(kFrames)};
    for (const auto& [frame, name] : std::vector<std::pair<int, std::string>>{
             {2100, "play"}, {3840, "result"}, {3890, "end-screen"}, {3960, "saved"}}) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(run.logged("film color_ur_world.m4v missing"));
    EXPECT_FALSE(run.logged("pictures cannot be saved")) << run.output;
    const std::string panel = "panel colorpanel1000.000000: state ";
    EXPECT_TRUE(inOrder(run, {panel + "13", panel + "0", panel + "1", "colour: run over: score ",
                              panel + "9", "colour: score entered at place 0", panel + "6",
                              "colour: picture ", ".jpg saved", panel + "7"}))
        << run.output;

    // Balls were circled and scored.
    const int score = numberAfter(run.output, "colour: run over: score ");
    EXPECT_GT(score, 0) << run.output;
    EXPECT_GT(numberAfter(run.output, ", circled "), 0) << run.output;
    // The balls come from one generator seeded from the (virtual) frame clock: the same script
    // gives the same run, so its score is known. (Frames are not compared between runs: the
    // paint is baked into the floor on a thread of its own, whenever the machine gets to it.)
    EXPECT_EQ(score, kSeededScore) << run.output;

    // One picture, named after the local time, and the gallery index names it.
    ASSERT_TRUE(oneIndexedPicture(dir.file("docs"))) << run.output;
    EXPECT_GT(readAll(dir.file("docs/" + pictures(dir.file("docs"))[0])).size(), 1000u);

    auto shot = [&](const std::string& n) {
        auto image = platform::readPng(shots + "/" + n + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << n;
        return image ? *image : platform::Image(480, 320);
    };
    // Playing: the dark speed bar and the orange stability button at the top, the pedals; on
    // the floor (below the horizon, without the car and the pedals) the black ink of burst
    // balls (a frame before any burst has fewer than 20 black pixels there).
    const auto play = shot("play");
    EXPECT_LT(meanRed(play, 200, 2, 300, 26), 90);
    EXPECT_GT(meanRed(play, 310, 40, 375, 68), 180);   // stability button, below the bar
    EXPECT_LT(meanRed(play, 10, 220, 60, 280), 110);   // brake
    EXPECT_GT(meanRed(play, 390, 220, 420, 290), 150);  // accelerator
    const Pixels floor = classify(play, 0, 185, 480, 320,
                                  {{0, 185, 80, 300}, {375, 185, 440, 320}, {190, 220, 320, 320}});
    EXPECT_GT(floor.black, 100) << "no black ink in view";
    // The result page: a light veil with the result rows.
    const auto result = shot("result");
    EXPECT_GT(meanRed(result, 200, 180, 480, 250), 150);
    // The rows: light under the black labels, dark under the white values, ending on screen.
    EXPECT_GT(meanRed(result, 280, 62, 350, 85), 180);
    EXPECT_LT(meanRed(result, 405, 62, 470, 85), 110);
    // The end screen: the painted floor inside the board, with black and coloured ink (the
    // picture leaves tyre tracks and balls out).
    const auto end = shot("end-screen");
    const Pixels art = classify(end, 40, 62, 440, 258);
    EXPECT_GT(art.black, 500);
    EXPECT_GT(art.coloured, 30);
    EXPECT_GT(meanRed(end, 0, 290, 30, 320), 200);  // the white veil around the board
}

// After the intro film the sound engine is rebuilt and every effect reloaded: the car's engine
// loops must still be mixed. With the music silenced (volume 0 in the store) the mixed output
// stays loud from the engine start on while the car is driven, not only at ball bursts.
TEST(ColourMode, EngineIsHeardAfterTheIntroFilm) {
    TempDir dir;
    fs::create_directories(dir.file("docs"));
    dir.write("docs/RMS.txt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>RMS_BV</key><integer>0</integer>\n</dict>\n</plist>\n");
    std::ostringstream s;
    s << "79 down 240 160\n80 up 240 160\n"    // the objective popup fades out
         "110 down 240 160\n111 up 240 160\n";  // engine start
    for (int f = 160; f < 560; f += 40)          // the accelerator now and then
        s << f << " down 420 260\n" << f + 20 << " up 420 260\n";
    dir.write("script.txt", s.str());
    GameRun run = runGame({"--headless", "--fast", "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                           dir.file("docs"), "--open", "color:2", "--script",
                           dir.file("script.txt"), "--frames", "600", "--audio-levels",
                           dir.file("levels.txt")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(run.logged("film color_ur_world.m4v missing"));
    EXPECT_FALSE(run.logged("sound effect not in the bundle")) << run.output;
    // 50 ms blocks from about two seconds after the engine start (frame 110 on the 20 frames a
    // second clock, after a second of start-up) to the end of the run.
    std::istringstream levels(readAll(dir.file("levels.txt")));
    int blocks = 0, loud = 0;
    double start = -1;
    for (double t; levels >> t;) {
        int peak = 0;
        levels >> peak;
        if (start < 0) {
            start = t;
        }
        if (t - start >= 9.0 && t - start < 29.5) {
            ++blocks;
            loud += peak > 1000 ? 1 : 0;
        }
    }
    ASSERT_GT(blocks, 200);
    EXPECT_GT(loud, blocks * 95 / 100) << loud << " of " << blocks << " blocks loud";
}

}  // namespace
