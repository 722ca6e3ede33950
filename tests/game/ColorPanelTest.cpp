// The colour screen's threads and leaving paths without GL: the film's end reaches the game
// thread through the hand-over (also for a missing film), and the artwork is saved on a worker,
// indexed only once its file exists. Its texts: the question asked, renewed on a language
// switch; its buttons die with the run.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "HangGuard.h"
#include "TempDir.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/modes/ColorPanel.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"

namespace {

struct SaveSpy : RaceArtwork {
    bool writeOk = true, albumOk = true;
    std::atomic<int> written{0}, gallery{0};
    std::atomic<bool> offGameThread{false};
    std::thread::id gameThread = std::this_thread::get_id();
    bool saveToJPGWithName(const std::string& name) override {
        ++written;
        offGameThread = std::this_thread::get_id() != gameThread;
        if (!writeOk)
            return false;
        std::ofstream out(*platform::documentsPath(name), std::ios::binary);
        out << "jpeg";
        return bool(out);
    }
    bool saveToGallery(const std::string&) override {
        ++gallery;
        return albumOk;
    }
};

class TestColorPanel : public ColorPanel {
  public:
    using ColorPanel::ColorPanel;
    using ColorPanel::askQuestion;
    using ColorPanel::playButtonsReact;
    using ColorPanel::showsSurvivalCounter;
    using ColorPanel::questionString;
    Timer* timer() const { return gameTimer.get(); }
};

class ColorPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_oldDocs = platform::documentsDir();
        m_oldBundle = platform::bundleDir();
        platform::setDocumentsDir(docs.path());
        platform::setBundleDir(bundle.path());
    }
    void TearDown() override {
        platform::setDocumentsDir(m_oldDocs);
        platform::setBundleDir(m_oldBundle);
    }
    TempDir docs, bundle;
    std::string m_oldDocs, m_oldBundle;
};

TEST_F(ColorPanelTest, FilmEndIsHandedToTheGameThread) {
    for (bool missing : {false, true}) {
        auto panel = std::make_shared<ColorPanel>("colorpanel", 2, 180, "default car", nullptr);
        panel->isMoviePlaying = true;
        panel->isPanelLoading = true;
        if (missing) {
            panel->playMovie("no_such_film.m4v");  // ends at once
        } else {
            panel->cycle();  // the film plays: nothing happens
            EXPECT_TRUE(panel->isMoviePlaying);
            EXPECT_EQ(panel->getGameState(), 0);
            std::thread main([&] { panel->myMovieFinishedCallBack(); });
            main.join();
        }
        EXPECT_TRUE(panel->isMoviePlaying) << "only the game thread clears it";
        panel->cycle();
        EXPECT_FALSE(panel->isMoviePlaying);
        EXPECT_FALSE(panel->isPanelLoading);
        EXPECT_EQ(panel->getGameState(), InGameRules::kObjective) << missing;
    }
}

// A failed album copy fails the save too; the picture and its entry are kept.
TEST_F(ColorPanelTest, ArtworkIsSavedOffTheGameThreadAndIndexedOnlyWhenWritten) {
    for (const auto& [ok, albumOk] : {std::pair{true, true}, {false, true}, {true, false}}) {
        std::filesystem::remove(docs.file("artworkMenu.xml"));
        auto panel = std::make_shared<ColorPanel>("colorpanel", 3, -1, "default car", nullptr);
        auto spy = std::make_unique<SaveSpy>();
        SaveSpy* art = spy.get();
        art->writeOk = ok;
        art->albumOk = albumOk;
        panel->setArtwork(std::move(spy));
        panel->setGameState(InGameRules::kEndScreen);
        panel->cycle();
        panel->selectedTitleIndexWithSubMenuIndexWithMenuName(0, -1, "Save");
        ASSERT_TRUE(panel->isSaving);
        testing_wait::until([&] { return panel->getGameState() == InGameRules::kSaved; },
                            [&] {
                                panel->cycle();
                                if (panel->getGameState() != InGameRules::kSaved)
                                    std::this_thread::yield();
                            });
        ASSERT_EQ(panel->getGameState(), InGameRules::kSaved);
        EXPECT_EQ(art->written.load(), 1);
        EXPECT_TRUE(art->offGameThread.load());
        // The result shows its frames, then the gallery follows.
        for (int i = 1; i < ArtworkPanel::kSavedResultCycles; ++i)
            panel->cycle();
        EXPECT_FALSE(panel->isGoingToRelease());
        panel->cycle();
        EXPECT_TRUE(panel->isGoingToRelease());
        auto items = XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu("artworkMenu.xml", "Artwork");
        if (ok) {
            EXPECT_EQ(items, std::vector<std::string>{panel->savedName});
            EXPECT_EQ(art->gallery.load(), 1);
            EXPECT_EQ(panel->saveFailed, !albumOk);
        } else {
            EXPECT_TRUE(items.empty());
            EXPECT_EQ(art->gallery.load(), 0);
            EXPECT_TRUE(panel->saveFailed);
        }
    }
}

