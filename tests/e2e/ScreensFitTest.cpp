// Screens the other runs do not reach, in English and in German (the stored language): the
// calibration page, both about pages, the gallery's delete menu and the driving display. Each
// capture also goes through the layout check (texts on the screen, not covered, readable); the
// pixels show that the buttons which share a corner stand apart.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GameRun.h"
#include "LanguageRun.h"
#include "PixelBox.h"
#include "SavedPictures.h"
#include "TempDir.h"
#include "layout/LayoutCheck.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

namespace {

namespace fs = std::filesystem;

bool orange(const std::uint8_t* p) {
    return p[0] > 200 && p[1] > 80 && p[1] < 180 && p[2] < 80;
}
bool dark(const std::uint8_t* p) {
    return p[0] < 90 && p[1] < 90 && p[2] < 110;
}

// Options, "Controls", "Calibration": the button lies under the gauge, not behind it, and
// speaks the language in use.
TEST(ScreensFit, CalibrationButtonStandsClearOfTheGauge) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "mainMenu", 200,
                                  "60 down 60 154\n61 up 60 154\n"     // Options
                                  "120 down 60 66\n121 up 60 66\n"     // Controls
                                  "150 down 60 182\n151 up 60 182\n",  // Calibration
                                  {{190, "calibration"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto page = r.shot("calibration", lang);
        // The button's dark plate below the gauge's ring (which ends above y 242).
        EXPECT_GT(count(page, 345, 252, 430, 288, dark), 1500);
    }
    // Its word is a picture in each language (the German capture's texts pass the English-word
    // check like every German capture): the plates differ in their lettering.
    LanguageRun shots;
    const auto en = shots.shot("calibration", "en"), de = shots.shot("calibration", "de");
    int lettering = 0;
    for (int y = 252; y < 288; ++y) {
        for (int x = 340; x < 435; ++x) {
            lettering += std::abs(int(en.at(x, y)[0]) - int(de.at(x, y)[0])) > 60;
        }
    }
    EXPECT_GT(lettering, 100);
}

// "About", page 0 (the version at the bottom right), then "The Studio" (page 1): every text
// keeps clear of the screen's edges.
TEST(ScreensFit, AboutPagesKeepTheirTextsOnTheScreen) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "mainMenu", 170,
                                  "60 down 60 198\n61 up 60 198\n"    // About
                                  "120 down 60 66\n121 up 60 66\n",  // The Studio
                                  {{110, "about-game"}, {160, "about-maker"}});
        ASSERT_EQ(run.status, 0) << run.output;
        // Nothing drawn in the last columns and rows of either page.
        for (const char* name : {"about-game", "about-maker"}) {
            const auto page = r.shot(name, lang);
            EXPECT_EQ(count(page, 476, 0, 480, 290, dark), 0) << name;
            EXPECT_EQ(count(page, 160, 316, 400, 320, dark), 0) << name;
        }
    }
}

// The about screen on its own (`--open about`): the game's logo stands at the head of the text
// column, the name in dark ink over an orange stripe, not a plate filled with orange.
TEST(ScreensFit, AboutScreenShowsTheGameLogo) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "about", 60, "", {{50, "about-screen"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto page = r.shot("about-screen", lang);
        EXPECT_GT(count(page, 210, 0, 270, 16, dark), 60) << "the name";
        const int accent = count(page, 210, 0, 270, 16, orange);
        EXPECT_GT(accent, 40) << "the stripe";
        EXPECT_LT(accent, 300) << "an orange plate";
    }
}

// The colour mode's objective popup: its strip hides the engine-start button drawn before it.
// Every part the button hides lies under the strip's pictures drawn after it, and no orange of
// the button shows.
TEST(ScreensFit, ColourObjectivePopupHidesTheStartButton) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "color:2", 110, "", {{100, "colour-objective"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const layout::Frame frame =
            layout::parse(readAll(r.path("colour-objective", lang) + ".layout"));
        ASSERT_FALSE(frame.pictures.empty());
        const layout::Picture& button = frame.pictures.front();
        ASSERT_FALSE(button.opaque.empty()) << "the engine-start button";
        const auto hidden = [&](float x, float y) {
            for (const layout::Picture& p : frame.pictures)
                if (p.order > button.order)
                    for (const layout::Box& b : p.opaque)
                        if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h)
                            return true;
            return false;
        };
        for (const layout::Box& b : button.opaque)
            for (float y = b.y; y <= b.y + b.h; y += 2)
                for (float x = b.x; x <= b.x + b.w; x += 2)
                    ASSERT_TRUE(hidden(x, y)) << "the button shows at " << x << "," << y;
        EXPECT_EQ(count(r.shot("colour-objective", lang), 0, 0, 480, 320, orange), 0);
    }
}

