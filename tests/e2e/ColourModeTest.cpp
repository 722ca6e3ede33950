// The colour mode headless: opened from the command line in time attack, the intro film, the
// objective popup, the engine start, a drive in circles with gas held (the game's random numbers
// are the same every run, so the same balls are circled), the run to its end on the fast clock
// with its record, and the end screen's save (no floor capture yet: reported as failed, nothing
// indexed).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

// Distinct colours in a capture (sampled), to tell a drawn frame from an empty one.
int colourCount(const std::string& file) {
    auto image = platform::readPng(file);
    if (!image)
        return 0;
    std::vector<std::uint32_t> seen;
    for (int y = 0; y < image->height; y += 4) {
        for (int x = 0; x < image->width; x += 4) {
            const std::uint8_t* p = image->at(x, y);
            const std::uint32_t c = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
            if (std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
        }
    }
    return int(seen.size());
}

TEST(ColourMode, TimeAttackRunsFromTheFilmToTheEndOfTheRun) {
    TempDir dir;
    dir.write("script.txt",
              "79 down 240 160\n80 up 240 160\n"    // the objective popup fades out
              "110 down 240 160\n111 up 240 160\n"  // engine start
              "140 down 420 260\n"                  // gas held
              "140 tilt 0 0.25 -0.9\n"              // turning in circles
              "3790 up 420 260\n"
              "3800 down 80 22\n3801 up 80 22\n"    // end-of-run menu: finish
              "3840 down 20 20\n3841 up 20 20\n"    // the menu tab
              "3870 down 80 22\n3871 up 80 22\n");  // save
    const std::string play = dir.file("play.png"), result = dir.file("result.png");
    GameRun run = runGame({"--headless", "--fast", "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                           dir.file("docs"), "--open", "color:2", "--script",
                           dir.file("script.txt"), "--frames", "3950", "--capture",
                           "700:" + play, "--capture", "3780:" + result});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(run.logged("film color_ur_world.m4v missing"));
    const std::size_t over = run.output.find("colour: run over: score ");
    ASSERT_NE(over, std::string::npos) << run.output;
    const int score = std::atoi(run.output.c_str() + over + 24);
    EXPECT_GT(score, 0) << "no ball circled";
    EXPECT_FALSE(run.logged("circled 0,"));
    EXPECT_TRUE(run.logged("colour: score entered at place 0")) << run.output;
    EXPECT_TRUE(run.logged(".jpg not written: save failed")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("docs/artworkMenu.xml")));
    EXPECT_GT(colourCount(play), 20) << "the play frame is empty";
    EXPECT_GT(colourCount(result), 10);
}

}  // namespace