// The question drawn is the one asked; a language switch renews the screen's texts.
TEST_F(ColorPanelTest, QuestionTextFollowsTheFileAndTheLanguage) {
    std::filesystem::create_directories(bundle.file("en"));
    std::filesystem::create_directories(bundle.file("de"));
    bundle.write("en/Localizable.strings",
                 "\"Are You Retry\" = \"Try again?\";\n\"Are You Exit Game\" = \"Leave?\";\n");
    bundle.write("de/Localizable.strings",
                 "\"Are You Retry\" = \"Nochmal?\";\n\"Are You Exit Game\" = \"Verlassen?\";\n");
    GameCanvas canvas;
    canvas.setPreferredLanguage("en");
    TestColorPanel panel("colorpanel", 2, 180, "default car", &canvas);
    panel.load(30);
    panel.askQuestion(InGamePanel::kRetryQuestion);
    EXPECT_EQ(panel.questionString(), "Try again?");
    panel.askQuestion(InGamePanel::kExitQuestion);
    EXPECT_EQ(panel.questionString(), "Leave?");
    panel.switchLanguage("de");
    EXPECT_EQ(panel.questionString(), "Verlassen?");
    panel.askQuestion(InGamePanel::kRetryQuestion);
    EXPECT_EQ(panel.questionString(), "Nochmal?");
}

// Pedals, stability and camera react until the run ends: on the clock in time attack, on the
// twentieth failure in survival.
TEST_F(ColorPanelTest, PlayButtonsDieWithTheRun) {
    TestColorPanel attack("colorpanel", 2, 180, "default car", nullptr);
    attack.load(50);
    EXPECT_TRUE(attack.playButtonsReact());
    attack.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, 1);
    EXPECT_TRUE(attack.playButtonsReact()) << "a hit alone ends nothing in time attack";
    ASSERT_NE(attack.timer(), nullptr);
    attack.timer()->setCurrentTime(0);
    EXPECT_FALSE(attack.playButtonsReact()) << "the clock is over";

    TestColorPanel survival("colorpanel", 3, -1, "default car", nullptr);
    survival.load(50);
    survival.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, 19);
    survival.rules_().cycleCheckWinLose();
    EXPECT_TRUE(survival.playButtonsReact());
    survival.selfExplodeBubbleEventWithBubbleSizeBubbleNum(1.195f, 1);
    survival.rules_().cycleCheckWinLose();
    EXPECT_FALSE(survival.playButtonsReact());
}

// The survival count stands where the result page writes its title: it leaves the display
// when the run ends (the page lists the count). Time attack has none.
TEST_F(ColorPanelTest, SurvivalCountLeavesWhenTheResultPageComes) {
    TestColorPanel attack("colorpanel", 2, 180, "default car", nullptr);
    attack.load(50);
    EXPECT_FALSE(attack.showsSurvivalCounter());

    TestColorPanel survival("colorpanel", 3, -1, "default car", nullptr);
    survival.load(50);
    survival.hitBubbleEventWithBubbleSizeBubbleNum(0.1f, 19);
    survival.rules_().cycleCheckWinLose();
    EXPECT_TRUE(survival.showsSurvivalCounter()) << "19 mistakes: still running";
    survival.selfExplodeBubbleEventWithBubbleSizeBubbleNum(1.195f, 1);
    survival.rules_().cycleCheckWinLose();
    EXPECT_FALSE(survival.showsSurvivalCounter()) << "the 20th ends the run";
}

}  // namespace
