// Containers, proxies and the hierarchy: counts up the parent chain, build shapes, refits,
// detaching, culling verdicts, pair finding and the dump.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Engine3dTestSupport.h"
#include "BVTestSupport.h"
#include "engine3d/M3DAABB.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DGeom.h"
#include "engine3d/bvh/M3DBVGroup.h"
#include "engine3d/bvh/M3DBVH.h"
#include "engine3d/bvh/M3DBVHNode.h"
#include "engine3d/bvh/M3DBVList.h"
#include "kit/GCDebugLog.h"

using namespace bvtest;

namespace {

// "(a,(b,c))": leaves by node name, inner nodes as their children in order.
std::string shape(const M3DBVHNode* n) {
    if (!n) {
        return "-";
    }
    if (n->isLeaf()) {
        return n->m_psObj->getNode()->getName();
    }
    std::string s = "(";
    for (const M3DBVHNode* c : n->m_lChildren) {
        s += (s.size() > 1 ? "," : "") + shape(c);
    }
    return s + ")";
}

class BVHTest : public ::testing::Test {
  protected:
    void TearDown() override { M3DCollisionDetection::Instance()->_resetDisablelist(); }

    // A node under the root with a counting proxy (deleted with the node).
    template <class N>
    CountingObj* add(N* node) {
        root.addChild(node);
        return new CountingObj(node);
    }
    CountingObj* addCube(const char* name, float x, float y, float z, float h = 0.5f) {
        Mesh* m = cube(x, y, z, h);
        m->setName(name);
        return add(m);
    }
    // World matrices and collider boxes from the node transforms.
    void place() { root.Update(1); }
    M3DOrthFrustum* frustum() {
        if (!cam) {
            cam = bvtest::camera();
            root.addChild(cam);
        }
        place();
        return cam->getCullingVolume();
    }

    // Declared first: the proxies leave the containers when the nodes under the root go.
    M3DBVH bvh;
    M3DBVList list;
    M3DNode root{std::string("root")};
    M3DCameraNode* cam = nullptr;
};

}  // namespace

TEST(M3DBVContainer, CountsAddUpThroughTheParentChain) {
    M3DNode node(M3DNODE_GROUP);
    M3DBVList low, mid, top;
    low.setParent(&mid);
    mid.setParent(&top);
    auto* obj = new M3DBVHNodeObj(&node);
    low.insert(obj);
    EXPECT_EQ(low.getCount(), 1);
    EXPECT_EQ(mid.getCount(), 1);
    EXPECT_EQ(top.getCount(), 1);
    EXPECT_EQ(low.getTopContainer(), &top);
    low.detach(obj);
    EXPECT_TRUE(low.isEmpty());
    EXPECT_TRUE(mid.isEmpty());
    EXPECT_TRUE(top.isEmpty());

    M3DBVList alone;
    top.setCount(3);
    alone.setCount(2);
    EXPECT_EQ(alone.getCount(), 2);
    EXPECT_EQ(top.getCount(), 3);
    EXPECT_EQ(alone.getTopContainer(), &alone);
    top.setCount(0);
    delete obj;
}

TEST(M3DBVContainerDeathTest, NegativeCount) {
    M3DBVList list;
    EXPECT_DEATH(list.setCount(-1), "c >= 0");
}

TEST(M3DBVNode, VolumeIsTheProductOfTheExtents) {
    A3IVector3 mn(0, 0, 0), mx(2, 3, 4), flat(2, 0, 4);
    M3DBVNode box(M3DGeomCreateBoundingAABB(nullptr, &mn, &mx), nullptr);
    EXPECT_FLOAT_EQ(box.getVolume(), 24.0f);
    M3DBVNode plane(M3DGeomCreateBoundingAABB(nullptr, &mn, &flat), nullptr);
    EXPECT_FLOAT_EQ(plane.getVolume(), 0.0f);
}

TEST(M3DBVHNodeObj, TopContainerComesFromTheNearestProxyInOne) {
    M3DBVGroup group;
    M3DNode parent(std::string("parent"));
    auto* child = new M3DNode(std::string("child"));
    parent.addChild(child);
    auto* parentObj = new M3DBVHNodeObj(&parent);
    auto* childObj = new M3DBVHNodeObj(child);
    parentObj->addChild(childObj);
    EXPECT_EQ(childObj->getTopContainer(), nullptr);
    group.insert(parentObj);
    EXPECT_EQ(parentObj->m_psContainer, &group.m_pDRList);
    EXPECT_EQ(parentObj->getTopContainer(), &group);
    EXPECT_EQ(childObj->getTopContainer(), &group);
    M3DNodeObj::_deleteProxyTree(parentObj);
    EXPECT_TRUE(group.isEmpty());
}

