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
#include "game/modes/RacePanel.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/GameScene.h"
#include "game/scene/ImageCapExport.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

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


// The texels of a texture, read back by drawing it unlit and unfiltered over an off-screen
// target of its size: row 0 is the texture's first row (t = 0).
std::vector<std::uint8_t> readTexture(int texture, int w, int h) {
    M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
    if (!manager->startRenderToTexture(w, h)) {
        return {};
    }
    glViewport(0, 0, w, h);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const GLfloat quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glTexCoordPointer(2, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    const std::uint8_t* pixels = manager->renderToRGBAImage(w, h);
    std::vector<std::uint8_t> texels(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
    manager->endRenderToTexture();
    return texels;
}

// Largest difference of any colour channel between two RGBA pictures of the same size, over
// the pixels where mask (when given) is set.
int largestDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels,
                      const std::vector<bool>* mask = nullptr) {
    int largest = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (mask && !(*mask)[i]) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            largest = std::max(largest, std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c])));
        }
    }
    return largest;
}

// An unpainted floor baked ten times keeps its texture, slab joints included.
TEST_F(HeadlessPaintingTest, ACleanFloorKeepsItsTextureThroughTenBakes) {
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    const int texture = floor->getExporter()->getImageTextureId();
    const std::vector<std::uint8_t> original = readTexture(texture, 512, 1024);
    ASSERT_EQ(original.size(), 512u * 1024u * 4u);
    // The samples cover the joints: a row of the texture crosses dark joints and light slabs.
    int darkest = 255, lightest = 0;
    for (int x = 0; x < 512; ++x) {
        const int g = original[(std::size_t(300) * 512 + std::size_t(x)) * 4 + 1];
        darkest = std::min(darkest, g);
        lightest = std::max(lightest, g);
    }
    ASSERT_GT(lightest - darkest, 20) << "no joints to keep";
    for (int round = 1; round <= 10; ++round) {
        M3DRoot::Instance()->startTraversalAllLayers();
        ASSERT_TRUE(floor->capture());
        floor->getExporter()->saveToMeshTexture();
        const std::vector<std::uint8_t> now = readTexture(texture, 512, 1024);
        ASSERT_EQ(now.size(), original.size());
        ASSERT_LE(largestDifference(now.data(), original.data(), 512 * 1024), 3)
            << "after bake " << round;
    }
}

// Strokes of every paint colour, at full and half opacity, keep their colour through ten bakes:
// what the top view showed while they were live meshes it shows from the floor's texture.
TEST_F(HeadlessPaintingTest, EveryPaintColourKeepsItsStrokesThroughTenBakes) {
    DriveArtEffect* art = car->getArtWork();
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    const std::size_t pixels = 512 * 1024;
    M3DRoot::Instance()->startTraversalAllLayers();
    ASSERT_TRUE(floor->capture());
    const std::vector<std::uint8_t> clean(floor->getExporter()->getImagePointer(),
                                          floor->getExporter()->getImagePointer() + pixels * 4);
    // Each colour a straight stroke along z per wheel index, the two opacities side by side;
    // the jump to the next stroke is laid with the paint hidden.
    int step = 0;
    for (int k = 0; k < RacePanel::kColourCount; ++k) {
        const auto& c = RacePanel::kPaintColours[std::size_t(k)];
        for (int i = 0; i < 2; ++i) {
            art->setColourWithIdxRGB(i, c[0], c[1], c[2]);
            art->setOpacityWithIdxOpac(i, i == 0 ? 1.0f : 0.5f);
            const float x = -20.0f + 7.0f * float(k) + 2.5f * float(i);
            for (int j = 0; j <= 60; ++j) {
                art->setVisibleWithIdxVisible(i, j > 0);
                A3IVector3 p(x, 0.05f, -30.0f + float(j));
                art->paintSkidMarksWithIdxPosWidthFrameStep(i, &p, 0.3f, ++step);
            }
        }
    }
    M3DRoot::Instance()->startTraversalAllLayers();
    ASSERT_TRUE(floor->capture());
    const std::vector<std::uint8_t> live(floor->getExporter()->getImagePointer(),
                                         floor->getExporter()->getImagePointer() + pixels * 4);
    std::vector<bool> painted(pixels);
    int paintedCount = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        painted[i] = largestDifference(&live[i * 4], &clean[i * 4], 1) > 40;
        paintedCount += painted[i];
    }
    // Twelve strokes of about 6 x 600 pixels.
    ASSERT_GT(paintedCount, 12 * 4 * 500) << "the strokes are not in the top view";
    for (int round = 1; round <= 10; ++round) {
        art->createNewPainter();
        EXPECT_LE(art->getPainter(0)->getTotalNumVertice(), 2);  // only the last point carried
        M3DRoot::Instance()->startTraversalAllLayers();
        ASSERT_TRUE(floor->capture());
        ASSERT_LE(largestDifference(floor->getExporter()->getImagePointer(), live.data(), pixels,
                                    &painted),
                  8)
            << "after bake " << round;
    }
    // The unpainted floor round the strokes is untouched.
    std::vector<bool> unpainted(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        unpainted[i] = !painted[i] && largestDifference(&live[i * 4], &clean[i * 4], 1) == 0;
    }
    EXPECT_LE(largestDifference(floor->getExporter()->getImagePointer(), clean.data(), pixels,
                                &unpainted),
              3);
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
    const auto bytes =
        platform::readFile(documents.file("loop.jpg"), platform::bounds::kBundleFile);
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
    const std::uint8_t* middle = picture->at(px, py);
    EXPECT_GT(middle[1], 150);
    EXPECT_FALSE(isRed(middle) || isBlue(middle));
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
    const auto bytes =
        platform::readFile(documents.file("drive.jpg"), platform::bounds::kBundleFile);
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

