// The front-end screens as a player sees them, in English and in German: the media page's
// photographs, the making-of and tutorial pages scrolled to their ends, the configurator's
// first frames, the leaderboard, the music list and the language page (art driving's paint
// buttons are in ScreensFitTest). Every capture goes through the layout check (texts, pictures under the menu tab or the
// brand badge, drawing across the screen's edge); the pixels show what the check cannot read
// inside pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameRun.h"
#include "LanguageRun.h"
#include "PixelBox.h"
#include "SavedPictures.h"
#include "layout/LayoutCheck.h"
#include "platform/Image.h"

#ifdef QORJ5_SCORE_SERVER_PROGRAM
#include "score/ScoreStore.h"
#include "score/ServerProcess.h"
#endif

namespace {

bool light(int r, int g, int b) {
    return r > 215 && g > 215 && b > 215;
}
bool accent(int r, int g, int b) {
    return r > 200 && g > 80 && g < 180 && b < 80;
}

// A flick of the finger upward at x (clear of the pictures a tap would enlarge): the page
// scrolls on towards its end.
std::string flick(int frame, int x) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
        s += std::to_string(frame + k) + (k == 0 ? " down " : " move ") + std::to_string(x) + " " +
             std::to_string(280 - 60 * k) + "\n";
    }
    return s + std::to_string(frame + 4) + " up " + std::to_string(x) + " 60\n";
}

// "Pictures", the first photograph, the bar hidden: its caption stands at the top right, clear
// of the menu tab, and no part of the next photograph of the atlas shows at its right edge.
TEST(FrontEndFit, MediaPhotographsKeepTheirCaptionsClearOfTheTab) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        const GameRun run = r.run(lang, "media", 200,
                                  "60 down 60 22\n61 up 60 22\n"        // Pictures
                                  "85 down 60 90\n86 up 60 90\n"        // the first photograph
                                  "130 down 300 160\n131 up 300 160\n",  // the bar away
                                  {{50, "media-menu"}, {190, "media-photograph"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto photo = r.shot("media-photograph", lang);
        EXPECT_GT(pixelBox(photo, 300, 14, 470, 40, light).count, 1000) << "the caption";
        EXPECT_EQ(pixelBox(photo, 44, 14, 220, 40, light).count, 0) << "a caption under the tab";
        // Sky and green hill only: the neighbour's brown hill is redder than green.
        EXPECT_EQ(pixelBox(photo, 455, 100, 480, 246, [](int r, int g, int) { return r > g + 5; })
                      .count,
                  0);
    }
}

// "Films": the first film is one for every language, so its caption (at the left of the strip
// along the bottom) is the game's name alone; the second film has a caption of its language,
// centred. The films play at their own pace: the frames are told apart by where their caption
// starts.
TEST(FrontEndFit, FirstFilmIsCaptionedWithTheNameAlone) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        Captures captures;
        for (int frame = 70; frame <= 190; frame += 8) {
            captures.push_back({frame, "film-" + std::to_string(frame)});
        }
        const GameRun run = r.run(lang, "media", 200, "60 down 60 66\n61 up 60 66\n", captures);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("media: film qor_j5.m4v")) << run.output;
        int firstFilm = 0;
        for (const auto& [frame, name] : captures) {
            const auto image = r.shot(name, lang);
            // The strip: dark across the bottom, under a brighter picture.
            const PixelBox strip = pixelBox(image, 0, 292, 480, 318, [](int r, int g, int b) {
                return r < 110 && g < 110 && b < 110;
            });
            const PixelBox caption = pixelBox(image, 0, 292, 480, 318, light);
            if (strip.count < 480 * 18 || caption.count == 0 || caption.x0 > 40) {
                continue;  // not the first film
            }
            ++firstFilm;
            EXPECT_LT(caption.x1, 100) << name << ": " << caption;
        }
        EXPECT_GT(firstFilm, 0);
    }
}

// The making-of page and the cone challenge's tutorial list, each flicked to its end: nothing
// slides under the menu tab or the brand badge, nothing is drawn across the screen's edge.
TEST(FrontEndFit, ScrolledPagesKeepClearOfTheTabAndTheBadge) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun making;
        GameRun run = making.run(lang, "makingof", 240,
                                 flick(80, 420) + flick(110, 420) + flick(150, 420) +
                                     flick(180, 420),
                                 {{95, "making-of-moving"}, {140, "making-of-scrolled"},
                                  {235, "making-of-end"}});
        ASSERT_EQ(run.status, 0) << run.output;
        // The end of the page differs from its middle.
        const auto middle = making.shot("making-of-scrolled", lang);
        const auto end = making.shot("making-of-end", lang);
        EXPECT_NE(middle.pixels, end.pixels);

        LanguageRun tutorial;
        run = tutorial.run(lang, "mainMenu", 300,
                           "60 down 60 22\n61 up 60 22\n"  // Play
                           "90 down 80 300\n91 move 80 270\n92 move 80 240\n93 move 80 210\n"
                           "94 up 80 200\n"
                           "120 down 70 266\n121 up 70 266\n" +  // Cone Challenge
                               flick(180, 400) + flick(210, 400) + flick(240, 400),
                           {{175, "tutorial-top"}, {205, "tutorial-moving"},
                            {295, "tutorial-end"}});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("main menu: mainMenuFULL.xml choice 0, 3")) << run.output;
        // At the end the list's last lines stand above the badge, cut there.
        const auto last = tutorial.shot("tutorial-end", lang);
        EXPECT_NE(last.pixels, tutorial.shot("tutorial-top", lang).pixels);
    }
}

