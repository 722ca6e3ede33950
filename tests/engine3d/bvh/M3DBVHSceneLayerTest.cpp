// The bounding-volume scene layer: proxies made from node events, groups, removal and
// detachment, culling, collision pairs of groups, the dump.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Engine3dTestSupport.h"
#include "BVTestSupport.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/bvh/M3DBVGroup.h"
#include "engine3d/bvh/M3DBVHNode.h"
#include "engine3d/bvh/M3DBVHSceneLayer.h"

using namespace bvtest;

namespace {

class BVHLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = new M3DNode(std::string("root"));
        cam = camera();
        root->addChild(cam);  // before the layer: adopted at the first traversal
        layer = std::make_unique<M3DBVHSceneLayer>("bvh", root, cam);
    }
    void TearDown() override {
        layer.reset();
        M3DCollisionDetection::Instance()->_resetDisablelist();
    }
    void frame() { layer->transformTraversal(layer->getScene(), layer->getActiveCamera()); }
    M3DBVGroup* group(std::size_t i) {
        auto it = layer->getGroups().begin();
        std::advance(it, i);
        return *it;
    }
    static M3DBVHNodeObj* proxy(M3DNode* n) {
        return dynamic_cast<M3DBVHNodeObj*>(n->_getNodeObj());
    }
    static std::vector<std::string> names(const std::vector<CollisionEvent>& events) {
        std::vector<std::string> out;
        for (const CollisionEvent& e : events) {
            out.push_back(e.first->getName() + "-" + e.second->getName());
        }
        return out;
    }

    M3DNode* root = nullptr;
    M3DCameraNode* cam = nullptr;
    std::unique_ptr<M3DBVHSceneLayer> layer;
};

}  // namespace

TEST_F(BVHLayerTest, ProxiesMirrorTheNodesAddedInOneCall) {
    auto* model = new M3DNode(std::string("model"));
    Mesh* a = mesh(-1, -1, -11, 1, 1, -9, "a");
    Mesh* b = mesh(2, -1, -11, 4, 1, -9, "b");
    Mesh* c = mesh(-4, -1, -11, -2, 1, -9, "c");
    model->addChild(a);
    model->addChild(b);
    model->addChild(c);
    root->addChild(model);
    frame();
    EXPECT_TRUE(layer->getAllEvents()->empty());
    ASSERT_NE(proxy(root), nullptr);
    EXPECT_EQ(proxy(root)->m_psContainer, nullptr);
    ASSERT_NE(proxy(cam), nullptr);  // there before the layer: adopted
    EXPECT_EQ(proxy(cam)->getParent(), proxy(root));
    EXPECT_EQ(proxy(model)->getParent(), proxy(root));
    for (M3DNode* m :
         {static_cast<M3DNode*>(a), static_cast<M3DNode*>(b), static_cast<M3DNode*>(c)}) {
        ASSERT_NE(proxy(m), nullptr);
        EXPECT_EQ(proxy(m)->getParent(), proxy(model));
        EXPECT_EQ(proxy(m)->m_psContainer, &group(0)->m_pDRList);
        EXPECT_NE(proxy(m)->m_psBNode, nullptr);
    }
    ASSERT_EQ(layer->getGroups().size(), 1u);
    EXPECT_EQ(group(0)->getCount(), 5);  // camera, model and three meshes
    EXPECT_EQ(group(0)->m_pDRList.getCount(), 5);

    // Static meshes collect in the render hierarchy, built at the end of that pass.
    auto* scenery = new M3DNode(std::string("scenery"));
    Mesh* d = mesh(0, -1, -21, 2, 1, -19, "d");
    Mesh* e = mesh(5, -1, -21, 7, 1, -19, "e");
    d->setDynamic(false);
    e->setDynamic(false);
    scenery->addChild(d);
    scenery->addChild(e);
    root->addChild(scenery);
    frame();
    EXPECT_EQ(proxy(d)->m_psContainer, &group(0)->m_pSRBVH);
    EXPECT_TRUE(group(0)->m_pSRBVH.isBuilt());
    EXPECT_EQ(group(0)->getCount(), 8);
}

TEST_F(BVHLayerTest, AMovingNodeRefitsItsWholeSubtree) {
    auto* holder = new M3DNode(std::string("holder"));
    Mesh* m = mesh(-1, -1, -11, 1, 1, -9, "m");
    m->setDynamic(false);
    holder->addChild(m);
    root->addChild(holder);
    frame();
    ASSERT_TRUE(group(0)->m_pSRBVH.isBuilt());
    // Also the adopted camera moves without trouble.
    cam->setTranslation(A3IVector3(0, 0, 1));
    holder->setTranslation(A3IVector3(5, 0, 0));
    frame();
    EXPECT_TRUE(VectorNear(proxy(m)->_getBox()->mMin, A3IVector3(4, -1, -11)));
    EXPECT_TRUE(VectorNear(group(0)->m_pSRBVH.getRoot()->m_psBV->mMax, A3IVector3(6, 1, -9)));
}