// Mean colours of the 16 x 16 pixel blocks of a square RGBA picture of side n.
std::vector<std::array<int, 3>> blockMeans(const std::vector<std::uint8_t>& picture, int n) {
    std::vector<std::array<int, 3>> means;
    for (int by = 0; by < n; by += 16) {
        for (int bx = 0; bx < n; bx += 16) {
            int sum[3] = {0, 0, 0};
            for (int y = by; y < by + 16; ++y)
                for (int x = bx; x < bx + 16; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += picture[(std::size_t(y) * std::size_t(n) + std::size_t(x)) * 4 + std::size_t(c)];
            means.push_back({sum[0] / 256, sum[1] / 256, sum[2] / 256});
        }
    }
    return means;
}

// A long art drive with the colours changed now and then: at each bake the floor seen from
// above is the same just before and just after it, and so is the player's view behind the car
// (block by block, allowing a few blocks of paint right in front of the camera, where the baked
// paint, magnified, is softer and blotchier than the live meshes were).
TEST_F(HeadlessPaintingTest, ALongDriveLooksTheSameAcrossEveryBake) {
    DriveArtEffect* art = car->getArtWork();
    ArtWorkCapture* floor = scene->getArtWorkCaptureFloor();
    M3DSceneLayer* layer = scene->getSceneLayer();
    scene->set3rdCameraToPlayPos();
    car->startUp();
    car->gas(1.0);
    ImageCapExport view(512, 512);
    auto looks = [&](std::vector<std::uint8_t>& chase, std::vector<std::uint8_t>& top) {
        M3DRoot::Instance()->startTraversalAllLayers();
        ASSERT_TRUE(view.captureFromCameraSceneLayer(layer->getActiveCamera(), layer));
        chase.assign(view.getImagePointer(), view.getImagePointer() + 512 * 512 * 4);
        ASSERT_TRUE(floor->capture());
        top.assign(floor->getExporter()->getImagePointer(),
                   floor->getExporter()->getImagePointer() + 512 * 1024 * 4);
    };
    int bakes = 0;
    for (int t = 0; t < 9000 && bakes < 4; ++t) {
        car->steer((t / 170) % 2 == 0 ? 40 : -30);
        if (t % 400 == 0) {
            const auto& a = RacePanel::kPaintColours[std::size_t(t / 400) % 6];
            const auto& b = RacePanel::kPaintColours[std::size_t(t / 400 + 3) % 6];
            art->setColourWithIdxRGB(0, a[0], a[1], a[2]);
            art->setColourWithIdxRGB(1, b[0], b[1], b[2]);
        }
        scene->cycleScene();
        AEffectPainter* p0 = art->getPainter(0);
        AEffectPainter* p1 = art->getPainter(1);
        if (!p0->isVertexBufferFull() && !p1->isVertexBufferFull()) {
            continue;
        }
        // The next paint tick would bake: bake here, between two looks at the same moment.
        std::vector<std::uint8_t> chaseBefore, topBefore, chaseAfter, topAfter;
        looks(chaseBefore, topBefore);
        art->createBufferPainter(t);
        ASSERT_LE(p0->getTotalNumVertice(), 2) << "no bake at tick " << t;
        looks(chaseAfter, topAfter);
        ++bakes;
        EXPECT_LE(largestDifference(topAfter.data(), topBefore.data(), 512 * 1024), 3)
            << "top view at bake " << bakes;
        const auto before = blockMeans(chaseBefore, 512), after = blockMeans(chaseAfter, 512);
        int changed = 0, largest = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(before[i][std::size_t(c)] - after[i][std::size_t(c)]));
            largest = std::max(largest, d);
            changed += d > 12;
        }
        std::printf("bake %d at tick %d: %d of %zu blocks changed, largest %d\n", bakes, t,
                    changed, before.size(), largest);
        EXPECT_LE(changed, int(before.size()) / 10) << "player's view at bake " << bakes;
    }
    EXPECT_GE(bakes, 3);
}

// Paint far along the floor, seen at a grazing angle from behind the car, shows while it is
// live as it does once baked (it used to sink under the floor until the bake).
TEST_F(HeadlessPaintingTest, FarPaintShowsBeforeItsBake) {
    DriveArtEffect* art = car->getArtWork();
    M3DSceneLayer* layer = scene->getSceneLayer();
    scene->set3rdCameraToPlayPos();
    scene->cycleScene();
    art->setColourWithIdxRGB(0, 0.863f, 0.141f, 0.122f);
    art->setOpacityWithIdxOpac(0, 1.0f);
    // A ring round the car near the floor's edge: some of it lies far ahead of the camera.
    for (int k = 0; k <= 360; ++k) {
        const float a = 2 * kPi * float(k) / 360.0f;
        A3IVector3 p(0.9f * halfWidth() * std::cos(a), 0.05f, 1.8f * halfWidth() * std::sin(a));
        art->paintSkidMarksWithIdxPosWidthFrameStep(0, &p, 0.3f, k + 1);
    }
    ImageCapExport view(512, 512);
    // Red pixels of the far floor: the rows just below the horizon (the picture is upside down).
    auto redPixels = [&] {
        M3DRoot::Instance()->startTraversalAllLayers();
        EXPECT_TRUE(view.captureFromCameraSceneLayer(layer->getActiveCamera(), layer));
        int n = 0;
        for (int i = 190 * 512; i < 240 * 512; ++i) {
            n += isRed(view.getImagePointer() + std::size_t(i) * 4);
        }
        return n;
    };
    const int live = redPixels();
    art->createNewPainter();
    const int baked = redPixels();
    ASSERT_GT(baked, 100) << "the ring is not in view";
    EXPECT_GT(live * 100, baked * 93) << live << " red pixels live, " << baked << " baked";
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
