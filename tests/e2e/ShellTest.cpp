// The headless shell: frames, captures, scripted input and bad command lines.

#include <gtest/gtest.h>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

// The headless shell runs the frames it is asked for, takes captures of the composed window and
// follows the script; the game's root view is on screen.
TEST(Shell, HeadlessRunTakesCapturesAndFollowsTheScript) {
    TempDir dir;
    dir.write("input.txt", "20 down 20 20\n21 up 20 20\n");
    GameRun run = runGame({"--headless", "--fast", "--frames", "40", "--documents",
                           dir.file("docs"), "--script", dir.file("input.txt"), "--capture",
                           "12:" + dir.file("early.png"), "--capture", "30:" + dir.file("late.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.logged("captured " + dir.file("late.png"))) << run.output;
    for (const char* name : {"early.png", "late.png"}) {
        auto image = platform::readPng(dir.file(name));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, 480);
        EXPECT_EQ(image->height, 320);
        // The first splash covers the canvas's red root view.
        const std::uint8_t* p = image->at(240, 160);
        EXPECT_FALSE(p[0] > 200 && p[1] < 50 && p[2] < 50) << name;
    }
}

TEST(Shell, BadCommandLinesAndScriptsAreRefusedClearly) {
    TempDir dir;
    dir.write("bad.txt", "1 down 10 10\n2 jump\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--frames", "x"}, 2, "--frames takes a whole number from 0 to 1000000000, not 'x'"},
        {{"--what"}, 2, "unknown option '--what'"},
        {{"--headless", "--fast", "--script", dir.file("bad.txt")}, 2, "line 2: unknown action 'jump'"},
        {{"--headless", "--fast", "--script", dir.file("none.txt")}, 2, "cannot read the script"},
        {{"--headless", "--fast", "--open", "colour"}, 2, "--open: unknown screen event 'colour'"},
        {{"--headless", "--fast", "--open", "color"}, 2, "--open: color needs its game mode"},
        {{"--headless", "--fast", "--open", "color:4"}, 2, "--open: color needs its game mode"},
        {{"--headless", "--fast", "--open", "tjm:x"}, 2, "--open: tjm needs a level number"},
        {{"--headless", "--fast", "--open", "gallery:1"}, 2, "--open: gallery takes no value"},
        // Numbers outside each event's range are refused at start, naming the range.
        {{"--headless", "--fast", "--open", "cone:0"}, 2, "--open: cone needs a level number from 1 to 5"},
        {{"--headless", "--fast", "--open", "cone:6"}, 2, "--open: cone needs a level number from 1 to 5"},
        {{"--headless", "--fast", "--open", "cone:99"}, 2, "--open: cone needs a level number from 1 to 5"},
        {{"--headless", "--fast", "--open", "cone"}, 2, "--open: cone needs a level number from 1 to 5"},
        {{"--headless", "--fast", "--open", "tjm:30"}, 2, "--open: tjm needs a level number from 0 to 29"},
        {{"--headless", "--fast", "--open", "tjm:-1"}, 2, "--open: tjm needs a level number from 0 to 29"},
        {{"--headless", "--fast", "--open", "color:1"}, 2, "--open: color needs its game mode from 2 to 3"},
        // A documents folder that cannot be made ends the run before anything starts.
        {{"--headless", "--fast", "--frames", "5", "--documents", dir.file("bad.txt")}, 1,
         "cannot be made"},
    };
    for (const auto& c : cases) {
        GameRun run = runGame(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back();
        EXPECT_TRUE(run.logged(c.message)) << run.output;
    }
}