TEST_F(BVHLayerTest, BuiltNodesStartGroupsThatGoWhenEmpty) {
    auto* first = new M3DNode(std::string("first"));
    Mesh* inFirst = mesh(0, 0, -10, 1, 1, -9, "inFirst");
    first->addChild(inFirst);
    auto* building = new M3DNode(std::string("building"));
    building->_setBuild(true);
    auto* floor = new M3DNode(std::string("floor"));
    Mesh* wall = mesh(0, 0, -20, 1, 1, -19, "wall");
    Mesh* door = mesh(2, 0, -20, 3, 1, -19, "door");
    floor->addChild(wall);
    building->addChild(floor);
    building->addChild(door);
    root->addChild(first);
    root->addChild(building);
    frame();
    ASSERT_EQ(layer->getGroups().size(), 2u);
    EXPECT_EQ(group(0)->getCount(), 3);  // camera, first, inFirst
    EXPECT_EQ(group(1)->getCount(), 4);  // building, floor, wall, door
    EXPECT_EQ(proxy(wall)->getTopContainer(), group(1));
    EXPECT_EQ(proxy(floor)->getParent(), proxy(building));
    // A node added later under the building joins its group.
    Mesh* window = mesh(4, 0, -20, 5, 1, -19, "window");
    floor->addChild(window);
    frame();
    EXPECT_EQ(proxy(window)->getTopContainer(), group(1));

    // Emptied: deleted at the end of that pass. The first group stays even when empty.
    root->detachChild(building);
    EXPECT_EQ(building->_getNodeObj(), nullptr);  // proxies dropped at once
    EXPECT_EQ(group(1)->getCount(), 0);
    frame();
    EXPECT_EQ(layer->getGroups().size(), 1u);
    root->removeChild(first);
    root->removeChild(cam);
    layer->setActiveCamera(nullptr);
    root->addChild(cam = camera());
    layer->setActiveCamera(cam);
    frame();
    EXPECT_EQ(layer->getGroups().size(), 1u);
    // Re-added elsewhere, the building gets new proxies and a new group.
    root->addChild(building);
    frame();
    ASSERT_EQ(layer->getGroups().size(), 2u);
    EXPECT_EQ(group(1)->getCount(), 5);
}

TEST_F(BVHLayerTest, RemovedAndDetachedNodesNeverLeaveProxiesBehind) {
    // Added, then removed before any frame: the queued add is stale and skipped.
    Mesh* gone = mesh(0, 0, -10, 1, 1, -9, "gone");
    root->addChild(gone);
    root->removeChild(gone);
    // Detached, then deleted before any frame.
    auto* lost = new M3DNode(std::string("lost"));
    lost->addChild(mesh(0, 0, -10, 1, 1, -9, "lostChild"));
    root->addChild(lost);
    frame();
    EXPECT_EQ(group(0)->getCount(), 3);
    root->detachChild(lost);
    delete lost;
    // Moved from one parent to another within a frame.
    auto* from = new M3DNode(std::string("from"));
    auto* to = new M3DNode(std::string("to"));
    Mesh* moved = mesh(0, 0, -10, 1, 1, -9, "moved");
    from->addChild(moved);
    root->addChild(from);
    root->addChild(to);
    frame();
    EXPECT_EQ(proxy(moved)->getParent(), proxy(from));
    to->addChild(moved);
    frame();
    EXPECT_EQ(proxy(moved)->getParent(), proxy(to));
    EXPECT_EQ(group(0)->getCount(), 4);  // camera, from, to, moved
    // A removed subtree's proxies go with it, and its queued event is harmless (ASan).
    root->removeChild(to);
    EXPECT_EQ(group(0)->getCount(), 2);
    frame();
    EXPECT_EQ(group(0)->getCount(), 2);
    EXPECT_EQ(proxy(root)->getChildren().size(), 2u);
}

TEST_F(BVHLayerTest, CullingMarksMeshesAndCanBeSwitchedOff) {
    Mesh* front = mesh(-1, -1, -11, 1, 1, -9, "front");
    Mesh* behind = mesh(-1, -1, 9, 1, 1, 11, "behind");
    Mesh* beside = mesh(60, -1, -11, 62, 1, -9, "beside");
    Mesh* still = mesh(-1, -1, -21, 1, 1, -19, "still");
    still->setDynamic(false);
    for (Mesh* m : {front, behind, beside, still}) {
        root->addChild(m);
    }
    frame();
    EXPECT_TRUE(front->getVisible());
    EXPECT_FALSE(behind->getVisible());
    EXPECT_FALSE(beside->getVisible());
    EXPECT_TRUE(still->getVisible());
    EXPECT_TRUE(cam->getVisible());  // no box: never culled

    layer->setCulling(false);
    front->setTranslation(A3IVector3(0, 0, 30));
    behind->setTranslation(A3IVector3(0, 0, -20));
    frame();
    EXPECT_TRUE(front->getVisible());
    EXPECT_FALSE(behind->getVisible());
    layer->setCulling(true);
    frame();
    EXPECT_FALSE(front->getVisible());
    EXPECT_TRUE(behind->getVisible());
}

