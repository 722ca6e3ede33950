// The 2D map view: camera momentum and clamping, zoom steps, map selection and placement.

#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DResourceManager.h"
#include "engine2d/M2DResourcePackedImageData.h"
#include "game/modes/Camera2D.h"
#include "game/modes/Scene2D.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Image.h"

namespace {

// Camera steps: a velocity is applied on the next update and then shrinks by 5 per frame.
TEST(Camera2D, MomentumDecaysByFivePerFrameWithoutOvershoot) {
    // Each case gives the velocity handed to moveCamera and the x the camera must hold after each
    // update in turn. For 12 the positions are 12, then 12 + 7, then 19 + 2, and then no further
    // move, because another step of 5 would take the speed below zero.
    struct Case {
        float velocity;
        std::vector<float> positions;  // after each update
    };
    // 3 and 5 are no larger than one step of decay, so they move once and then stop. The negative
    // case checks that the decay also works towards zero from below.
    const Case cases[] = {
        {12.0f, {12.0f, 19.0f, 21.0f, 21.0f}},
        {3.0f, {3.0f, 3.0f}},
        {-12.0f, {-12.0f, -19.0f, -21.0f, -21.0f}},
        {5.0f, {5.0f, 5.0f}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh camera, so no velocity carries over from the last one. The
        // boundary is far wider than any travel here, so clamping never interferes.
        Camera2D cam(nullptr);
        cam.setCameraBoundry({-1000.0f, -1000.0f, 3000.0f, 3000.0f});
        cam.moveCamera({c.velocity, 0.0f});
        for (float expected : c.positions) {
            cam.updateCamera();
            EXPECT_FLOAT_EQ(cam.pos.x, expected) << "velocity " << c.velocity;
            EXPECT_FLOAT_EQ(cam.pos.y, 0.0f);
        }
        // The velocity ends at exactly zero, not at a negative remainder.
        EXPECT_EQ(cam.camVelocity.x, 0.0f) << "velocity " << c.velocity;
    }
}

TEST(Camera2D, WithoutSlidingAMoveIsAppliedOnceInFull) {
    Camera2D cam(nullptr);
    cam.setCameraBoundry({0.0f, 0.0f, 2000.0f, 2000.0f});
    cam.setIsSliding(false);
    cam.moveCamera({40.0f, 25.0f});
    cam.updateCamera();
    EXPECT_EQ(cam.pos, (platform::Point{40.0f, 25.0f}));
    EXPECT_EQ(cam.camVelocity, (platform::Point{0.0f, 0.0f}));
    cam.updateCamera();
    EXPECT_EQ(cam.pos, (platform::Point{40.0f, 25.0f}));
    // stopSliding drops a move that has been queued but not yet applied by an update.
    cam.moveCamera({9.0f, 9.0f});
    cam.stopSliding();
    cam.updateCamera();
    EXPECT_EQ(cam.pos, (platform::Point{40.0f, 25.0f}));
}

// The expected corner 320, 240 is the boundary less a 480 x 320 window, so on each axis the
// position is held between 0 and that value.
TEST(Camera2D, ClampHoldsTheWindowInsideTheBoundary) {
    Camera2D cam(nullptr);
    cam.setCameraBoundry({0.0f, 0.0f, 800.0f, 560.0f});
    cam.moveCamera({1000.0f, 1000.0f});
    cam.updateCamera();
    EXPECT_EQ(cam.pos, (platform::Point{320.0f, 240.0f}));
    cam.stopSliding();
    cam.moveCamera({-2000.0f, -2000.0f});
    cam.updateCamera();
    EXPECT_EQ(cam.pos, (platform::Point{0.0f, 0.0f}));
}

// The map view over a real 800 x 560 map picture in a headless GL context.
class HeadlessMapViewTest : public ::testing::Test {
  protected:
    // A skip here leaves m_oldBundle empty, and TearDown checks for that before it restores the
    // bundle directory.
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(bundle.path());
        // The resource caches are reset so the map picture is read from this test's temporary
        // bundle and not from an earlier test's.
        M2DResourcePackedImageData::_reset();
        M2DResourceManager::_reset();
        platform::Image map(800, 560);
        map.fill(90, 160, 90, 255);
        ASSERT_TRUE(platform::writePng(map, bundle.file("map.png")));
        // The picture is loaded as a single one-by-one tile and given to the scene as its only
        // map, so index 0 is the one valid index.
        image = M2DOpenGLImage::initWithPathRowColData("map.png", 1, 1, {});
        ASSERT_TRUE(image);
        scene.addMapImage(image.get());
    }
    void TearDown() override {
        // The image is released first, before the caches are reset and the display is shut down.
        image.reset();
        M2DResourceManager::_reset();
        M2DResourcePackedImageData::_reset();
        if (!m_oldBundle.empty()) {
            platform::setBundleDir(m_oldBundle);
        }
        platform::Display::shutdown();
    }
    // Runs n scene frames; each zoom step and camera step happens inside one cycleScene2D.
    void cycles(int n) {
        for (int i = 0; i < n; ++i) {
            scene.cycleScene2D();
        }
    }

    TempDir bundle;
    std::string m_oldBundle;
    std::unique_ptr<M2DOpenGLImage> image;
    Scene2D scene;
};

TEST_F(HeadlessMapViewTest, SelectingCentresTheOverviewAndHoldsItStill) {
    EXPECT_EQ(scene.imgMap(), nullptr);
    scene.cycleScene2D();  // no map yet: only the camera steps
    scene.selectMapWithIndex(0);
    EXPECT_FLOAT_EQ(scene.mapWidth(), 800.0f);
    EXPECT_FLOAT_EQ(scene.mapHeight(), 560.0f);
    EXPECT_FLOAT_EQ(scene.mapRatio(), 0.55f);
    EXPECT_EQ(scene.zoomMode(), 1);
    // At ratio 0.55 the map is 440 x 308, so the overview centres it in the 480 x 320 screen with
    // the camera at -20, -6.
    const platform::Point centred{(480.0f - 440.0f) * -0.5f, (320.0f - 308.0f) * -0.5f};
    EXPECT_EQ(scene.getCamera()->pos, centred);
    // In the overview the camera ignores moves, so it is still centred after the cycles.
    scene.getCamera()->moveCamera({30.0f, -12.0f});
    cycles(4);
    EXPECT_EQ(scene.getCamera()->pos, centred);
    // The image is placed at the negated camera position, with 8 added on y.
    EXPECT_EQ(image->getPositionX(), 20);
    EXPECT_EQ(image->getPositionY(), 6 + 8);
    EXPECT_FLOAT_EQ(image->ratio(), 0.55f);

    // Indices outside the list change nothing.
    scene.setZoomMode(0);
    // Three frames put the scene mid-zoom, so the checks below also show that a bad index does not
    // stop a zoom in progress.
    cycles(3);
    const float ratio = scene.mapRatio();
    const platform::Point pos = scene.getCamera()->pos;
    for (int bad : {1, -1}) {
        scene.selectMapWithIndex(bad);
        EXPECT_FLOAT_EQ(scene.mapRatio(), ratio);
        EXPECT_EQ(scene.getCamera()->pos, pos);
        EXPECT_EQ(scene.imgMap(), image.get());
        EXPECT_TRUE(scene.isZooming());
    }
}

TEST_F(HeadlessMapViewTest, ZoomTakesTwelveFramesEachWayAndKeepsTheCentre) {
    scene.selectMapWithIndex(0);
    scene.setZoomMode(0);
    EXPECT_TRUE(scene.isZooming());
    EXPECT_FALSE(scene.getCamera()->isSmoothSliding);
    // The ratio grows by 0.04 a frame from 0.55. After 11 frames it is 0.99, and the twelfth frame
    // reaches 1.0 and ends the zoom.
    for (int frame = 1; frame <= 12; ++frame) {
        scene.cycleScene2D();
        EXPECT_EQ(scene.isZooming(), frame < 12) << frame;
    }
    EXPECT_EQ(scene.mapRatio(), 1.0f);
    EXPECT_TRUE(scene.getCamera()->isSmoothSliding);
    // The map's centre stays near the screen's centre.
    const platform::Point c = scene.screenPoint(400.0f, 280.0f);
    EXPECT_NEAR(c.x, 240.0f, 2.0f);
    EXPECT_NEAR(c.y, 160.0f + 8.0f, 2.0f);

    // The mode already set is ignored, also while zooming towards it.
    scene.setZoomMode(0);
    EXPECT_FALSE(scene.isZooming());
    scene.setZoomMode(1);
    for (int frame = 1; frame <= 12; ++frame) {
        scene.cycleScene2D();
        // Asking again for the mode already being zoomed towards must not restart the count, so
        // the zoom still ends on frame 12.
        scene.setZoomMode(1);
        EXPECT_EQ(scene.isZooming(), frame < 12) << frame;
    }
    EXPECT_EQ(scene.mapRatio(), 0.55f);
    // Zooming back out puts the camera at -20, -6, the same centred place that selecting the map
    // gave.
    EXPECT_EQ(scene.getCamera()->pos, (platform::Point{-20.0f, -6.0f}));
}

TEST_F(HeadlessMapViewTest, ReversingMidZoomStartsFromTheCurrentRatio) {
    scene.selectMapWithIndex(0);
    scene.setZoomMode(0);
    // Five frames of 0.04 take the ratio from 0.55 to 0.75. Reversing then steps down 0.04 from
    // there, to 0.71, and four more frames reach 0.55, so ten cycles leave it settled.
    cycles(5);
    EXPECT_NEAR(scene.mapRatio(), 0.75f, 1e-5);
    scene.setZoomMode(1);
    scene.cycleScene2D();
    EXPECT_NEAR(scene.mapRatio(), 0.71f, 1e-5);
    cycles(10);
    EXPECT_EQ(scene.mapRatio(), 0.55f);
    EXPECT_FALSE(scene.isZooming());
}

TEST_F(HeadlessMapViewTest, AtFullSizeTheCameraDragsOverTheMapAndThePlaceIsTruncated) {
    scene.selectMapWithIndex(0);
    scene.setZoomMode(0);
    cycles(12);
    Camera2D* cam = scene.getCamera();
    cam->stopSliding();
    // At ratio 1 the 800 x 560 map clamps the camera as in the plain camera test, between 0, 0 and
    // 320, 240.
    cam->moveCamera({5000.0f, 5000.0f});
    cycles(1);
    EXPECT_EQ(cam->pos, (platform::Point{320.0f, 240.0f}));
    cam->stopSliding();
    cam->moveCamera({-5000.0f, -5000.0f});
    cycles(1);
    EXPECT_EQ(cam->pos, (platform::Point{0.0f, 0.0f}));
    cam->stopSliding();
    cam->setIsSliding(false);
    // With sliding off, the fractional move is applied whole. The image position -2.5 becomes -2,
    // and -7.75 + 8 becomes 0, so the place is cut toward zero rather than rounded down.
    cam->moveCamera({2.5f, 7.75f});
    cycles(1);
    EXPECT_EQ(image->getPositionX(), -2);
    EXPECT_EQ(image->getPositionY(), 0);  // -7.75 + 8 = 0.25
    EXPECT_FLOAT_EQ(image->ratio(), 1.0f);
}

}  // namespace
