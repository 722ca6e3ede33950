// The colour scene built from the bundle's generated world in a headless GL context: node tree,
// bands over the ground, balls growing in view, a circled ball bursting into a puddle of its
// ink on the floor (frames saved under build/captures for a look by eye), the loops read from
// the car's tyre painter, and the saved floor picture with the ink but without the tracks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "CarModel.h"
#include "ColorWorld.h"
#include "SceneBundleFixture.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DPlaneListNode.h"
#include "game/car/Vehicle.h"
#include "game/modes/ColorScene.h"
#include "game/modes/ColorSceneArtwork.h"
#include "game/scene/AEffectPainter.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/ImageCapExport.h"
#include "game/scene/InkPuddleArtEffect.h"
#include "game/scene/Camera.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Image.h"

namespace {

constexpr int kW = SceneFrame::kW, kH = SceneFrame::kH;
using Frame = SceneFrame;

class HeadlessColorSceneTest : public SceneBundleFixture, public ColorSceneListener {
  protected:
    void SetUp() override {
        if (!openSceneBundle()) {
            GTEST_SKIP() << "no headless GL display";
        }
        writeColourSceneFiles();
        writeCarFiles();
        if (HasFatalFailure()) {
            return;
        }
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) {
            return;
        }
        car.reset();
        scene.reset();
        closeSceneBundle();
    }

    void hitBubbleEventWithBubbleSizeBubbleNum(float, int) override { ++hits; }
    void selfExplodeBubbleEventWithBubbleSizeBubbleNum(float, int) override {}
    void circledBubbleEventWithBubbleSizeBubbleNum(float, int) override { ++circled; }

    void build() {
        scene = ColorScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvasWithPanel(
            0, "", {}, nullptr, this);
        ASSERT_TRUE(scene);
        car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(0.0f, 0.05f, 0.0f),
                                 A3IVector3(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(car);
        scene->setCar(car);
        scene->initCamera();
    }

    Frame draw() { return drawFrame(*scene); }
    static void save(const Frame& f, const std::string& name) { f.save(name); }

    bool m_ready = false;
    std::shared_ptr<ColorScene> scene;
    std::shared_ptr<Vehicle> car;
    int hits = 0, circled = 0;
};

bool isDark(const std::uint8_t* p) {
    return p[0] < 70 && p[1] < 70 && p[2] < 80;
}
// A strongly coloured pixel: ink (or the red car).
bool isInk(const std::uint8_t* p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi - lo > 80;
}

TEST_F(HeadlessColorSceneTest, SetUpBuildsTheWorldWithoutBallTemplates) {
    build();
    M3DNode* root = scene->getRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->getChildbyName("captureNode", nullptr), nullptr);
    EXPECT_NE(root->getChildbyName("FRRNode1", nullptr), nullptr);
    EXPECT_NE(root->getChildbyName("brakelightOn", nullptr), nullptr);
    EXPECT_EQ(root->getChildbyName("blob001", nullptr), nullptr);
    EXPECT_EQ(root->getChildbyName("objloftedSurface1", nullptr), nullptr);
    // Ground01 of the world is 48 x 98: bands of one car length cover it, plus one.
    const A3IVector3 lo = scene->getGroundMinPos(), hi = scene->getGroundMaxPos();
    EXPECT_NEAR(hi.z - lo.z, 98.0f, 1e-3f);
    ColorTrackLoop* loop = scene->getTrackLoop();
    ASSERT_NE(loop, nullptr);
    EXPECT_GT(loop->bandCount(), 20);
    EXPECT_EQ(loop->bandOf(lo.z), 0);
    EXPECT_EQ(scene->curCameraIndex(), 2);
}

