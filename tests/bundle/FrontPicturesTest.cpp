// The front end's pictures and the menu atlas: the sizes and grids the screens cut them by,
// sprites inside the atlas. The splash is saved as build/captures/splash.png for a look.

#include <gtest/gtest.h>

#include <map>

#include "FrontPictures.h"
#include "MenuAtlas.h"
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
