// One time, one text: every page that shows a time, and the score uploaded, read the same
// hundredths of it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/modes/ColorModeRules.h"
#include "game/modes/ConeRules.h"
#include "game/modes/TSPResult.h"
#include "game/modes/TravelingSalesmanPanel.h"
#include "game/pages/LeaderboardObject.h"
#include "game/screens/RecordObject.h"
#include "platform/Log.h"

namespace {

struct TimeCase {
    double seconds;
    int hundredths;
    const char* text;
};

// Most of these doubles lie just below their hundredth (0.29 is 0.28999...) or their half
// (1.005 is 1.00499..., and so is 59.995 once stored in a record); 59.995 and 59.996 round up
// across a minute.
const TimeCase kTimes[] = {
    {0.0, 0, "00:00:00"},       {0.004, 0, "00:00:00"},        {0.005, 1, "00:00:01"},
    {0.29, 29, "00:00:29"},     {1.005, 101, "00:01:01"},      {2.675, 268, "00:02:68"},
    {0.57, 57, "00:00:57"},     {0.58, 58, "00:00:58"},        {1.13, 113, "00:01:13"},
    {4.35, 435, "00:04:35"},    {8.2, 820, "00:08:20"},        {9.95, 995, "00:09:95"},
    {33.33, 3333, "00:33:33"},  {59.994, 5999, "00:59:99"},    {59.995, 6000, "01:00:00"},
    {59.996, 6000, "01:00:00"}, {1234.56, 123456, "20:34:56"}, {99999.99, 9999999, "1666:39:99"},
};

}  // namespace

TEST(TimeText, HundredthsRoundToTheNearestAndStayInRange) {
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Timer::hundredths(c.seconds), c.hundredths);
        EXPECT_EQ(Timer::minutesText(c.seconds), c.text);
        EXPECT_EQ(Timer::hundredthsText(c.hundredths), c.text);
        EXPECT_EQ(Timer::wholeSeconds(c.seconds), c.hundredths / 100);
    }
    const struct {
        double seconds;
        int hundredths;
    } outside[] = {
        {-0.5, 0},
        {-1e300, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {21474836.47, Timer::kMaxHundredths},
        {1e12, Timer::kMaxHundredths},
        {std::numeric_limits<double>::infinity(), Timer::kMaxHundredths},
    };
    for (const auto& c : outside) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Timer::hundredths(c.seconds), c.hundredths);
    }
    EXPECT_EQ(Timer::minutesText(1e12), "357913:56:47");
    EXPECT_EQ(Timer::minutesText(-3.0), "00:00:00");
    EXPECT_EQ(Timer::hundredthsText(-5), "00:00:00");
}

// A cone run: the result page, the records page, the social post, the upload and the
// leaderboard that shows the uploaded score, for every medal's record encoding.
TEST(TimeText, ConeTimeReadsTheSameOnEveryPageAndInTheUpload) {
    for (const TimeCase& c : kTimes) {
        for (int medal = 0; medal <= 3; ++medal) {
            SCOPED_TRACE(std::to_string(c.seconds) + " medal " + std::to_string(medal));
            std::array<double, cone::kRecordPlaces> places;
            places.fill(-1.0);
            ASSERT_EQ(cone::insertRecord(places, medal, c.seconds), 0);
            const double record = places[0];
            const int score = GameCanvas::coneUploadScore(record);
            EXPECT_EQ(score, c.hundredths);
            EXPECT_EQ(cone::timeHundredths(c.seconds), c.hundredths);
            EXPECT_EQ(cone::timeText(c.seconds), c.text);  // the clock and the result total
            EXPECT_EQ(RecordObject::coneTimeText(record), c.text);
            EXPECT_EQ(LeaderboardObject::timeText(std::to_string(score)), c.text);
            if (const auto post = cone::socialPost(std::max(medal, 2), c.seconds)) {
                EXPECT_EQ(post->timeText, c.text);
            } else {
                ADD_FAILURE() << "a silver or gold run is posted";
            }
        }
    }
}

// A survival game: the result page shows the clock's text, the records page the stored time.
TEST(TimeText, SurvivalTimeReadsTheSameOnTheResultAndRecordsPages) {
    for (const TimeCase& c : kTimes) {
        if (c.seconds <= 0) {
            continue;  // no time yet: the records page shows dashes
        }
        SCOPED_TRACE(c.seconds);
        std::vector<int> scores(5, 0);
        std::vector<double> times(5, -1.0);
        const int place = ColorModeRules::insertRecord(scores, 100, &times, c.seconds);
        ASSERT_GE(place, 0);
        EXPECT_EQ(RecordObject::survivalTimeText(times[std::size_t(place)]), c.text);
        EXPECT_EQ(Timer::minutesText(c.seconds), c.text);
    }
}

// A navigation tour shows whole seconds: the screen's own finish reads its clock as the clock
// shows it (rounded to the hundredth, not cut), and the result, the stored time, the record and
// the social post read the same. The clock keeps a float's time here (as the screen sets it);
// 0.996, 59.996 and 3599.995 are where cutting the seconds would show one less.
TEST(TimeText, NavigationFinishReadsTheClockAsItShows) {
    const struct {
        float seconds;
        int shown;
        const char* text;
    } times[] = {
        {0.004f, 0, "00:00:00"},       {0.996f, 1, "00:00:01"},        {4.35f, 4, "00:00:04"},
        {59.995f, 59, "00:00:59"},     {59.996f, 60, "00:01:00"},      {62.2f, 62, "00:01:02"},
        {3599.995f, 3600, "01:00:00"}, {99999.99f, 99999, "27:46:39"},
    };
    // The console, caught for the run and put back however the test ends.
    struct Console {
        Console() {
            platform::setLogSink([this](const std::string& line) { text += line + "\n"; });
            platform::setLogToStderr(false);
        }
        ~Console() {
            platform::setLogSink(nullptr);
            platform::setLogToStderr(true);
        }
        std::string text;
    } console;
    for (const auto& c : times) {
        SCOPED_TRACE(c.seconds);
        console.text.clear();
        GameCanvas canvas;
        std::vector<std::string> posts;
        TravelingSalesmanPanel panel("tjm", 1, "default car", &canvas, 4);  // level 5: posted
        panel.socialPost = [&posts](int level, const std::string& time) {
            posts.push_back(std::to_string(level) + " " + time);
        };
        panel.load(20);  // the clock
        ASSERT_TRUE(panel.gameTimer);
        panel.gameTimer->setCurrentTime(c.seconds);
        panel.tour.shortDistance = 400.0f;
        panel.tour.playerTravelledDistance = 400.0f;
        panel.finishGame();
        ASSERT_TRUE(panel.isGameWin);
        EXPECT_EQ(Timer::hoursText(panel.gameTimer->remainTime()), c.text);  // the clock
        EXPECT_EQ(panel.result.strFinishTimeDraw, c.text);
        EXPECT_EQ(canvas.tjmTime, c.shown);
        EXPECT_EQ(canvas.tjmTimeRecords[4], c.shown);
        EXPECT_EQ(TSPResult::timeText(canvas.tjmTimeRecords[4]), c.text);  // the records page
        EXPECT_EQ(posts, std::vector<std::string>{std::string("5 ") + c.text});
        EXPECT_NE(console.text.find("level 4 won in " + std::to_string(c.shown) + " s"),
                  std::string::npos)
            << console.text;
    }
}
