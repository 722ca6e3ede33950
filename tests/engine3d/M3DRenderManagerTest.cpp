#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DemoScene.h"
#include "Engine3dTestSupport.h"
#include "ExporterFixtures.h"
#include "TempDir.h"
#include "TextureFixtures.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"

TEST(M3DRenderManagerState, BackgroundAndExtraList) {
    M3DRenderManager* manager = M3DRenderManager::Instance();
    manager->setBackgroundColor(A3IVector3(-0.5f, 0.5f, 2.0f));
    EXPECT_EQ(manager->getBackgroundColor(), A3IVector3(0, 0.5f, 1));

    std::unique_ptr<std::vector<M3DNode*>> empty(manager->getExtraRenderNodeList());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());
    M3DNode a("a"), b("b");
    manager->addToExtraRenderNodeList(&a);
    manager->addToExtraRenderNodeList(&b);
    manager->addToExtraRenderNodeList(&a);
    std::unique_ptr<std::vector<M3DNode*>> list(manager->getExtraRenderNodeList());
    EXPECT_EQ(*list, (std::vector<M3DNode*>{&a, &b, &a}));
    manager->clearExtraRenderNodeList();
    list.reset(manager->getExtraRenderNodeList());
    EXPECT_TRUE(list->empty());
    M3DRenderManager::DestroyInstance();
}

// A node deleted while it is listed for extra drawing leaves the list (every entry of it), so
// the next frame reads nothing freed.
TEST(M3DRenderManagerState, DeletedNodesLeaveTheExtraList) {
    M3DRenderManager* manager = M3DRenderManager::Instance();
    auto* gone = new M3DNode(std::string("gone"));
    M3DNode kept("kept");
    manager->addToExtraRenderNodeList(gone);
    manager->addToExtraRenderNodeList(&kept);
    manager->addToExtraRenderNodeList(gone);
    delete gone;
    std::unique_ptr<std::vector<M3DNode*>> list(manager->getExtraRenderNodeList());
    EXPECT_EQ(*list, (std::vector<M3DNode*>{&kept}));
    manager->clearExtraRenderNodeList();
    M3DRenderManager::DestroyInstance();
}

namespace {

constexpr int kSide = 128;

// The demo scene drawn by the engine into a framebuffer of its own and read back.
class HeadlessRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        M3DCameraNode::_setLoadsGLMatrices(true);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        M3DResourcePackedImageData::_reset();
        ASSERT_TRUE(writeRgbPng(demo::floorTexture(), dir.file("floor.png")));
        std::string error;
        ASSERT_TRUE(bundle::writePodFile(demo::scene(), dir.file("demo.pod"), &error)) << error;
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

    M3DSceneLayer* buildScene() {
        M3DNode* tree =
            engine->getSceneNodeFactory()->createAllNodesFromFile(dir.file("demo.pod"), false);
        camera = new M3DCameraNode(nullptr);
        camera->setName("camera");
        camera->SetProjection(1.5707964f, float(kSide), float(kSide), 1.0f, 200.0f);
        camera->setTranslation(A3IVector3(0, 0, 10));
        tree->addChild(camera);
        M3DSceneLayer* layer =
            engine->getSceneManager()->createSceneLayer("demo", tree, camera, M3DSLT_SCENE);
        layer->setViewport(0, 0, kSide, kSide);
        return layer;
    }

    // One frame into a texture; the pixels, or empty when no framebuffer could be made.
    std::vector<std::uint8_t> frame() {
        engine->startTraversalAllLayers();
        M3DRenderManager* manager = engine->getRenderManager();
        std::vector<std::uint8_t> pixels;
        if (!manager->startRenderToTexture(kSide, kSide)) {
            return pixels;
        }
        manager->render();
        const std::uint8_t* read = manager->renderToRGBAImage(kSide, kSide);
        if (read) {
            pixels.assign(read, read + kSide * kSide * 4);
        }
        manager->endRenderToTexture();
        return pixels;
    }

    // Pixel at normalised device coordinates (x, y) of the read-back (rows bottom-up).
    static const std::uint8_t* at(const std::vector<std::uint8_t>& p, float x, float y) {
        const int px = int((x + 1) * 0.5f * kSide);
        const int py = int((y + 1) * 0.5f * kSide);
        return &p[(std::size_t(py) * kSide + px) * 4];
    }

    static ::testing::AssertionResult colourNear(const std::uint8_t* p, float r, float g, float b,
                                                 int tolerance = 8) {
        const int want[3] = {int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f)};
        for (int i = 0; i < 3; ++i) {
            if (std::abs(int(p[i]) - want[i]) > tolerance) {
                return ::testing::AssertionFailure()
                       << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ") vs ("
                       << want[0] << ", " << want[1] << ", " << want[2] << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }

    TempDir dir;
    std::string m_oldBundle;
    M3DRoot* engine = nullptr;
    M3DCameraNode* camera = nullptr;
};

}  // namespace