TEST(M3DBVHNodeObj, ProxyWithoutABoxLeavesItsContainerWhenDeleted) {
    // A group node has no box; its container must not keep it after it is gone.
    M3DNode node(std::string("group"));
    M3DBVList list;
    M3DBVH bvh;
    auto* a = new M3DBVHNodeObj(&node);
    list.insert(a);
    EXPECT_EQ(a->m_psBNode, nullptr);
    EXPECT_EQ(list.getCount(), 1);
    delete a;
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_TRUE(list.getObjs().empty());
    auto* b = new M3DBVHNodeObj(&node);
    bvh.insert(b);
    delete b;
    EXPECT_TRUE(bvh.getObjs().empty());
    list.clear();  // ASan: nothing freed is touched
}

TEST_F(BVHTest, BuildOrderAndAxisChoice) {
    addCube("a", 0, 0, 0);
    addCube("b", 3, 0, 0);
    bvh.insert(static_cast<M3DBVHNodeObj*>(root.getChildbyName("a", nullptr)->_getNodeObj()));
    bvh.insert(static_cast<M3DBVHNodeObj*>(root.getChildbyName("b", nullptr)->_getNodeObj()));
    bvh.build();
    // Two leaves: the larger x centre first; the root box is their union.
    EXPECT_EQ(shape(bvh.getRoot()), "(b,a)");
    EXPECT_TRUE(VectorNear(bvh.getRoot()->m_psBV->mMin, A3IVector3(-0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(VectorNear(bvh.getRoot()->m_psBV->mMax, A3IVector3(3.5f, 0.5f, 0.5f)));
    bvh.clear();
    EXPECT_FALSE(bvh.isBuilt());

    // Three leaves: the first two along the chosen axis go left, the third alone right.
    struct Case {
        const char* what;
        A3IVector3 a, b, c;
        const char* tree;
    } cases[] = {
        {"along x", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, "((c,a),b)"},
        {"x and y spread alike: x", {0, 2, 0}, {1, 1, 0}, {2, 0, 0}, "((b,a),c)"},
        {"y spread larger: y", {0, 3, 0}, {1, 1.5f, 0}, {2, 0, 0}, "((c,b),a)"},
        {"z as large as x: x", {0, 0, 2}, {1, 0, 1}, {2, 0, 0}, "((b,a),c)"},
        {"z strictly larger: z", {0, 0, 3}, {1, 0, 1.5f}, {2, 0, 0}, "((c,b),a)"},
    };
    for (const Case& c : cases) {
        M3DBVH tree;
        M3DNode holder(std::string("holder"));
        const A3IVector3 centres[3] = {c.a, c.b, c.c};
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            Mesh* m = cube(centres[i].x, centres[i].y, centres[i].z);
            m->setName(names[i]);
            holder.addChild(m);
            tree.insert(new M3DBVHNodeObj(m));
        }
        tree.build();
        EXPECT_EQ(shape(tree.getRoot()), c.tree) << c.what;
        holder.removeAllChild();
        EXPECT_FALSE(tree.isBuilt()) << c.what;
    }
}

TEST_F(BVHTest, EqualCentresKeepInsertionOrder) {
    // Same centre, different sizes; 5 leaves split 3 / 2, then 2 / 1.
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        bvh.insert(addCube(names[i], 1, 1, 1, 0.5f + 0.1f * float(i)));
    }
    bvh.build();
    EXPECT_EQ(shape(bvh.getRoot()), "(((b,a),c),(e,d))");
}

TEST_F(BVHTest, RefitClimbsOnlyAsFarAsNeeded) {
    CountingObj* a = addCube("a", 0, 0, 0);
    CountingObj* b = addCube("b", 2, 0, 0);
    CountingObj* c = addCube("c", 10, 0, 0);
    for (auto* o : {a, b, c}) {
        bvh.insert(o);
    }
    place();
    bvh.build();
    ASSERT_EQ(shape(bvh.getRoot()), "((b,a),c)");
    M3DBVHNode* inner = bvh.getRoot()->m_lChildren.front();
    const M3DAABB innerBefore = *inner->m_psBV;
    const M3DAABB rootBefore = *bvh.getRoot()->m_psBV;

    // a moves inside the inner box: only its leaf changes.
    a->getNode()->setTranslation(A3IVector3(1, 0, 0));
    place();
    bvh.update(a);
    EXPECT_TRUE(VectorNear(a->m_psBNode->m_psBV->mMin, A3IVector3(0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(VectorNear(inner->m_psBV->mMin, innerBefore.mMin));
    EXPECT_TRUE(VectorNear(inner->m_psBV->mMax, innerBefore.mMax));
    EXPECT_TRUE(VectorNear(bvh.getRoot()->m_psBV->mMax, rootBefore.mMax));

    // a moves up out of both: the inner box and the root grow.
    a->getNode()->setTranslation(A3IVector3(1, 5, 0));
    place();
    bvh.update(a);
    EXPECT_FLOAT_EQ(inner->m_psBV->mMax.y, 5.5f);
    EXPECT_FLOAT_EQ(bvh.getRoot()->m_psBV->mMax.y, 5.5f);
    // Down and left, out of both again: each recomputed box is the union of its children
    // now, so it also shrinks.
    a->getNode()->setTranslation(A3IVector3(-1, 0, 0));
    place();
    bvh.update(a);
    EXPECT_FLOAT_EQ(inner->m_psBV->mMax.y, 0.5f);
    EXPECT_FLOAT_EQ(inner->m_psBV->mMin.x, -1.5f);
    EXPECT_FLOAT_EQ(bvh.getRoot()->m_psBV->mMax.y, 0.5f);
    EXPECT_FLOAT_EQ(bvh.getRoot()->m_psBV->mMin.x, -1.5f);
}

TEST_F(BVHTest, DetachPrunesAndAnEmptiedTreeIsUnbuilt) {
    CountingObj* a = addCube("a", 0, 0, 0);
    CountingObj* b = addCube("b", 2, 0, 0);
    CountingObj* c = addCube("c", 10, 0, 0);
    for (auto* o : {a, b, c}) {
        bvh.insert(o);
    }
    bvh.build();
    M3DBVHNode* inner = bvh.getRoot()->m_lChildren.front();
    const M3DAABB innerBefore = *inner->m_psBV;
    // A sibling remains: its parent stays, with one child and the same box.
    bvh.detach(b);
    EXPECT_EQ(shape(bvh.getRoot()), "((a),c)");
    EXPECT_TRUE(VectorNear(inner->m_psBV->mMax, innerBefore.mMax));
    EXPECT_EQ(b->m_psContainer, nullptr);
    EXPECT_EQ(b->m_psBNode, nullptr);
    EXPECT_EQ(bvh.getCount(), 2);
    // The last leaf under an inner node takes it along.
    bvh.remove(a);
    EXPECT_EQ(shape(bvh.getRoot()), "(c)");
    bvh.detach(c);
    EXPECT_FALSE(bvh.isBuilt());
    EXPECT_EQ(bvh.getCount(), 0);
    // Unbuilt again: it takes proxies and builds; one proxy's leaf is the root itself.
    bvh.insert(c);
    bvh.build();
    EXPECT_EQ(bvh.getRoot(), c->m_psBNode);
    bvh.detach(c);
    EXPECT_FALSE(bvh.isBuilt());
}

TEST_F(BVHTest, ProxiesWithoutABoxNeverBreakTheTree) {
    // One mesh among proxies without boxes (a group node, a mesh of 0 vertices, a mesh whose
    // positions are not packed three-float triples): that leaf is the root.
    auto* group = new M3DNode(std::string("group"));
    CountingObj* g = add(group);
    Mesh* emptyMesh = cube(5, 5, 5);
    emptyMesh->setName("empty");
    emptyMesh->clearVertices();
    CountingObj* e = add(emptyMesh);
    Mesh* painted = cube(6, 6, 6);
    painted->setName("painted");
    painted->setStride(0);
    CountingObj* p = add(painted);
    CountingObj* a = addCube("a", 0, 0, 0);
    bvh.insert(g);
    bvh.insert(e);
    bvh.insert(p);
    EXPECT_EQ(e->m_psBNode, nullptr);
    EXPECT_EQ(p->m_psBNode, nullptr);
    bvh.build();
    EXPECT_FALSE(bvh.isBuilt());  // no box at all: stays unbuilt
    bvh.insert(a);
    bvh.build();
    EXPECT_EQ(bvh.getRoot(), a->m_psBNode);
    EXPECT_EQ(bvh.getCount(), 4);
    bvh.update(e);  // nothing to refit
    bvh.cull(frustum());
    EXPECT_EQ(e->verdicts, 0);
    EXPECT_EQ(a->verdicts, 1);
    // The box-less proxies go with their nodes; the tree stays sound.
    root.removeChild(group);
    root.removeChild(emptyMesh);
    root.removeChild(painted);
    EXPECT_EQ(bvh.getCount(), 1);
    EXPECT_EQ(bvh.getObjs().front(), a);
}

TEST_F(BVHTest, CullingGivesEachLeafOneVerdictPerPass) {
    // Camera at the origin looking down -z; cubes in front, beside and behind it.
    std::vector<CountingObj*> objs;
    const A3IVector3 at[] = {{0, 0, -10},  {2, 0, -20}, {-3, 1, -15}, {60, 0, -10},
                             {70, 0, -12}, {0, 0, 10},  {1, 0, 12},   {0, 0, -300}};
    const bool inside[] = {true, true, true, false, false, false, false, false};
    int i = 0;
    for (const A3IVector3& p : at) {
        objs.push_back(addCube(std::to_string(i++).c_str(), p.x, p.y, p.z));
        bvh.insert(objs.back());
    }
    M3DOrthFrustum* volume = frustum();
    ASSERT_NE(volume, nullptr);
    bvh.build();
    for (int pass = 1; pass <= 2; ++pass) {
        bvh.cull(volume);
        for (std::size_t k = 0; k < objs.size(); ++k) {
            EXPECT_EQ(objs[k]->verdicts, pass) << k;
            EXPECT_EQ(objs[k]->lastCulled, !inside[k]) << k;
            EXPECT_EQ(objs[k]->getNode()->getVisible(), inside[k]) << k;
        }
    }
    // Everything behind the camera: the root box is outside, every proxy culled.
    M3DBVH behind;
    std::vector<CountingObj*> back;
    for (int k = 0; k < 4; ++k) {
        back.push_back(addCube("back", float(k), 0, 20));
    }
    place();
    for (auto* o : back) {
        behind.insert(o);
    }
    behind.build();
    behind.cull(volume);
    for (auto* o : back) {
        EXPECT_EQ(o->verdicts, 1);
        EXPECT_TRUE(o->lastCulled);
    }
    root.removeChild(back[0]->getNode());  // leaves `behind` before it goes
    for (std::size_t k = 1; k < back.size(); ++k) {
        root.removeChild(back[k]->getNode());
    }
}

TEST_F(BVHTest, PairsBetweenTreesAndTheSelfTestsDoubleReport) {
    // Group 1: a and b overlap; c is far away. Group 2: d overlaps c.
    CountingObj* a = add(boxAt(0, 0, 0, 1));
    CountingObj* b = add(boxAt(0.8f, 0, 0, 1));
    CountingObj* c = add(boxAt(10, 0, 0, 1));
    CountingObj* d = add(boxAt(10.5f, 0, 0, 2));
    place();
    for (auto* o : {a, b, c}) {
        bvh.insert(o);
    }
    bvh.build();
    M3DBVH other;
    other.insert(d);
    other.build();

    std::vector<CollisionEvent> events;
    EXPECT_TRUE(bvh.checkCollision(static_cast<M3DBVContainer*>(&bvh), events));
    ASSERT_EQ(events.size(), 2u);  // (a, b) twice, once in each order
    const bool ab = events[0].first == a->getNode() && events[0].second == b->getNode();
    const bool ba = events[0].first == b->getNode() && events[0].second == a->getNode();
    EXPECT_TRUE(ab || ba);
    EXPECT_EQ(events[1].first, events[0].second);
    EXPECT_EQ(events[1].second, events[0].first);

    events.clear();
    EXPECT_TRUE(bvh.checkCollision(static_cast<M3DBVContainer*>(&other), events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE((events[0].first == c->getNode() && events[0].second == d->getNode()) ||
                (events[0].first == d->getNode() && events[0].second == c->getNode()));

    // Group switches of the shared detection: (1, 2) off, then (1, 1) off.
    M3DCollisionDetection::Instance()->setGroupDisabled(1, 2);
    events.clear();
    EXPECT_FALSE(bvh.checkCollision(static_cast<M3DBVContainer*>(&other), events));
    M3DCollisionDetection::Instance()->setGroupDisabled(1, 1);
    EXPECT_FALSE(bvh.checkCollision(static_cast<M3DBVContainer*>(&bvh), events));
    EXPECT_TRUE(events.empty());
    M3DCollisionDetection::Instance()->_resetDisablelist();

    // One proxy against the tree: its own box probes; it never meets itself.
    events.clear();
    EXPECT_TRUE(bvh.checkCollision(a, events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, a->getNode());
    EXPECT_EQ(events[0].second, b->getNode());
    EXPECT_FALSE(other.checkCollision(a, events));
    EXPECT_FALSE(bvh.checkCollision(addCube("render", 0, 0, 0), events));  // no collider

    // Double dispatch: a tree given a list hands the call to the list, which asks the tree
    // about each of its proxies.
    M3DBVList moving;
    other.detach(d);
    moving.insert(d);
    events.clear();
    EXPECT_TRUE(bvh.checkCollision(static_cast<M3DBVContainer*>(&moving), events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, d->getNode());
    EXPECT_EQ(events[0].second, c->getNode());
    moving.clear();
}

TEST_F(BVHTest, PairLinesGoToTheDebugLevel) {
    CountingObj* a = add(boxAt(0, 0, 0, 1));
    CountingObj* b = add(boxAt(0.8f, 0, 0, 1));
    place();
    bvh.insert(a);
    bvh.insert(b);
    bvh.build();
    std::vector<CollisionEvent> events;
    {
        LogCapture log;
        EXPECT_TRUE(bvh.checkCollision(static_cast<M3DBVContainer*>(&bvh), events));
        EXPECT_TRUE(bvh.checkCollision(a, events));
        EXPECT_TRUE(log.lines().empty());
    }
    LogCapture log;
    setDebuglogDebugLevel(true);
    bvh.checkCollision(static_cast<M3DBVContainer*>(&bvh), events);
    bvh.checkCollision(a, events);
    setDebuglogDebugLevel(false);
    EXPECT_EQ(log.count("[DEBUG_LEVEL_SYS_DEBUG](M3DBVH checkCollision): "
                        "bvh=mn(-0.500000,-0.500000,-0.500000),mx(0.500000,0.500000,0.500000) vs "
                        "bvh=mn(0.300000,-0.500000,-0.500000),mx(1.300000,0.500000,0.500000) "
                        "collide!"),
              1);
    EXPECT_EQ(log.count(" collide!"), 2);
    EXPECT_EQ(log.count("bvh vs obj collided!"), 1);
}

TEST_F(BVHTest, GoldenDump) {
    EXPECT_EQ(dumpText(bvh), "[bv: empty]\n");
    bvh.insert(addCube("a", 0, 0, 0));
    bvh.insert(addCube("b", 3, 0, 0));
    bvh.insert(addCube("c", 6, 1, 0));
    bvh.build();
    EXPECT_EQ(
        dumpText(bvh),
        "[bv: t=0,mn=(-0.500000,-0.500000,-0.500000),mx=(6.500000,1.500000,0.500000),l=0]\n"
        "    [bv: t=0,mn=(-0.500000,-0.500000,-0.500000),mx=(3.500000,0.500000,0.500000),l=0]\n"
        "        [bv: t=0,mn=(2.500000,-0.500000,-0.500000),mx=(3.500000,0.500000,0.500000),l=0]\n"
        "        [bv: t=0,mn=(-0.500000,-0.500000,-0.500000),mx=(0.500000,0.500000,0.500000),l=0]\n"
        "    [bv: t=0,mn=(5.500000,0.500000,-0.500000),mx=(6.500000,1.500000,0.500000),l=0]\n");
}

TEST_F(BVHTest, BuiltTreeRefusesProxies) {
    bvh.insert(addCube("a", 0, 0, 0));
    bvh.build();
    CountingObj* b = addCube("b", 1, 0, 0);
    EXPECT_DEATH(bvh.insert(b), "!isBuilt\\(\\)");
}
