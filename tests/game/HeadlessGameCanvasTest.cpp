// The canvas's fonts on the headless GL, from the built bundle.

#include <gtest/gtest.h>

#include "engine2d/Draw2DFixture.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "platform/Clock.h"
#include "platform/Files.h"

namespace {

class HeadlessGameCanvasTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/qor_numFonts.png")) {
            GTEST_SKIP() << "the bundle is not built";
        }
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
    }
};

// Every font is made once; a second call makes nothing new.
TEST_F(HeadlessGameCanvasTest, LoadTextDrawerMakesTheFontsOnce) {
    auto canvas = GameCanvas::init();
    EXPECT_EQ(canvas->getTextDrawerWithIndex(0), nullptr);
    canvas->loadTextDrawer();
    std::array<std::shared_ptr<M2DTextDrawer>, 5> first;
    for (int i = 0; i < 5; ++i) {
        first[i] = canvas->getTextDrawerWithIndex(i);
        ASSERT_TRUE(first[i]) << i;
        EXPECT_EQ(first[i]->fontHeight(), gameFontInfo(i).height);
        EXPECT_EQ(*first[i]->glyphForCode('0'), gameFontGlyphTable(i)['0' - 33]);
    }
    canvas->loadTextDrawer();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(canvas->getTextDrawerWithIndex(i), first[i]);
    EXPECT_EQ(canvas->getTextDrawerWithIndex(5), nullptr);
}

// The timer draws its text white with the number font; nothing while invisible.
TEST_F(HeadlessGameCanvasTest, TimerDrawsItsDigits) {
    auto canvas = GameCanvas::init();
    canvas->loadTextDrawer();
    auto font = canvas->getTextDrawerWithIndex(NumberFont);
    ASSERT_TRUE(font);
    Timer timer(0, 1, font, 4, 4);
    timer.setCurrentTime(75.5f);
    auto litPixels = [&] {
        int lit = 0;
        for (int y = 4; y < 4 + 12; ++y)
            for (int x = 4; x < 4 + 8 * 9; ++x)
                lit += at(x, y)[0] > 128 && at(x, y)[2] > 128;
        return lit;
    };
    timer.setIsVisible(false);
    timer.draw();
    EXPECT_EQ(litPixels(), 0);
    timer.setIsVisible(true);
    font->setFontRGB(1, 0, 0);  // the timer sets white itself
    timer.draw();
    EXPECT_GT(litPixels(), 20);
}

}  // namespace
