// The cone challenge screen without its course: the result is scored once per run (medal,
// opened level, record place, upload flag), a retry scores again, and the restart veil and
// timer follow the 40-frame count-down.

#include <gtest/gtest.h>

#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "TempDir.h"
#include "game/modes/ColorPanel.h"
#include "game/modes/ConeChallengePanel.h"
#include "game/modes/RacePanel.h"
#include "game/pages/LeaderboardObject.h"
#include "game/screens/RecordObject.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

class TestConePanel : public ConeChallengePanel {
  public:
    using ConeChallengePanel::ConeChallengePanel;
    using ConeChallengePanel::askQuestion;
    using ConeChallengePanel::questionString;
    Timer* timer() const { return gameTimer.get(); }
};

// A screen whose speed unit the test reads.
template <typename Panel>
struct Exposed : Panel {
    using Panel::Panel;
    int unit() const { return this->metreMode; }
};

class ConeChallengeScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogSink([](const std::string&) {});
        platform::setLogToStderr(false);
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    GameCanvas canvas;
};

TEST_F(ConeChallengeScreenTest, ResultScoredOncePerRun) {
    canvas.coneChallengeCurLevel = 3;
    TestConePanel p("cone", 3, "car", &canvas);
    p.load(50);
    ASSERT_NE(p.timer(), nullptr);
    p.timer()->setCurrentTime(79.5);
    p.setGameState(InGameRules::kResult);
    EXPECT_EQ(p.medal, 3);
    EXPECT_DOUBLE_EQ(p.finalTime, 79.5);
    EXPECT_EQ(canvas.coneChallengeCurLevel, 4);
    EXPECT_DOUBLE_EQ(canvas.getConeRecord(10), 300079.5);
    EXPECT_TRUE(canvas.uploadFlag[2]);
    // Entering the result state again (a resume) stores nothing more.
    p.setGameState(InGameRules::kResult);
    EXPECT_DOUBLE_EQ(canvas.getConeRecord(11), -1.0);
    // A retry is a new run: a slower time takes the second place, without an upload flag.
    canvas.uploadFlag[2] = false;
    p.restartGame();
    p.timer()->setCurrentTime(100.0);
    p.setGameState(InGameRules::kResult);
    EXPECT_EQ(p.medal, 2);
    EXPECT_DOUBLE_EQ(canvas.getConeRecord(11), 200100.0);
    EXPECT_FALSE(canvas.uploadFlag[2]);
    // Bronze opens nothing.
    p.restartGame();
    p.timer()->setCurrentTime(150.0);
    p.setGameState(InGameRules::kResult);
    EXPECT_EQ(p.medal, 1);
    EXPECT_EQ(canvas.coneChallengeCurLevel, 4);
}

// A finished run's time reads the same on the result page (the clock, the time driven and the
// total), on the records page and, through the uploaded score, on the leaderboard: each rounds
// to the nearest hundredth. The doubles of these times lie just below their hundredths.
TEST_F(ConeChallengeScreenTest, RunTimeReadsTheSameOnEveryPageAndInTheUpload) {
    const struct {
        double time;
        const char* text;
        int score;
    } cases[] = {
        {5.43, "00:05:43", 543},       {24.35, "00:24:35", 2435},
        {59.99, "00:59:99", 5999},     {12.996, "00:13:00", 1300},  // up across a second
        {59.996, "01:00:00", 6000},    // and across a minute
        {83.5, "01:23:50", 8350},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        GameCanvas fresh;
        TestConePanel p("cone", 1, "car", &fresh);
        p.load(50);
        ASSERT_NE(p.timer(), nullptr);
        // The time driven, no penalty: what the run ends with.
        p.finalTime = c.time;
        p.medal = cone::medalFor(1, c.time);
        p.saveRecord();
        const double record = fresh.getConeRecord(0);
        ASSERT_GE(record, 0.0);
        const int score = GameCanvas::coneUploadScore(record);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(p.resultTotalText(), c.text);
        EXPECT_EQ(Timer::minutesText(c.time), c.text);  // the clock and the time driven
        EXPECT_EQ(RecordObject::coneTimeText(record), c.text);
        EXPECT_EQ(LeaderboardObject::timeText(std::to_string(score)), c.text);
    }
}

