// Pictures and bitmap text drawn in a 2D pass on the headless GL, the CPU picture, and the
// geometry helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Draw2DFixture.h"
#include "TempDir.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DTextDrawer.h"
#include "engine3d/TextureFixtures.h"
#include "platform/Log.h"

namespace {

// Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
platform::Image quadrants(int w, int h) {
    platform::Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Integer division puts the extra column of an odd width in the right half, for
            // example x 2 to 4 when w is 5.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            std::uint8_t* p = image.at(x, y);
            // Red is on where both flags match, so the four quadrants come out red, green, blue
            // and white.
            p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = bottom ? 255 : 0;
            p[3] = 255;
        }
    }
    return image;
}

// A 64 x 32 font picture, 8 pixels high: "A" white at (0, 0) 10 wide, glyph 0 blue at (10, 0)
// 6 wide, "B" red at (16, 8) 5 wide; the rest transparent.
class Headless2DTextTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        platform::Image font(64, 32);
        // Each painted block is 8 rows high, the font height passed to the drawer below.
        auto paint = [&](int x0, int y0, int w, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
            for (int y = y0; y < y0 + 8; ++y) {
                for (int x = x0; x < x0 + w; ++x) {
                    std::uint8_t* p = font.at(x, y);
                    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
                }
            }
        };
        paint(0, 0, 10, 255, 255, 255);
        paint(10, 0, 6, 0, 0, 255);
        paint(16, 8, 5, 255, 0, 0);
        ASSERT_TRUE(platform::writePng(font, bundle.file("font.png")));
        // The table holds three ints per glyph (x, y and width in the font picture), indexed by
        // code minus 33, so code 33 fills entry 0, the glyph 0 the tests refer to.
        std::vector<int> table(M2DTextDrawer::kGlyphCount * 3, 0);
        auto row = [&](int code, int x, int y, int w) {
            table[std::size_t(3 * (code - 33))] = x;
            table[std::size_t(3 * (code - 33) + 1)] = y;
            table[std::size_t(3 * (code - 33) + 2)] = w;
        };
        row(33, 10, 0, 6);
        row('A', 0, 0, 10);
        row('B', 16, 8, 5);
        drawer = M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL("font.png", 0, 8, 1,
                                                                                true);
        ASSERT_NE(drawer->fontImage(), nullptr);
        drawer->setMatrix(table.data());
    }
    void TearDown() override {
        drawer.reset();
        Headless2DDrawTest::TearDown();
    }
    std::unique_ptr<M2DTextDrawer> drawer;
};

}  // namespace