TEST_F(BVHLayerTest, CameraWithoutAVolumeCullsNothing) {
    auto* away = camera();  // never in the tree, never updated
    Mesh* m = mesh(-1, -1, 9, 1, 1, 11, "behind");
    root->addChild(m);
    layer->setActiveCamera(away);
    frame();
    EXPECT_TRUE(m->getVisible());
    layer->setActiveCamera(cam);
    delete away;
}

TEST_F(BVHLayerTest, GroupPairsStopAtTheFirstHit) {
    // Group 1: a and b touch. Group 2 (a built node): c and d touch.
    Box* a = boxAt(0, 0, -10, 1);
    Box* b = boxAt(0.5f, 0, -10, 2);
    a->setName("a");
    b->setName("b");
    auto* yard = new M3DNode(std::string("yard"));
    yard->_setBuild(true);
    Box* c = boxAt(20, 0, -10, 1);
    Box* d = boxAt(20.5f, 0, -10, 2);
    c->setName("c");
    d->setName("d");
    yard->addChild(c);
    yard->addChild(d);
    root->addChild(a);
    root->addChild(b);
    root->addChild(yard);
    frame();
    ASSERT_EQ(layer->getGroups().size(), 2u);
    std::vector<CollisionEvent> events;
    LogCapture log;
    EXPECT_TRUE(layer->checkCollision(events));
    EXPECT_EQ(names(events), std::vector<std::string>{"a-b"});  // (1,2) and (2,2) not tested
    EXPECT_TRUE(log.lines().empty());                           // pair lines are debug-level

    b->setTranslation(A3IVector3(-5, 0, 0));
    frame();
    events.clear();
    EXPECT_TRUE(layer->checkCollision(events));
    // The built node's children were added last child first.
    EXPECT_EQ(names(events), std::vector<std::string>{"d-c"});

    // Across groups: (1, 2). a meets d and b meets c, but the walk of group 1's list stops
    // after a, its first proxy with a hit.
    b->setTranslation(A3IVector3(20, 0, 0));
    d->setTranslation(A3IVector3(-20, 0, 0));
    frame();
    events.clear();
    EXPECT_TRUE(layer->checkCollision(events));
    EXPECT_EQ(names(events), (std::vector<std::string>{"a-d"}));

    // The shared detection's switches apply, not the layer's own.
    M3DCollisionDetection::Instance()->setGroupDisabled(1, 2);
    events.clear();
    EXPECT_FALSE(layer->checkCollision(events));
    layer->getCollisionDetectionInstance()->setGroupDisabled(1, 2);
    M3DCollisionDetection::Instance()->_resetDisablelist();
    EXPECT_TRUE(layer->checkCollision(events));
}

TEST_F(BVHLayerTest, GoldenDump) {
    frame();
    EXPECT_EQ(dumpText(*layer),
              "start: bvh scenelayer\n[gp:\ntree render:\n[bv: empty]\ntree collider:\n"
              "[bv: empty]\nlist render:\nlist collider:\n[bv: empty]\n]\nend: bvh scenelayer\n");
    Mesh* m = mesh(-1, -2, -3, 1, 2, 3, "m");
    m->setDynamic(false);
    root->addChild(m);
    root->addChild(boxAt(0, 0, 0, 1));
    frame();
    EXPECT_EQ(dumpText(*layer),
              "start: bvh scenelayer\n[gp:\ntree render:\n"
              "[bv: t=0,mn=(-1.000000,-2.000000,-3.000000),mx=(1.000000,2.000000,3.000000),l=0]\n"
              "tree collider:\n[bv: empty]\nlist render:\nlist collider:\n"
              "[bv: t=0,mn=(-0.500000,-0.500000,-0.500000),mx=(0.500000,0.500000,0.500000),l=0]\n"
              "]\nend: bvh scenelayer\n");
}

TEST(BVHLayerEngine, TheSceneManagerTraversesAndDeletesIt) {
    M3DRoot* engine = M3DRoot::Instance();
    auto* root = new M3DNode(std::string("root"));
    auto* cam = camera();
    root->addChild(cam);
    auto* layer = dynamic_cast<M3DBVHSceneLayer*>(
        engine->getSceneManager()->createSceneLayer("bvh", root, cam, M3DSLT_BVH));
    ASSERT_NE(layer, nullptr);
    Mesh* m = mesh(-1, -1, 9, 1, 1, 11, "behind");
    root->addChild(m);
    engine->startTraversalAllLayers();
    EXPECT_TRUE(layer->getAllEvents()->empty());
    EXPECT_FALSE(m->getVisible());
    EXPECT_EQ(layer->getGroups().front()->getCount(), 2);
    engine->clean();  // LSan: groups, proxies and nodes all go
}
