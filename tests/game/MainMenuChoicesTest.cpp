// The main menu's choices: one table row per (menu file, code) with what it posts, which flow
// follows, whether the bar slides out and what the records page is asked; the next menu file;
// the locked items.

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "game/screens/MainMenuChoices.h"

namespace {

// A host that writes each call it receives into log as text, so one joined string per table row
// shows what a choice did and in which order.
struct FakeMenu : MainMenuChoices::Host {
    std::vector<std::string> log;
    int background = -1;
    int backgrounds = 3;
    int random = 0;
    bool german = false;
    // -1000 marks "never set": rows that post no game expect it unchanged.
    int previousGame = -1000;
    bool tjmMovie = false;

    void postEvent(const std::string& name, std::any data) override {
        std::string text = name;
        // A string payload prints as name(text) and a list as name(a;b;), with each int or string
        // followed by a semicolon; list items of other types are skipped, and any other payload
        // prints as the bare name.
        if (auto* s = std::any_cast<std::string>(&data)) {
            text += "(" + *s + ")";
        } else if (auto* list = std::any_cast<std::vector<std::any>>(&data)) {
            text += "(";
            for (const auto& e : *list) {
                if (auto* i = std::any_cast<int>(&e)) {
                    text += std::to_string(*i) + ";";
                } else if (auto* t = std::any_cast<std::string>(&e)) {
                    text += *t + ";";
                }
            }
            text += ")";
        }
        log.push_back(text);
    }
    void slideBarOut() override { log.push_back("slide"); }
    void tutorialSetMode(int m) override { log.push_back("tutorial " + std::to_string(m)); }
    void tutorialReset() override {}
    void recordSetMode(int m, int l) override {
        log.push_back("records " + std::to_string(m) + "," + std::to_string(l));
    }
    void recordReset() override { log.push_back("records reset"); }
    void playTutorialFilm(const std::string& f) override { log.push_back("film " + f); }
    void goOptionMenu() override { log.push_back("options"); }
    void goAboutMenu() override { log.push_back("about"); }
    void goLeaderboardMenu() override { log.push_back("leaderboard"); }
    void setPreviousGame(int g) override { previousGame = g; }
    void setTjmIsPlayMovie(bool on) override { tjmMovie = on; }
    void setNextBackgroundImage(int i) override { background = i; }
    // Unless a test sets them, there are 3 backgrounds and the random number is 0.
    int backgroundCount() override { return backgrounds; }
    int randomNumber() override { return random; }
    bool preferGerman() override { return german; }
};

// Joins the entries with " | "; a host that received no calls gives the empty string.
std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) {
        out += (out.empty() ? "" : " | ") + s;
    }
    return out;
}

