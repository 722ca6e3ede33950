// The driving scene's painting in a headless GL context: tracks baked into the floor texture
// and the painted floor exported as a JPEG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "CarModel.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "game/car/CarRecorder.h"
#include "game/car/Vehicle.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/GameScene.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

namespace {

constexpr float kPi = 3.14159265f;

class HeadlessPaintingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        M3DCameraNode::_setLoadsGLMatrices(true);
        m_oldBundle = platform::bundleDir();
        m_oldDocuments = platform::documentsDir();
        platform::setBundleDir(bundle.path());
        platform::setDocumentsDir(documents.path());
        M3DResourcePackedImageData::_reset();
        std::string error;
        ASSERT_TRUE(bundle::writePodFile(bundle::drivingScene(), bundle.file(GameScene::kModelFile),
                                         &error))
            << error;
        for (const auto& p : bundle::carAndFloorPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, bundle.file(p.name)));
        }
        ASSERT_TRUE(platform::writePng(bundle::paintPicture(1), bundle.file("canvas_default.png")));
        bundle.write("carinfo_0.xml",
                     "<cars><car><id>0</id><profile_name>R</profile_name><acceleration>7"
                     "</acceleration><top_speed>253</top_speed><turning_sensitive>5"
                     "</turning_sensitive><color>1</color></car></cars>");
        m_ready = true;
        scene = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(0, "art", {},
                                                                                    nullptr);
        ASSERT_TRUE(scene);
        car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(),
                                 A3IVector3(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(car);
        scene->setCar(car);
        scene->initCamera();
    }
    void TearDown() override {
        if (!m_ready) {
            return;
        }
        car.reset();
        scene.reset();
        M3DRoot::Instance()->clean();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_oldBundle);
        platform::setDocumentsDir(m_oldDocuments);
        platform::Display::shutdown();
    }

    // Half the floor's width: the loops and probes scale with it.
    float halfWidth() const {
        return scene->getFloorNode()->getAABBBoundingBox().mMax.x;
    }
    // Point k of n on the loop of a track: a circle round (0, 0, 0.3 w), w the half width; the
    // radius is given in hundredths of the half width.
    A3IVector3 loopPoint(float radius, float k, float n) const {
        const float a = 2 * kPi * k / n, w = halfWidth(), r = radius * w / 100.0f;
        return A3IVector3(r * std::cos(a), 0.05f, 0.3f * w + r * std::sin(a));
    }
    // Pixel of a floor point in the upright exported picture: u along +x, -z at the top.
    void pixelOf(const A3IVector3& p, int w, int h, int& px, int& py) const {
        const float x = halfWidth(), z = 2 * x;
        px = int(std::lround((p.x + x) / (2 * x) * float(w) - 0.5f));
        py = int(std::lround((p.z + z) / (2 * z) * float(h) - 0.5f));
    }

    TempDir bundle;
    TempDir documents;
    std::string m_oldBundle, m_oldDocuments;
    bool m_ready = false;
    std::shared_ptr<GameScene> scene;
    std::shared_ptr<Vehicle> car;
};

// The floor is a light grey; paint is clearly its own hue.
bool isRed(const std::uint8_t* p) {
    return p[0] > p[1] + 60 && p[0] > p[2] + 60;
}
bool isBlue(const std::uint8_t* p) {
    return p[2] > p[0] + 60 && p[2] > p[1] + 60;
}