TEST_F(HeadlessColorSceneTest, BallsShowAndACircledBallLeavesItsInkOnTheFloor) {
    build();
    // Balls ahead of the car, in view of the bird camera after its fly-in.
    std::srand(3);
    for (const A3IVector3& at : {A3IVector3(-4.0f, 0.0f, 12.0f), A3IVector3(4.0f, 0.0f, 16.0f),
                                 A3IVector3(0.0f, 0.0f, 22.0f)}) {
        scene->addColorBall(at);
    }
    for (int i = 0; i <= 20; ++i) {
        scene->moveTo3rdCameraToPlayPosCycle(20, i);
        scene->cycleScene(0.05f);
    }
    for (int i = 0; i < 200; ++i) {
        scene->cycleScene(0.05f);
    }
    const Frame balls = draw();
    save(balls, "colour_balls.png");
    EXPECT_GT(balls.count(isDark), 150) << "no ball in view";
    EXPECT_EQ(hits, 0);
    // Glossy black balls: near-black bodies with a white highlight on the floor band (a flat
    // highlight map greys the whole ball and leaves neither).
    int black = 0, shine = 0;
    for (int y = 190; y < 240; ++y) {
        for (int x = 120; x < 360; ++x) {
            const std::uint8_t* p = balls.at(x, y);
            black += std::max({p[0], p[1], p[2]}) < 30;
            shine += std::min({p[0], p[1], p[2]}) > 235;
        }
    }
    EXPECT_GT(black, 150) << "balls not black";
    EXPECT_GT(shine, 3) << "balls without highlight";

    // A drawn loop round the first ball: it bursts in its own colour.
    ColorTrackStrip strip;
    scene->setTrackStripSource([&] { return strip; });
    const int perTurn = 80;
    for (int tick = 0; tick <= perTurn && circled == 0; ++tick) {
        const double a = 2.0 * M_PI * tick / perTurn;
        strip.marks.emplace_back(float(-4.0 + 6.0 * std::sin(a)), 0.0f,
                                 float(12.0 - 6.0 * std::cos(a)));
        strip.stamp = tick + 1;
        scene->cycleScene(0.05f);
    }
    ASSERT_EQ(circled, 1);
    EXPECT_EQ(scene->paintedPuddles(1), 1);
    // The emitters advance while the scene is drawn.
    for (int i = 0; i < 60; ++i) {
        scene->cycleScene(0.05f);
        draw();
    }
    EXPECT_EQ(scene->getColorBallList().size(), 2u);
    EXPECT_GT(scene->paintedPuddles(0), 0) << "no ink drop reached the floor";
    scene->setCurrentCamera(0);
    scene->cycleScene(0.05f);
    const Frame top = draw();
    save(top, "colour_ink_top.png");
    // The top view shows the car in the middle and the ink beside the burst ball's place.
    int ink = 0;
    for (int y = 0; y < kH; y += 2) {
        for (int x = 0; x < kW; x += 2) {
            const bool car = x > 200 && x < 280 && y > 140 && y < 180;
            ink += !car && isInk(top.at(x, y));
        }
    }
    EXPECT_GT(ink, 20) << "no ink on the floor";
    scene->setCurrentCamera(2);
    scene->cycleScene(0.05f);
    const Frame after = draw();
    save(after, "colour_ink.png");
    EXPECT_EQ(scene->getColorBallList().size(), 2u);
}

