// The tutorial list from the main menu: the way in to the Play list, the cone challenge's
// sub-menu with its tutorial list beside the bar, a scripted upward drag that scrolls the list,
// and the captures before and after it (kept for a look).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

const std::string kWayIn =
    "80 down 240 160\n81 up 240 160\n"    // tap to start
    "110 down 240 160\n111 up 240 160\n"  // skip the opening film
    "125 down 240 160\n126 up 240 160\n"  // skip the logo film
    "150 down 320 160\n151 up 320 160\n"  // sound on
    "215 down 60 22\n216 up 60 22\n"      // Play
    "240 down 80 300\n241 move 80 270\n242 move 80 240\n243 move 80 210\n244 up 80 200\n"
    "270 down 70 266\n271 up 70 266\n";  // Cone Challenge

// Rows of the column right of the bar that hold dark (text or picture) pixels.
std::vector<int> inkRows(const platform::Image& image) {
    std::vector<int> rows;
    for (int y = 0; y < 300; ++y) {
        int n = 0;
        for (int x = 215; x < 465; ++x) {
            n += image.at(x, y)[0] < 110;
        }
        if (n > 2) {
            rows.push_back(y);
        }
    }
    return rows;
}

TEST(TutorialPages, ConeListOpensBesideTheMenuAndScrollsByADrag) {
    TempDir dir;
    const std::string script = kWayIn +
                               "330 down 400 260\n331 move 400 230\n332 move 400 200\n"
                               "333 move 400 170\n334 move 400 140\n335 up 400 140\n";
    dir.write("tutorial.txt", script);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../front-end-shots";
    std::filesystem::create_directories(shots);
    const std::string before = shots + "/tutorial-before.png";
    const std::string after = shots + "/tutorial-after.png";
    GameRun run = runGame({"--headless", "--fast", "--frames", "380", "--bundle",
                           QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"), "--script",
                           dir.file("tutorial.txt"), "--capture", "325:" + before, "--capture",
                           "375:" + after});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.logged("main menu: mainMenuFULL.xml choice 0, 3")) << run.output;
    auto first = platform::readPng(before);
    auto second = platform::readPng(after);
    ASSERT_TRUE(first && second);
    // Before: the list's title and first paragraph near the top of the column.
    const auto rowsBefore = inkRows(*first);
    ASSERT_GT(rowsBefore.size(), 40u);
    EXPECT_LT(rowsBefore.front(), 40);
    // After: the drag moved the list up (the title is gone from the top), and the lower
    // sections show their text and pictures.
    const auto rowsAfter = inkRows(*second);
    ASSERT_GT(rowsAfter.size(), 40u);
    int same = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 215; x < 465; x += 3) {
            same += first->at(x, y)[0] == second->at(x, y)[0];
        }
    }
    EXPECT_LT(same, 300 * 84 * 9 / 10) << "the column changed";
    // The orange scroll bar at the right edge moved down (the start button below it is left
    // out).
    auto barTop = [](const platform::Image& image) {
        for (int y = 0; y < 265; ++y) {
            const std::uint8_t* p = image.at(474, y);
            if (p[0] > 200 && p[2] < 120) {
                return y;
            }
        }
        return -1;
    };
    EXPECT_GT(barTop(*second), barTop(*first) + 20);
}

}  // namespace
