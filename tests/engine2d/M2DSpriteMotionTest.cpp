// The sprite-animation player on the headless GL: loading and sharing, timing, loops and end
// frames, drawing (plain, mirrored, turned, scaled, flipped) and hit tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "Draw2DFixture.h"
#include "engine2d/M2DResourceSpriteMotionData.h"
#include "engine2d/M2DSpriteMotion.h"
#include "platform/Log.h"

namespace {

using namespace bundle;

// Image clips of the quadrant atlas.
enum { kRed, kGreen, kBlue, kWhite, kHalves, kSmallRed };

// Animations: 0 four frames of delay 1; 1 six frames of delay 0; 2 one frame with a reference
// rectangle; 3 one frame with a hit area; 4 a hit area under a reference rectangle; 5 two
// frames of delay 3.
AnuFile spriteFile() {
    AnuFile f;
    f.images = {{64,
                 64,
                 {{0, 0, 32, 32},
                  {32, 0, 32, 32},
                  {0, 32, 32, 32},
                  {32, 32, 32, 32},
                  {12, 0, 40, 60},
                  {0, 0, 20, 10}}}};
    f.rects = {{40, 60, kAnuReferenceColour}};
    f.hitAreas = {{20, 10}};
    f.frames = {
        {{{kRed, 10, 20, kAnuImage}}},
        {{{kGreen, 0, 0, kAnuImage}}},
        {{{kBlue, 0, 0, kAnuImage}}},
        {{{kWhite, 0, 0, kAnuImage}}},
        {{{kHalves, -20, -30, kAnuImage}, {0, -20, -30, kAnuRect}}},
        {{{kSmallRed, 0, 0, kAnuImage}, {0, 0, 0, kAnuHitArea}}},
        {{{kHalves, -20, -30, kAnuImage}, {0, -20, -30, kAnuRect}, {0, -20, -30, kAnuHitArea}}},
    };
    f.animationFrames = {{0, 1}, {1, 1}, {2, 1}, {3, 1},                  // 0
                         {0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 0}, {1, 0},  // 1
                         {4, 3},                                          // 2
                         {5, 1},                                          // 3
                         {6, 1},                                          // 4
                         {1, 3}, {2, 3}};                                 // 5
    f.animations = {{0, 3}, {4, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 14}};
    return f;
}

class Headless2DSpriteTest : public Headless2DDrawTest {
  protected:
    void SetUp() override {
        Headless2DDrawTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        writeQuadrantAtlas("atlas.png");
        writeAnuToBundle(spriteFile(), "sprite.anu");
    }
    std::unique_ptr<M2DSpriteMotion> player() {
        auto p = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage("atlas.png",
                                                                             "sprite.anu", false);
        EXPECT_TRUE(p->isLoaded());
        return p;
    }
    // Frames shown after each of n cycles.
    static std::vector<int> frames(M2DSpriteMotion& p, int n, bool backward = false) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            backward ? p.cycleToPreviousFrame() : p.cycle();
            out.push_back(p.getCurrentFrame());
        }
        return out;
    }
};

using V = std::vector<int>;

}  // namespace

TEST_F(Headless2DSpriteTest, PlayersShareTheDataAndGiveTheirTexturesBack) {
    auto a = player();
    auto b = player();
    ASSERT_EQ(a->data(), b->data());
    EXPECT_EQ(a->data()->getRefCount(), 2);
    EXPECT_EQ(a->getAnimationCount(), 6);
    EXPECT_EQ(a->motionIndexCount(), 1000u);
    M2DResourceTexture* atlas = a->textures()[0];
    EXPECT_EQ(atlas, b->textures()[0]);
    EXPECT_EQ(atlas->getRefCount(), 2);
    a->unload();
    EXPECT_EQ(atlas->getRefCount(), 1);
    const int dataID = a->data()->getResourceID();
    a.reset();
    EXPECT_NE(manager().getResource(M2DResourceType_SpriteMotion, dataID), nullptr);
    b.reset();  // without unload: the player still gives everything back
    EXPECT_EQ(manager().getResource(M2DResourceType_SpriteMotion, dataID), nullptr);
    EXPECT_EQ(manager().getResourceID(M2DResourceType_Texture, "atlas.png"), -1);
}

