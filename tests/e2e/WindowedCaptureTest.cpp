// Captures in a window (under Xvfb) on the wall clock, as a player runs the game: each capture
// is of its own frame, and --record-layout writes what that frame's 2D layer drew beside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameRun.h"
#include "TempDir.h"
#include "layout/LayoutCheck.h"

TEST(WindowedCapture, EachCaptureRecordsTheLayoutOfItsFrame) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no display for the game's window (CTest runs this under Xvfb)";
    }
    TempDir dir;
    // The navigation level's objective popup: its title and text, over the map.
    const std::string first = dir.file("first.png"), second = dir.file("second.png");
    const GameRun run = runGame({"--scale", "1", "--frames", "60", "--bundle", QORJ5_GAME_BUNDLE,
                                 "--documents", dir.file("docs"), "--open", "tjm:0", "--capture",
                                 "40:" + first, "--capture", "50:" + second});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string& capture : {first, second}) {
        const layout::Frame frame = layout::parseFile(capture + ".layout");
        EXPECT_FALSE(frame.pictures.empty()) << capture;
        EXPECT_GE(frame.texts.size(), 2u) << capture;
    }
}