// The loops are found in the marks of the car's first tyre painter, stamped with the painter
// group's last step; the floor picture the screen saves takes the ink puddles but not the
// tracks, and the render list is as before afterwards.
TEST_F(HeadlessColorSceneTest, TrackStripComesFromTheTyrePainterAndThePictureKeepsOnlyInk) {
    build();
    DriveArtEffect* art = car->getArtWork();
    ASSERT_TRUE(art);
    EXPECT_TRUE(scene->carTrackStrip().marks.empty());
    art->setColourWithIdxRGB(0, 0.0f, 0.0f, 1.0f);
    art->setColourWithIdxRGB(1, 0.0f, 0.0f, 1.0f);
    art->setOpacityWithIdxOpac(0, 1.0f);
    art->setOpacityWithIdxOpac(1, 1.0f);
    for (int k = 1; k <= 30; ++k) {
        A3IVector3 right(float(k) - 15.0f, 0.05f, 10.0f), left(float(k) - 15.0f, 0.05f, 14.0f);
        art->paintSkidMarksWithIdxPosWidthFrameStep(0, &right, 2.0f, k);
        art->paintSkidMarksWithIdxPosWidthFrameStep(1, &left, 2.0f, k);
    }
    const ColorTrackStrip strip = scene->carTrackStrip();
    EXPECT_EQ(strip.stamp, 30);
    ASSERT_GE(strip.marks.size(), 30u);
    EXPECT_NEAR(strip.marks.back().x, 15.0f, 1e-4f);
    EXPECT_NEAR(strip.marks.back().z, 10.0f, 1e-4f);
    EXPECT_NEAR(strip.marks.front().x, -14.0f, 1e-4f);
    scene->addBigInkPuddleWithPosColorWidthHeight(A3IVector3(-6.0f, 0.051f, -14.0f),
                                                  A3IVector3(1.0f, 0.0f, 0.0f), 8.0f, 8.0f);
    M3DRoot::Instance()->startTraversalAllLayers();

    auto count = [&](bool (*is)(const std::uint8_t*)) {
        const ImageCapExport* picture = scene->getArtWorkCaptureFloor()->getExporter();
        const std::uint8_t* p = picture->getImagePointer();
        int n = 0;
        for (int i = 0; p && i < picture->getWidth() * picture->getHeight(); ++i)
            n += is(p + std::size_t(i) * 4);
        return n;
    };
    auto red = [](const std::uint8_t* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; };
    auto blue = [](const std::uint8_t* p) { return p[2] > p[0] + 60 && p[2] > p[1] + 60; };
    M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
    std::unique_ptr<std::vector<M3DNode*>> before(manager->getExtraRenderNodeList());
    ColorSceneArtwork artwork(scene.get(), car.get());
    artwork.captureFloorTo(0);
    EXPECT_GT(count(red), 200) << "no ink in the picture";
    EXPECT_EQ(count(blue), 0) << "tyre tracks in the picture";
    std::unique_ptr<std::vector<M3DNode*>> after(manager->getExtraRenderNodeList());
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*after, *before);
    // The plain floor capture has both: the test tells them apart.
    ASSERT_TRUE(scene->getArtWorkCaptureFloor()->capture());
    EXPECT_GT(count(blue), 200);
    EXPECT_GT(count(red), 200);
}

// Ink baked into the colour world's floor keeps its colours through ten bakes, and the floor
// round it keeps its look (it used to darken with every bake).
TEST_F(HeadlessColorSceneTest, BakedInkAndFloorKeepTheirLookThroughTenBakes) {
    build();
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    InkPuddleArtEffect* ink = scene->getInkPuddle();
    ASSERT_TRUE(floor && ink);
    auto look = [&] {
        M3DRoot::Instance()->startTraversalAllLayers();
        EXPECT_TRUE(floor->capture());
        const ImageCapExport* e = floor->getExporter();
        return std::vector<std::uint8_t>(
            e->getImagePointer(),
            e->getImagePointer() + std::size_t(e->getWidth()) * std::size_t(e->getHeight()) * 4);
    };
    const std::vector<std::uint8_t> clean = look();
    const A3IVector3 colours[] = {A3IVector3(0.05f, 0.09f, 0.89f), A3IVector3(0.88f, 0.04f, 0.07f),
                                  A3IVector3(0.98f, 0.89f, 0.01f), A3IVector3(0.4f, 0.83f, 0.36f)};
    for (int k = 0; k < 4; ++k) {
        scene->addBigInkPuddleWithPosColorWidthHeight(A3IVector3(-20.0f + 10.0f * float(k), 0.051f,
                                                                 -10.0f),
                                                      colours[k], 6.0f, 6.0f);
        scene->addInkPuddleWithPosColorWidthHeight(A3IVector3(-20.0f + 10.0f * float(k), 0.051f, 10.0f),
                                                   colours[k], 3.0f, 3.0f);
    }
    const std::vector<std::uint8_t> live = look();
    int inked = 0;
    for (std::size_t i = 0; i < live.size(); i += 4) {
        inked += isInk(&live[i]);
    }
    ASSERT_GT(inked, 2000) << "no ink in the floor picture";
    for (int round = 1; round <= 10; ++round) {
        ink->createNewPainter();
        const std::vector<std::uint8_t> now = look();
        int inkMoved = 0, floorMoved = 0;
        for (std::size_t i = 0; i < now.size(); i += 4) {
            int d = 0;
            for (std::size_t c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(now[i + c]) - int(live[i + c])));
            const bool isFloor = std::memcmp(&live[i], &clean[i], 3) == 0;
            inkMoved += !isFloor && d > 8;
            floorMoved += isFloor && d > 3;
        }
        ASSERT_EQ(inkMoved, 0) << "ink after bake " << round << " (" << floorMoved << " floor)";
        ASSERT_EQ(floorMoved, 0) << "floor after bake " << round;
    }
}

}  // namespace