TEST_F(Headless2DTextTest, ALineOfTextAppearsWhereItIsMeasured) {
    // 26 is 10 for each A plus 6 for the space, the same room as glyph 0's width, with no spacing
    // between glyphs.
    ASSERT_EQ(drawer->getFontWidthRatio("A A", 1), 26);
    drawer->drawStringWithStringXYRatio("A A", 10, 20, 1);
    // Drawn at (10, 20), the first A covers x 10 to 19 and y 20 to 27; the space fills x 20 to 25
    // and the second A x 26 to 35.
    EXPECT_TRUE(is(11, 21, 255, 255, 255));
    EXPECT_TRUE(is(19, 27, 255, 255, 255));
    EXPECT_TRUE(is(22, 21, 0, 0, 0));        // the space is not drawn
    EXPECT_TRUE(is(26, 21, 255, 255, 255));  // the second A at x + 16
    EXPECT_TRUE(is(35, 27, 255, 255, 255));
    EXPECT_TRUE(is(30, 28, 0, 0, 0));  // 8 pixels high
    EXPECT_TRUE(is(36, 21, 0, 0, 0));

    // "!" draws glyph 0; "B" comes from the picture's second glyph line.
    drawer->drawStringWithStringXYRatio("!B", 10, 50, 1);
    // Glyph 0 fills x 10 to 15 in blue, B fills x 16 to 20 in red, and x 21 is past the line.
    EXPECT_TRUE(is(12, 52, 0, 0, 255));
    EXPECT_TRUE(is(18, 52, 255, 0, 0));
    EXPECT_TRUE(is(21, 52, 0, 0, 0));

    // A character beyond the table (two, three or four bytes of UTF-8) draws nothing but
    // takes glyph 0's room: the second A lands where it is measured, at x + 16.
    for (const char* missing : {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(missing);
        const std::string line = std::string("A") + missing + "A";
        ASSERT_EQ(drawer->getFontWidthRatio(line, 1), 26);
        // The buffer is cleared on each pass, so no pixels from the previous line are left to
        // satisfy the checks.
        glClear(GL_COLOR_BUFFER_BIT);
        drawer->drawStringWithStringXYRatio(line, 10, 70, 1);
        EXPECT_TRUE(is(19, 71, 255, 255, 255));
        EXPECT_TRUE(is(21, 71, 0, 0, 0));  // nothing drawn in its room
        EXPECT_TRUE(is(25, 71, 0, 0, 0));
        EXPECT_TRUE(is(26, 71, 255, 255, 255));
        EXPECT_TRUE(is(35, 71, 255, 255, 255));
        EXPECT_TRUE(is(36, 71, 0, 0, 0));
    }
}

TEST_F(Headless2DTextTest, LinesScaledTintedAndFaded) {
    drawer->drawStringWithArrayXYRatio({"A", "B"}, 50, 80, 2);  // lines 16 apart
    // At ratio 2, the A covers x 50 to 69 and y 80 to 95; B's line starts at y 96 and is 10 wide
    // and 16 high, so x 50 to 59 and y 96 to 111, which the points below bracket.
    EXPECT_TRUE(is(52, 94, 255, 255, 255));
    EXPECT_TRUE(is(67, 94, 255, 255, 255));
    EXPECT_TRUE(is(52, 98, 255, 0, 0));
    EXPECT_TRUE(is(57, 110, 255, 0, 0));
    EXPECT_TRUE(is(61, 98, 0, 0, 0));
    EXPECT_TRUE(is(52, 113, 0, 0, 0));
    drawer->setFontRGB(0, 1, 0);
    drawer->drawStringWithStringXYRatioAlpha("A", 0, 0, 1, 0.5f);
    // A white glyph tinted green at alpha 0.5 over the black clear gives a green value of about
    // 128.
    EXPECT_TRUE(is(5, 5, 0, 128, 0));
    drawer->setFontRGB(1, 1, 1);
}

// An alpha mask draws in the picture's colour, its alpha laid over what is below: opaque left
// half, half-transparent right half, the bottom rows clear.
TEST_F(Headless2DDrawTest, AlphaMaskDrawsInThePictureColour) {
    platform::Image mask(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = mask.at(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = y >= 24 ? 0 : x < 16 ? 255 : 128;
        }
    ASSERT_TRUE(writeGreyAlphaPng(mask, bundle.file("mask.png")));
    auto image = M2DOpenGLImage::initWithPathRowColData("mask.png", 1, 1, {});
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->textureWidth(), 32);
    image->setPositionWithXY(10, 10);
    image->setRGB(1, 0.5f, 0);
    image->draw();
    // Drawn at (10, 10), the opaque left half gives the full tint (255, 128, 0); at x 34, which is
    // mask column 24, alpha 128 halves it to (128, 64, 0); y 38 is mask row 28, which is clear;
    // (50, 50) is outside the 32 x 32 picture.
    EXPECT_TRUE(is(14, 14, 255, 128, 0));
    EXPECT_TRUE(is(34, 14, 128, 64, 0));
    EXPECT_TRUE(is(14, 38, 0, 0, 0));
    EXPECT_TRUE(is(50, 50, 0, 0, 0));
}

TEST_F(Headless2DDrawTest, PictureRegionsMirrorsAndTurns) {
    ASSERT_TRUE(platform::writePng(quadrants(96, 64), bundle.file("pic.png")));
    auto image = M2DOpenGLImage::initWithPathRowColData("pic.png", 1, 1, {});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frameWidth(), 96);
    // The 96-wide frame sits in a 128-wide texture, while the height of 64 stays the same.
    EXPECT_EQ(image->textureWidth(), 128);
    EXPECT_EQ(image->textureHeight(), 64);
    image->setPositionWithXY(10, 10);
    struct Case {
        int mirror;  // setMirror argument before drawing, -1 none
        int tl[3];   // colour near the top-left and the bottom-right of the drawn picture
        int br[3];
    };
    // setMirror calls add up: the second 1 undoes the first, 0 flips left to right, 2 leaves the
    // flip as it is, and the last 0 flips back to upright.
    const Case cases[] = {
        {-1, {255, 0, 0}, {255, 255, 255}}, {1, {0, 0, 255}, {0, 255, 0}},  // upside down
        {1, {255, 0, 0}, {255, 255, 255}},                                  // and back
        {0, {0, 255, 0}, {0, 0, 255}},  // mirrored left to right
        {2, {0, 255, 0}, {0, 0, 255}},  // ignored
        {0, {255, 0, 0}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirror);
        clear();
        if (c.mirror >= 0) {
            image->setMirror(c.mirror);
        }
        image->draw();
        // The picture covers x 10 to 105 and y 10 to 73; (107, 12) and (12, 75) lie just outside
        // it, on the right and below.
        EXPECT_TRUE(is(12, 12, c.tl[0], c.tl[1], c.tl[2]));
        EXPECT_TRUE(is(104, 72, c.br[0], c.br[1], c.br[2]));
        EXPECT_TRUE(is(107, 12, 0, 0, 0));
        EXPECT_TRUE(is(12, 75, 0, 0, 0));
    }
    // Half size.
    clear();
    image->setRatio(0.5f);
    // getFrameWidth reports the scaled width, while frameWidth stays at the frame's own 96.
    EXPECT_EQ(image->getFrameWidth(), 48);
    EXPECT_EQ(image->frameWidth(), 96);
    image->draw();
    // At half size, the picture covers x 10 to 57, so red ends and green begins near x 34, and x
    // 60 is past the picture.
    EXPECT_TRUE(is(32, 12, 255, 0, 0));
    EXPECT_TRUE(is(36, 12, 0, 255, 0));
    EXPECT_TRUE(is(60, 12, 0, 0, 0));
    // Centred on the position.
    clear();
    image->setRatio(1);
    image->setPositionWithXY(64, 64);
    image->drawAtCenter();
    // Centred on (64, 64), the 96 x 64 picture covers x 16 to 111 and y 32 to 95.
    EXPECT_TRUE(is(18, 34, 255, 0, 0));
    EXPECT_TRUE(is(110, 94, 255, 255, 255));
    EXPECT_TRUE(is(14, 34, 0, 0, 0));
    // Frame data: offset from the position, the band counted from the texture's bottom edge.
    clear();
    image->setPositionWithXY(10, 10);
    image->drawWithFrameData(
        M2DFrameData::initWithStartXStartYOffsetXOffsetYFrameWidthFrameHeight(48, 0, 5, 5, 48, 32));
    // Start (48, 0) with size 48 x 32 takes the right half of the bottom band, the white quadrant.
    // It is drawn at the position plus the offset, covering x 15 to 62 and y 15 to 46.
    EXPECT_TRUE(is(16, 16, 255, 255, 255));
    EXPECT_TRUE(is(62, 46, 255, 255, 255));
    EXPECT_TRUE(is(64, 20, 0, 0, 0));
    EXPECT_TRUE(is(14, 20, 0, 0, 0));
    // A quarter turn clockwise about an anchor: the region above and right of the anchor goes
    // below and right of it.
    clear();
    image->setPositionWithXY(64, 34);
    image->setAnchorPoint({64, 64});
    image->setOrientation(90);
    image->drawRegionWithXYWidthHeight(0, 0, 30, 30);
    EXPECT_TRUE(is(79, 79, 255, 0, 0));
    EXPECT_TRUE(is(79, 49, 0, 0, 0));
}

