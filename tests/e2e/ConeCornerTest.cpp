// A cone level driven into a wall near a corner at an angle, the wheel left turned, then the
// brake held: the car backs away, so the picture changes as it goes. A car stuck with its rear
// against the wall shows the same picture, seconds on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GameRun.h"
#include "platform/Image.h"

namespace {

namespace fs = std::filesystem;

struct CornerCase {
    int level;
    int brakeFrame;  // the script's frame the brake is held from
};

// Mean difference per channel of two captures over the 3D view between the top bar and the
// pedals.
double viewDifference(const platform::Image& a, const platform::Image& b) {
    long sum = 0, n = 0;
    for (int y = 40; y < 200; ++y)
        for (int x = 80; x < 370; ++x)
            for (int c = 0; c < 3; ++c, ++n)
                sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
    return double(sum) / double(n);
}

// Levels 1 and 3 steered left into the wall, level 4 steered right.
TEST(ConeCornerTest, BrakeHeldBacksAwayFromTheWall) {
    const std::vector<CornerCase> cases = {{1, 233}, {3, 229}, {4, 231}};
    for (const CornerCase& k : cases) {
        const std::string level = std::to_string(k.level);
        SCOPED_TRACE("cone level " + level);
        const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../cone-corner-shots";
        fs::create_directories(shots);
        const std::string docs = shots + "/docs-" + level;
        fs::remove_all(docs);
        // One second after the brake (the car stopped and in reverse), then 3, 4 and 5 s.
        const std::vector<int> seconds = {1, 3, 4, 5};
        std::vector<std::string> args = {
            "--headless",
            "--fast",
            "--frames",
            std::to_string(k.brakeFrame + 101),
            "--bundle",
            QORJ5_GAME_BUNDLE,
            "--documents",
            docs,
            "--open",
            "cone:" + level,
            "--script",
            std::string(QORJ5_TEST_DATA) + "/e2e/cone-corner-level" + level + ".txt"};
        auto shot = [&](int s) {
            return shots + "/level" + level + "-" + std::to_string(s) + "s.png";
        };
        for (int s : seconds) {
            fs::remove(shot(s));
            args.push_back("--capture");
            args.push_back(std::to_string(k.brakeFrame + 20 * s) + ":" + shot(s));
        }
        const GameRun run = runGame(args);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(run.logged(": state 1")) << "no play\n" << run.output;
        std::vector<platform::Image> images;
        for (int s : seconds) {
            auto image = platform::readPng(shot(s));
            ASSERT_TRUE(image && image->width == 480 && image->height == 320) << shot(s);
            images.push_back(*image);
        }
        // Pinned to the wall the view only shakes (a difference of 2 to 3); backing away along
        // the wall it moves (7 to 10).
        double most = 0.0;
        for (std::size_t i = 1; i < images.size(); ++i) {
            most = std::max(most, viewDifference(images[0], images[i]));
        }
        EXPECT_GT(most, 5.0) << "the picture stays as it was a second after the brake";
    }
}

}  // namespace
