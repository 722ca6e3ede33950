// The media and making-of screens from the main menu's Extras list: the making-of page scrolled
// by a drag, the media page with a picked photograph and with its two films played through to
// the page again, and a swipe that pages to the next photograph. The captures are checked by a
// few pixels and kept for a look.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

const std::string kToExtras =
    "80 down 240 160\n81 up 240 160\n"    // tap to start
    "110 down 240 160\n111 up 240 160\n"  // skip the opening film
    "125 down 240 160\n126 up 240 160\n"  // skip the logo film
    "150 down 320 160\n151 up 320 160\n"  // sound on
    "215 down 60 110\n216 up 60 110\n";   // Extras

std::vector<int> mean(const platform::Image& image, int x0, int y0, int x1, int y1) {
    long sum[3] = {0, 0, 0};
    long n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int k = 0; k < 3; ++k) {
                sum[k] += image.at(x, y)[k];
            }
            ++n;
        }
    }
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

struct Shots {
    std::string dir = std::string(QORJ5_GAME_BUNDLE) + "/../front-end-shots";
    Shots() { std::filesystem::create_directories(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name + ".png"; }
    platform::Image read(const std::string& name) const {
        auto image = platform::readPng(path(name));
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << name;
        return image ? *image : platform::Image(480, 320);
    }
};

GameRun run(const TempDir& dir, const std::string& script, int frames,
            const std::vector<std::pair<int, std::string>>& captures, const Shots& shots) {
    dir.write("script.txt", script);
    std::vector<std::string> args = {"--headless",      "--fast",      "--frames",
                                     std::to_string(frames), "--bundle", QORJ5_GAME_BUNDLE,
                                     "--documents",     dir.file("docs"), "--script",
                                     dir.file("script.txt")};
    for (const auto& [frame, name] : captures) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots.path(name));
    }
    return runGame(args);
}

TEST(MediaPages, MakingOfPageOpensFromExtrasAndScrollsByADrag) {
    TempDir dir;
    Shots shots;
    const std::string script = kToExtras +
                               "250 down 60 90\n251 up 60 90\n"  // Making Of
                               "360 down 300 260\n361 move 300 230\n362 move 300 200\n"
                               "363 move 300 170\n364 up 300 160\n";
    GameRun r = run(dir, script, 400, {{350, "making-of-top"}, {395, "making-of-scrolled"}}, shots);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.logged("main menu: posts makingof")) << r.output;
    const auto top = shots.read("making-of-top");
    const auto scrolled = shots.read("making-of-scrolled");
    // The head: the dark logo at the top left, light page around it, the bar hidden.
    EXPECT_LT(mean(top, 45, 10, 150, 45)[0], 170);
    EXPECT_GT(mean(top, 100, 60, 450, 120)[0], 200);
    // The drag moved the page up: the logo is gone and the workbench picture (dark) shows.
    EXPECT_GT(mean(scrolled, 45, 10, 150, 45)[0], 150);
    EXPECT_LT(mean(scrolled, 60, 200, 330, 300)[0], 110);
}

TEST(MediaPages, MediaPageShowsAPickedPhotographAndPlaysBothFilms) {
    TempDir dir;
    Shots shots;
    const std::string pictures = kToExtras +
                                 "250 down 60 182\n251 up 60 182\n"  // Media
                                 "320 down 60 22\n321 up 60 22\n"    // Pictures
                                 "345 down 60 90\n346 up 60 90\n"    // Picture 1
                                 "390 down 300 160\n391 up 300 160\n"  // hide the bar
                                 // an upward swipe: the next photograph slides in
                                 "430 down 240 250\n431 move 240 220\n432 move 240 190\n"
                                 "433 move 240 160\n434 up 240 140\n";
    GameRun r = run(dir, pictures, 470,
                    {{310, "media-page"},
                     {425, "media-picture"},
                     {439, "media-swipe"},
                     {465, "media-next-picture"}},
                    shots);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.logged("media: choice 0, 0")) << r.output;
    // The first photograph: a blue sky over green ground, across the whole screen.
    const auto picture = shots.read("media-picture");
    const auto sky = mean(picture, 250, 60, 470, 100);
    EXPECT_GT(sky[2], sky[0] + 30);
    const auto ground = mean(picture, 0, 225, 470, 245);
    EXPECT_GT(ground[1], ground[2]);
    // The swipe paged to the second photograph: an orange evening sky; on the way the first
    // one's ground rose while the second one's sky came up from below.
    const auto next = shots.read("media-next-picture");
    const auto evening = mean(next, 250, 60, 470, 100);
    EXPECT_GT(evening[0], evening[2] + 60);
    const auto between = shots.read("media-swipe");
    const auto top = mean(between, 250, 5, 470, 25), low = mean(between, 250, 290, 470, 310);
    EXPECT_FALSE(top[2] > top[0] + 30 && low[1] > low[2]) << "the page did not move";
    // Without a pick the page shows the menu's background picture right of its light bar.
    const auto page = shots.read("media-page");
    EXPECT_GT(mean(page, 20, 10, 130, 120)[0], 180);
    EXPECT_GT(mean(page, 200, 40, 470, 240)[0], 60);

    TempDir dir2;
    const std::string films = kToExtras +
                              "250 down 60 182\n251 up 60 182\n"  // Media
                              "320 down 60 66\n321 up 60 66\n";   // Films
    std::vector<std::pair<int, std::string>> captures = {{333, "media-black"},
                                                         {725, "media-after-films"}};
    for (int frame = 345; frame <= 475; frame += 10) {
        captures.push_back({frame, "media-film-" + std::to_string(frame)});
    }
    r = run(dir2, films, 740, captures, shots);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string order[] = {"media: choice 1, -1", "media: film qor_j5.m4v",
                                 "media: film full_lenght_eng.m4v", "media: films ended"};
    std::size_t at = 0;
    for (const std::string& line : order) {
        at = r.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.output;
    }
    // Fading to black, then the films full screen with their caption strip, then the page.
    EXPECT_LT(mean(shots.read("media-black"), 200, 40, 470, 240)[0], 140);
    // The films play at their own pace: most of these frames show one, full screen with its
    // caption strip.
    int filmFrames = 0;
    for (int frame = 345; frame <= 475; frame += 10) {
        const auto image = shots.read("media-film-" + std::to_string(frame));
        const int strip = mean(image, 0, 295, 480, 320)[0];
        const int above = mean(image, 0, 230, 480, 245)[0];
        filmFrames += strip < 120 && strip * 5 < above * 4 && mean(image, 0, 0, 480, 60)[0] > 60;
    }
    EXPECT_GE(filmFrames, 6);
    // Back on the page: the bar and the background picture.
    const auto after = shots.read("media-after-films");
    EXPECT_GT(mean(after, 20, 10, 130, 120)[0], 180);
    EXPECT_GT(mean(after, 200, 40, 470, 240)[0], 60);
}

}  // namespace