TEST_F(Headless2DDrawTest, GridsFillsAndRefusals) {
    ASSERT_TRUE(platform::writePng(quadrants(320, 128), bundle.file("grid.png")));
    auto grid = M2DOpenGLImage::initWithPathRowColData("grid.png", 2, 5, {});
    ASSERT_NE(grid, nullptr);
    // The 320 x 128 picture in 2 rows and 5 columns gives ten 64 x 64 frames.
    EXPECT_EQ(grid->totalFrame(), 10);
    for (int i = 0; i < 7; ++i) {
        grid->nextFrame();
    }
    const M2DFrameData* f = grid->getFrameData();
    ASSERT_NE(f, nullptr);
    // Frames count row by row, five to a row, so frame 7 is row 1, column 2, and starts at (2 x
    // 64, 1 x 64).
    EXPECT_EQ(f->startX(), 128);
    EXPECT_EQ(f->startY(), 64);
    EXPECT_EQ(f->frameWidth(), 64);
    EXPECT_EQ(f->frameHeight(), 64);
    EXPECT_EQ(grid->imageWidth(), 320);
    // Frame 10 is past the last frame (9), so the frame stays at 7.
    grid->setFrame(10);
    EXPECT_EQ(grid->getFrame(), 7);
    grid->previousFrame();
    EXPECT_EQ(grid->getFrame(), 6);

    std::vector<std::string> lines;
    // Log lines go only to the captured list while the two refused loads run, and both outputs are
    // restored afterwards.
    platform::setLogToStderr(false);
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(M2DOpenGLImage::initWithPathRowColData("missing.png", 1, 1, {}), nullptr);
    // A picture with zero rows is refused as well, but only the missing file's log line is
    // checked.
    EXPECT_EQ(M2DOpenGLImage::initWithPathRowColData("grid.png", 0, 1, {}), nullptr);
    platform::setLogSink({});
    platform::setLogToStderr(true);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("M2DOpenGLImage init ERROR, iamge path: missing.png") != std::string::npos;
    }));

    M2DOpenGLImage::drawAreaWithRectColor({5, 5, 10, 10}, {0, 1, 0, 1});
    EXPECT_TRUE(is(6, 6, 0, 255, 0));
    // The 10 x 10 fill at (5, 5) covers x 5 to 14, so x 16 is untouched.
    EXPECT_TRUE(is(16, 6, 0, 0, 0));
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The test expects the current colour to total 4 after the green fill, rather than being left
    // at the fill's green.
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
    M2DOpenGLImage::drawLineWithPointBThicknessColor({20, 100}, {100, 100}, 4, {1, 0, 0, 1});
    // The 4-thick line at y 100 reaches y 101 but not y 104.
    EXPECT_TRUE(is(60, 101, 255, 0, 0));
    EXPECT_TRUE(is(60, 104, 0, 0, 0));
}