TEST_F(Headless2DSpriteTest, BadFilesAreRefusedWholeWithALine) {
    std::vector<std::string> lines;
    platform::setLogToStderr(false);
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    std::vector<std::uint8_t> bytes = bundle::writeAnu(spriteFile());
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(platform::writeFileAtomically(bundle.file("cut.anu"), bytes.data(), bytes.size()));
    platform::Image odd(48, 64);
    odd.fill(255, 255, 255, 255);
    ASSERT_TRUE(platform::writePng(odd, bundle.file("odd.png")));
    struct Case {
        const char* image;
        const char* anu;
        const char* reason;
    };
    const Case cases[] = {
        {"atlas.png", "cut.anu", "\"cut.anu\": file ends inside the hit areas"},
        {"odd.png", "sprite.anu", "\"sprite.anu\": image 0 is 48 x 64, not power-of-two sides"},
        {"missing.png", "sprite.anu", "\"sprite.anu\": image 0 is 0 x 0, not power-of-two sides"},
        {"atlas.png", "missing.anu", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anu);
        lines.clear();
        auto p = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(c.image, c.anu, false);
        EXPECT_FALSE(p->isLoaded());
        EXPECT_EQ(p->motionIndexCount(), 4u);
        EXPECT_EQ(manager().getResourceID(M2DResourceType_SpriteMotion, c.anu), -1);
        if (c.reason) {
            const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(c.reason) != std::string::npos;
            });
            EXPECT_TRUE(named) << (lines.empty() ? std::string("no line") : lines.back());
        }
        // Nothing to play or draw; nothing breaks.
        p->cycle();
        p->setAnimationWithIndex(0);
        p->draw();
        EXPECT_EQ(p->checkCollision({0, 0}), -1);
        EXPECT_EQ(p->getFrameWidth(), 0);
        EXPECT_TRUE(p->getCollisionRectsWithIndex(-1)->empty());
        p->unload();
    }
    platform::setLogSink({});
    platform::setLogToStderr(true);
}

TEST_F(Headless2DSpriteTest, TimingByDelayAndDurationRatio) {
    auto p = player();
    p->setAnimationWithIndex(5);  // delay 3
    p->setDurationRatio(2);
    EXPECT_EQ(frames(*p, 6), (V{0, 0, 0, 0, 0, 1}));
    p->setAnimationWithIndex(1);  // delay 0: a new frame every cycle
    p->setDurationRatio(1);
    EXPECT_EQ(frames(*p, 3), (V{1, 2, 3}));
    // Another animation keeps the delay counter: its first frame is shortened.
    p->setAnimationWithIndex(2);
    frames(*p, 2);
    p->setAnimationWithIndex(5);
    EXPECT_EQ(frames(*p, 1), (V{1}));
    // Paused: nothing moves, and the animation does not count as ended.
    p->setAnimationWithIndex(1);
    p->setLoopSpriteOrientation(10);
    p->setPause(true);
    EXPECT_EQ(frames(*p, 3), (V{0, 0, 0}));
    EXPECT_EQ(p->spriteOrientation(), 0.0f);
    EXPECT_FALSE(p->isEndAnimation());
}

