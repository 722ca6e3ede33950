// The picture viewer's state machine and figures on a fake picture: pinch start and steps, the
// cap, the return to rest, the pan that keeps the screen covered, the gallery's snap back and
// the media page's paging rule.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "game/screens/PhotoViewer.h"

namespace {

using P = platform::Point;
using Points = std::vector<PhotoViewer::TouchPoint>;

// A picture of a base size, scaled by its ratio.
struct FakePicture : ViewerPicture {
    FakePicture(float w, float h, float ratio) : baseW(w), baseH(h), ratio(ratio) {}
    P position() const override { return pos; }
    void setPosition(P p) override { pos = p; }
    float width() const override { return baseW * ratio; }
    float height() const override { return baseH * ratio; }
    void setRatio(float r) override { ratio = r; }
    float baseW, baseH, ratio;
    P pos{0, 0};
};

// The gallery with a 1000 x 500 picture centred at 0.4 (400 x 200 at (40, 60)).
struct Gallery {
    Gallery() {
        viewer.setRestPosition({40, 60});
        viewer.placePages(&pic, nullptr, nullptr);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i)
            viewer.cycle(&pic, nullptr, nullptr, 0, 1);
    }
    // Two fingers d points apart, then moved to each distance in turn.
    void pinch(float d0, std::initializer_list<float> then) {
        viewer.touchesBegan({P{100, 100}, P{100 + d0, 100}}, 1);
        for (float d : then) {
            viewer.touchesMoved({P{100, 100}, P{100 + d, 100}});
        }
    }
    PhotoViewer viewer{PhotoViewer::kGallery};
    FakePicture pic{1000, 500, 0.4f};
};

}  // namespace

TEST(PhotoViewerTest, PinchStartsOnlyBeyondTwentyPointsAndStepsByOneHundredth) {
    Gallery g;
    g.pinch(20, {40, 60});  // 20 apart: no zoom, and the moves change nothing
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomRest);
    EXPECT_FLOAT_EQ(g.viewer.zoomRatio(), 0.4f);

    g.pinch(30, {40, 50, 60});  // three growing steps
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomZooming);
    EXPECT_EQ(g.viewer.fadeOutMode(), ViewerMotionIdle);
    EXPECT_NEAR(g.viewer.zoomRatio(), 0.43f, 1e-5);
    EXPECT_FLOAT_EQ(g.pic.ratio, 0.4f);  // the handler only records: the step applies
    g.step();
    EXPECT_NEAR(g.pic.ratio, 0.43f, 1e-5);
    // 430 x 215 keeps its centre: moved by half the growth (15 / 2 = 7, 7 / 2 = 3) in whole points.
    EXPECT_EQ(g.pic.pos, (P{40 - 15, 60 - 7}));

    // Equal distance counts as growing; a shrinking step takes one off.
    g.viewer.touchesMoved({P{100, 100}, P{160, 100}});
    g.viewer.touchesMoved({P{100, 100}, P{150, 100}});
    EXPECT_NEAR(g.viewer.zoomRatio(), 0.43f, 1e-5);
}

TEST(PhotoViewerTest, ShrinkingToRestEndsTheZoomAtOnce) {
    Gallery g;
    g.pinch(100, {110, 120});  // 0.42
    g.step();
    g.viewer.touchesMoved({P{100, 100}, P{200, 100}});
    g.viewer.touchesMoved({P{100, 100}, P{190, 100}});  // back to 0.40: at rest
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomReturning);
    g.step();
    EXPECT_FLOAT_EQ(g.pic.ratio, 0.4f);
    EXPECT_EQ(g.pic.pos, (P{40, 60}));
    g.step();
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomRest);
    EXPECT_EQ(g.viewer.fadeOutMode(), ViewerMotionIdle);
}

