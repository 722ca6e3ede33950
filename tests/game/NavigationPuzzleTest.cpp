// The navigation puzzle's rules: level files, tour building and undo, the meter, the win on
// whole pixels, records and progress, time texts.

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <string>
#include <vector>

#include "DeepDocuments.h"
#include "game/modes/TSPLevel.h"
#include "game/modes/TSPResult.h"
#include "game/modes/TSPTour.h"

namespace {

// An XML property list of the given array items (already in their XML form).
std::vector<std::uint8_t> plistArray(const std::vector<std::string>& items) {
    // Builds the document as text and returns its bytes, so the parser sees the XML form a level
    // file would hold.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (const std::string& item : items) {
        xml += item + "\n";
    }
    xml += "</array>\n</plist>\n";
    return {xml.begin(), xml.end()};
}
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}
std::string integer(int v) { return "<integer>" + std::to_string(v) + "</integer>"; }
// std::to_string writes six decimals, so 1041.5 becomes "1041.500000".
std::string real(double v) { return "<real>" + std::to_string(v) + "</real>"; }
std::string text(const std::string& v) { return "<string>" + v + "</string>"; }

// Five cities: items N, 10 coordinates, 5 tour indices, the optimum: 17 in all.
std::vector<std::string> fiveCities() {
    // Item 0 is the count 5, items 1 to 10 are x, y pairs (city 4 at 250, 200 with its x as the
    // string "250"), items 11 to 15 the tour 0, 1, 4, 2, 3, and item 16 the optimum 1041.5.
    return {integer(5), real(100), real(100), real(400), real(100), real(400), real(300),
            real(100), real(300), text("250"), real(200), integer(0), integer(1),
            integer(4), integer(2), integer(3), real(1041.5)};
}

TEST(TSPLevel, ParsesTheItemsAsLaidOut) {
    std::string error;
    auto level = TSPLevel::parse(plistArray(fiveCities()), &error);
    ASSERT_TRUE(level) << error;
    ASSERT_EQ(level->cities.size(), 5u);
    EXPECT_EQ(level->cities[4], (platform::Point{250.0f, 200.0f}));  // a numeric string
    EXPECT_EQ(level->citySequence, (std::vector<int>{0, 1, 4, 2, 3}));
    EXPECT_FLOAT_EQ(level->shortDistance, 1041.5f);  // the 17th item

    // The same items as a binary property list read the same way.
    plist_t array = plist_new_array();
    // Count 3, cities (0,0), (30,0), (0,40), tour 0, 1, 2, optimum 120 (the triangle's sides 30 +
    // 40 + 50); the count and indices are reals here, not integers.
    for (double v : {3.0, 0.0, 0.0, 30.0, 0.0, 0.0, 40.0, 0.0, 1.0, 2.0, 120.0}) {
        plist_array_append_item(array, plist_new_real(v));
    }
    char* bin = nullptr;
    std::uint32_t length = 0;
    // libplist allocates the binary buffer; it is copied into bytes before free releases it.
    plist_to_bin(array, &bin, &length);
    plist_free(array);
    std::vector<std::uint8_t> bytes(bin, bin + length);
    free(bin);
    level = TSPLevel::parse(bytes, &error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(level->cities.size(), 3u);
    EXPECT_FLOAT_EQ(level->shortDistance, 120.0f);
}

TEST(TSPLevel, RefusesMalformedFiles) {
    // without(16) drops the optimum and leaves 16 items; replaced keeps all 17 items and
    // overwrites one, so each case breaks a single rule.
    auto without = [](std::size_t drop) {
        auto items = fiveCities();
        items.erase(items.begin() + static_cast<long>(drop));
        return items;
    };
    auto replaced = [](std::size_t at, const std::string& item) {
        auto items = fiveCities();
        items[at] = item;
        return items;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"too few items", plistArray(without(16))},
        {"city count past the items", plistArray(replaced(0, integer(9)))},
        {"no cities", plistArray(replaced(0, integer(0)))},
        {"negative count", plistArray(replaced(0, integer(-3)))},
        {"non-numeric string", plistArray(replaced(3, text("east")))},
        {"NUL inside a numeric string", plistArray(replaced(9, text(std::string("25\0" "0", 4))))},
        {"a dictionary item", plistArray(replaced(3, "<dict/>"))},
        {"tour index out of range", plistArray(replaced(13, integer(5)))},
        {"negative tour index", plistArray(replaced(13, integer(-1)))},
        {"empty array", plistArray({})},
        {"not an array", {'<', 'x', '>'}},
        {"no bytes", {}},
        {"XML nested 300,000 deep", plistArray({deepdoc::xmlArrays(300000)})},
        {"binary nested 300,000 deep", bytesOf(deepdoc::binaryStore(300000))},
    };
    // Every case must both fail and fill in the error text.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TSPLevel::parse(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(TSPLevel, CodesNamesAndClamping) {
    // Codes are kept within 0 to 29; the tens digit is the stage and the ones digit the level, so
    // 27 gives stage 2, level 7 and the file "2_7.ts"; 30 clamps to 29 and negatives to 0.
    const int code = TSPLevel::clampLevelCode(27);
    EXPECT_EQ(code / 10, 2);
    EXPECT_EQ(code % 10, 7);
    EXPECT_EQ(TSPLevel::fileName(code / 10, code % 10), "2_7.ts");
    EXPECT_EQ(TSPLevel::mapName(code / 10), "tsmap2.png");
    EXPECT_EQ(TSPLevel::clampLevelCode(30), 29);
    EXPECT_EQ(TSPLevel::clampLevelCode(-4), 0);
    EXPECT_EQ(TSPLevel::clampLevelCode(0), 0);
}

