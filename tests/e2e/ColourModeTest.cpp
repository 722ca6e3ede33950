// The colour mode headless: opened from the command line in time attack, the intro film, the
// objective popup, the engine start, a drive with gas held and the wheel turned through the
// balls, and the run to its end on the fast clock with its record.

#include <gtest/gtest.h>

#include <algorithm>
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
              "140 tilt 0 0.25 -0.9\n");            // turning in circles
    const std::string play = dir.file("play.png"), end = dir.file("end.png");
    GameRun run = runGame({"--headless", "--fast", "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                           dir.file("docs"), "--open", "color:2", "--script",
                           dir.file("script.txt"), "--frames", "3900", "--capture",
                           "700:" + play, "--capture", "3890:" + end});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(run.logged("film color_ur_world.m4v missing"));
    EXPECT_TRUE(run.logged("colour: run over")) << run.output;
    EXPECT_TRUE(run.logged("colour: score entered")) << run.output;
    EXPECT_GT(colourCount(play), 20) << "the play frame is empty";
    EXPECT_GT(colourCount(end), 10);
}

}  // namespace