// A saved picture in the gallery, its delete icon: the menu's title fits on its plate.
TEST(ScreensFit, GalleryDeleteMenuTitleFitsItsPlate) {
    platform::Image picture(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            std::uint8_t* p = picture.at(x, y);
            p[0] = 60, p[1] = std::uint8_t(x / 4), p[2] = 200, p[3] = 255;
        }
    const auto jpeg = platform::encodeJpeg(picture, 85);
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        fs::create_directories(r.dir.file("docs"));
        r.dir.write("docs/251224_101010.jpg", std::string(jpeg.begin(), jpeg.end()));
        r.dir.write("docs/artworkMenu.xml", artworkIndexNaming("251224_101010"));
        const GameRun run = r.run(lang, "gallery", 190,
                                  "40 down 60 22\n41 up 60 22\n"        // Artwork
                                  "60 down 70 90\n61 up 70 90\n"        // the picture
                                  "90 down 300 300\n91 up 300 300\n"    // menu away
                                  "130 down 455 20\n131 up 455 20\n",  // the delete icon
                                  {{180, "delete-menu"}});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("gallery: showing 251224_101010")) << run.output;
        // The menu's title (the text at the top) ends on the title picture drawn under it, 4
        // points inside its right end where the plate's rounded edge lies.
        const layout::Frame frame = layout::parse(readAll(r.path("delete-menu", lang) + ".layout"));
        const layout::Text* title = nullptr;
        for (const auto& t : frame.texts)
            if (!title || t.box.y < title->box.y)
                title = &t;
        ASSERT_NE(title, nullptr);
        const layout::Picture* plate = nullptr;
        for (const auto& p : frame.pictures)
            if (p.order < title->order && p.box.x <= title->box.x && p.box.y <= title->box.y &&
                p.box.x + p.box.w > title->box.x && p.box.y + p.box.h >= title->box.y + title->box.h)
                plate = &p;  // the last one drawn before the text
        ASSERT_NE(plate, nullptr) << title->text;
        EXPECT_LE(title->box.x + title->box.w, plate->box.x + plate->box.w - 4)
            << title->text << " at " << title->box.x << " width " << title->box.w;
    }
}

// "Play", "Colour Mode", "Modes": the two modes. German writes "Überleben" with its umlaut (the
// layout records the font's special glyph as no letter), never spelt "Ueberleben".
TEST(ScreensFit, ColourModesListTheirNames) {
    const std::pair<const char*, const char*> names[] = {{"en", "Survival"}, {"de", "berleben"}};
    for (const auto& [lang, survival] : names) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "mainMenu", 200,
                                  "60 down 60 22\n61 up 60 22\n"        // Play
                                  "100 down 60 270\n101 up 60 270\n"    // Colour Mode
                                  "160 down 60 22\n161 up 60 22\n",     // Modes
                                  {{195, "colour-modes"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string lines = readAll(r.path("colour-modes", lang) + ".layout");
        int found = 0;
        for (const auto& t : layout::parse(lines).texts) {
            EXPECT_EQ(t.text.find("Ueberleben"), std::string::npos);
            found += t.text.size() <= std::string(survival).size() + 3 &&
                     t.text.find(survival) != std::string::npos;
        }
        EXPECT_EQ(found, 1) << lines;
    }
}

// Art driving, just after the start: the speed bar's camera mark (orange, at the right end of
// the bar) and the stability button (orange while on) both show whole, and the corner map
// under the bar is not covered; both paint buttons (blue) lie whole on the screen, as far from
// their edges.
TEST(ScreensFit, StabilityButtonLeavesTheCameraMarkAndTheMapFree) {
    const auto blue = [](int r, int g, int b) { return b > 140 && r < 60 && g < 100; };
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "artworkdrive", 160,
                                  "40 down 240 160\n41 up 240 160\n"  // the engine-start button
                                  "70 down 407 259 1\n",              // hold the accelerator
                                  {{150, "driving"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto hud = r.shot("driving", lang);
        EXPECT_GT(count(hud, 440, 8, 468, 22, orange), 300) << "the camera mark";
        EXPECT_GT(count(hud, 310, 38, 376, 68, orange), 1500) << "the stability button";
        EXPECT_EQ(count(hud, 403, 30, 479, 56, orange), 0) << "the map's frame";
        const PixelBox left = pixelBox(hud, 0, 160, 140, 230, blue);
        const PixelBox right = pixelBox(hud, 340, 160, 480, 230, blue);
        ASSERT_GT(left.count, 500) << left;
        ASSERT_GT(right.count, 500) << right;
        EXPECT_LE(right.x1, 470) << right;
        EXPECT_NEAR(left.x0, 479 - right.x1, 2) << left << " " << right;
    }
}

}  // namespace