TEST_F(HeadlessPaintingTest, TracksStayContinuousAcrossABakeInTheExportedPicture) {
    DriveArtEffect* art = car->getArtWork();
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    ASSERT_TRUE(art);
    ASSERT_TRUE(floor);
    ASSERT_NE(floor->getExporter()->getImageTextureId(), -1);
    art->setColourWithIdxRGB(0, 1, 0, 0);
    art->setColourWithIdxRGB(1, 0, 0, 1);
    art->setOpacityWithIdxOpac(0, 1);
    art->setOpacityWithIdxOpac(1, 1);
    const int n = 240;
    const int targetsBefore = M3DRoot::Instance()->getRenderManager()->_getRenderTargetsMade();
    auto paint = [&](int k) {
        M3DRoot::Instance()->startTraversalAllLayers();
        A3IVector3 red = loopPoint(40, float(k), n), blue = loopPoint(52, float(k), n);
        art->paintSkidMarksWithIdxPosWidthFrameStep(0, &red, 2.0f, k);
        art->paintSkidMarksWithIdxPosWidthFrameStep(1, &blue, 2.0f, k);
    };
    // Half the loop, a forced bake before the next point, then the rest of the loop.
    for (int k = 0; k <= n / 2; ++k) {
        paint(k);
    }
    art->setCreateNewPainter();
    paint(n / 2 + 1);
    EXPECT_LE(art->getPainter(0)->getSkidMarksNode()->getMarks().size(), 2u);  // baked away
    for (int k = n / 2 + 2; k <= n; ++k) {
        paint(k);
    }
    // A second bake uses the same off-screen target.
    ASSERT_TRUE(floor->capture());
    const int made = M3DRoot::Instance()->getRenderManager()->_getRenderTargetsMade() - targetsBefore;
    EXPECT_LE(made, 1);

    ASSERT_TRUE(floor->getExporter()->saveToJPGWithNameRotateAntiClockwiseRightAngle("loop.jpg", false));
    const auto bytes = platform::readFile(documents.file("loop.jpg"));
    ASSERT_TRUE(bytes);
    const auto picture = platform::decodeJpeg(bytes->data(), bytes->size(), "loop.jpg");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 512);
    ASSERT_EQ(picture->height, 1024);
    {
        const std::string folder = std::string(QORJ5_BUILD_DIR) + "/captures";
        platform::makeDirectories(folder);
        platform::writeFileAtomically(folder + "/painted_loop.jpg", bytes->data(), bytes->size());
        platform::writePng(*picture, folder + "/painted_loop_jpg.png");
    }
    // Probes along both tracks, densely round the bake (half way) and at the loop's start.
    int redMisses = 0, blueMisses = 0, probes = 0;
    for (float k = 0; k < float(n); k += (std::fabs(k - n / 2.0f) < 6 ? 0.25f : 2.0f)) {
        for (int track = 0; track < 2; ++track) {
            int px = 0, py = 0;
            pixelOf(loopPoint(track == 0 ? 40.0f : 52.0f, k, n), picture->width, picture->height,
                    px, py);
            const std::uint8_t* p = picture->at(px, py);
            const bool hit = track == 0 ? isRed(p) : isBlue(p);
            if (!hit) {
                (track == 0 ? redMisses : blueMisses)++;
                ADD_FAILURE() << "track " << track << " missing at step " << k << " pixel (" << px
                              << ", " << py << ") = " << int(p[0]) << "," << int(p[1]) << ","
                              << int(p[2]);
            }
            ++probes;
        }
    }
    EXPECT_GT(probes, 150);
    EXPECT_EQ(redMisses, 0);
    EXPECT_EQ(blueMisses, 0);
    // Away from the tracks the floor stays clean.
    int px = 0, py = 0;
    pixelOf(A3IVector3(0, 0, 0.3f * halfWidth()), picture->width, picture->height, px, py);
    EXPECT_GT(picture->at(px, py)[1], 180);
}

TEST_F(HeadlessPaintingTest, ACaptureLeavesCameraViewportAndSceneGraphAsTheyWere) {
    M3DSceneLayer* layer = scene->getSceneLayer();
    layer->setViewport(3, 4, 400, 300);
    M3DCameraNode* active = layer->getActiveCamera();
    auto children = [&] {
        std::list<M3DNode*> list;
        scene->getRootNode()->getChildList(list);
        std::vector<M3DNode*> v(list.begin(), list.end());
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<M3DNode*> before = children();
    M3DNode* body = car->getNode();
    M3DNode* bodyParent = body->getParent();
    for (ArtWorkCapture* c : {scene->getArtWorkCaptureFloor(), scene->getArtWorkCaptureCorner()}) {
        ASSERT_TRUE(c->capture());
        ASSERT_TRUE(c->captureToCornerPictrue());
        int x = 0, y = 0, w = 0, h = 0;
        layer->getViewport(x, y, w, h);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, 4);
        EXPECT_EQ(w, 400);
        EXPECT_EQ(h, 300);
        EXPECT_EQ(layer->getActiveCamera(), active);
        EXPECT_EQ(children(), before);
        EXPECT_EQ(body->getParent(), bodyParent);
    }
    // The car picture differs from the floor-only one (at the floor capture's size the car
    // covers enough pixels to tell).
    ArtWorkCapture* corner = scene->getArtWorkCaptureFloor();
    M3DRoot::Instance()->startTraversalAllLayers();
    ASSERT_TRUE(corner->capture());
    const std::vector<std::uint8_t> floorOnly(corner->getExporter()->getImagePointer(),
                                              corner->getExporter()->getImagePointer() + 512 * 1024 * 4);
    ASSERT_TRUE(corner->captureToCornerPictrue());
    EXPECT_NE(0, std::memcmp(floorOnly.data(), corner->getExporter()->getImagePointer(),
                             floorOnly.size()));
}

