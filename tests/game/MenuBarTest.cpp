// The menu bar's state machine with the figures of its design: title pitch 50, bar 140 x 320,
// separator 2, item height 90 (D = 220, G = 270).

#include <atomic>

#include "MenuTestSupport.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/ui/CascadedMenuBar.h"
#include "platform/Image.h"

namespace {

class HeadlessMenuBarTest : public MenuTest {
  protected:
    // Cycles until the bar stops animating (at most n cycles); returns how many ran.
    static int settle(MenuBar& bar, int n = 60) {
        int k = 0;
        while (k < n && (bar.isAnimating() || bar.hasPendingReport())) {
            bar.cycle();
            ++k;
        }
        return k;
    }
    static void tap(MenuBar& bar, float x, float y) {
        ASSERT_TRUE(bar.dispatchTouchBegan({x, y}));
        bar.dispatchTouchEnded({x, y});
    }
    // The screen y of item j's middle while the list is open at rest.
    static float itemY(int j) { return 50 + 2 + float(j) * 92 + 45; }
};

TEST_F(HeadlessMenuBarTest, BuildsTitlesAndItemsFromTheMenuFile) {
    auto bar = makeBar();
    EXPECT_EQ(bar->getFrame().width, 140);
    EXPECT_EQ(bar->titlePitch(), 50);
    EXPECT_EQ(bar->subMenuSeperatorHeight(), 2);
    EXPECT_EQ(bar->submenuDisplayHeight(), 220);
    EXPECT_EQ(bar->targetSubmenuDisplayHeight(), 270);
    ASSERT_EQ(bar->titleCount(), 5);
    const int items[] = {6, 0, 4, 3, 0};
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(bar->itemCount(t), items[t]) << t;
        EXPECT_EQ(bar->title(t)->positionY(), 50 * t);
        EXPECT_EQ(bar->title(t)->subMenuTotalHeight(), 90 * items[t]);
    }
    EXPECT_EQ(bar->title(0)->child()[3]->positionY(), 270);
    EXPECT_EQ(*bar->title(2)->itemText(), "Play");
    // "Captured Car" items: the key's text, a space and the number; without a number as is.
    EXPECT_EQ(*bar->title(3)->child()[0]->itemText(), "carImage 12");
    EXPECT_EQ(*bar->title(3)->child()[1]->itemText(), "carImage 7");
    EXPECT_EQ(*bar->title(3)->child()[2]->itemText(), "plain");
    EXPECT_EQ(bar->reloadCaptureCarTextTitleText(std::string("carImage7"), std::string("Gallery")),
              std::nullopt);
    EXPECT_EQ(bar->reloadCaptureCarTextTitleText(std::nullopt, std::string("Captured Car")),
              std::nullopt);
}

