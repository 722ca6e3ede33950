// The three driving screens show the speed in one unit, taken from the language: miles per hour
// in English, kilometres per hour otherwise, and a language switch changes it at once.

#include <gtest/gtest.h>

#include "game/canvas/GameCanvas.h"
#include "game/modes/ColorPanel.h"
#include "game/modes/ConeChallengePanel.h"
#include "game/modes/RacePanel.h"
#include "platform/Log.h"

namespace {

// Wraps each driving panel in a thin subclass so the test can read its protected metreMode. The
// fixture mutes logging. Each panel is built on a canvas set to English or German, loaded, read,
// switched to the other language and read again.
template <typename Panel>
struct Exposed : Panel {
    using Panel::Panel;
    int unit() const { return this->metreMode; }
};

class SpeedUnitTest : public ::testing::Test {
  protected:
    // Log output is discarded during each test and restored in TearDown, so the panels' messages
    // stay off stderr.
    void SetUp() override {
        platform::setLogSink([](const std::string&) {});
        platform::setLogToStderr(false);
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
};

TEST_F(SpeedUnitTest, EveryDrivingScreenFollowsTheLanguage) {
    for (const char* lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        GameCanvas canvas;
        canvas.setPreferredLanguage(lang);
        // The expected metreMode is 1 for "en" and 0 for "de".
        const int mph = std::string(lang) == "en" ? 1 : 0;
        // Both race panels share one class and differ only in the second argument, 0 versus 1.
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
        // The switch always goes to the opposite language, so every reading must flip: 1 becomes
        // 0, and 0 becomes 1.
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