// A square of side 300 plus a centre point, optimum irrelevant here.
TSPTour squareTour() {
    // Four corners with legs of 300 each, so a closed tour in any order round the square is 1200.
    TSPLevelData level;
    level.cities = {{0, 0}, {300, 0}, {300, 300}, {0, 300}};
    level.citySequence = {0, 1, 2, 3};
    level.shortDistance = 1200.0f;
    TSPTour tour;
    tour.load(level);
    return tour;
}

void runMeter(TSPTour& tour, int frames) {
    for (int i = 0; i < frames; ++i) {
        tour.cycleMeter();
    }
}

TEST(TSPTour, BuildingAndClosingTheTour) {
    TSPTour tour = squareTour();
    // Tapping a city starts its touch effect; touchEffectRestart asks for the effect to begin
    // again.
    EXPECT_TRUE(tour.tapCity(1));  // any city can be first
    EXPECT_EQ(tour.touchEffectIndex, 1);
    EXPECT_TRUE(tour.touchEffectRestart);
    EXPECT_FALSE(tour.tapCity(1));  // already in the tour
    EXPECT_TRUE(tour.tapCity(2));
    // After cities 1 and 2 the target distance is one leg, 300.
    EXPECT_FLOAT_EQ(tour.playerNextTravelledDistance, 300.0f);
    EXPECT_FALSE(tour.tapCity(1));  // the first city before all are chosen
    EXPECT_TRUE(tour.tapCity(3));
    EXPECT_FALSE(tour.isAllCheckPointSelected);
    EXPECT_TRUE(tour.tapCity(0));
    EXPECT_TRUE(tour.isAllCheckPointSelected);
    // Once every city is chosen, only the first city of the tour (1) can be pressed.
    EXPECT_TRUE(tour.canPress(1));
    EXPECT_FALSE(tour.canPress(2));
    EXPECT_FALSE(tour.tapCity(2));  // only the first city reacts now
    EXPECT_TRUE(tour.tapCity(1));   // closes the tour
    EXPECT_EQ(tour.playerSelectedList, (std::vector<int>{1, 2, 3, 0, 1}));
    // The closing leg back to city 1 adds the fourth 300, giving 1200.
    EXPECT_FLOAT_EQ(tour.playerNextTravelledDistance, 1200.0f);  // closing leg included
    EXPECT_FALSE(tour.isAllCheckPointSelected);
    EXPECT_TRUE(tour.isGoingToShowResult);
    EXPECT_FALSE(tour.tapCity(3));
}