TEST_F(HeadlessRenderTest, DemoSceneDrawsEachLayerInOrder) {
    buildScene();
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_FALSE(pixels.empty()) << "no framebuffer";
    // Lit colours: light ambient 0.25 + diffuse 0.6 (facing the light) + model ambient 0.05,
    // times the material colour = 0.9 of it.
    const float lit = 0.9f;
    // Top left: nothing but the background (blue).
    EXPECT_TRUE(colourNear(at(pixels, -0.85f, 0.85f), 0, 0, 1));
    // Top right: the sky quad, yellow.
    EXPECT_TRUE(colourNear(at(pixels, 0.7f, 0.7f), lit, lit, 0));
    // Lower left: the floor, green texture times white lit material.
    EXPECT_TRUE(colourNear(at(pixels, -0.7f, -0.7f), 0, lit, 0));
    // Centre of the box's front face (y from -4/9 to -2/9), red over the floor.
    EXPECT_TRUE(colourNear(at(pixels, 0.0f, -0.33f), lit, 0, 0));
    // Far quad alone (green over blue) and near quad alone (red over blue), half opaque.
    EXPECT_TRUE(colourNear(at(pixels, -0.6f, 0.6f), 0, lit * 0.5f, 0.5f));
    EXPECT_TRUE(colourNear(at(pixels, -0.15f, 0.15f), lit * 0.5f, 0, 0.5f));
    // Both: the near one blended over the far one (farthest first).
    EXPECT_TRUE(colourNear(at(pixels, -0.3f, 0.3f), lit * 0.5f, lit * 0.25f, 0.25f));
}

// A model laid out as exporters write it (interleaved streams, transforms only as one-value
// tracks in a 30-frame scene) is drawn where those transforms put it: the red strip, scaled by
// 2, turned a quarter and moved, covers x 2.5..3.5 and y -2..2 of the plane the camera sees
// from 10 units away (x and y -10..10 across the view).
TEST_F(HeadlessRenderTest, ExporterLayoutModelIsDrawnWhereItsTracksPutIt) {
    std::string error;
    ASSERT_TRUE(bundle::writePodFile(exporter::litStrip(), dir.file("strip.pod"), &error)) << error;
    M3DNode* tree =
        engine->getSceneNodeFactory()->createAllNodesFromFile(dir.file("strip.pod"), false);
    ASSERT_NE(tree->getChildbyName("Strip", nullptr), nullptr);
    camera = new M3DCameraNode(nullptr);
    camera->SetProjection(1.5707964f, float(kSide), float(kSide), 1.0f, 200.0f);
    camera->setTranslation(A3IVector3(0, 0, 10));
    tree->addChild(camera);
    engine->getSceneManager()
        ->createSceneLayer("strip", tree, camera, M3DSLT_SCENE)
        ->setViewport(0, 0, kSide, kSide);
    engine->getRenderManager()->setBackgroundColor(A3IVector3(0, 0, 0));
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_FALSE(pixels.empty()) << "no framebuffer";
    // Red, lit (its normals are shortened by the node's scale, so it is darker than 0.9).
    for (float y : {0.15f, -0.15f}) {
        const std::uint8_t* p = at(pixels, 0.3f, y);
        EXPECT_GT(p[0], 100) << y;
        EXPECT_LT(p[1] + p[2], 8) << y;
    }
    // Unturned it would lie across these; unmoved, around the centre.
    EXPECT_TRUE(colourNear(at(pixels, 0.15f, 0.0f), 0, 0, 0));
    EXPECT_TRUE(colourNear(at(pixels, 0.45f, 0.0f), 0, 0, 0));
    EXPECT_TRUE(colourNear(at(pixels, 0.0f, 0.0f), 0, 0, 0));
}

TEST_F(HeadlessRenderTest, HiddenNodesAreNotDrawn) {
    M3DSceneLayer* layer = buildScene();
    M3DNode* box = layer->getScene()->getChildbyName("box", nullptr);
    M3DNode* near = layer->getScene()->getChildbyName("near", nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(near, nullptr);
    box->setVisible(false);
    near->setVisible(false);
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_FALSE(pixels.empty());
    const auto& drawn = engine->getRenderManager()->_getDrawnNodes();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), box), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), near), 0);
    // Floor where the box was; far quad alone where both were.
    EXPECT_TRUE(colourNear(at(pixels, 0.0f, -0.33f), 0, 0.9f, 0));
    EXPECT_TRUE(colourNear(at(pixels, -0.3f, 0.3f), 0, 0.45f, 0.5f));
    // An extra render node is drawn whatever its visibility, in place.
    engine->getRenderManager()->addToExtraRenderNodeList(box);
    const std::vector<std::uint8_t> again = frame();
    EXPECT_TRUE(colourNear(at(again, 0.0f, -0.33f), 0.9f, 0, 0));
    engine->getRenderManager()->clearExtraRenderNodeList();
}

TEST_F(HeadlessRenderTest, ReadBackSizes) {
    LogCapture log;
    M3DRenderManager* manager = engine->getRenderManager();
    ASSERT_TRUE(manager->startRenderToTexture(1024, 1024));
    std::uint8_t* big = manager->renderToRGBAImage(1024, 1024);
    EXPECT_NE(big, nullptr);
    manager->endRenderToTexture();
    ASSERT_TRUE(manager->startRenderToTexture(64, 128));
    std::uint8_t* small = manager->renderToRGBAImage(64, 128);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(manager->renderToRGBAImage(64, 128), small);  // same size, same buffer
    manager->endRenderToTexture();
    // The first buffer is still there for its caller.
    big[0] = 7;
    EXPECT_EQ(manager->renderToRGBAImage(1024, 1024), big);

    struct Case {
        int w, h;
        const char* line;
    } refused[] = {{2048, 1024, "Texture should not be larger than 1024"},
                   {0, 128, "Texture should not be larger than 1024"},
                   {100, 128, "Texture width or height should be power of 2"},
                   {128, 96, "Texture width or height should be power of 2"}};
    for (const Case& c : refused) {
        const int before = log.count(c.line);
        EXPECT_EQ(manager->renderToRGBAImage(c.w, c.h), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(log.count(c.line), before + 1) << c.w << "x" << c.h;
    }
}
