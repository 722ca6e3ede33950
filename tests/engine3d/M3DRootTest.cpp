#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine3dTestSupport.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DEventManager.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DNodeObj.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourceCamera.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/bvh/M3DBVHSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSphere.h"

namespace {

std::vector<std::string> g_updates;

// Records its updates.
class RecordingNode : public M3DNode {
  public:
    explicit RecordingNode(std::string name) : M3DNode(std::move(name)) {}
    void Update(int force) override {
        g_updates.push_back(getName());
        M3DNode::Update(force);
    }
};

// A mesh stand-in: a model-space sphere, culled by its layer in each update.
class SphereMesh : public M3DNode {
  public:
    explicit SphereMesh(float radius) : M3DNode(M3DNODE_MESH) {
        m_sphere.radius = radius;
        m_pBoundingSphere = &m_sphere;
    }
    void Update(int force) override {
        M3DNode::Update(force);
        if (_getSceneLayer()) {
            _getSceneLayer()->cullingNode(this);
        }
    }

  private:
    M3DSphere m_sphere;
};

class M3DRootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_updates.clear();
        engine = M3DRoot::Instance();
    }
    void TearDown() override { engine->clean(); }

    // A root with a camera (fov 90 degrees, near 1, far 101) at the origin looking down -z.
    M3DSceneLayer* makeLayer(const std::string& name, M3DNode* root = nullptr) {
        if (!root) {
            root = new M3DNode(name);
        }
        auto* camera = new M3DCameraNode(nullptr);
        camera->SetProjection(1.5707964f, 1.0f, 101.0f);
        root->addChild(camera);
        return engine->getSceneManager()->createSceneLayer(name, root, camera, M3DSLT_SCENE);
    }

    M3DRoot* engine = nullptr;
};

}  // namespace

TEST_F(M3DRootTest, LayersAreTraversedInCreationOrder) {
    makeLayer("second", new RecordingNode("second"));
    makeLayer("first", new RecordingNode("first"));
    engine->startTraversalAllLayers();
    EXPECT_EQ(g_updates, (std::vector<std::string>{"second", "first"}));
    std::list<M3DSceneLayer*> layers;
    engine->getSceneManager()->getAllSceneLayer(layers);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.front()->getScene()->getName(), "second");
    EXPECT_EQ(layers.front()->getLayerType(), 0);
    EXPECT_EQ(engine->startRender(), 0);
}

TEST_F(M3DRootTest, FirstTraversalMakesTheRootProxy) {
    M3DSceneLayer* layer = makeLayer("scene");
    EXPECT_EQ(layer->getScene()->_getNodeObj(), nullptr);
    int x, y, w, h;
    layer->getViewport(x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 480, 320}));
    engine->startTraversalAllLayers();
    M3DNodeObj* proxy = layer->getScene()->_getNodeObj();
    ASSERT_NE(proxy, nullptr);
    engine->startTraversalAllLayers();
    EXPECT_EQ(layer->getScene()->_getNodeObj(), proxy);
    // The layer deletes the proxy with itself (LSan and ASan check at clean()).
}

TEST_F(M3DRootTest, TimeReachesTheRootWithFloatPrecision) {
    M3DSceneLayer* layer = makeLayer("scene");
    engine->startTraversalAllLayers(0.1);
    EXPECT_EQ(layer->getScene()->getTime(), static_cast<double>(0.1f));
    EXPECT_NE(layer->getScene()->getTime(), 0.1);
}