TEST(PhotoViewerTest, CapEasesBackTwoHundredthsPerCycle) {
    for (const auto& [config, rest, cap] : {std::tuple{PhotoViewer::kGallery, 0.4f, 1.0f},
                                            std::tuple{PhotoViewer::kMedia, 1.0f, 2.0f}}) {
        PhotoViewer viewer(config);
        FakePicture pic(1000, 500, rest);
        viewer.touchesBegan({P{100, 100}, P{130, 100}}, 1);
        float d = 30;
        const int steps = int(std::lround((cap + 0.05f - rest) / 0.01f));  // 0.05 over the cap
        for (int i = 0; i < steps; ++i)
            viewer.touchesMoved({P{100, 100}, P{100 + (d += 1), 100}});
        EXPECT_NEAR(viewer.zoomRatio(), cap + 0.05f, 1e-3);
        viewer.cycle(&pic, nullptr, nullptr, 0, 1);  // applied, then one ease step
        EXPECT_NEAR(pic.ratio, cap + 0.03f, 1e-3);
        viewer.cycle(&pic, nullptr, nullptr, 0, 1);
        viewer.cycle(&pic, nullptr, nullptr, 0, 1);
        EXPECT_NEAR(pic.ratio, cap - 0.01f, 1e-3);
        viewer.cycle(&pic, nullptr, nullptr, 0, 1);  // at or under the cap: stays
        EXPECT_NEAR(pic.ratio, cap - 0.01f, 1e-3);
    }
}

TEST(PhotoViewerTest, DoubleTapReturnsToRestATenthPerCycleWhileGliding) {
    Gallery g;
    g.pinch(30, {});
    for (int i = 0; i < 30; ++i)
        g.viewer.touchesMoved({P{100, 100}, P{131.0f + float(i), 100}});  // 0.70
    g.step();
    g.pic.pos = {-60, -40};  // panned
    g.viewer.touchesBegan({P{200, 200}}, 2);
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomReturning);
    const float expected[] = {0.6f, 0.5f, 0.4f};
    // n = 2, 1, 0 steps to go: x glides -60 -> -10 -> 40 -> rest, y -40 -> 10 -> 60.
    const P positions[] = {{-10, 10}, {40, 60}, {40, 60}};
    for (int i = 0; i < 3; ++i) {
        g.step();
        EXPECT_NEAR(g.pic.ratio, expected[i], 1e-4) << i;
        EXPECT_EQ(g.pic.pos, positions[i]) << i;
    }
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomReturning);
    g.step();
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomRest);
    EXPECT_EQ(g.viewer.fadeOutMode(), ViewerMotionIdle);

    // At rest a double tap puts the picture at rest on the next cycle.
    g.pic.pos = {40, 90};
    g.viewer.touchesBegan({P{200, 200}}, 2);
    g.step();
    EXPECT_EQ(g.pic.pos, (P{40, 60}));
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomRest);
}

TEST(PhotoViewerTest, PanStopsWhereAnEdgeWouldEnterTheScreen) {
    Gallery g;
    g.pinch(30, {});
    for (int i = 0; i < 60; ++i)
        g.viewer.touchesMoved({P{100, 100}, P{131.0f + float(i), 100}});  // 1.0: 1000 x 500
    g.step();
    g.pic.pos = {-100, -50};
    g.viewer.touchesEnded(1, {P{100, 100}, P{190, 100}});  // one finger lifted
    g.viewer.touchesBegan({P{200, 200}}, 1);
    g.viewer.touchesMoved({P{230, 210}});  // +30, +10
    g.step();
    EXPECT_EQ(g.pic.pos, (P{-70, -40}));
    g.step();  // the step repeats until the next move
    EXPECT_EQ(g.pic.pos, (P{-40, -30}));
    g.viewer.touchesMoved({P{280, 210}});  // +50 would uncover the left edge
    g.step();
    EXPECT_EQ(g.pic.pos, (P{-40, -30}));
    g.viewer.touchesMoved({P{0, 100}});  // far left: the right edge holds at 480
    g.pic.pos = {-400, -30};
    g.step();
    EXPECT_EQ(g.pic.pos, (P{-400, -30}));
}

