// GL state left by the drawing operations, checked on the headless GL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DemoScene.h"
#include "Engine3dTestSupport.h"
#include "TempDir.h"
#include "TextureFixtures.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DEffectMaterialNode.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "engine3d/M3DTextureNode.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"

namespace {

constexpr int kSide = 64;

class HeadlessDrawStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        M3DResourcePackedImageData::_reset();
        M3DResourceManager::DestroyInstance();
        ASSERT_TRUE(writeRgbPng(demo::floorTexture(), dir.file("green.png")));
        manager = M3DRenderManager::Instance();
        ASSERT_TRUE(manager->startRenderToTexture(kSide, kSide));
        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        if (!manager) {
            return;
        }
        manager->endRenderToTexture();
        M3DRenderManager::DestroyInstance();
        M3DResourceManager::DestroyInstance();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_oldBundle);
        platform::Display::shutdown();
    }

    const std::uint8_t* centre() {
        const std::uint8_t* p = manager->renderToRGBAImage(kSide, kSide);
        return p + (std::size_t(kSide / 2) * kSide + kSide / 2) * 4;
    }

    TempDir dir;
    std::string m_oldBundle;
    M3DRenderManager* manager = nullptr;
    M3DSceneNodeFactory factory;
};

}  // namespace

TEST_F(HeadlessDrawStateTest, SceneGraphRenderOfATranslucentMesh) {
    // A plane filling the view, with a material child of opacity 0.5: untextured white at
    // half opacity over black gives grey.
    M3DMeshNode plane(M3DNODE_MESH);
    plane.initAsPlane();
    auto* material = new M3DMaterialNode();
    material->setOpacity(0.5f);
    plane.addChild(material);
    glEnable(GL_DEPTH_TEST);
    plane.Render(nullptr);
    EXPECT_NEAR(centre()[0], 128, 2);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST);
}

TEST_F(HeadlessDrawStateTest, PolygonOffsetOnlyWhenFlagged) {
    M3DMeshNode plane(M3DNODE_MESH);
    plane.initAsPlane();
    glPolygonOffset(0.0f, 0.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    plane.drawVertex(nullptr);
    GLfloat factor = -5, units = -5;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_EQ(factor, 0.0f);
    plane.setRenderPolygonOffset(true, 1.0f, -1.0f);
    glLoadIdentity();
    plane.drawVertex(nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(units, -1.0f);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // The plane covers the view in white.
    EXPECT_EQ(centre()[0], 255);
}

TEST_F(HeadlessDrawStateTest, EffectMapOnUnitOneIsSwitchedOffAfterTheDraw) {
    // A textured plane with an environment map, drawn as the render manager draws a group.
    bundle::PodScene s;
    s.meshes = {demo::quad(1, 1)};
    s.textures = {"green.png"};
    s.materials = {demo::material("Green", 1, 1, 1, 1, 0)};
    s.nodes = {{"plane", bundle::PodNodeKind::Mesh, 0, 0}};
    ASSERT_TRUE(bundle::writePodFile(s, dir.file("plane.pod")));
    std::unique_ptr<M3DMeshNode> plane(
        factory.createMeshNode(dir.file("plane.pod"), "plane", true, false));
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->getMaterialNode()->getTextureNode(0), nullptr);
    M3DEffectMaterialNode* effect =
        factory.createEffectMaterialNode("effect", "green.png", 1.0f, 40.0f, 1.0f);
    effect->setDirectionalLightVector(A3IVector3(0, 0.3f, 1));
    plane->setEffectMaterialNode(effect);
    manager->addToExtraRenderNodeList(plane.get());
    manager->drawInstances(plane.get(), nullptr, false, true);

    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(effect->getCurrentTextureName(), effect->getTextureNode(0)->getTextureID());
    // Environment map of a +z normal with L = (0, 0.3, 1) normalised: (1 - 0.958) / 4.
    const float* uv = reinterpret_cast<const float*>(plane->getEffectUVW()->pData);
    EXPECT_NEAR(uv[0], (1.0f - 1.0f / std::sqrt(1.09f)) * 0.25f, 1e-5);
    // Green texel plus green (minus a half) stays green.
    const std::uint8_t* p = centre();
    EXPECT_LT(p[0], 10);
    EXPECT_GT(p[1], 200);
    manager->clearExtraRenderNodeList();
}

TEST_F(HeadlessDrawStateTest, LightsBeyondTheGLsAreNotEnabled) {
    LogCapture log;
    const int count = platform::gl::capabilities().maxLights;
    ASSERT_GT(count, 0);
    M3DLightNode inRange(-1, count - 1);
    M3DLightNode beyond(-1, count);
    inRange.Render(nullptr);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + count - 1));
    inRange.postRender();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + count - 1));
    beyond.Render(nullptr);
    beyond.Render(nullptr);
    beyond.postRender();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(log.count("beyond the GL's lights"), 1);
}

TEST_F(HeadlessDrawStateTest, IncompleteFramebufferIsRefused) {
    LogCapture log;
    GLint before = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &before);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &maxSize);
    ASSERT_GT(maxSize, 0);
    EXPECT_FALSE(manager->startRenderToTexture(maxSize * 2, 16));
    EXPECT_EQ(log.count("framebuffer incomplete"), 1);
    GLint after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &after);
    EXPECT_EQ(after, before);
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Tyre marks and splash planes draw blended without depth writes, then put back the depth-write
// and blend state they found: a translucent pass that writes depth, or blends additively, goes on
// as it was; an opaque pass gets blending off again.
TEST_F(HeadlessDrawStateTest, PaintedTrianglesPutBackTheDepthAndBlendStateTheyFound) {
    std::unique_ptr<M3DSkidMarksNode> marks(factory.createSkidMarksNode("marks", 16));
    std::unique_ptr<M3DPlaneListNode> splash(factory.createPlaneListNode("splash", 16));
    A3IVector3 a(-0.5f, 0, 0), b(0.5f, 0, 0), up(0, 0, 1), along(0, 1, 0);
    VECTOR4f red{1, 0, 0, 1};
    marks->add(a, up, 0.5f, red, 0);
    marks->add(b, up, 0.5f, red, 0);
    A3IVector3 corner(0, -0.5f, 0);
    ASSERT_TRUE(splash->addPlane(corner, up, along, red, 1.0f, 1.0f, 0));

    struct Case {
        const char* what;
        GLboolean depthWrites;
        bool blending;
        GLenum src, dst;
    } cases[] = {
        {"opaque pass", GL_TRUE, false, GL_ONE, GL_ZERO},
        {"translucent pass writing depth", GL_TRUE, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"additive pass without depth writes", GL_FALSE, true, GL_ONE, GL_ONE},
    };
    glEnableClientState(GL_VERTEX_ARRAY);
    for (M3DMeshNode* node :
         {static_cast<M3DMeshNode*>(marks.get()), static_cast<M3DMeshNode*>(splash.get())}) {
        for (const Case& c : cases) {
            const std::string what = node->getName() + ", " + c.what;
            glDepthMask(c.depthWrites);
            c.blending ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glBlendFunc(c.src, c.dst);
            node->drawVertex(nullptr);
            GLboolean depthWrites = !c.depthWrites;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
            GLint src = -1, dst = -1;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            EXPECT_EQ(depthWrites, c.depthWrites) << what;
            EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.blending) << what;
            EXPECT_EQ(GLenum(src), c.src) << what;
            EXPECT_EQ(GLenum(dst), c.dst) << what;
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_ONE, GL_ZERO);
    // The red marks were drawn in the middle of the view.
    EXPECT_GT(centre()[0], 200);
}