TEST_F(Headless2DSpriteTest, LoopsAndEndFrames) {
    auto p = player();
    EXPECT_FALSE(p->isPlaying());
    p->setAnimationWithIndex(0);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(frames(*p, 6), (V{1, 2, 3, 3, 3, 3}));  // played once, last frame held
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->isEndAnimation());

    p->setAnimationWithIndex(0);
    p->setAnimationOffsetWithIndex(1);
    std::vector<bool> ends;
    for (int i = 0; i < 5; ++i) {
        p->cycle();
        ends.push_back(p->isEndAnimation());
    }
    EXPECT_EQ(p->getCurrentFrame(), 2);
    EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true, false}));  // 1 2 3 1 2

    p->setAnimationWithIndex(1);
    p->playAnimationFromTo(2, 5);
    EXPECT_EQ(frames(*p, 6), (V{3, 4, 5, 2, 3, 4}));
    EXPECT_TRUE(p->isPlaying());

    // Backwards: down to 0, then back to the loop offset or held.
    p->setAnimationWithIndex(1);
    p->setAnimationOffsetWithIndex(-1);
    p->setFrameWithIndex(3);
    EXPECT_EQ(frames(*p, 5, true), (V{2, 1, 0, 0, 0}));
    EXPECT_FALSE(p->isPlaying());
    p->setAnimationWithIndex(1);
    p->setAnimationOffsetWithIndex(4);
    EXPECT_EQ(frames(*p, 3, true), (V{4, 3, 2}));

    // Out-of-range choices are ignored.
    p->setAnimationWithIndex(2);
    for (int bad : {-1, 6, 100}) {
        p->setAnimationWithIndex(bad);
        EXPECT_EQ(p->getAnimation(), 2);
    }
    p->setAnimationWithIndex(0);
    p->setFrameWithIndex(4);
    p->setFrameWithIndex(-1);
    EXPECT_EQ(p->getCurrentFrame(), 0);
}

TEST_F(Headless2DSpriteTest, LoopAngleTurnsByWholeDegrees) {
    auto p = player();
    p->setLoopSpriteOrientation(0.5f);
    frames(*p, 10);
    EXPECT_EQ(p->spriteOrientation(), 0.0f);
    p->setLoopSpriteOrientation(10);
    frames(*p, 37);
    EXPECT_EQ(p->spriteOrientation(), 10.0f);
    p->setLoopSpriteOrientation(-10);
    frames(*p, 3);
    EXPECT_EQ(p->spriteOrientation(), -20.0f);
}

TEST_F(Headless2DSpriteTest, FrameSizes) {
    auto p = player();
    EXPECT_EQ(p->getFrameWidth(), 32);  // bounds of the first frame: 10 .. 42
    EXPECT_EQ(p->getFrameHeight(), 32);
    p->setAnimationWithIndex(2);  // reference rectangle 40 x 60
    p->setScaleXScaleY(1.5f, 0.5f);
    EXPECT_EQ(p->getFrameWidth(), 60);
    EXPECT_EQ(p->getFrameHeight(), 30);
    p->setPositionWithXY(10.9f, -3.7f);
    EXPECT_EQ(p->getPosition(), (platform::Point{10, -3}));
}

TEST_F(Headless2DSpriteTest, DrawsTheFrameWhereTheFileSays) {
    auto p = player();
    p->setPositionWithXY(30, 40);
    p->draw();  // red clip at (10, 20): screen 40 .. 72 x 60 .. 92
    EXPECT_TRUE(is(41, 61, 255, 0, 0));
    EXPECT_TRUE(is(71, 91, 255, 0, 0));
    EXPECT_TRUE(is(39, 61, 0, 0, 0));
    EXPECT_TRUE(is(72, 70, 0, 0, 0));
    EXPECT_TRUE(is(50, 92, 0, 0, 0));

    // Each quadrant of the atlas comes out as itself (rows top-down), tinted and faded.
    const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    p->setAnimationWithIndex(1);
    for (int f = 0; f < 4; ++f) {
        clear();
        p->setFrameWithIndex(f);
        p->setPositionWithXY(10, 10);
        p->draw();
        EXPECT_TRUE(is(25, 35, expected[f][0], expected[f][1], expected[f][2])) << f;
    }
    clear();
    p->setFrameWithIndex(3);
    p->setRGB(1, 0, 1);
    p->setAlpha(0.5f);
    p->draw();
    EXPECT_TRUE(is(25, 35, 128, 0, 128));
    p->drawWithOffsetXOffsetY(50, 0);
    EXPECT_TRUE(is(75, 35, 128, 0, 128));
}