TEST(M2DOpenGLImageTest, Bearings) {
    const float pi = 3.14159265f;
    struct Case {
        platform::Point to;
        float angle;
    };
    // Bearings are 0 toward negative y and grow through pi / 2 toward positive x and pi toward
    // positive y, staying in [0, 2 pi). A bearing to the same point gives 3 pi / 2.
    const Case cases[] = {{{10, 10}, 3 * pi / 4}, {{-10, -10}, 7 * pi / 4},
                          {{0, -5}, 0},           {{5, 0}, pi / 2},
                          {{0, 5}, pi},           {{-5, 0}, 3 * pi / 2},
                          {{0, 0}, 3 * pi / 2},   {{-10, 10}, 5 * pi / 4},
                          {{10, -10}, pi / 4}};
    for (const Case& c : cases) {
        EXPECT_NEAR(M2DOpenGLImage::getAngleFromPoint1Point2({0, 0}, c.to), c.angle, 1e-5)
            << c.to.x << ", " << c.to.y;
    }
}

TEST(M2DImageTest, CpuPictureDrawsItsFrameIntoTheContext) {
    TempDir dir;
    const std::string oldBundle = platform::bundleDir();
    // The CPU picture loads from the bundle, so the bundle folder points at the temporary folder
    // until the last line.
    platform::setBundleDir(dir.path());
    // Four columns: red, red, green, blue; two frames of two columns.
    platform::Image picture(4, 2);
    for (int y = 0; y < 2; ++y) {
        const std::uint8_t colours[4][3] = {{255, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = picture.at(x, y);
            p[0] = colours[x][0], p[1] = colours[x][1], p[2] = colours[x][2], p[3] = 255;
        }
    }
    ASSERT_TRUE(platform::writePng(picture, dir.file("cpu.png")));
    // A picture with zero rows is refused.
    EXPECT_EQ(M2DImage::initWithPathRowColCache("cpu.png", 0, 2, false), nullptr);
    auto image = M2DImage::initWithPathRowColCache("cpu.png", 1, 2, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frameWidth(), 2);
    platform::Image target(6, 4);
    M2DImage::pushContext(&target);
    image->setPositionWithXY(1, 1);
    // Frame 1 is picture columns 2 and 3, green then blue. Drawn at (1, 1), it fills target
    // columns 1 and 2 in rows 1 and 2.
    image->setFrame(1);
    image->draw();
    auto colourAt = [&](int x, int y) {
        const std::uint8_t* p = target.at(x, y);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(colourAt(1, 1), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(colourAt(2, 2), (std::array<int, 4>{0, 0, 255, 255}));
    // Target pixels outside the frame keep the blank target's zeros.
    EXPECT_EQ(colourAt(0, 1), (std::array<int, 4>{0, 0, 0, 0}));  // clipped to the frame
    EXPECT_EQ(colourAt(3, 1), (std::array<int, 4>{0, 0, 0, 0}));
    image->setTransform(1);  // mirrored about the frame's centre
    image->draw();
    EXPECT_EQ(colourAt(1, 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(colourAt(2, 1), (std::array<int, 4>{0, 255, 0, 255}));
    // Passing 1 a second time brings the picture's matrix back to identity.
    image->setTransform(1);
    EXPECT_TRUE(image->selfMatrix().isIdentity());
    M2DImage::popContext();
    image->draw();  // no context: nothing happens
    platform::setBundleDir(oldBundle);
}