// Art driving's saved picture: two minutes of a scripted wandering loop (the accelerator held,
// the steering swung from side to side), then the floor saved as the game saves it, a 1024 x 512
// JPEG turned a right angle. Each tyre track is at least 5 pixels wide in it, and the drive has
// painted a good share of the floor.
TEST_F(HeadlessPaintingTest, ScriptedLoopPaintsWideTracksIntoTheSavedPicture) {
    DriveArtEffect* art = car->getArtWork();
    ASSERT_TRUE(art);
    art->setColourWithIdxRGB(0, 0.863f, 0.141f, 0.122f);
    art->setColourWithIdxRGB(1, 0.0f, 0.208f, 0.678f);
    car->startUp();
    car->gas(1.0);
    for (int t = 0; t < 2400; ++t) {
        car->steer((t / 150) % 2 == 0 ? 40 : -25);
        scene->cycleScene();
    }
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    ASSERT_TRUE(floor->capture());
    ASSERT_TRUE(floor->getExporter()->saveToJPGWithNameRotateAntiClockwiseRightAngle("drive.jpg", true));
    const auto bytes = platform::readFile(documents.file("drive.jpg"));
    ASSERT_TRUE(bytes);
    const auto picture = platform::decodeJpeg(bytes->data(), bytes->size(), "drive.jpg");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 1024);
    ASSERT_EQ(picture->height, 512);
    {
        const std::string folder = std::string(QORJ5_BUILD_DIR) + "/captures";
        platform::makeDirectories(folder);
        platform::writePng(*picture, folder + "/art_drive_saved_jpg.png");
    }
    const int w = picture->width, h = picture->height;
    auto painted = [&](int x, int y) {
        const std::uint8_t* p = picture->at(x, y);
        const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        return hi - lo > 80;
    };
    // Per painted pixel, the shorter of its horizontal and vertical runs: at least the track's
    // width, and at most its width times the square root of 2 along a straight stretch.
    std::vector<int> across;
    int paintedCount = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!painted(x, y))
                continue;
            ++paintedCount;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            while (x0 > 0 && painted(x0 - 1, y)) --x0;
            while (x1 + 1 < w && painted(x1 + 1, y)) ++x1;
            while (y0 > 0 && painted(x, y0 - 1)) --y0;
            while (y1 + 1 < h && painted(x, y1 + 1)) ++y1;
            across.push_back(std::min(x1 - x0 + 1, y1 - y0 + 1));
        }
    }
    ASSERT_GT(across.size(), 1000u) << "hardly any paint";
    std::nth_element(across.begin(), across.begin() + long(across.size() / 2), across.end());
    const int median = across[across.size() / 2];
    EXPECT_GE(median, 5) << "tracks " << median << " px wide";
    const double share = double(paintedCount) / double(w * h);
    EXPECT_GT(share, 0.05) << "painted share " << share;
    std::printf("saved picture: tracks %d px wide, %.1f %% painted after 120 s\n", median,
                share * 100.0);
}

// A recorded drive replayed in vehicle mode 1: the car passes the recorded positions tick by
// tick, and the replayed painting leaves the floor as the live drive painted it.
TEST_F(HeadlessPaintingTest, RecordedDriveReplaysPathAndPaintedFloor) {
    car.reset();
    scene.reset();
    scene = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(0, "art", {},
                                                                                nullptr);
    ASSERT_TRUE(scene);
    scene->setRecordDriving(true);
    car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(),
                             A3IVector3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(car);
    scene->setCar(car);
    scene->initCamera();
    car->getArtWork()->setColourWithIdxRGB(0, 0.863f, 0.141f, 0.122f);
    car->getArtWork()->setColourWithIdxRGB(1, 0.0f, 0.208f, 0.678f);
    car->startUp();
    car->gas(1.0);
    std::vector<A3IVector3> live;
    for (int t = 0; t < 600; ++t) {
        car->steer((t / 120) % 2 == 0 ? 35 : -20);
        scene->cycleScene();
        live.push_back(car->getPosition());
    }
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    ASSERT_TRUE(floor->capture());
    const std::size_t bytes = 512 * 1024 * 4;
    const std::vector<std::uint8_t> painted(floor->getExporter()->getImagePointer(),
                                            floor->getExporter()->getImagePointer() + bytes);

    CarRecorder* recorder = car->getCarRecorder();
    ASSERT_EQ(recorder->getSequenceIndex(), 600);
    car->releaseGas();
    car->setMode(1);
    recorder->resetPlayBackCounter();
    recorder->setRecorderState(CarRecorderPlaying);
    std::vector<A3IVector3> replayed;
    for (int t = 0; t < 700 && recorder->getRecorderState() == CarRecorderPlaying; ++t) {
        scene->cycleScene();
        replayed.push_back(car->getPosition());
    }
    EXPECT_EQ(recorder->getRecorderState(), CarRecorderEnded);
    // Frames 0 .. n - 3 come back, then the replay ends (the last tick finds no frame).
    ASSERT_EQ(replayed.size(), live.size() - 1);
    for (std::size_t i = 0; i + 2 < live.size(); ++i)
        ASSERT_EQ(replayed[i], live[i]) << "tick " << i;

    ASSERT_TRUE(floor->capture());
    const std::uint8_t* again = floor->getExporter()->getImagePointer();
    auto coloured = [](const std::uint8_t* p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
    };
    int paintedPixels = 0, differing = 0;
    for (std::size_t i = 0; i < bytes; i += 4) {
        paintedPixels += coloured(&painted[i]);
        differing += coloured(&painted[i]) != coloured(again + i);
    }
    ASSERT_GT(paintedPixels, 2000) << "the drive painted hardly anything";
    EXPECT_LT(differing, paintedPixels / 50)
        << differing << " of " << paintedPixels << " painted pixels differ after the replay";
}

}  // namespace