// The configurator from its first frame on: the link and the car's name are never drawn at
// the screen's top left corner on their way to their places.
TEST(FrontEndFit, ConfiguratorDrawsItsTextsInPlaceFromTheFirstFrame) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        Captures captures;
        for (int frame = 16; frame <= 30; ++frame) {
            captures.push_back({frame, "configurator-" + std::to_string(frame)});
        }
        const GameRun run = r.run(lang, "customize", 32, "", captures);
        ASSERT_EQ(run.status, 0) << run.output;
        int framesWithTexts = 0;
        for (const auto& [frame, name] : captures) {
            const layout::Frame f = layout::parse(readAll(r.path(name, lang) + ".layout"));
            framesWithTexts += !f.texts.empty();
            for (const layout::Text& t : f.texts) {
                EXPECT_FALSE(t.box.x < 1 && t.box.y < 1) << name << ": " << t.text;
            }
        }
        EXPECT_GT(framesWithTexts, 3);
    }
}

// Options, "Sound", "Music": the list's first row keeps clear of the top edge. Options,
// "Language": the language in use has the accent bar under its button, the other none.
TEST(FrontEndFit, MusicListAndLanguagePage) {
    const auto rowPlate = [](int r, int, int b) { return r < 200 && (b < 110 || r < 90); };
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun music;
        GameRun run = music.run(lang, "mainMenu", 200,
                                "60 down 60 154\n61 up 60 154\n"    // Options
                                "120 down 60 22\n121 up 60 22\n"    // Sound
                                "150 down 60 182\n151 up 60 182\n",  // Music
                                {{195, "music-list"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto list = music.shot("music-list", lang);
        EXPECT_EQ(pixelBox(list, 232, 0, 448, 5, rowPlate).count, 0);
        EXPECT_GT(pixelBox(list, 232, 5, 448, 44, rowPlate).count, 3000);

        LanguageRun language;
        run = language.run(lang, "mainMenu", 160,
                           "60 down 60 154\n61 up 60 154\n"     // Options
                           "120 down 60 110\n121 up 60 110\n",  // Language
                           {{155, "language-page"}});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto page = language.shot("language-page", lang);
        const int en = pixelBox(page, 220, 192, 320, 212, accent).count;
        const int de = pixelBox(page, 360, 192, 460, 212, accent).count;
        EXPECT_GT(std::string(lang) == "de" ? de : en, 200);
        EXPECT_EQ(std::string(lang) == "de" ? en : de, 0);
    }
}

#ifdef QORJ5_SCORE_SERVER_PROGRAM
// The worldwide board of cone level 1 with ten players, scrolled to its end: the rows end left
// of the scroll bar and stay above the brand badge.
TEST(FrontEndFit, LeaderboardRowsStayInsideTheScreen) {
    for (const char* lang : kLanguages) {
        SCOPED_TRACE(lang);
        LanguageRun r;
        {
            std::string error;
            auto store = scoreserver::ScoreStore::open(r.dir.file("scores.sqlite"), error);
            ASSERT_TRUE(store) << error;
            for (int i = 0; i < 10; ++i) {
                const std::string name = "Player" + std::to_string(i);
                auto user = store->registerUser(name, "seed-" + name);
                ASSERT_TRUE(user);
                ASSERT_TRUE(store->addScore(user->userId, "seed-" + name, "cone", 0, 3900 + 300 * i));
            }
        }
        scoreserver::ServerProcess server;
        std::string error;
        ASSERT_TRUE(server.start(QORJ5_SCORE_SERVER_PROGRAM, r.dir.file("scores.sqlite"), error))
            << error;
        r.extraArgs = {"--score-server", server.baseUrl()};
        const GameRun run = r.run(lang, "mainMenu", 260,
                                  "60 down 60 242\n61 up 60 242\n"    // Leaderboard
                                  "100 down 60 22\n101 up 60 22\n"    // Worldwide
                                  "130 down 70 90\n131 up 70 90\n" +  // Level 1
                                      flick(200, 400) + flick(215, 400),
                                  {{195, "leaderboard-top"}, {255, "leaderboard-end"}});
        server.stop();
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("leaderboard: global level 0")) << run.output;
        for (const char* name : {"leaderboard-top", "leaderboard-end"}) {
            const layout::Frame f = layout::parse(readAll(r.path(name, lang) + ".layout"));
            int rows = 0;
            for (const layout::Picture& p : f.pictures) {
                if (p.box.x > 100 && p.box.w > 200 && p.box.w < 300) {
                    ++rows;
                    EXPECT_LE(p.box.x + p.box.w, 470) << name;
                }
            }
            EXPECT_GT(rows, 3) << name;
        }
    }
}
#endif

}  // namespace
