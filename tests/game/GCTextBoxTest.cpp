// The scrolling text box without a GL: rows and pixel scrolling driven through a touch queue,
// and the box drawn into a CPU bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../gestures/GestureFrames.h"
#include "TempDir.h"
#include "engine2d/M2DImage.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/ui/GCTextBox.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace {

// Each row is 10 pixels high, so a 100-pixel box holds 10 rows. This is why displayRows is min(10,
// lineCount).
constexpr int kFontHeight = 10;

// Every glyph 6 wide, at the picture's corner.
void giveGlyphs(M2DTextDrawer& drawer) {
    std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 0);
    for (int k = 0; k < M2DTextDrawer::kGlyphCount; ++k) {
        table[std::size_t(3 * k + 2)] = 6;
    }
    drawer.setMatrix(table.data());
}

// n lines "A", "AA", ... (1 to 5 letters, repeating).
std::string lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += std::string(std::size_t(i % 5 + 1), 'A');
        if (i + 1 < n)
            text += "\n";
    }
    return text;
}

// Drags: each a list of y positions at x 50 (the first is the touch down, the last the lift).
using Drag = std::vector<float>;

// Each drag becomes a down frame at its first y, a move frame for each inner point, a move to its
// last y and a lift there. Even a two-point drag therefore moves the finger before lifting.
void play(GestureFrames& f, const std::vector<Drag>& drags) {
    TouchEventID id = 1;
    for (const Drag& d : drags) {
        f.frame({{'d', id, 50, d.front()}});
        for (std::size_t i = 1; i + 1 < d.size(); ++i)
            f.frame({{'m', id, 50, d[i]}});
        f.frame({{'m', id, 50, d.back()}});
        f.frame({{'u', id, 50, d.back()}});
        // Each drag gets a fresh touch id, so a drag is never read as continuing the previous one.
        ++id;
    }
}

class TextBoxTest : public ::testing::Test {
  protected:
    TextBoxTest() { giveGlyphs(drawer); }
    M2DTextDrawer drawer{0, kFontHeight, 6};
};

// drags are played in order, and startingRow is the first shown row expected afterwards.
struct RowCase {
    const char* name;
    int lineCount;
    std::vector<Drag> drags;
    int startingRow;
};

class TextBoxRows : public TextBoxTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(TextBoxRows, DragsMoveWholeRows) {
    const RowCase& c = GetParam();
    GestureFrames f;
    // The fifth argument asks for a cached picture and the sixth marks a GL box; both are off
    // here, so this box scrolls by whole rows.
    GCTextBox box(&drawer, {0, 0, 100, 100}, lines(c.lineCount), &f.tm, false, false);
    // No line is wider than 30 pixels, so wrapping leaves one row per line.
    ASSERT_EQ(int(box.wrapStr().size()), c.lineCount);
    EXPECT_EQ(box.displayRows(), std::min(10, c.lineCount));
    play(f, c.drags);
    EXPECT_EQ(box.startingRow(), c.startingRow);
}