TEST(PhotoViewerTest, GalleryDragAlwaysSnapsBackThirtyPerCycleEndingAtRest) {
    Gallery g;
    g.viewer.touchesBegan({P{200, 100}}, 1);
    EXPECT_EQ(g.viewer.fadeOutMode(), ViewerMotionDrag);
    for (float y : {110.f, 130.f, 170.f, 175.f})
        g.viewer.touchesMoved({P{200, y}});
    g.step();
    EXPECT_EQ(g.pic.pos, (P{40, 65}));  // the last step, +5
    g.pic.pos = {52, 135};
    g.viewer.touchesEnded(1, {P{200, 175}});
    EXPECT_EQ(g.viewer.fadeOutMode(), ViewerMotionSnapBack);
    EXPECT_EQ(g.viewer.moveDistance(), (P{0, 0}));
    const float ys[] = {105, 75, 60};
    for (float y : ys) {
        g.step();
        EXPECT_EQ(g.pic.pos, (P{40, y}));  // x at rest at every step
    }
    EXPECT_EQ(g.viewer.fadeOutMode(), ViewerMotionIdle);
}

TEST(PhotoViewerTest, MediaReleaseRuleAndPaging) {
    struct Case {
        float startY, endY;  // drag from start to end; the last sampled stretch goes the same way
        int current, pages;
        int motion;  // after the release
        int index;   // after the steps
    };
    const Case cases[] = {
        {200, 100, 0, 3, ViewerMotionNext, 1},      // up: next page
        {200, 100, 2, 3, ViewerMotionNext, 2},      // up on the last page: snaps back
        {100, 200, 1, 3, ViewerMotionPrevious, 0},  // down more than 10: previous
        {100, 200, 0, 3, ViewerMotionPrevious, 0},  // down on the first page: snaps back
        {100, 105, 1, 3, ViewerMotionSnapBack, 1},  // down, under 10: back
        {100, 110, 1, 3, ViewerMotionDrag, 1},      // exactly 10: stays in the drag
    };
    for (const Case& c : cases) {
        PhotoViewer viewer(PhotoViewer::kMedia);
        FakePicture cur(480, 320, 1), next(480, 320, 1), prev(480, 320, 1);
        viewer.placePages(&cur, &next, &prev);
        viewer.touchesBegan({P{240, c.startY}}, 1);
        const float dir = c.endY > c.startY ? 1.f : -1.f;
        for (float y = c.startY; y * dir <= c.endY * dir; y += dir)
            viewer.touchesMoved({P{240, y}});
        viewer.touchesEnded(1, {P{240, c.endY}});
        EXPECT_EQ(viewer.fadeOutMode(), c.motion) << c.startY << "->" << c.endY;
        int index = c.current;
        cur.pos = {0, c.endY - c.startY};
        for (int i = 0; i < 20; ++i)
            index = viewer.cycle(&cur, &next, &prev, index, c.pages);
        EXPECT_EQ(index, c.index) << c.startY << "->" << c.endY;
        if (c.motion != ViewerMotionDrag) {
            EXPECT_EQ(viewer.fadeOutMode(), ViewerMotionIdle);
        }
    }
    // A drag starts only from idle on the media page.
    PhotoViewer viewer(PhotoViewer::kMedia);
    viewer.touchesBegan({P{240, 100}}, 1);
    viewer.touchesMoved({P{240, 100}});
    viewer.touchesEnded(1, {P{240, 110}});
    ASSERT_EQ(viewer.fadeOutMode(), ViewerMotionDrag);
    viewer.touchesBegan({P{240, 100}}, 1);
    EXPECT_EQ(viewer.fadeOutMode(), ViewerMotionDrag);
}

// The handlers record on one thread while the step runs on another (TSan checks the hand-over).
TEST(PhotoViewerTest, HandlersAndStepOnTwoThreads) {
    Gallery g;
    std::thread touches([&] {
        for (int i = 0; i < 500; ++i) {
            g.viewer.touchesBegan({P{100, 100}, P{140, 100}}, 1);
            g.viewer.touchesMoved({P{100, 100}, P{150.0f + float(i % 7), 100}});
            g.viewer.touchesEnded(2, {P{100, 100}, P{150, 100}});
            g.viewer.touchesBegan({P{200, 200}}, 2);
        }
    });
    for (int i = 0; i < 2000; ++i)
        g.step();
    touches.join();
    g.step(20);
    EXPECT_EQ(g.viewer.zoomMode(), ViewerZoomRest);
    EXPECT_EQ(g.pic.pos, (P{40, 60}));
}