TEST(MainMenuChoices, CodeTable) {
    struct Row {
        const char* file;
        int panelMode;  // 3: records page open
        int mode;       // before the choice
        int title, item;
        const char* effects;
        int modeAfter;
        int previousGame;
    };
    const char* M = MainMenuChoices::kMainFile;
    const char* C0 = MainMenuChoices::kCarFileSaved;
    const char* C1 = MainMenuChoices::kCarFileDefault;
    const char* CS = MainMenuChoices::kConeFile;
    const char* CY = MainMenuChoices::kColorFile;
    const char* TJ = MainMenuChoices::kNavigationFile;
    // Some examples. The cone file's title 0, item 2 posts level 3 (the item + 1) and previous
    // game 1. The colour file's items 0 and 1 post 2 and 3 and switch the flow from 6 to 4.
    // Records rows pass the item plus one for colour (1,0 gives records 1,1) but the item as it is
    // for cones (1,4 gives records 2,4). Main item 7 and navigation title 0 with no item do
    // nothing.
    const Row rows[] = {
        {M, 0, 0, 0, 0, "customize", 0, -1000},
        {M, 0, 0, 0, 1, "slide", 1, -1000},
        {M, 0, 1, 0, 5, "slide", 0, -1000},  // free driving
        {M, 0, 0, 0, 2, "tutorial 2 | slide", 6, -1000},
        {M, 0, 0, 0, 3, "tutorial 0 | slide", 2, -1000},
        {M, 0, 0, 0, 4, "tutorial 1 | slide", 3, -1000},
        {M, 0, 0, 0, 6, "film qorEN_tutorial.m4v", 0, -1000},
        {M, 0, 0, 1, -1, "gallery", 0, -1000},
        {M, 0, 0, 2, 0, "makingof", 0, -1000},
        {M, 0, 0, 2, 1, "media", 0, -1000},
        {M, 0, 0, 3, -1, "options", 0, -1000},
        {M, 0, 0, 4, -1, "about", 0, -1000},
        {M, 0, 0, 5, -1, "leaderboard", 0, -1000},
        {M, 0, 0, 0, 7, "", 0, -1000},
        {C1, 0, 0, 0, -1, "freedrive(default car)", 0, -1000},
        {C1, 0, 1, 0, -1, "artworkdrive(default car)", 1, -1000},
        {C1, 0, 0, 1, -1, "slide", 0, -1000},
        {C0, 0, 0, 0, -1, "freedrive(saved car)", 0, -1000},
        {C0, 0, 1, 1, -1, "artworkdrive(default car)", 1, -1000},
        {C0, 0, 0, 2, -1, "slide", 0, -1000},
        {CS, 0, 2, 0, 2, "cone(3;default car;)", 2, 1},
        {CS, 0, 2, 1, 4, "records 2,4", 2, -1000},
        {CS, 0, 2, 1, -1, "records reset", 2, -1000},
        {CS, 3, 2, 2, -1, "slide", 2, -1000},
        {CY, 0, 6, 0, 0, "color(default car;2;)", 4, 2},
        {CY, 0, 6, 0, 1, "color(default car;3;)", 4, 2},
        {CY, 0, 6, 1, 0, "records 1,1", 6, -1000},
        {CY, 0, 6, 1, 1, "records 1,2", 6, -1000},
        {CY, 0, 6, 1, -1, "records reset", 6, -1000},
        {CY, 0, 6, 2, -1, "slide", 6, -1000},
        {TJ, 0, 3, 0, 12, "tjm(12;)", 3, 3},
        {TJ, 0, 3, 0, -1, "", 3, -1000},
        {TJ, 3, 3, 1, -1, "records reset | slide", 3, -1000},
    };
    // Each row starts from a fresh host and a fresh set of choices with the row's file, page and
    // flow. It makes one choice, then compares the joined log, the flow afterwards and the posted
    // previous game.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.title) + "," +
                     std::to_string(r.item));
        FakeMenu host;
        MainMenuChoices c(host);
        c.menuFile = r.file;
        c.panelMode = r.panelMode;
        c.mode = r.mode;
        c.choose(r.title, r.item);
        EXPECT_EQ(join(host.log), r.effects);
        EXPECT_EQ(c.mode, r.modeAfter);
        EXPECT_EQ(host.previousGame, r.previousGame);
        // isMenuFadingOut must be set exactly on the rows whose log holds a slide, and on no
        // others.
        EXPECT_EQ(c.isMenuFadingOut, std::string(r.effects).find("slide") != std::string::npos);
    }
}

TEST(MainMenuChoices, GermanPicksTheGermanTutorialFilmAndNavigationAsksForItsFilm) {
    FakeMenu host;
    host.german = true;
    MainMenuChoices c(host);
    // menuFile is left unset here; with preferGerman true, title 0, item 6 picks the German film
    // name.
    c.choose(0, 6);
    c.menuFile = MainMenuChoices::kNavigationFile;
    // Navigation item 0 posts tjm(0;) and also sets the host's film flag, which is checked below.
    c.choose(0, 0);
    EXPECT_EQ(join(host.log), "film qorDe_tutorial.m4v | tjm(0;)");
    EXPECT_TRUE(host.tjmMovie);
}

