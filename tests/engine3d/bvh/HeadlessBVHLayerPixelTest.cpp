// The demo scene on a bounding-volume layer draws the same pictures as on a plain layer while
// its box and near quad move across the edges of the view.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../TextureFixtures.h"
#include "DemoScene.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/bvh/M3DBVHSceneLayer.h"
#include "platform/Display.h"
#include "platform/Files.h"

namespace {

constexpr int kSide = 128;

struct Shot {
    std::vector<std::uint8_t> pixels;
    bool boxVisible;
    bool nearVisible;
};

class HeadlessBVHLayerPixelTest : public ::testing::Test {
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

    // The demo scene on a layer of the type, drawn once per position of the two moving nodes.
    std::vector<Shot> run(M3DSceneLayerType type) {
        M3DNode* tree =
            engine->getSceneNodeFactory()->createAllNodesFromFile(dir.file("demo.pod"), false);
        auto* camera = new M3DCameraNode(nullptr);  // free camera, no up vector given
        camera->SetProjection(1.5707964f, float(kSide), float(kSide), 1.0f, 200.0f);
        camera->setTranslation(A3IVector3(0, 0, 10));
        tree->addChild(camera);
        M3DSceneLayer* layer =
            engine->getSceneManager()->createSceneLayer("demo", tree, camera, type);
        layer->setViewport(0, 0, kSide, kSide);
        M3DNode* box = tree->getChildbyName("box", nullptr);
        M3DNode* near = tree->getChildbyName("near", nullptr);
        std::vector<Shot> shots;
        // The box slides out to the right, the near quad out at the top: the view's edge at
        // depth 10 lies at 10 from the axis.
        for (float t : {0.0f, 6.0f, 8.5f, 9.5f, 10.2f, 10.8f, 11.5f, 13.0f, 40.0f}) {
            box->setTranslation(A3IVector3(t, -3, 0));
            near->setTranslation(A3IVector3(-3, 3 + t, 0));
            engine->startTraversalAllLayers();
            Shot shot{{}, box->getVisible(), near->getVisible()};
            M3DRenderManager* manager = engine->getRenderManager();
            if (manager->startRenderToTexture(kSide, kSide)) {
                manager->render();
                if (const std::uint8_t* read = manager->renderToRGBAImage(kSide, kSide)) {
                    shot.pixels.assign(read, read + kSide * kSide * 4);
                }
                manager->endRenderToTexture();
            }
            shots.push_back(shot);
        }
        engine->clean();
        return shots;
    }

    TempDir dir;
    std::string m_oldBundle;
    M3DRoot* engine = nullptr;
};

}  // namespace

TEST_F(HeadlessBVHLayerPixelTest, SamePicturesAsThePlainLayer) {
    const std::vector<Shot> plain = run(M3DSLT_SCENE);
    const std::vector<Shot> bvh = run(M3DSLT_BVH);
    ASSERT_EQ(plain.size(), bvh.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(plain[i].pixels.size(), std::size_t(kSide * kSide * 4)) << "no framebuffer";
        ASSERT_EQ(bvh[i].pixels.size(), plain[i].pixels.size());
        int worst = 0;
        int differing = 0;
        for (std::size_t k = 0; k < plain[i].pixels.size(); ++k) {
            const int d = std::abs(int(plain[i].pixels[k]) - int(bvh[i].pixels[k]));
            worst = std::max(worst, d);
            differing += d > 2 ? 1 : 0;
        }
        EXPECT_LE(worst, 2) << "position " << i << ", " << differing << " channels differ";
    }
    // Culled while on screen would show above; both layers do cull once the nodes are out.
    EXPECT_TRUE(bvh.front().boxVisible);
    EXPECT_TRUE(bvh.front().nearVisible);
    EXPECT_FALSE(bvh.back().boxVisible);
    EXPECT_FALSE(bvh.back().nearVisible);
    EXPECT_FALSE(plain.back().boxVisible);
    EXPECT_FALSE(plain.back().nearVisible);
}