// With rows 10 pixels high, a 35-pixel drag moves 3 rows and drops the 5-pixel remainder, so a
// further 5 pixels moves nothing. Two 6-pixel moves add up to one row. With 30 lines and 10 shown,
// the start row stops at 20. Dragging up 50 pixels moves 5 rows and dragging down 21 moves back 2,
// giving 3. A downward drag from the top stays at 0, and 4 lines that fit never move.
INSTANTIATE_TEST_SUITE_P(
    Rows, TextBoxRows,
    ::testing::Values(RowCase{"ThreeAndAHalfRowsUpMoveThree", 30, {{90, 55}}, 3},
                      RowCase{"RemainderIsNotCarried", 30, {{90, 55, 50}}, 3},
                      RowCase{"SmallMovesAddUp", 30, {{90, 84, 78}}, 1},
                      RowCase{"NeverPastTheLastPage", 30, {{95, 5}, {95, 5}, {95, 5}}, 20},
                      RowCase{"DownMovesBack", 30, {{90, 40}, {20, 41}}, 3},
                      RowCase{"NotAboveTheFirstRow", 30, {{10, 90}}, 0},
                      RowCase{"ShortTextDoesNotMove", 4, {{90, 10}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextBoxTest, CachedModeScrollsByPixelsAndClamps) {
    GestureFrames f;
    // Here the cache is on and the box is not GL, so the text is drawn once into a picture 30
    // lines times 10 pixels high, and scrolling moves by pixels.
    GCTextBox box(&drawer, {0, 0, 100, 100}, lines(30), &f.tm, true, false);
    ASSERT_TRUE(box.textImgCache());
    EXPECT_EQ(box.textImgCache()->height, 30 * kFontHeight);
    // Dragging from 90 to 65 moves 25 pixels, and dragging from 20 down to 30 moves back 10,
    // leaving 15.
    play(f, {{90, 65}});
    EXPECT_EQ(box.yStartPos(), 25);
    play(f, {{20, 30}});
    EXPECT_EQ(box.yStartPos(), 15);
    // Far past the end: the last line stops at the bottom.
    play(f, {{95, 5}, {95, 5}, {95, 5}});
    EXPECT_EQ(box.yStartPos(), 30 * kFontHeight - 100);
    play(f, {{5, 95}, {5, 95}, {5, 95}, {5, 95}});
    EXPECT_EQ(box.yStartPos(), 0);
}

TEST_F(TextBoxTest, GLBoxScrollsByRowsEvenWhenAskedToCache) {
    GestureFrames f;
    // The GL flag overrides the cache request: no picture is made, and the box scrolls by rows as
    // in the row cases.
    GCTextBox box(&drawer, {0, 0, 100, 100}, lines(30), &f.tm, true, true);
    EXPECT_FALSE(box.isCached());
    EXPECT_FALSE(box.textImgCache());
    play(f, {{90, 55}});
    EXPECT_EQ(box.startingRow(), 3);
}

TEST_F(TextBoxTest, WideMarginsStillWrap) {
    GestureFrames f;
    GCTextBox box(&drawer, {0, 0, 100, 100}, "ABC DEF", &f.tm, false, false);
    // A 60-pixel side margin leaves less width than one glyph, yet each letter still gets a line
    // of its own and the space takes none, so "ABC DEF" becomes 6 lines.
    box.setHorizontalMarginVerticalMargin(60, 0);
    EXPECT_EQ(box.wrapStr().size(), 6u);  // a character a line
    // With no side margin the text is one line again, so only one row is displayed, however much
    // height the vertical margin leaves.
    box.setHorizontalMarginVerticalMargin(0, 20);
    EXPECT_EQ(box.displayRows(), 1);
}

TEST_F(TextBoxTest, WithoutADrawerNothingIsDrawn) {
    std::vector<std::string> log;
    // The sink collects log lines and is cleared again before the asserts, so a failing assert
    // cannot leave it writing into this test's local vector.
    platform::setLogSink([&](const std::string& line) { log.push_back(line); });
    GestureFrames f;
    GCTextBox box(nullptr, {0, 0, 100, 100}, lines(30), &f.tm, false, false);
    EXPECT_TRUE(box.wrapStr().empty());
    play(f, {{90, 10}});
    platform::Image bitmap(120, 120);
    M2DImage::pushContext(&bitmap);
    box.drawTextBoxUsingCGContext();
    M2DImage::popContext();
    platform::setLogSink({});
    // Alpha 0 at the centre shows that nothing was drawn into the fresh bitmap.
    EXPECT_EQ(bitmap.at(50, 50)[3], 0);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("NULL Pointer Exception --> [textDrawer]"), std::string::npos);
}

// Drawn into a CPU bitmap, with a black font picture.
class TextBoxDrawTest : public TextBoxTest {
  protected:
    // The bundle directory is pointed at a temporary folder so that the drawer loads the all-black
    // font picture written there. TearDown restores the directory.
    void SetUp() override {
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        platform::Image font(64, 16);
        font.fill(0, 0, 0, 255);
        ASSERT_TRUE(platform::writePng(font, bundle.file("blackfont.png")));
        quartz = M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL(
            "blackfont.png", 0, kFontHeight, 6, false);
        giveGlyphs(*quartz);
        bitmap = platform::Image(120, 120);
    }
    void TearDown() override { platform::setBundleDir(m_oldBundle); }
    void draw(GCTextBox& box) {
        // The bitmap is refilled before every draw, so pixels from an earlier drawing cannot
        // satisfy a later check.
        bitmap.fill(40, 40, 40, 255);
        M2DImage::pushContext(&bitmap);
        box.drawTextBoxUsingCGContext();
        M2DImage::popContext();
    }
    // Only the red channel is tested: below 60 counts as dark, above 200 as white.
    bool dark(int x, int y) { return bitmap.at(x, y)[0] < 60; }
    bool white(int x, int y) { return bitmap.at(x, y)[0] > 200; }

    TempDir bundle;
    std::string m_oldBundle;
    std::unique_ptr<M2DTextDrawer> quartz;
    platform::Image bitmap;
};

TEST_F(TextBoxDrawTest, RowModeKnobFollowsTheRows) {
    GestureFrames f;
    GCTextBox box(quartz.get(), {0, 0, 100, 100}, lines(30), &f.tm, false, false);
    draw(box);
    EXPECT_TRUE(dark(3, 5));     // "A" of the first line
    EXPECT_TRUE(white(15, 5));   // beyond it
    EXPECT_TRUE(dark(94, 50));   // the track
    EXPECT_TRUE(white(97, 50));  // beside it, away from the knob
    // While the first row is shown, the 10 by 10 knob sits at the top of the track at x 90.
    EXPECT_EQ(box.lastKnob(), (platform::Rect{90, 0, 10, 10}));
    play(f, {{95, 5}, {95, 85}});  // 9 rows, then one more
    ASSERT_EQ(box.startingRow(), 10);
    draw(box);
    EXPECT_TRUE(dark(3, 5) && dark(3, 15));
    EXPECT_TRUE(white(9, 5));  // line 10 is "A"
    EXPECT_TRUE(dark(9, 15));  // line 11 is "AA"
    // p = 10 * 100 / 20 = 50: knob top (100 - 10) * 50 / 100.
    EXPECT_EQ(box.lastKnob(), (platform::Rect{90, 45, 10, 10}));
    EXPECT_TRUE(dark(95, 50));
    EXPECT_TRUE(white(97, 20));
}

TEST_F(TextBoxDrawTest, NoBarWhenTurnedOffOrTheTextFits) {
    GestureFrames f;
    GCTextBox box(quartz.get(), {0, 0, 100, 100}, lines(30), &f.tm, false, false);
    // With the bar turned off, the track column stays white.
    box.setDrawScrollBar(false);
    draw(box);
    EXPECT_TRUE(white(94, 50));
    GCTextBox fits(quartz.get(), {0, 0, 100, 100}, lines(5), &f.tm, false, false);
    draw(fits);
    // Five lines fit in the box, so no bar is drawn; the fifth line spans y 40 to 50.
    EXPECT_TRUE(white(94, 50));
    EXPECT_TRUE(dark(3, 45));  // its last line
}

TEST_F(TextBoxDrawTest, CachedModeDrawsThePictureScrolled) {
    GestureFrames f;
    GCTextBox box(quartz.get(), {0, 0, 100, 100}, lines(30), &f.tm, true, false);
    // With no margins, the picture starts at the box's corner, which the pixel offsets below rely
    // on.
    box.setHorizontalMarginVerticalMargin(0, 0);
    draw(box);
    EXPECT_TRUE(dark(3, 5));
    EXPECT_TRUE(white(9, 5));
    play(f, {{90, 65}});  // 25 pixels: line 2 ("AAA", 18 wide) now covers y -5 to 5
    draw(box);
    EXPECT_TRUE(dark(15, 2));
    EXPECT_TRUE(white(20, 2));
    EXPECT_TRUE(dark(20, 7));  // line 3, 24 wide, from y 5
    EXPECT_TRUE(white(27, 7));
    EXPECT_TRUE(dark(94, 50));
}

TEST_F(TextBoxDrawTest, CachedShortTextSitsAtTheBottomAfterADrag) {
    GestureFrames f;
    // Three lines make a picture only 30 pixels high. Before any drag it is drawn at the top, with
    // the knob and the track.
    GCTextBox box(quartz.get(), {0, 0, 100, 100}, lines(3), &f.tm, true, false);
    draw(box);
    EXPECT_TRUE(dark(3, 5));  // at the top
    EXPECT_EQ(box.lastKnob(), (platform::Rect{90, 0, 10, 10}));
    EXPECT_TRUE(dark(94, 50));
    // Any drag clamps yStartPos to 30 - 100 = -70. This moves the picture down 70 pixels, and the
    // bar is no longer drawn.
    play(f, {{90, 85}});
    EXPECT_EQ(box.yStartPos(), 30 - 100);
    draw(box);
    EXPECT_TRUE(white(3, 5));
    EXPECT_TRUE(dark(3, 75));    // the first line, 70 down
    EXPECT_TRUE(white(94, 50));  // no bar
}

}  // namespace