TEST(MainMenuChoices, RecordsPageOpensAndClosesThroughItsFlags) {
    FakeMenu host;
    MainMenuChoices c(host);
    c.menuFile = MainMenuChoices::kConeFile;
    // Title 1 in the cone file asks for the records page through isEnterRecordPage.
    c.choose(1, 0);
    EXPECT_TRUE(c.isEnterRecordPage);
    c.panelMode = 3;  // the screen opened it
    c.isEnterRecordPage = false;
    c.choose(1, 1);  // another level while open: no second opening
    EXPECT_FALSE(c.isEnterRecordPage);
    c.choose(0, -1);  // the cone title brings the tutorial list back
    EXPECT_TRUE(c.isEnterMainMenuPage);
    EXPECT_TRUE(c.isEnterTutorialPage);

    FakeMenu colourHost;
    MainMenuChoices colour(colourHost);
    colour.menuFile = MainMenuChoices::kColorFile;
    colour.panelMode = 3;
    colour.choose(1, -1);  // code 100 closes the page and shows the background picture
    EXPECT_TRUE(colour.isEnterMainMenuPage);
    EXPECT_FALSE(colour.isEnterTutorialPage);
}

TEST(MainMenuChoices, BackgroundRule) {
    // The picked picture never repeats the current one; past the last it wraps to 0.
    FakeMenu host;
    MainMenuChoices c(host);
    // The current picture is index 2 of the 3 backgrounds.
    c.nextBackgroundIndex = 2;
    host.random = 5;  // 5 % 3 = 2 = current -> 0
    c.choose(1, -1);
    EXPECT_EQ(host.background, 0);
    host.random = -4;  // |-4 % 3| = 1
    c.choose(1, -1);
    // In C++, -4 % 3 is -1, so the rule's use of the magnitude is what gives 1.
    EXPECT_EQ(host.background, 1);
    // With the tutorial list shown, a choice that neither slides nor asks for a page keeps it.
    FakeMenu quiet;
    MainMenuChoices t(quiet);
    t.menuFile = MainMenuChoices::kNavigationFile;
    t.isDrawTutorial = true;
    // Navigation title 0 with no item posts nothing and does not slide (as in the table), so the
    // picture stays -1.
    t.choose(0, -1);
    EXPECT_EQ(quiet.background, -1);
    t.choose(1, -1);  // back slides the bar: the picture changes
    EXPECT_NE(quiet.background, -1);
}

TEST(MainMenuChoices, NextMenuFile) {
    FakeMenu host;
    MainMenuChoices c(host);
    const struct {
        int mode;
        bool savedCar;
        const char* next;
    } rows[] = {
        {0, false, MainMenuChoices::kCarFileDefault}, {1, true, MainMenuChoices::kCarFileSaved},
        {2, false, MainMenuChoices::kConeFile},       {6, false, MainMenuChoices::kColorFile},
        {3, false, MainMenuChoices::kNavigationFile}, {4, false, MainMenuChoices::kMainFile},
    };
    // Each flow leads to one next file; for the two car files, only flow 0 without a saved car and
    // flow 1 with one are shown.
    for (const auto& r : rows) {
        c.mode = r.mode;
        EXPECT_EQ(c.nextMenuFile(r.savedCar), r.next) << r.mode;
    }
    // mode is still 4 from the last row, so with the cone file as the current file the next file
    // is still the main file.
    c.menuFile = MainMenuChoices::kConeFile;
    EXPECT_EQ(c.nextMenuFile(false), MainMenuChoices::kMainFile);
}

TEST(MainMenuChoices, LockedLevels) {
    FakeMenu host;
    MainMenuChoices c(host);
    c.mode = 2;
    c.menuFile = MainMenuChoices::kConeFile;
    // In the cone flow the first argument decides: 1 locks items 1 to 4, while 5 and 6 lock none.
    EXPECT_EQ(c.lockedItems(1, 0), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(c.lockedItems(5, 0).empty());
    EXPECT_TRUE(c.lockedItems(6, 0).empty());  // stored past the top: all open
    c.mode = 3;
    c.menuFile = MainMenuChoices::kNavigationFile;
    // In the navigation flow the second argument decides: 0 locks items 1 to 29, 29 items in all,
    // while 29 or 30 lock none.
    auto locked = c.lockedItems(1, 0);
    ASSERT_EQ(locked.size(), 29u);
    EXPECT_EQ(locked.front(), 1);
    EXPECT_EQ(locked.back(), 29);
    EXPECT_TRUE(c.lockedItems(1, 29).empty());
    EXPECT_TRUE(c.lockedItems(1, 30).empty());
    c.mode = 2;  // the navigation file with another flow locks nothing
    EXPECT_TRUE(c.lockedItems(1, 0).empty());
}

}  // namespace