TEST_F(ConeChallengeScreenTest, LevelOutsideTheTablesIsRefused) {
    TestConePanel high("cone", 9, "car", &canvas);
    EXPECT_EQ(high.level, 1);
    TestConePanel low("cone", 0, "car", &canvas);
    EXPECT_EQ(low.level, 1);
    TestConePanel ok("cone", 5, "car", &canvas);
    EXPECT_EQ(ok.level, 5);
}

TEST_F(ConeChallengeScreenTest, RestartVeilAndTimer) {
    TestConePanel p("cone", 2, "car", &canvas);
    p.load(50);
    p.timer()->setCurrentTime(42.0);
    p.restartGame();
    EXPECT_EQ(p.getGameState(), InGameRules::kPlaying);
    EXPECT_DOUBLE_EQ(p.timer()->remainTime(), 0.0);
    float peak = 0.0f;
    int frames = 0;
    while (p.restartSequence.running() && frames < 100) {
        p.cycle();
        peak = std::max(peak, p.screenAlpha);
        ++frames;
        if (p.restartSequence.running()) {
            EXPECT_DOUBLE_EQ(p.timer()->remainTime(), 0.0) << "frame " << frames;
        }
    }
    EXPECT_EQ(frames, 40);
    EXPECT_NEAR(peak, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.screenAlpha, 0.0f);
}

// The question drawn is the one asked (retry or exit); a language switch on the in-game options
// page renews the cone's own texts and the banners' words.
TEST_F(ConeChallengeScreenTest, QuestionTextFollowsTheFileAndTheLanguage) {
    TempDir bundle;
    const std::string oldBundle = platform::bundleDir();
    platform::setBundleDir(bundle.path());
    std::filesystem::create_directories(bundle.file("en"));
    std::filesystem::create_directories(bundle.file("de"));
    bundle.write("en/Localizable.strings",
                 "\"Are You Retry\" = \"Try again?\";\n\"Are You Exit Game\" = \"Leave?\";\n"
                 "\"Cone Success\" = \"Passed\";\n");
    bundle.write("de/Localizable.strings",
                 "\"Are You Retry\" = \"Nochmal?\";\n\"Are You Exit Game\" = \"Verlassen?\";\n"
                 "\"Cone Success\" = \"Geschafft\";\n");
    canvas.setPreferredLanguage("en");
    {
        TestConePanel p("cone", 1, "car", &canvas);
        p.load(30);
        p.load(90);
        p.askQuestion(InGamePanel::kRetryQuestion);
        EXPECT_EQ(p.questionString(), "Try again?");
        p.askQuestion(InGamePanel::kExitQuestion);
        EXPECT_EQ(p.questionString(), "Leave?");
        p.switchLanguage("de");
        EXPECT_EQ(p.questionString(), "Verlassen?");
        p.askQuestion(InGamePanel::kRetryQuestion);
        EXPECT_EQ(p.questionString(), "Nochmal?");
        EXPECT_EQ(p.effectString(4), "Geschafft");
    }
    platform::setBundleDir(oldBundle);
}

// The three driving screens show the speed in one unit, taken from the language: miles per hour
// in English, kilometres per hour otherwise, and a language switch changes it at once.
TEST_F(ConeChallengeScreenTest, EveryDrivingScreenShowsTheSpeedInTheLanguagesUnit) {
    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        GameCanvas canvas;  // one per language
        canvas.setPreferredLanguage(lang);
        const int mph = std::string(lang) == "en" ? 1 : 0;
        Exposed<RacePanel> free("race", 0, "car", &canvas);
        Exposed<RacePanel> art("race", 1, "car", &canvas);
        Exposed<ConeChallengePanel> cone("cone", 1, "car", &canvas);
        Exposed<ColorPanel> colour("colour", 2, 180, "car", &canvas);
        for (InGamePanel* p : std::initializer_list<InGamePanel*>{&free, &art, &cone, &colour}) {
            p->load(30);
        }
        EXPECT_EQ(free.unit(), mph);
        EXPECT_EQ(art.unit(), mph);
        EXPECT_EQ(cone.unit(), mph);
        EXPECT_EQ(colour.unit(), mph);
        const char* other = mph ? "de" : "en";
        for (InGamePanel* p : std::initializer_list<InGamePanel*>{&free, &art, &cone, &colour}) {
            p->switchLanguage(other);
        }
        EXPECT_EQ(free.unit(), 1 - mph);
        EXPECT_EQ(art.unit(), 1 - mph);
        EXPECT_EQ(cone.unit(), 1 - mph);
        EXPECT_EQ(colour.unit(), 1 - mph);
    }
}

}  // namespace