TEST(TSPTour, UndoRemovesTheLastCityAndTheMeterJumpsDown) {
    TSPTour tour = squareTour();
    // Undo on an empty tour returns false.
    EXPECT_FALSE(tour.removePreviousCheckpint());  // empty: only the length resets
    EXPECT_EQ(tour.playerTravelledDistance, 0.0f);
    for (int c : {0, 1, 2, 3}) {
        tour.tapCity(c);
    }
    // Three legs give 900; at 23 per frame the meter needs 40 frames, so 100 is enough.
    runMeter(tour, 100);
    EXPECT_FLOAT_EQ(tour.playerTravelledDistance, 900.0f);
    ASSERT_TRUE(tour.isAllCheckPointSelected);
    // Removing city 3 takes off the leg 2 to 3, and both the meter and its target drop straight to
    // 600 rather than counting down.
    EXPECT_TRUE(tour.removePreviousCheckpint());
    EXPECT_FALSE(tour.cityCoor[3].isSelected);
    EXPECT_FALSE(tour.isAllCheckPointSelected);
    EXPECT_EQ(tour.playerSelectedList, (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(tour.playerTravelledDistance, 600.0f);
    EXPECT_FLOAT_EQ(tour.playerNextTravelledDistance, 600.0f);
    EXPECT_FALSE(tour.tapCity(0));  // not all chosen any more
    EXPECT_TRUE(tour.tapCity(3));
}

TEST(TSPTour, MeterCountsUpBy23AndTheFinishWaitsForItAndTheEffect) {
    struct Case {
        std::vector<platform::Point> cities;
        int framesToArrive;  // meter frames after the closing tap
    };
    // 46 apart: the closed tour 0, 1, 0 is 92, reached exactly on step 4. 50 apart: 100; four
    // steps give 92, a fifth would give 115, so step 5 stops at 100. Equal points: target 0, one
    // frame.
    const Case cases[] = {
        {{{0, 0}, {46, 0}}, 4},    // 92 = 4 x 23: the last step lands exactly
        {{{0, 0}, {50, 0}}, 5},    // 100: the 5th step would pass the target
        {{{10, 10}, {10, 10}}, 1}, // all legs 0
    };
    for (const Case& c : cases) {
        // Cities, tour {0, 1} and an optimum of 10, which plays no part in these meter checks.
        TSPLevelData level{c.cities, {0, 1}, 10.0f};
        TSPTour tour;
        tour.load(level);
        tour.tapCity(0);
        tour.tapCity(1);
        tour.tapCity(0);
        ASSERT_TRUE(tour.isGoingToShowResult);
        for (int f = 1; f <= c.framesToArrive; ++f) {
            tour.cycleMeter();
            // The meter never runs past its target, and the finish flag is set only on the
            // arriving frame.
            EXPECT_LE(tour.playerTravelledDistance, tour.playerNextTravelledDistance);
            EXPECT_EQ(tour.isGoToFinishGame, f == c.framesToArrive) << f;
        }
        EXPECT_FALSE(tour.isGoingToShowResult);
        EXPECT_FALSE(tour.readyToFinish());  // the closing tap's effect still runs
        // An index of -1 marks the effect as ended; readyToFinish needs both the arrived meter and
        // no running effect.
        tour.touchEffectIndex = -1;
        EXPECT_TRUE(tour.readyToFinish());
    }
}

TEST(TSPTour, MeterDigitsSaturateAtFourNines) {
    TSPTour tour = squareTour();
    tour.playerTravelledDistance = 812.99f;
    // 812.99 shows as 0812 with the fraction dropped; anything beyond 9999 shows as 9999.
    EXPECT_EQ(tour.meterDigits(), (std::array<int, 4>{0, 8, 1, 2}));
    tour.playerTravelledDistance = 12345.0f;
    EXPECT_EQ(tour.meterDigits(), (std::array<int, 4>{9, 9, 9, 9}));
}

TEST(TSPResult, WinsOnWholePixels) {
    const struct {
        float tour;
        bool win;
        int loseBy;
    } cases[] = {{812.2f, true, 0}, {812.99f, true, 0}, {500.0f, true, 0}, {813.0f, false, 1},
                 {900.5f, false, 88}};
    for (const auto& c : cases) {
        // The arguments read as stage 0, level 3, time 40, optimum 812.9, the tour length, no best
        // time and the bonus not claimed. Lengths compare in whole pixels: 812.2 and 812.99 count
        // as 812, within the optimum's 812, so they win; 813 loses by 1; 900.5 loses by 900 - 812
        // = 88.
        TSPResult r = TSPResult::evaluate(0, 3, 40, 812.9f, c.tour, 0, false);
        EXPECT_EQ(r.isGameWin, c.win) << c.tour;
        EXPECT_EQ(r.loseBy, c.loseBy) << c.tour;
        EXPECT_EQ(r.menuFile, c.win ? "TravellingJ5Man_1.xml" : "TravellingJ5Man_0.xml");
        EXPECT_EQ(r.messageKey, c.win ? "TSP Win" : "TSP Lose");
    }
    TSPResult lost = TSPResult::evaluate(0, 4, 40, 812.9f, 813.0f, 0, false);
    EXPECT_FALSE(lost.isNewRecord);
    EXPECT_EQ(lost.socialLevel, 0);  // losing never posts
    EXPECT_EQ(lost.nextLevel, 4);    // and changes no progress
    EXPECT_EQ(TSPResult::formatCount("Too long by %d pixels", 1), "Too long by 1 pixels");
    // Only %d is filled in; %s and %n stay as literal text.
    EXPECT_EQ(TSPResult::formatCount("%s %n %d", 7), "%s %n 7");
}

TEST(TSPResult, RecordsAndProgress) {
    // First win: no best time yet, a new record.
    TSPResult first = TSPResult::evaluate(0, 0, 75, 500.0f, 480.0f, 0, false);
    EXPECT_TRUE(first.isNewRecord);
    EXPECT_EQ(first.strBestTimeDraw, "--------");
    EXPECT_EQ(first.strFinishTimeDraw, "00:01:15");
    EXPECT_EQ(first.nextStage, 0);
    EXPECT_EQ(first.nextLevel, 1);
    // Equal to the record: not new; faster: new.
    EXPECT_FALSE(TSPResult::evaluate(0, 0, 75, 500.0f, 480.0f, 75, false).isNewRecord);
    EXPECT_TRUE(TSPResult::evaluate(0, 0, 74, 500.0f, 480.0f, 75, false).isNewRecord);
    EXPECT_EQ(TSPResult::evaluate(0, 0, 74, 500.0f, 480.0f, 75, false).strBestTimeDraw,
              "00:01:15");

    // Code 9: the next stage opens.
    TSPResult nine = TSPResult::evaluate(0, 9, 30, 500.0f, 480.0f, 0, false);
    EXPECT_EQ(nine.nextStage, 1);
    EXPECT_EQ(nine.nextLevel, 0);
    EXPECT_EQ(nine.socialLevel, 10);
    EXPECT_EQ(TSPResult::evaluate(1, 4, 30, 500.0f, 480.0f, 0, false).socialLevel, 5);
    EXPECT_EQ(TSPResult::evaluate(1, 5, 30, 500.0f, 480.0f, 0, false).socialLevel, 0);

    // Code 27: stage 2 only counts the level up.
    TSPResult twentySeven = TSPResult::evaluate(2, 7, 30, 500.0f, 480.0f, 0, false);
    EXPECT_EQ(twentySeven.nextStage, 2);
    EXPECT_EQ(twentySeven.nextLevel, 8);
    EXPECT_FALSE(twentySeven.showBonus);

    // Code 29: the ending, the bonus once.
    TSPResult last = TSPResult::evaluate(2, 9, 30, 500.0f, 480.0f, 0, false);
    EXPECT_EQ(last.messageKey, "Winning content");
    EXPECT_FLOAT_EQ(last.finishGameTextRatio, 0.8f);
    EXPECT_EQ(last.menuFile, "makingOfMenu.xml");
    EXPECT_TRUE(last.showBonus);
    EXPECT_EQ(last.nextStage, 2);
    EXPECT_EQ(last.nextLevel, 10);
    EXPECT_FALSE(TSPResult::evaluate(2, 9, 30, 500.0f, 480.0f, 0, true).showBonus);
}

TEST(TSPResult, TimeText) {
    // 3725 s is 1 h 2 min 5 s; hours are not capped at two digits, so 360000 s is "100:00:00".
    EXPECT_EQ(TSPResult::timeText(3725), "01:02:05");
    EXPECT_EQ(TSPResult::timeText(0), "00:00:00");
    EXPECT_EQ(TSPResult::timeText(59), "00:00:59");
    EXPECT_EQ(TSPResult::timeText(360000), "100:00:00");
}

}  // namespace

// The bundle's levels through the game's reader: playing the stored tour wins, from any city
// and in either direction.
#include "NavigationLevels.h"

namespace {

// Each level from the bundle tool is written out and parsed back, then its stored tour is tapped
// from each start city in both directions; the tap at k = n returns to the start and closes the
// tour.
TEST(TSPBundleLevels, PlayingTheStoredTourWins) {
    for (int code = 0; code < TSPLevel::kLevelCount; ++code) {
        const int stage = code / 10, level = code % 10;
        std::string error;
        auto bytes = bundle::writeNavigationLevel(bundle::navigationLevel(stage, level), &error);
        auto data = TSPLevel::parse(bytes, &error);
        ASSERT_TRUE(data) << code << ": " << error;
        const int n = static_cast<int>(data->cities.size());
        for (int start = 0; start < n; ++start) {
            for (int direction : {1, -1}) {
                TSPTour tour;
                tour.load(*data);
                for (int k = 0; k <= n; ++k) {
                    // Adding n before the second % keeps the index in 0 to n-1 when going
                    // backwards: for n = 5, start 0, k = 1, (-1 % 5 + 5) % 5 = 4.
                    const int city = data->citySequence[((start + direction * k) % n + n) % n];
                    ASSERT_TRUE(tour.tapCity(city)) << code << " step " << k;
                }
                // 2000 frames at 23 per frame cover a tour of up to 46,000.
                for (int f = 0; f < 2000 && !tour.isGoToFinishGame; ++f) {
                    tour.cycleMeter();
                }
                ASSERT_TRUE(tour.isGoToFinishGame);
                // A rotated or reversed closed tour has the same length as the stored one, so each
                // must count as a win against the stored optimum.
                TSPResult r = TSPResult::evaluate(stage, level, 10, tour.shortDistance,
                                                  tour.playerTravelledDistance, 0, false);
                EXPECT_TRUE(r.isGameWin) << code << " from " << start;
            }
        }
    }
}

}  // namespace
