// The draw recorder and the layout check over a recorded frame: a dark text on a dark row, a
// text under a later picture, a text off the screen, a picture under a cover and a picture
// across the screen's edge are each found; a well-placed frame, a backdrop under a cover and a
// picture cut by a list's clip are not; nothing is recorded while the recorder is off.
#include <gtest/gtest.h>

#include <sstream>

#include "Draw2DFixture.h"
#include "engine2d/M2DClip.h"
#include "engine2d/M2DDrawRecorder.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DTextDrawer.h"
#include "layout/LayoutCheck.h"
#include "platform/Image.h"

namespace {

class HeadlessDrawRecorderTest : public Headless2DDrawTest {
  protected:
    int targetWidth() const override { return 480; }
    int targetHeight() const override { return 320; }

    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        M2DDrawRecorder::setEnabled(true);
        M2DDrawRecorder::clear();
        // White glyph boxes, 8 wide and 12 high, every code the same glyph.
        platform::Image font(16, 16);
        font.fill(255, 255, 255, 0);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 8; ++x) {
                font.at(x, y)[3] = 255;
            }
        }
        ASSERT_TRUE(platform::writePng(font, bundle.file("font.png")));
        // A 64 x 32 opaque board and a 64 x 64 frame with a 4-texel border around a clear hole.
        platform::Image board(64, 32);
        board.fill(40, 80, 160, 255);
        ASSERT_TRUE(platform::writePng(board, bundle.file("board.png")));
        platform::Image frame(64, 64);
        frame.fill(200, 200, 200, 0);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (x < 4 || y < 4 || x >= 60 || y >= 60) {
                    frame.at(x, y)[3] = 255;
                }
            }
        }
        ASSERT_TRUE(platform::writePng(frame, bundle.file("frame.png")));
        text = M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL("font.png", 1, 12, 4,
                                                                            true);
        std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 0);
        for (int k = 0; k < M2DTextDrawer::kGlyphCount; ++k) {
            table[std::size_t(3 * k + 2)] = 8;
        }
        text->setMatrix(table.data());
    }
    void TearDown() override {
        text.reset();
        M2DDrawRecorder::setEnabled(false);
        M2DDrawRecorder::clear();
        Headless2DDrawTest::TearDown();
    }

    std::vector<std::string> faults() {
        std::ostringstream out;
        M2DDrawRecorder::write(M2DDrawRecorder::records(), out);
        return layout::check(layout::parse(out.str()));
    }

    static int countWith(const std::vector<std::string>& faults, const std::string& a,
                         const std::string& b) {
        int n = 0;
        for (const auto& f : faults) {
            n += f.find(a) != std::string::npos && f.find(b) != std::string::npos;
        }
        return n;
    }

    std::unique_ptr<M2DTextDrawer> text;
};

}  // namespace