TEST_F(M3DRootTest, CullingUsesTheActiveCameraAndTheScaledRadius) {
    M3DSceneLayer* layer = makeLayer("scene");
    auto* ahead = new SphereMesh(1);
    auto* behind = new SphereMesh(1);
    auto* scaledBehind = new SphereMesh(1);
    layer->getScene()->addChild(ahead);
    layer->getScene()->addChild(behind);
    layer->getScene()->addChild(scaledBehind);
    ahead->setTranslation(A3IVector3(0, 0, -10));
    behind->setTranslation(A3IVector3(0, 0, 10));
    // Centre 2 behind the eye; radius 1 x 4 reaches in front of it.
    scaledBehind->setTranslation(A3IVector3(0, 0, 2));
    scaledBehind->setScale(A3IVector3(1, 4, 1));

    EXPECT_TRUE(layer->getCulling());
    engine->startTraversalAllLayers();
    EXPECT_TRUE(ahead->getVisible());
    EXPECT_FALSE(behind->getVisible());
    EXPECT_TRUE(scaledBehind->getVisible());

    // Moved in front of the camera: visible again at the next traversal.
    behind->setTranslation(A3IVector3(0, 0, -20));
    engine->startTraversalAllLayers();
    EXPECT_TRUE(behind->getVisible());

    // With culling off nothing is tested (the last result stays).
    layer->setCulling(false);
    behind->setTranslation(A3IVector3(0, 0, 10));
    engine->startTraversalAllLayers();
    EXPECT_TRUE(behind->getVisible());
}

TEST_F(M3DRootTest, CollisionCheckUsesTheLastTraversal) {
    M3DSceneLayer* layer = makeLayer("scene");
    auto* a = new M3DBoxColliderNode(-1);
    auto* b = new M3DBoxColliderNode(-1);
    layer->getScene()->addChild(a);
    layer->getScene()->addChild(b);
    engine->startTraversalAllLayers();
    layer->getScene()->detachChild(b);
    engine->startTraversalAllLayers();
    std::vector<CollisionEvent> events;
    EXPECT_FALSE(layer->checkCollision(events));
    EXPECT_EQ(layer->getCollisionDetectionInstance()->getColliders(),
              std::vector<M3DColliderNode*>{a});
    M3DNode::Release(b);
}

TEST_F(M3DRootTest, CleanTwiceLeavesAWorkingEngine) {
    M3DResourceManager* resources = engine->getResourceManager();
    EXPECT_EQ(resources->createResourceCamera("a.pod", 3, 0), 0);
    EXPECT_EQ(resources->createResourceCamera("a.pod", 4, 1), 1);
    EXPECT_EQ(resources->createResourceCamera("a.pod", 3, 0), 0);  // shared
    makeLayer("scene");
    engine->startTraversalAllLayers();

    engine->clean();
    engine->clean();
    std::list<M3DSceneLayer*> layers;
    engine->getSceneManager()->getAllSceneLayer(layers);
    EXPECT_TRUE(layers.empty());
    EXPECT_EQ(engine->getResourceManager(), M3DResourceManager::Instance());
    EXPECT_EQ(engine->getSceneManager(), M3DSceneManager::Instance());
    EXPECT_EQ(engine->getEventManager(), M3DEventManager::Instance());
    EXPECT_EQ(engine->getResourceManager()->createResourceCamera("b.pod", 0, 0), 0);

    M3DSceneLayer* layer = makeLayer("again", new RecordingNode("again"));
    auto* light = new M3DLightNode(-1, 0);
    layer->getScene()->addChild(light);
    engine->startTraversalAllLayers();
    std::list<M3DLightNode*> lights;
    layer->_getLightlist(lights);
    EXPECT_EQ(lights, std::list<M3DLightNode*>{light});
    EXPECT_EQ(g_updates, std::vector<std::string>{"again"});
}