TEST_F(Headless2DSpriteTest, MirroredTurnedScaledAndFlipped) {
    auto p = player();
    // Reference rectangle (-20, -30, 40, 60): its corner lands on the position; the clip shows
    // 20 columns of red, then 20 of green.
    p->setAnimationWithIndex(2);
    p->setPositionWithXY(40, 30);
    p->draw();
    EXPECT_TRUE(is(41, 35, 255, 0, 0));
    EXPECT_TRUE(is(78, 35, 0, 255, 0));
    EXPECT_TRUE(is(39, 35, 0, 0, 0));
    EXPECT_TRUE(is(80, 35, 0, 0, 0));
    // Mirrored over the same 40-point span.
    clear();
    p->setMirror(1);
    p->draw();
    EXPECT_TRUE(is(41, 35, 0, 255, 0));
    EXPECT_TRUE(is(78, 35, 255, 0, 0));
    EXPECT_TRUE(is(39, 35, 0, 0, 0));
    EXPECT_TRUE(is(80, 35, 0, 0, 0));
    p->setMirror(0);

    // The small red clip (0, 0, 20 x 10) of animation 3 at (60, 60).
    p->setAnimationWithIndex(3);
    p->setPositionWithXY(60, 60);
    clear();
    p->setSpriteOrientation(90);  // a quarter turn clockwise about the position
    p->draw();
    EXPECT_TRUE(is(55, 75, 255, 0, 0));
    EXPECT_TRUE(is(65, 65, 0, 0, 0));
    clear();
    p->setSpriteOrientation(0);
    p->setScaleXScaleY(2, 3);
    p->draw();
    EXPECT_TRUE(is(99, 89, 255, 0, 0));
    EXPECT_TRUE(is(101, 85, 0, 0, 0));
    EXPECT_TRUE(is(90, 91, 0, 0, 0));
    clear();
    p->setScaleXScaleY(1, 1);
    p->setVerticalFlip(2);  // upside down about the position
    p->draw();
    EXPECT_TRUE(is(70, 55, 255, 0, 0));
    EXPECT_TRUE(is(70, 65, 0, 0, 0));
}

TEST_F(Headless2DSpriteTest, HitTests) {
    auto p = player();
    p->setAnimationWithIndex(3);  // hit area (0, 0, 20 x 10)
    p->setPositionWithXY(100, 100);
    struct Case {
        int mirror;
        float scale;
        platform::Point point;
        int hit;
    };
    const Case cases[] = {
        {0, 1, {100, 100}, 0}, {0, 1, {119.9f, 109.9f}, 0},
        {0, 1, {120, 105}, -1},  // right edge
        {0, 1, {110, 110}, -1},  // bottom edge
        {0, 1, {99.9f, 105}, -1}, {1, 1, {80, 100}, 0},  // mirrored: 80 .. 100
        {1, 1, {100, 100}, -1},   {0, 2, {139, 119}, 0}, {0, 2, {140, 119}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        p->setMirror(c.mirror);
        p->setScaleXScaleY(c.scale, c.scale);
        EXPECT_EQ(p->checkCollision(c.point), c.hit);
    }
    // Under a reference rectangle (-20, -30): the area's corner is on the position.
    p->setMirror(0);
    p->setScaleXScaleY(1, 1);
    p->setAnimationWithIndex(4);
    EXPECT_EQ(p->checkCollision({100, 100}), 0);
    EXPECT_EQ(p->checkCollision({119, 109}), 0);
    EXPECT_EQ(p->checkCollision({99, 100}), -1);

    // Rectangles relative to the position, rebuilt in the same list on every call.
    const M2DSpriteMotion::AreaList* first = p->getCollisionRectsWithIndex(-1);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0]->rect, (platform::Rect{0, 0, 20, 10}));
    p->setScaleXScaleY(2, 2);
    const M2DSpriteMotion::AreaList* second = p->getCollisionRectsWithIndex(3);
    EXPECT_EQ(first, second);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0]->rect, (platform::Rect{0, 0, 40, 20}));

    // An area added by hand keeps its own place.
    p->setScaleXScaleY(1, 1);
    p->addCollisionBoxWithAreaDataAtLayer(
        std::make_unique<AreaData>(platform::Rect{0, 0, 5, 5}, 3), 12);
    EXPECT_EQ(p->checkCollision({2, 2}), 1);
    EXPECT_EQ(p->readAreaData().size(), 1u);  // the one empty rectangle area
}
