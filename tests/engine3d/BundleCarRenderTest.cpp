// The bundle's sports car on its driving floor, drawn by the engine from a chase camera and
// probed: painted body and roof, dark glass, dark tyres, light floor. The frame is also saved as
// build/captures/car_chase.png for a look by eye.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "CarModel.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Image.h"

namespace {

constexpr int kW = 256, kH = 256;
constexpr float kFov = 0.75f;

struct Vec {
    float x, y, z;
};
Vec sub(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec unit(Vec a) {
    const float l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

class HeadlessBundleCarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        M3DCameraNode::_setLoadsGLMatrices(true);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        M3DResourcePackedImageData::_reset();
        std::string error;
        ASSERT_TRUE(bundle::writePodFile(bundle::drivingScene(), dir.file("car.POD"), &error))
            << error;
        for (const auto& p : bundle::carAndFloorPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, dir.file(p.name)));
        }
        ASSERT_TRUE(platform::writePng(bundle::paintPicture(1), dir.file("canvas_default.png")));
        engine = M3DRoot::Instance();
    }
    void TearDown() override {
        if (!engine) {
            return;
        }
        engine->clean();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_oldBundle);
        M3DCameraNode::_setLoadsGLMatrices(false);
        platform::Display::shutdown();
    }

    // The camera at eye looking at target, y up.
    void build(Vec eye, Vec target) {
        m_eye = eye;
        m_target = target;
        M3DNode* tree =
            engine->getSceneNodeFactory()->createAllNodesFromFile(dir.file("car.POD"), false);
        ASSERT_NE(tree, nullptr);
        camera = new M3DCameraNode(nullptr);
        camera->setName("chase");
        camera->SetProjection(kFov, float(kW), float(kH), 0.5f, 500.0f);
        const Vec f = unit(sub(target, eye));
        const Vec r = unit(cross(f, {0, 1, 0}));
        const Vec u = cross(r, f);
        MATRIXf rot;
        const float m[16] = {r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, -f.x, -f.y, -f.z, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; ++i) {
            rot.f[i] = m[i];
        }
        camera->setRotation(rot);
        camera->setTranslation(A3IVector3(eye.x, eye.y, eye.z));
        tree->addChild(camera);
        M3DSceneLayer* layer =
            engine->getSceneManager()->createSceneLayer("car", tree, camera, M3DSLT_SCENE);
        layer->setViewport(0, 0, kW, kH);
    }

    std::vector<std::uint8_t> frame(int w = kW, int h = kH) {
        engine->startTraversalAllLayers();
        M3DRenderManager* manager = engine->getRenderManager();
        std::vector<std::uint8_t> pixels;
        if (!manager->startRenderToTexture(w, h)) {
            return pixels;
        }
        manager->render();
        if (const std::uint8_t* read = manager->renderToRGBAImage(w, h)) {
            pixels.assign(read, read + std::size_t(w) * h * 4);
        }
        manager->endRenderToTexture();
        return pixels;
    }

    // Pixel (rows bottom-up) where a world point lands.
    const std::uint8_t* at(const std::vector<std::uint8_t>& p, Vec world) const {
        const Vec f = unit(sub(m_target, m_eye));
        const Vec r = unit(cross(f, {0, 1, 0}));
        const Vec u = cross(r, f);
        const Vec d = sub(world, m_eye);
        const float t = 1 / std::tan(kFov / 2);
        const float x = dot(d, r) / dot(d, f) * t * float(kH) / float(kW);
        const float y = dot(d, u) / dot(d, f) * t;
        const int px = std::clamp(int((x + 1) * 0.5f * kW), 0, kW - 1);
        const int py = std::clamp(int((y + 1) * 0.5f * kH), 0, kH - 1);
        return &p[(std::size_t(py) * kW + px) * 4];
    }

    static void save(const std::vector<std::uint8_t>& p, const std::string& name) {
        platform::Image image(kW, kH);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* s = &p[(std::size_t(kH - 1 - y) * kW + x) * 4];
                std::uint8_t* d = image.at(x, y);
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            }
        }
        const std::string folder = std::string(QORJ5_BUILD_DIR) + "/captures";
        platform::makeDirectories(folder);
        platform::writePng(image, folder + "/" + name);
    }

    TempDir dir;
    std::string m_oldBundle;
    M3DRoot* engine = nullptr;
    M3DCameraNode* camera = nullptr;
    Vec m_eye{}, m_target{};
};

::testing::AssertionResult isRed(const std::uint8_t* p) {
    if (p[0] > 90 && p[0] > p[1] + 50 && p[0] > p[2] + 50) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << int(p[0]) << ", " << int(p[1]) << ", "
                                         << int(p[2]) << ") is not the red paint";
}

::testing::AssertionResult isDark(const std::uint8_t* p, int limit = 80) {
    if (p[0] < limit && p[1] < limit && p[2] < limit) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ") is not dark";
}

