// A line of German text with umlauts from the built bundle's strings, mapped through
// "font.xml" and drawn with its title font; saved as build/captures/german_text.png.

#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine2d/Draw2DFixture.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Image.h"
#include "platform/StringsTable.h"

namespace {

class HeadlessBundleTextTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped())
            return;
        if (!platform::fileExists(std::string(QORJ5_BUILD_DIR) + "/bundle/font.xml")) {
            GTEST_SKIP() << "the bundle is not built";
        }
        platform::setBundleDir(std::string(QORJ5_BUILD_DIR) + "/bundle");
        platform::setDocumentsDir(docs.path());
    }
    // Lit pixels (red channel over 128) in a rectangle.
    int lit(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y)[0] > 128;
        return n;
    }
    void save(const std::string& name) {
        platform::Image image(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const auto p = at(x, y);
                std::uint8_t* d = image.at(x, y);
                d[0] = std::uint8_t(p[0]), d[1] = std::uint8_t(p[1]), d[2] = std::uint8_t(p[2]),
                d[3] = 255;
            }
        const std::string dir = std::string(QORJ5_BUILD_DIR) + "/captures";
        platform::makeDirectories(dir);
        platform::writePng(image, dir + "/" + name);
    }
    TempDir docs;
};

TEST_F(HeadlessBundleTextTest, GermanUmlautsDrawFromTheSpecialGlyphs) {
    auto canvas = GameCanvas::init();
    canvas->preLoad();
    canvas->setPreferredLanguage("de");
    canvas->loadTextDrawer();
    auto title = canvas->getTextDrawerWithIndex(TitleFont);
    auto item = canvas->getTextDrawerWithIndex(ItemFont);
    ASSERT_TRUE(title && item);
    const std::string menu = canvas->getString("Main Menu");  // "Hauptmenü"
    ASSERT_NE(menu, "Hauptmenü") << "ü is not mapped to a font code";
    title->setFontRGB(1, 1, 1);
    item->setFontRGB(1, 1, 1);
    title->drawStringWithStringXYRatio(menu, 4, 4, 1);
    title->drawStringWithStringXYRatio("Hauptmenu", 4, 34, 1);
    item->drawStringWithStringXYRatio(canvas->getString("Reset"), 4, 70, 1);  // "Zurücksetzen"
    item->drawStringWithStringXYRatio(canvas->getString("Language"), 4, 90, 1);
    save("german_text.png");
    // Same width (ü and u are one cell each in this font), different last glyph: the dots.
    const int head = title->getFontWidthRatio("Hauptmen", 1);
    const int w = title->getFontWidthRatio(menu, 1);
    ASSERT_GT(w, head);
    EXPECT_GT(lit(4, 4, 4 + head, 26), 100);                               // the letters before
    EXPECT_GT(lit(4 + head, 4, 4 + w, 26), 10);                            // ü drawn
    EXPECT_GT(lit(4 + head, 4, 4 + w, 10), lit(4 + head, 34, 4 + w, 40));  // its dots
    EXPECT_GT(lit(4, 70, 100, 85), 60);
}

}  // namespace
