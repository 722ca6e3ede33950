// The loading screen's digit and progress tables, the records page's formatting and fades, and
// the first screen's one "videosplash".

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/screens/LoadingPanel.h"
#include "game/screens/PreSplash.h"
#include "game/screens/RecordObject.h"
#include "kit/GCEventSender.h"
#include "platform/Application.h"
#include "platform/SystemFont.h"

namespace {

using Place = LoadingPanel::DigitPlace;

// Each row pairs a percentage with the (digit, x) pairs expected from it; digit 10 is the sign,
// which always takes the place after the last digit.
TEST(LoadingPanelTables, DigitsAreRightAlignedInThreePlacesWithTheSignLast) {
    // Word 100 wide, digits 10 wide: places at 230, 240, 250, sign at 260.
    const struct {
        int percentage;
        std::vector<Place> places;
    } rows[] = {
        {0, {{0, 250}, {10, 260}}},
        {5, {{5, 250}, {10, 260}}},
        {45, {{4, 240}, {5, 250}, {10, 260}}},
        {100, {{1, 230}, {0, 240}, {0, 250}, {10, 260}}},
    };
    for (const auto& r : rows) {
        // The last two arguments are the word width and the digit width. Places start at the
        // highest digit, with no leading zeros, so 5 yields only the units place and the sign, and
        // 100 fills all three places.
        EXPECT_EQ(LoadingPanel::digitPlaces(r.percentage, 100, 10), r.places) << r.percentage;
    }
    // x is truncated after adding.
    EXPECT_EQ(LoadingPanel::digitPlaces(7, 100.5f, 10.4f),
              (std::vector<Place>{{7, 251}, {10, 261}}));
}

TEST(LoadingPanelTables, ProgressStepsThroughEightFramesAndStaysOnTheLast) {
    const struct {
        // The rows fit percentage * 8 / 100, truncated. For example, 13 % gives 1.04 and so frame
        // 1, while 12 % gives 0.96 and so frame 0.
        int percentage, frame;
    } rows[] = {{0, 0}, {12, 0}, {13, 1}, {25, 2}, {50, 4}, {99, 7}, {100, 7}};
    for (const auto& r : rows) {
        // 100 % asks for frame 8, past the sheet: the current frame (7 after 99 %) stays.
        EXPECT_EQ(LoadingPanel::progressFrame(r.percentage, 7, 8), r.frame) << r.percentage;
    }
}

// The loading screen's two sizes of the system font share one read of its file.
TEST(LoadingPanelFonts, BothSizesOfTheSystemFontReadItsFileOnce) {
    // The counter is read first, so reads made by earlier tests cancel out of the difference.
    const int before = platform::SystemFont::fontFileReadsForTesting();
    LoadingPanel panel("loading", nullptr);
    panel.load();
    EXPECT_EQ(platform::SystemFont::fontFileReadsForTesting() - before, 1);
    // Unloading after the check keeps this panel's loaded fonts from carrying into later tests.
    panel.unload();
}

TEST(RecordObjectFormat, ConeRowsTimesAndMedals) {
    // The part of a record below 100000 is a time in seconds, shown as minutes, seconds and
    // hundredths: 83.5 becomes 01:23:50. The hundred-thousands digit selects the medal: 3, 2 and 1
    // give animations 11, 12 and 13, and no digit gives -1. A -1 record shows dashes.
    const struct {
        double record;
        const char* text;
        int medal;
    } rows[] = {
        {-1.0, " --:--:--", -1},    {300012.25, "00:12:25", 11}, {200045.5, "00:45:50", 12},
        {100083.5, "01:23:50", 13}, {83.5, "01:23:50", -1},  // no medal
        {400010.0, "00:10:00", 42},  // a higher medal keeps the current animation
    };
    for (const auto& r : rows) {
        EXPECT_EQ(RecordObject::coneTimeText(r.record), r.text) << r.record;
        // 42 is passed as the current animation, which the row with the digit 4 expects back
        // unchanged.
        EXPECT_EQ(RecordObject::medalAnimation(r.record, 42), r.medal) << r.record;
    }
}

TEST(RecordObjectFormat, SurvivalTimesAndPagePosition) {
    // Zero and negative survival times both show the empty-record dashes. 75.25 seconds becomes
    // 01:15:25.
    EXPECT_EQ(RecordObject::survivalTimeText(0), " --:--:--");
    EXPECT_EQ(RecordObject::survivalTimeText(-1), " --:--:--");
    EXPECT_EQ(RecordObject::survivalTimeText(75.25), "01:15:25");
    // These two inputs pin the mapping on both sides of zero; it is not a single offset, since 10
    // maps to 210 but -140 maps to 135.
    EXPECT_EQ(RecordObject::pagePosX(10), 210);
    EXPECT_EQ(RecordObject::pagePosX(-140), 135);
}

TEST(RecordObjectFormat, TableSwitchFadesOutThenIn) {
    RecordObject page("record", nullptr, nullptr);
    page.alphaValue = 1.0f;
    page.recordMode = 2;
    page.setRecordModeWithLevel(1, 2);
    int cycles = 0;
    // The cap of 50 cycles only keeps a page that never switches from hanging the test.
    while (page.recordMode != 1 && cycles < 50) {
        page.cycle();
        ++cycles;
    }
    // The new mode is taken only once the fade out from full alpha has run, which takes 10 to 12
    // cycles.
    EXPECT_GE(cycles, 10);
    EXPECT_LE(cycles, 12);
    EXPECT_EQ(page.recordLevel, 2);
    // After the switch, the page fades back in until isFadeIn clears, and it ends at full alpha.
    while (page.isFadeIn && cycles < 100) {
        page.cycle();
        ++cycles;
    }
    EXPECT_FLOAT_EQ(page.alphaValue, 1.0f);
    // Asked while invisible: taken on the next cycle.
    page.resetRecordObject();
    page.setRecordModeWithLevel(2, 3);
    page.cycle();
    EXPECT_EQ(page.recordMode, 2);
    EXPECT_EQ(page.recordLevel, 3);
}

// Records the names of events sent to the local queue. The network and acceleration overrides
// discard their input.
struct CountingSender : GCEventSender {
    std::vector<std::string> names;
    void addLocalEventIntoLocalQueue(const GCEventPtr& e) override { names.push_back(e->name()); }
    void addLocalEventIntoNetworkQueue(const GCEventPtr&) override {}
    void addAccelerationEventIntoQueue(const GCAcceleration&) override {}
};

TEST(PreSplashTest, IgnoresTouchesFromItsLoadAndPostsVideosplashOnceFromCycle21) {
    auto panel = std::make_shared<PreSplash>("presplash", nullptr, nullptr);
    CountingSender sender;
    panel->setSender(&sender);
    EXPECT_FALSE(platform::Application::isIgnoringInteractionEvents());
    // A load value of 15 leaves interaction events alone, while 20 starts ignoring them.
    panel->load(15);
    EXPECT_FALSE(platform::Application::isIgnoringInteractionEvents());
    panel->load(20);
    EXPECT_TRUE(platform::Application::isIgnoringInteractionEvents());
    // The test ends the ignoring itself, so the process-wide flag does not leak into later tests.
    platform::Application::endIgnoringInteractionEvents();
    // Cycles 1 to 20 must post nothing. The event is expected exactly once in the next five
    // cycles, so later cycles must not repeat it.
    for (int i = 1; i <= 20; ++i) {
        panel->cycle();
    }
    EXPECT_TRUE(sender.names.empty());
    for (int i = 0; i < 5; ++i) {
        panel->cycle();
    }
    EXPECT_EQ(sender.names, std::vector<std::string>{"videosplash"});
    panel->unload();
}

}  // namespace