TEST_F(M3DRootTest, CameraFromAResourceGivesItBackWhenDeleted) {
    M3DResourceManager* resources = engine->getResourceManager();
    const int id = resources->createResourceCamera("level.pod", 2, 0);
    auto* data =
        static_cast<M3DResourceCamera*>(resources->getResource(M3DResourceType_Camera, id));
    data->fov = 1.0f;
    data->fNear = 2.0f;
    data->fFar = 300.0f;
    data->position[0] = 5;
    data->target[2] = -1;
    auto* camera = new M3DCameraNode(nullptr, id);
    EXPECT_EQ(camera->getResourceID(), id);
    EXPECT_EQ(camera->getFov(), 1.0f);
    EXPECT_EQ(camera->getNear(), 2.0f);
    EXPECT_EQ(camera->getFar(), 300.0f);
    EXPECT_EQ(camera->getTranslation(), A3IVector3(5, 0, 0));
    EXPECT_EQ(camera->getUpVector(), A3IVector3(0, 1, 0));
    MATRIXf expected;
    MatrixPerspectiveFovRHF(expected, 1.0f, 1.5f, 2.0f, 300.0f, false);
    MATRIXf projection;
    camera->getProjectionFloat(projection.f);
    EXPECT_TRUE(MatrixNear(projection, expected, 0));
    delete camera;
    EXPECT_EQ(resources->getResource(M3DResourceType_Camera, id), nullptr);

    LogCapture log;
    EXPECT_EQ(resources->deleteResource(M3DResourceType_Camera, 99, nullptr), 0);
    EXPECT_EQ(log.count("M3DResourceManager::deleteResource - res = NULL"), 1);

    // A missing resource leaves the camera as constructed, with a console line.
    delete new M3DCameraNode(nullptr, 7);
    EXPECT_EQ(log.count("M3DCameraNode::init - no camera resource 7"), 1);
}

TEST_F(M3DRootTest, TypeOneMakesABoundingVolumeLayer) {
    LogCapture log;
    auto* root = new M3DNode(std::string("root"));
    auto* camera = new M3DCameraNode(nullptr);
    root->addChild(camera);
    M3DSceneLayer* layer =
        engine->getSceneManager()->createSceneLayer("bvh", root, camera, M3DSLT_BVH);
    ASSERT_NE(dynamic_cast<M3DBVHSceneLayer*>(layer), nullptr);
    EXPECT_EQ(layer->getLayerType(), 0);  // drawn like any scene layer
    EXPECT_TRUE(log.lines().empty());
    // Traversed with the others; the node events are read, not left queued.
    engine->startTraversalAllLayers();
    EXPECT_TRUE(layer->getAllEvents()->empty());
    EXPECT_NE(camera->_getNodeObj(), nullptr);
}

TEST(M3DSceneManagerDeathTest, CreateSceneLayerChecksItsArguments) {
    M3DCameraNode camera(nullptr);
    M3DNode root("root");
    M3DSceneManager* manager = M3DSceneManager::Instance();
    EXPECT_DEATH(manager->createSceneLayer("x", nullptr, &camera, M3DSLT_SCENE), "root");
    EXPECT_DEATH(manager->createSceneLayer("x", &root, nullptr, M3DSLT_SCENE), "camera");
    EXPECT_DEATH(manager->createSceneLayer("x", &root, &camera, M3DSLT_NUM),
                 "type>=0 && type<M3DSLT_NUM");
}

// A manager destroyed through its own call (as a test or a teardown does) is never used
// through the root afterwards: the root hands out the live one.
TEST_F(M3DRootTest, ManagersDestroyedDirectlyAreNotKeptByTheRoot) {
    engine->getRenderManager()->setBackgroundColor(A3IVector3(1, 0, 0));
    M3DRenderManager::DestroyInstance();
    M3DResourceManager::DestroyInstance();
    M3DSceneManager::DestroyInstance();
    M3DEventManager::DestroyInstance();
    EXPECT_EQ(engine->getRenderManager(), M3DRenderManager::Instance());
    EXPECT_EQ(engine->getResourceManager(), M3DResourceManager::Instance());
    EXPECT_EQ(engine->getSceneManager(), M3DSceneManager::Instance());
    EXPECT_EQ(engine->getEventManager(), M3DEventManager::Instance());
    // A fresh render manager, with its default background.
    EXPECT_EQ(engine->getRenderManager()->getBackgroundColor(), A3IVector3(0, 0, 1));
    makeLayer("scene");
    engine->startTraversalAllLayers();
    EXPECT_EQ(engine->startRender(), 0);
}
