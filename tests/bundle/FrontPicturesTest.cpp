// The front end's pictures and the menu atlas: the sizes and grids the screens cut them by,
// sprites inside the atlas. The splash is saved as build/captures/splash.png for a look.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "FrontPictures.h"
#include "InGamePictures.h"
#include "MediaPictures.h"
#include "MenuAtlas.h"
#include "NetPictures.h"
#include "Raster.h"
#include "platform/Files.h"

TEST(FrontPictures, SizesAndGrids) {
    std::map<std::string, platform::Image> p;
    for (auto& f : bundle::frontPictures()) {
        p[f.name] = f.image;
    }
    const struct {
        const char* name;
        int cols, rows;  // the grid the picture is cut into
        int maxW, minH, maxH;
    } cases[] = {
        {"splash.jpg", 1, 1, 480, 320, 320},       {"QOR_loading_bg.jpg", 1, 1, 480, 320, 320},
        {"loading_nos.png", 11, 1, 1024, 1, 1024}, {"loading_gra.png", 4, 2, 1024, 1, 1024},
        {"tsp_num.png", 10, 1, 150, 1, 1024},      {"background.png", 1, 1, 1024, 320, 1024},
        {"tap_to_start_en.png", 1, 1, 188, 1, 60}, {"tap_to_start_de.png", 1, 1, 188, 1, 60},
        {"heading_bar.png", 1, 1, 480, 1, 320},    {"loading.png", 1, 1, 300, 1, 40},
        {"loading_splash.png", 1, 1, 409, 1, 141},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(p.count(c.name)) << c.name;
        const platform::Image& im = p[c.name];
        EXPECT_EQ(im.width % c.cols, 0) << c.name;
        EXPECT_EQ(im.height % c.rows, 0) << c.name;
        EXPECT_LE(im.width, c.maxW) << c.name;
        EXPECT_GE(im.height, c.minH) << c.name;
        EXPECT_LE(im.height, c.maxH) << c.name;
    }
    const std::string dir = std::string(QORJ5_BUILD_DIR) + "/captures";
    platform::makeDirectories(dir);
    platform::writePng(p["splash.jpg"], dir + "/splash.png");
}

TEST(FrontPictures, MenuAtlasSpritesAndBar) {
    const bundle::MenuAtlas atlas = bundle::makeMenuAtlas();
    EXPECT_TRUE(atlas.fits);
    EXPECT_EQ(atlas.picture.width, 1024);
    EXPECT_EQ(atlas.picture.height, 1024);
    const bundle::AnuFile& f = atlas.animations;
    ASSERT_EQ(f.animations.size(), 58u);
    std::string error;
    EXPECT_FALSE(bundle::writeAnu(f, &error).empty()) << error;
    // Every frame's picture lies in the atlas; the title background is the bar's 140 wide and
    // at most 45 high (seven titles in 320).
    for (const auto& clip : f.images[0].clips) {
        EXPECT_LE(clip.x + clip.width, 1024);
        EXPECT_LE(clip.y + clip.height, 1024);
    }
    const auto& title = f.images[0].clips[std::size_t(
        f.frames[std::size_t(f.animationFrames[std::size_t(f.animations[1].first)].frame)]
            .clips[0]
            .item)];
    EXPECT_EQ(title.width, 140);
    EXPECT_LE(title.height, 45);
    // The title picture holds paint where its frame says.
    EXPECT_GT(atlas.picture.at(title.x + 70, title.y + title.height / 2)[3], 200);
}

// Each photograph of the media atlases is framed by two pixels repeating its own edge, so that
// filtering at its border never reads a neighbour's paint.
TEST(FrontPictures, MediaPhotographsArePaddedWithTheirOwnEdges) {
    const bundle::MediaAtlas atlas = bundle::makeMediaAtlas();
    ASSERT_EQ(atlas.animations.images.size(), atlas.pictures.size());
    int checked = 0;
    for (std::size_t i = 0; i < atlas.pictures.size(); ++i) {
        const platform::Image& im = atlas.pictures[i];
        for (const auto& c : atlas.animations.images[i].clips) {
            for (int j = 0; j < c.height; j += 7) {
                for (const auto& [out, in] : {std::pair{c.x - 2, c.x}, std::pair{c.x - 1, c.x},
                                              std::pair{c.x + c.width, c.x + c.width - 1},
                                              std::pair{c.x + c.width + 1, c.x + c.width - 1}}) {
                    if (out < 0 || out >= im.width) {
                        continue;
                    }
                    ASSERT_EQ(0, std::memcmp(im.at(out, c.y + j), im.at(in, c.y + j), 4))
                        << "atlas " << i << " clip at " << c.x << "," << c.y << " row " << j;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// Pictures the game looks up under one name for English and German carry no words of either
// language: only the game's name, numbers and marks.
TEST(FrontPictures, PicturesOfBothLanguagesCarryNoWordsOfOne) {
    const std::set<std::string> shared = {"QOR", "J5", "\u00b7", "1/min"};
    const struct {
        const char* what;
        std::function<void()> draw;
        std::size_t texts;  // how many texts the pictures carry
    } cases[] = {
        {"connection page and login buttons", [] { bundle::netPictures(); }, 0},
        {"media photographs", [] { bundle::makeMediaAtlas(); }, bundle::kMediaPhotographs},
        {"making-of workbench", [] { bundle::workbenchPicture(); }, 0},
        {"driver's-view dashboard", [] { bundle::dashboardPicture(); }, 2},  // one label empty
    };
    for (const auto& c : cases) {
        bundle::Raster::TextLog log;
        c.draw();
        EXPECT_EQ(log.texts.size(), c.texts) << c.what;
        for (const std::string& text : log.texts) {
            std::istringstream words(text);
            for (std::string word; words >> word;) {
                const bool number = std::all_of(word.begin(), word.end(),
                                                [](unsigned char ch) { return std::isdigit(ch); });
                EXPECT_TRUE(number || shared.count(word)) << c.what << ": \"" << text << "\"";
            }
        }
    }
}