::testing::AssertionResult isLight(const std::uint8_t* p) {
    if (p[0] > 170 && p[1] > 170 && p[2] > 170) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << int(p[0]) << ", " << int(p[1]) << ", "
                                         << int(p[2]) << ") is not the light floor";
}

}  // namespace

TEST_F(HeadlessBundleCarTest, ChaseViewShowsBodyCabinAndWheels) {
    build({3.2f, 3.6f, -7.5f}, {0, 0.7f, 0.3f});
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_FALSE(pixels.empty()) << "no framebuffer";
    save(pixels, "car_chase.png");
    EXPECT_TRUE(isRed(at(pixels, {0.3f, 1.0f, -1.6f})));      // rear deck
    EXPECT_TRUE(isRed(at(pixels, {0.0f, 1.56f, -0.4f})));     // roof
    EXPECT_TRUE(isDark(at(pixels, {0.0f, 1.3f, -0.98f})));    // rear window
    EXPECT_TRUE(isDark(at(pixels, {0.91f, 0.15f, -1.25f})));  // left rear tyre
    EXPECT_TRUE(isDark(at(pixels, {0.91f, 0.15f, 1.25f})));   // left front tyre
    EXPECT_TRUE(isLight(at(pixels, {-4.0f, 0.0f, -2.0f})));   // floor beside the car
}

TEST_F(HeadlessBundleCarTest, SideViewShowsBothWheelsUnderTheArches) {
    build({9.0f, 1.4f, 0.0f}, {0, 0.8f, 0});
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_FALSE(pixels.empty()) << "no framebuffer";
    save(pixels, "car_side.png");
    for (float z : {-1.25f, 1.25f}) {
        EXPECT_TRUE(isDark(at(pixels, {0.91f, 0.6f + 0.5f, z}))) << z;  // tyre above the hub
        EXPECT_TRUE(isDark(at(pixels, {0.91f, 0.6f, z + 0.5f}))) << z;  // tyre ahead of it
    }
    EXPECT_TRUE(isRed(at(pixels, {0.92f, 0.7f, 0.0f})));   // door
    EXPECT_TRUE(isDark(at(pixels, {0.7f, 1.3f, -0.2f})));  // side window
}

// The floor capture's camera (straight down from e / tan(fov / 2), turned by yaw 0, pitch -90,
// roll 0, 512 x 1024) sees "Ground" so that its read-back, uploaded as the floor's texture, lands
// on the floor unchanged: read-back pixel (x, y) shows the texel at u = x / 512, v = y / 1024.
TEST_F(HeadlessBundleCarTest, FloorCaptureLandsOnTheFloorUnchanged) {
    // Quadrants by (u, v), v = 0 at the picture's bottom row: red (low u, low v), green (high u,
    // low v), blue (low u, high v), white (high u, high v).
    platform::Image quarters(64, 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool highU = x >= 32, highV = y < 64;
            std::uint8_t* p = quarters.at(x, y);
            p[0] = (!highU && !highV) || (highU && highV) ? 255 : 0;
            p[1] = highU ? 255 : 0;
            p[2] = highV ? 255 : 0;
            p[3] = 255;
        }
    }
    ASSERT_TRUE(platform::writePng(quarters, dir.file("ground_floor.png")));
    M3DNode* tree =
        engine->getSceneNodeFactory()->createAllNodesFromFile(dir.file("car.POD"), false);
    ASSERT_NE(tree, nullptr);
    M3DNode* car = tree->getChildbyName("j5body", nullptr);
    ASSERT_NE(car, nullptr);
    car->setVisible(false);
    camera = new M3DCameraNode(nullptr);
    camera->setName("capturingCamera");
    camera->SetProjection(0.52381f, 512.0f, 1024.0f, 0.1f, 1000.0f);
    camera->setTranslation(A3IVector3(0.001f, 50.0f / std::tan(0.261905f), 0));
    camera->setRotationByDegree(0, -90, 0);
    tree->addChild(camera);
    M3DSceneLayer* layer =
        engine->getSceneManager()->createSceneLayer("floor", tree, camera, M3DSLT_SCENE);
    layer->setViewport(0, 0, 512, 1024);
    const std::vector<std::uint8_t> p = frame(512, 1024);
    ASSERT_FALSE(p.empty()) << "no framebuffer";
    const struct {
        int x, y;  // read-back pixel, rows from the bottom
        bool r, g, b;
    } probes[] = {{128, 256, true, false, false},
                  {384, 256, false, true, false},
                  {128, 768, false, false, true},
                  {384, 768, true, true, true}};
    for (const auto& c : probes) {
        const std::uint8_t* px = &p[(std::size_t(c.y) * 512 + c.x) * 4];
        EXPECT_EQ(px[0] > 128, c.r)
            << c.x << "," << c.y << ": " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        EXPECT_EQ(px[1] > 128, c.g) << c.x << "," << c.y;
        EXPECT_EQ(px[2] > 128, c.b) << c.x << "," << c.y;
    }
}