TEST_F(HeadlessDrawRecorderTest, EachRuleFindsItsFault) {
    // A dark row with a black text; a white text on black is fine.
    M2DOpenGLImage::drawAreaWithRectColor({0, 20, 480, 40}, {0.12f, 0.12f, 0.14f, 1});
    text->setFontRGB(0, 0, 0);
    text->drawStringWithStringXYRatio("Rank", 20, 30, 1);
    text->setFontRGB(1, 1, 1);
    text->drawStringWithStringXYRatio("Fine", 20, 80, 1);
    // A white text under a board drawn after it.
    text->drawStringWithStringXYRatio("Hidden", 20, 150, 1);
    auto board = M2DOpenGLImage::initWithPathRowColData("board.png", 1, 1, {});
    ASSERT_TRUE(board);
    board->setPositionWithXY(40, 140);
    board->draw();
    // A text running off the right edge.
    text->drawStringWithStringXYRatio("Away", 460, 200, 1);
    // A text inside a frame drawn after it: the frame's hole leaves it readable.
    text->drawStringWithStringXYRatio("Frame", 218, 250, 1);
    auto frame = M2DOpenGLImage::initWithPathRowColData("frame.png", 1, 1, {});
    ASSERT_TRUE(frame);
    frame->setPositionWithXY(208, 226);
    frame->draw();
    // A board under a cover (a tab, a badge) drawn after it; a backdrop strip as tall as the
    // screen may lie under the cover.
    board->setPositionWithXY(340, 100);
    board->draw();
    M2DOpenGLImage::drawAreaWithRectColor({400, 0, 30, 320}, {0.9f, 0.9f, 0.9f, 1});
    {
        const M2DDrawRecorder::Cover badge;
        board->setPositionWithXY(380, 110);
        board->draw();
    }
    // A board across the right edge; one across the top edge inside a scrolling list's clip.
    board->setPositionWithXY(450, 290);
    board->draw();
    {
        const M2DClip list(0, 320);
        board->setPositionWithXY(200, -10);
        board->draw();
    }

    const std::vector<std::string> found = faults();
    std::string all;
    for (const auto& f : found) {
        all += f + "\n";
    }
    EXPECT_EQ(countWith(found, "\"Rank\"", "contrast"), 1) << all;
    EXPECT_EQ(countWith(found, "\"Hidden\"", "covered"), 1) << all;
    EXPECT_EQ(countWith(found, "\"Away\"", "off the screen"), 1) << all;
    EXPECT_EQ(countWith(found, "(340,100 64x32)", "is covered by picture"), 1) << all;
    EXPECT_EQ(countWith(found, "(450,290 64x32)", "across the screen's edge"), 1) << all;
    EXPECT_EQ(found.size(), 5u) << all;
}

TEST_F(HeadlessDrawRecorderTest, RecordsTextsAndPicturesInDrawOrder) {
    M2DOpenGLImage::drawAreaWithRectColor({10, 10, 100, 50}, {1, 1, 1, 0.3f});
    text->setFontRGB(1, 0.5f, 0);
    text->drawStringWithArrayXYRatio({"ab", "cde"}, 12, 14, 1);
    const auto records = M2DDrawRecorder::records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, M2DDrawRecord::Kind::Picture);
    EXPECT_TRUE(records[0].opaque.empty());  // a faint fill hides nothing
    EXPECT_EQ(records[1].text, "ab");
    EXPECT_EQ(records[2].text, "cde");
    EXPECT_FLOAT_EQ(records[2].rect.x, 12);
    EXPECT_FLOAT_EQ(records[2].rect.y, 26);
    EXPECT_FLOAT_EQ(records[2].rect.width, 3 * 8 + 2);
    EXPECT_FLOAT_EQ(records[2].rect.height, 12);
    EXPECT_FLOAT_EQ(records[2].color.g, 0.5f);
    EXPECT_LT(records[2].order, 3);
    EXPECT_GT(records[1].behind[5], 0.0f);  // the light fill behind it

    // Cut off by a clip: a text above the clip's top is not drawn, one across it is cut.
    {
        const M2DClip list(44, 320);
        text->drawStringWithStringXYRatio("above", 20, -24, 1);
        text->drawStringWithStringXYRatio("across", 20, 40, 1);
    }
    const auto clipped = M2DDrawRecorder::records();
    ASSERT_EQ(clipped.size(), 4u);
    EXPECT_EQ(clipped[3].text, "across");
    EXPECT_FLOAT_EQ(clipped[3].rect.y, 44);
    EXPECT_FLOAT_EQ(clipped[3].rect.height, 8);

    M2DDrawRecorder::setEnabled(false);
    M2DDrawRecorder::clear();
    text->drawStringWithStringXYRatio("off", 0, 0, 1);
    M2DOpenGLImage::drawAreaWithRectColor({0, 0, 10, 10}, {1, 1, 1, 1});
    EXPECT_TRUE(M2DDrawRecorder::records().empty());
}