// The documents copy wins; missing, broken or path-like files give an empty bar and a line.
TEST_F(HeadlessMenuBarTest, MenuFileSourcesAndFailures) {
    docs.write("testMenu.xml",
               "<Menu><Title index=\"0\"><Titletext>Mine</Titletext></Title></Menu>");
    auto own = makeBar();
    ASSERT_EQ(own->titleCount(), 1);
    EXPECT_EQ(*own->title(0)->itemText(), "Mine");

    bundle.write("broken.xml", "<Menu><Title index=\"0\"><Titletext>Half</Titletext></Title>");
    struct Case {
        const char* file;
        const char* line;
    } cases[] = {{"missing.xml", "no menu in missing.xml"},
                 {"broken.xml", "is malformed"},
                 {"../outside.xml", "is not a plain file name"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto bar = makeBar(c.file);
        EXPECT_EQ(bar->titleCount(), 0);
        EXPECT_TRUE(logged(c.line));
        tap(*bar, 50, 25);
        for (int i = 0; i < 8; ++i)
            bar->cycle();
        EXPECT_TRUE(bar->sounds.empty());
        EXPECT_TRUE(delegate.taken().empty());
    }
}

// A title without items is reported on the 6th cycle after the tap, highlighted until then.
TEST_F(HeadlessMenuBarTest, TitleWithoutItemsIsReportedOnTheSixthCycle) {
    auto bar = makeBar();
    tap(*bar, 50, 75);  // title 1
    EXPECT_EQ(bar->sounds, std::vector<std::string>{"select03.wav"});
    for (int cycle = 1; cycle <= 5; ++cycle) {
        bar->cycle();
        EXPECT_TRUE(delegate.taken().empty()) << cycle;
        EXPECT_EQ(bar->selectedIndex(), 1);
    }
    bar->cycle();
    EXPECT_EQ(delegate.taken(), (std::vector<Pick>{{1, -1, "Gallery"}}));
    EXPECT_EQ(bar->selectedIndex(), -1);

    bar->setInvalidSound(4);
    bar->setInvalidSound(9);  // ignored
    tap(*bar, 50, 225);       // title 4
    EXPECT_EQ(bar->sounds.back(), "select_fail.wav");
}

// Opening title 2: the titles scroll up 10, 15, 20, 25, 30; the list opens 10, 15, ... to G;
// (2, -1) is reported on the way. Tapping the open title closes it and reports (-1, -1).
TEST_F(HeadlessMenuBarTest, OpeningAndClosingStepByStep) {
    auto bar = makeBar();
    tap(*bar, 50, 125);
    EXPECT_EQ(bar->sounds, std::vector<std::string>{"list_on.wav"});
    std::vector<int> titleOffsets, opened;
    for (int i = 0; i < 20 && bar->isAnimating(); ++i) {
        bar->cycle();
        titleOffsets.push_back(bar->titleOffsetY());
        opened.push_back(bar->currentSubmenuDisplayHeight());
    }
    EXPECT_EQ(titleOffsets, (std::vector<int>{10, 25, 45, 70, 100, 100, 100, 100, 100, 100, 100,
                                              100, 100, 100, 100}));
    EXPECT_EQ(opened,
              (std::vector<int>{0, 0, 0, 0, 0, 0, 10, 25, 45, 70, 100, 135, 175, 220, 270}));
    EXPECT_EQ(delegate.taken(), (std::vector<Pick>{{2, -1, "Play"}}));
    EXPECT_TRUE(bar->isSubMenuOpened());
    EXPECT_EQ(bar->selectedIndex(), 2);  // an opened list keeps its title

    // Taps are ignored while the list moves; its title at the top closes it.
    tap(*bar, 50, 25);
    EXPECT_EQ(bar->sounds.back(), "list_on.wav");
    std::vector<int> closing, back;
    while (bar->isAnimating()) {
        bar->cycle();
        closing.push_back(bar->currentSubmenuDisplayHeight());
        back.push_back(bar->titleOffsetY());
    }
    EXPECT_EQ(closing,
              (std::vector<int>{260, 245, 225, 200, 170, 135, 95, 50, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(back, (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 90, 75, 55, 30,
                                      0, 0}));
    settle(*bar);
    EXPECT_EQ(delegate.taken().back(), (Pick{-1, -1, "Play"}));
    EXPECT_FALSE(bar->isSubMenuOpened());
    EXPECT_EQ(bar->titleOffsetY(), 0);
}

// Choosing another title while a list is open closes it first, then opens the other one.
TEST_F(HeadlessMenuBarTest, AnotherTitleWaitsForTheOpenListToClose) {
    auto bar = makeBar();
    bar->selectMenuTitle(0);
    settle(*bar);
    bar->selectMenuTitle(2);
    EXPECT_EQ(bar->selectedIndex(), 0);
    settle(*bar);
    EXPECT_EQ(bar->selectedIndex(), 2);
    EXPECT_TRUE(bar->isSubMenuOpened());
    EXPECT_EQ(bar->currentSubmenuDisplayHeight(), 270);
    EXPECT_EQ(delegate.taken(), (std::vector<Pick>{{0, -1, "Options"}, {2, -1, "Play"}}));
    bar->selectMenuTitle(7);  // out of range: ignored
    bar->selectSubMenu(4);    // title 2 has four items: ignored
    bar->selectSubMenu(-1);
    EXPECT_FALSE(bar->hasPendingReport());
}

// Drag inertia: -100 moves the list 65 twice while the speed falls to -80 and -60, and the
// offset stays within [D - total - S x (items + 1), 0]; a drag never chooses.
TEST_F(HeadlessMenuBarTest, DragScrollsWithInertiaAndIsClamped) {
    auto bar = makeBar();
    bar->selectMenuTitle(0);
    settle(*bar);
    const int low = 220 - 540 - 2 * 7;
    bar->setPlayerScrollSpeed(-100);
    bar->cycle();
    EXPECT_EQ(bar->itemOffsetY(), -65);
    EXPECT_FLOAT_EQ(bar->playerScrollSpeed(), -80);
    bar->cycle();
    EXPECT_EQ(bar->itemOffsetY(), -130);
    EXPECT_FLOAT_EQ(bar->playerScrollSpeed(), -60);
    for (int i = 0; i < 30; ++i)
        bar->cycle();
    EXPECT_EQ(bar->playerScrollSpeed(), 0);
    EXPECT_GE(bar->itemOffsetY(), low);
    bar->setPlayerScrollSpeed(-1000);
    for (int i = 0; i < 30; ++i)
        bar->cycle();
    EXPECT_EQ(bar->itemOffsetY(), low);
    bar->setPlayerScrollSpeed(1000);
    for (int i = 0; i < 30; ++i)
        bar->cycle();
    EXPECT_EQ(bar->itemOffsetY(), 0);

    // A moved touch sets the speed from half the move and chooses nothing.
    bar->setPlayerScrollSpeed(0);
    const std::size_t sounds = bar->sounds.size();
    ASSERT_TRUE(bar->dispatchTouchBegan({50, 200}));
    ASSERT_TRUE(bar->dispatchTouchMoved({50, 160}));
    EXPECT_FLOAT_EQ(bar->playerScrollSpeed(), -20);
    EXPECT_TRUE(bar->dispatchTouchEnded({50, 160}));
    EXPECT_EQ(bar->sounds.size(), sounds);
    EXPECT_FALSE(bar->hasPendingReport());
    // Touches right of the bar are not taken.
    EXPECT_FALSE(bar->dispatchTouchBegan({150, 100}));
    EXPECT_FALSE(bar->dispatchTouchEnded({150, 100}));
}

// A locked item plays the failure sound and is never reported; the next choice is.
TEST_F(HeadlessMenuBarTest, LockedItemsAreNeverReported) {
    auto bar = makeBar();
    bar->setItemLockItemIndexLock(2, 1, true);
    bar->setItemLockItemIndexLock(2, 4, true);  // out of range
    bar->setItemLockItemIndexLock(-1, 0, true);
    bar->selectMenuTitle(2);
    settle(*bar);
    delegate.picks.clear();
    tap(*bar, 50, itemY(1));
    EXPECT_EQ(bar->sounds.back(), "select_fail.wav");
    EXPECT_EQ(bar->selectedSubIndex(), 1);
    for (int i = 0; i < 10; ++i)
        bar->cycle();
    EXPECT_TRUE(delegate.taken().empty());
    EXPECT_EQ(bar->selectedSubIndex(), -1);
    tap(*bar, 50, itemY(2));
    EXPECT_EQ(bar->sounds.back(), "select03.wav");
    settle(*bar);
    EXPECT_EQ(delegate.taken(), (std::vector<Pick>{{2, 2, "Navigation"}}));
    // Below the visible list the next title is chosen.
    tap(*bar, 50, 325);
    settle(*bar);
    EXPECT_EQ(bar->selectedIndex(), 3);
    EXPECT_TRUE(bar->isSubMenuOpened());  // an item keeps the list open
}

// A disabled bar takes no touch and does not animate, but still sends a pending report.
TEST_F(HeadlessMenuBarTest, DisabledBarStillReports) {
    auto bar = makeBar();
    tap(*bar, 50, 75);
    bar->setIsEnable(false);
    EXPECT_FALSE(bar->dispatchTouchBegan({50, 75}));
    EXPECT_FALSE(bar->dispatchTouchEnded({50, 75}));
    for (int i = 0; i < 6; ++i)
        bar->cycle();
    EXPECT_EQ(delegate.taken(), (std::vector<Pick>{{1, -1, "Gallery"}}));
}

// reloadText takes the texts of the file again and keeps an open list open; a file of
// another shape changes only what both have.
TEST_F(HeadlessMenuBarTest, ReloadTextKeepsTheStructure) {
    auto bar = makeBar();
    bar->selectMenuTitle(0);
    settle(*bar);
    bundle.write("testMenu.xml",
                 "<Menu><Title index=\"0\"><Titletext>Optionen</Titletext>"
                 "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>Lautstaerke</Subtitlelevel1text>"
                 "</Subtitlelevel1></Title></Menu>");
    bar->reloadText();
    EXPECT_EQ(*bar->title(0)->itemText(), "Optionen");
    EXPECT_EQ(*bar->title(0)->child()[0]->itemText(), "Lautstaerke");
    EXPECT_EQ(*bar->title(0)->child()[1]->itemText(), "Music");
    EXPECT_EQ(*bar->title(2)->itemText(), "Play");
    EXPECT_EQ(bar->itemCount(0), 6);
    EXPECT_TRUE(bar->isSubMenuOpened());
}

}  // namespace

namespace {

// The cascaded bar: one row per entry at the row sprite's height, texts as they stand; a
// missing file draws only the background.
class HeadlessCascadedMenuBarTest : public MenuTest {};

TEST_F(HeadlessCascadedMenuBarTest, RowsFromTheFileOverTheBackground) {
    menufixture::write(bundle.file(MenuBar::kAtlasImage),
                       bundle.file(CascadedMenuBar::kAnimations));
    bundle.write("cascaded.xml",
                 "<MenuBar><MenuItem index=\"0\"><MenuItemText>One</MenuItemText></MenuItem>"
                 "<MenuItem index=\"1\"><MenuItemText>Two</MenuItemText></MenuItem></MenuBar>");
    // An item font of blue 8 x 12 glyph boxes.
    platform::Image glyphs(16, 16);
    glyphs.fill(255, 255, 255, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x)
            glyphs.at(x, y)[3] = 255;
    ASSERT_TRUE(platform::writePng(glyphs, bundle.file("itemfont.png")));
    auto font = M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL("itemfont.png", 1,
                                                                              12, 4, true);
    std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 0);
    for (int k = 0; k < M2DTextDrawer::kGlyphCount; ++k)
        table[std::size_t(3 * k + 2)] = 8;
    font->setMatrix(table.data());
    font->setFontRGB(0, 0, 1);
    CascadedMenuBar bar("cascaded.xml", {0, 0, 140, 320});
    bar.setTitleTextDrawerItemTextDrawer(nullptr, font.get());
    ASSERT_EQ(bar.menuItems().size(), 2u);
    EXPECT_EQ(bar.menuItems()[1]->itemName(), "Two");
    EXPECT_EQ(bar.menuItems()[1]->index(), 1);
    EXPECT_FALSE(bar.dispatchTouchBegan({10, 10}));
    bar.draw();
    EXPECT_TRUE(is(60, 10, 255, 128, 0));
    EXPECT_TRUE(is(60, 60, 255, 128, 0));
    EXPECT_TRUE(is(60, 110, 235, 235, 235));
    // Each item's name at (x + 20, row y + 15): three glyphs "One", "Two", then the row again.
    for (int row = 0; row < 2; ++row) {
        const int y = row * 50 + 15 + 6;
        EXPECT_TRUE(is(24, y, 0, 0, 255)) << row;
        EXPECT_TRUE(is(40, y, 0, 0, 255)) << row;
        EXPECT_TRUE(is(60, y, 255, 128, 0)) << row;
    }

    clear();
    CascadedMenuBar empty("nothing.xml", {0, 0, 140, 320});
    EXPECT_TRUE(empty.menuItems().empty());
    EXPECT_TRUE(logged("no menu file nothing.xml"));
    empty.draw();
    EXPECT_TRUE(is(60, 10, 235, 235, 235));
}

// The game's bundle has no animation file for this bar: the entries still come from the menu
// file, and the bar draws nothing instead of using a player that loaded nothing.
TEST_F(HeadlessCascadedMenuBarTest, WithoutItsAnimationFileTheBarDrawsNothing) {
    ASSERT_FALSE(platform::fileExists(bundle.file(CascadedMenuBar::kAnimations)));
    bundle.write("cascaded.xml",
                 "<MenuBar><MenuItem index=\"0\"><MenuItemText>One</MenuItemText></MenuItem>"
                 "</MenuBar>");
    CascadedMenuBar bar("cascaded.xml", {0, 0, 140, 320});
    ASSERT_EQ(bar.menuItems().size(), 1u);
    EXPECT_EQ(bar.menuItems()[0]->itemName(), "One");
    EXPECT_TRUE(logged("cascaded menu bar: no menuui.anu"));
    clear();
    bar.draw();
    EXPECT_TRUE(is(60, 10, 0, 0, 0));
    EXPECT_TRUE(is(60, 60, 0, 0, 0));
}

}  // namespace

namespace {

// Taps from a second thread while this one cycles: every report the delegate hears is whole
// (title, item and name of one choice) and arrives on the cycling thread.
TEST_F(HeadlessMenuBarTest, ChoicesCrossThreadsWhole) {
    auto bar = makeBar();
    std::atomic<bool> done{false};
    std::thread mainThread([&] {
        const float ys[] = {75, 125, 225, 25, 97, 189, 281, 325, 25};
        for (int round = 0; round < 300; ++round) {
            const float y = ys[round % 9];
            bar->dispatchTouchBegan({50, y});
            bar->dispatchTouchEnded({50, y});
            std::this_thread::yield();
        }
        done = true;
    });
    while (!done)
        bar->cycle();
    mainThread.join();
    for (int i = 0; i < 80; ++i)
        bar->cycle();
    const auto picks = delegate.taken();
    ASSERT_FALSE(picks.empty());
    for (const Pick& p : picks) {
        if (p.title == -1) {
            EXPECT_EQ(p.item, -1);
            continue;
        }
        const MenuItem* title = bar->title(p.title);
        ASSERT_TRUE(title);
        const std::string expected =
            p.item == -1 ? *title->itemText() : *title->child()[std::size_t(p.item)]->itemText();
        EXPECT_EQ(p.name, expected) << p;
    }
    for (auto id : delegate.pickThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
