// The CPU drawing context: the thread's context stack, clipping and transforms of pictures, and
// the system font's wrapped, centred text.

#include <gtest/gtest.h>

#include <string>

#include "platform/BitmapContext.h"
#include "platform/SystemFont.h"

namespace {

using platform::BitmapContext;
using platform::Image;

// Builds a w×h picture filled with one colour at alpha 255, so every pixel it covers is drawn
// fully opaque.
Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image image(w, h);
    image.fill(r, g, b, 255);
    return image;
}

TEST(BitmapContext, StackClipAndTransform) {
    // No context is current before the push, so current() must be null here and again after the
    // matching pop.
    EXPECT_EQ(BitmapContext::current(), nullptr);
    Image target(40, 20);
    BitmapContext::push(&target);
    ASSERT_NE(BitmapContext::current(), nullptr);
    EXPECT_EQ(BitmapContext::current()->target(), &target);
    BitmapContext& c = *BitmapContext::current();
    const Image red = solid(4, 4, 255, 0, 0);
    c.saveGState();
    c.clipToRect({0, 0, 10, 20});
    c.drawImageInRect(red, {0, 0, 40, 20}, 1.0f);  // only the left 10 columns
    c.restoreGState();
    // Column 9 is the last one inside the 10-wide clip and is red. Column 10 lies outside it and
    // keeps the target's starting alpha of 0.
    EXPECT_EQ(target.at(9, 10)[0], 255);
    EXPECT_EQ(target.at(10, 10)[3], 0);
    // Moved by 20: the picture lands at 20..29.
    c.concatCTM({1, 0, 0, 1, 20, 0});
    // Without a save, this draw uses the translated state: the 10×10 rectangle covers columns
    // 20..29.
    c.drawImageInRect(solid(2, 2, 0, 0, 255), {0, 0, 10, 10}, 0.5f);
    // At opacity 0.5, the blue channel of 255 is expected as 128, half of 255 rounded up.
    EXPECT_EQ(target.at(25, 5)[2], 128);
    // Column 15 lies left of the moved rectangle, so nothing is drawn there.
    EXPECT_EQ(target.at(15, 5)[3], 0);
    c.restoreGState();  // the first state stays
    BitmapContext::pop();
    EXPECT_EQ(BitmapContext::current(), nullptr);
    BitmapContext::pop();  // harmless
}

TEST(SystemFont, WrapsAtWordsAndCentresInsideTheRectangle) {
    auto font = platform::SystemFont::fontWithNameSize("Arial", 20);
    ASSERT_TRUE(font) << "a TrueType face (DejaVu Sans) is needed";
    const std::string tip = "Tilt the device to steer and tap the screen to open the menu bar.";
    const auto lines = font->wrap(tip, 200);
    // At 200 wide, the tip must break into three or more lines.
    ASSERT_GE(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_LE(font->sizeWithString(line).width, 200.0f) << line;
    }
    // A newline forces a break even when both words would fit on one 400-wide line.
    EXPECT_EQ(font->wrap("one\ntwo", 400), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(font->wrap("Supercalifragilistic", 10).size(), 1u);  // a long word stands alone

    Image target(480, 320);
    BitmapContext context(&target);
    const platform::Rect rect{40, 100, 400, 200};
    context.drawTextInRect(*font, "Short tip", rect, {0, 0, 0, 1});
    // Start values lie outside the picture, so the first inked pixel sets all three bounds. Only
    // pixels above half alpha count as ink.
    int left = 480, right = -1, top = 320;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 480; ++x) {
            if (target.at(x, y)[3] > 128) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
            }
        }
    }
    ASSERT_GT(right, left);
    // Rect {40, 100, 400, 200} has its horizontal centre at 40 + 400 / 2 = 240. The ink's centre
    // must lie within 3 pixels of it.
    EXPECT_NEAR((left + right) / 2.0, 240, 3);
    EXPECT_GE(top, 100);
    // The ink starts at or below the rectangle's top of 100 and within 25 rows of it.
    EXPECT_LT(top, 125);
}

}  // namespace
