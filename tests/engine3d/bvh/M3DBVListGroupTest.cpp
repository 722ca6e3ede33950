// Lists and groups: checks in order, early stops, routing of proxies, the group pair steps
// and the dumps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Engine3dTestSupport.h"
#include "BVTestSupport.h"
#include "engine3d/M3DColliderNode.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/bvh/M3DBVGroup.h"
#include "engine3d/bvh/M3DBVList.h"
#include "engine3d/bvh/M3DBVListNode.h"

using namespace bvtest;

namespace {

class BVListTest : public ::testing::Test {
  protected:
    void TearDown() override { M3DCollisionDetection::Instance()->_resetDisablelist(); }
    // A node under the root with a proxy (deleted with the node).
    M3DBVHNodeObj* add(M3DNode* node, const char* name) {
        node->setName(name);
        root.addChild(node);
        return new CountingObj(node);
    }
    M3DBVHNodeObj* box(const char* name, float x, int group = 1, float h = 0.5f) {
        return add(boxAt(x, 0, 0, group, h), name);
    }
    void place() { root.Update(1); }
    static std::vector<std::string> names(const std::vector<CollisionEvent>& events) {
        std::vector<std::string> out;
        for (const CollisionEvent& e : events) {
            out.push_back(e.first->getName() + "-" + e.second->getName());
        }
        return out;
    }
    using Names = std::vector<std::string>;

    M3DBVList list;
    M3DBVList other;
    M3DBVGroup g;
    M3DBVGroup h;
    M3DNode root{std::string("root")};
};

}  // namespace

TEST_F(BVListTest, SelfTestReportsThePairOnceNewestHitFirst) {
    M3DBVHNodeObj* a = box("a", 0);
    M3DBVHNodeObj* b = box("b", 0.8f);
    place();
    list.insert(a);
    list.insert(b);
    std::vector<CollisionEvent> events;
    EXPECT_TRUE(list.checkCollision(static_cast<M3DBVContainer*>(&list), events));
    EXPECT_EQ(names(events), Names{"a-b"});  // from a's turn; the walk then stops

    // A probe meeting two entries: both reported, the later one first. The probe's box is
    // that of its own container.
    M3DBVHNodeObj* c = box("c", 0.4f);
    place();
    other.insert(c);
    events.clear();
    EXPECT_TRUE(list.checkCollision(c, events));
    EXPECT_EQ(names(events), (Names{"c-b", "c-a"}));

    // Group 0 on both sides: the pair (0, 0) is switched off on a fresh detection.
    M3DBVHNodeObj* z1 = box("z1", 20, 0);
    M3DBVHNodeObj* z2 = box("z2", 20.5f, 0);
    place();
    M3DBVList zeros;
    zeros.insert(z1);
    zeros.insert(z2);
    events.clear();
    EXPECT_FALSE(zeros.checkCollision(static_cast<M3DBVContainer*>(&zeros), events));
    zeros.clear();
    EXPECT_TRUE(events.empty());
}

TEST_F(BVListTest, ListAgainstListStopsAfterTheFirstProxyWithHits) {
    M3DBVHNodeObj* p = box("p", 0, 1, 1.0f);
    M3DBVHNodeObj* q = box("q", 1, 1, 1.0f);
    M3DBVHNodeObj* x = box("x", 0.5f, 2);
    M3DBVHNodeObj* y = box("y", 1.2f, 2);
    place();
    list.insert(p);
    list.insert(q);
    other.insert(x);
    other.insert(y);
    std::vector<CollisionEvent> events;
    EXPECT_TRUE(list.checkCollision(static_cast<M3DBVContainer*>(&other), events));
    // p meets x and y; q (which meets both as well) is not tested.
    EXPECT_EQ(names(events), (Names{"p-y", "p-x"}));
}

TEST_F(BVListTest, ChecksAgainstOneProbeInOrder) {
    // Each ring entry fails one check (or none) against the probe in group 1.
    M3DBVHNodeObj* probe = box("probe", 0, 1, 1.0f);
    auto* plainCollider =
        new Cornered<M3DColliderNode>(A3IVector3(-1, -1, -1), A3IVector3(1, 1, 1), -1);
    // Turned 45 degrees about y, placed diagonally: its box reaches into the probe's, its
    // faces stay clear.
    auto* turned = boxAt(0, 0, 0, 2, 1.0f);
    turned->setTranslation(A3IVector3(2, 0, 2));
    turned->setRotationByDegree(45, 0, 0);
    struct Entry {
        M3DBVHNodeObj* obj;
        bool hit;
    } entries[] = {
        {add(mesh(-1, -1, -1, 1, 1, 1), "render"), false},  // 1. no collider
        {add(plainCollider, "plain"), false},               // 1. no oriented box
        {box("off", 0.5f, 3), false},                       // 2. group pair switched off
        {box("far", 9, 2), false},                          // 3. boxes apart
        {probe, false},                                     // 4. the probe itself
        {add(turned, "turned"), false},                     // 5. oriented boxes apart
        {box("near", 1.2f, 2), true},                       // all passed
    };
    M3DCollisionDetection::Instance()->setGroupDisabled(1, 3);
    place();
    for (const Entry& e : entries) {
        list.insert(e.obj);
    }
    ASSERT_TRUE(
        M3DCollisionDetection::checkCollision(*entries[5].obj->_getBox(), *probe->_getBox()));
    ASSERT_FALSE(M3DCollisionDetection::checkCollision(turned->getOBB(),
                                                       probe->_getBoxCollider()->getOBB()));
    std::vector<CollisionEvent> events;
    EXPECT_TRUE(list.checkCollision(probe, events));
    EXPECT_EQ(names(events), Names{"probe-near"});
    // A probe that is no box collider finds nothing.
    EXPECT_FALSE(list.checkCollision(entries[0].obj, events));
    EXPECT_FALSE(list.checkCollision(entries[1].obj, events));
}

TEST_F(BVListTest, ProxiesWithoutABoxAreCountedButNeverCulledOrTested) {
    auto* group = new M3DNode(std::string("g"));
    auto* g1 = static_cast<CountingObj*>(add(group, "group"));
    auto* cam = camera();
    root.addChild(cam);
    place();
    list.insert(g1);
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(dumpText(list), "");
    list.cull(cam->getCullingVolume());
    EXPECT_EQ(g1->verdicts, 0);
    std::vector<CollisionEvent> events;
    EXPECT_FALSE(list.checkCollision(static_cast<M3DBVContainer*>(&list), events));

    auto* m = static_cast<CountingObj*>(add(cube(0, 0, -10), "m"));
    place();
    list.insert(m);
    list.cull(cam->getCullingVolume());
    EXPECT_EQ(m->verdicts, 1);
    EXPECT_FALSE(m->lastCulled);
    EXPECT_EQ(
        dumpText(list),
        "[bv: t=0,mn=(-0.500000,-0.500000,-10.500000),mx=(0.500000,0.500000,-9.500000),l=0]\n");
    list.clear();
    EXPECT_EQ(dumpText(list), "[bv: empty]\n");
}

TEST_F(BVListTest, RemoveKeepsTheProxyInItsTree) {
    auto* parent = new M3DNode(std::string("parent"));
    M3DBVHNodeObj* parentObj = add(parent, "parent");
    auto* child = cube(0, 0, 0);
    parent->addChild(child);
    auto* childObj = new M3DBVHNodeObj(child);
    parentObj->addChild(childObj);
    place();
    list.insert(childObj);
    list.remove(childObj);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(child->_getNodeObj(), childObj);
    EXPECT_EQ(childObj->getParent(), parentObj);
    EXPECT_EQ(childObj->m_psBNode, nullptr);
    list.insert(childObj);  // and it can come back
    EXPECT_EQ(list.getCount(), 1);
    root.removeChild(parent);  // ASan: the proxies go once, with their nodes
    EXPECT_EQ(list.getCount(), 0);
}

TEST_F(BVListTest, GroupsRouteProxiesByKindAndBuildOnce) {
    EXPECT_EQ(dumpText(g),
              "[gp:\ntree render:\n[bv: empty]\ntree collider:\n[bv: empty]\n"
              "list render:\n[bv: empty]\nlist collider:\n[bv: empty]\n]\n");
    M3DBVHNodeObj* staticBox = box("sb", 0);
    M3DBVHNodeObj* staticMesh = add(cube(3, 0, 0), "sm");
    M3DBVHNodeObj* movingBox = box("mb", 6);
    M3DBVHNodeObj* movingMesh = add(cube(9, 0, 0), "mm");
    staticBox->getNode()->setDynamic(false);
    staticMesh->getNode()->setDynamic(false);
    place();
    for (auto* o : {staticBox, staticMesh, movingBox, movingMesh}) {
        g.insert(o);
    }
    EXPECT_EQ(staticBox->m_psContainer, &g.m_pSCBVH);
    EXPECT_EQ(staticMesh->m_psContainer, &g.m_pSRBVH);
    EXPECT_EQ(movingBox->m_psContainer, &g.m_pDCList);
    EXPECT_EQ(movingMesh->m_psContainer, &g.m_pDRList);
    EXPECT_EQ(g.getCount(), 4);
    EXPECT_FALSE(g.isBuilt());
    g.build();
    EXPECT_TRUE(g.m_pSRBVH.isBuilt());
    EXPECT_TRUE(g.m_pSCBVH.isBuilt());

    // After the build, static proxies go to the lists.
    M3DBVHNodeObj* lateBox = box("lb", 12);
    lateBox->getNode()->setDynamic(false);
    place();
    g.insert(lateBox);
    EXPECT_EQ(lateBox->m_psContainer, &g.m_pDCList);
    g.detach(lateBox);
    EXPECT_EQ(g.getCount(), 4);

    // Only dynamic proxies: never built.
    h.insert(box("hb", 20));
    h.build();
    EXPECT_FALSE(h.isBuilt());

    g.clear();
    EXPECT_EQ(g.getCount(), 0);
    EXPECT_FALSE(g.m_pSRBVH.isBuilt());
    EXPECT_FALSE(g.m_pSCBVH.isBuilt());
    h.clear();
}

TEST_F(BVListTest, GroupPairStepsStopAtTheFirstThatFinds) {
    // G: dynamic a, static tree {s}; H: dynamic x, static tree {t}.
    M3DBVHNodeObj* a = box("a", 0, 1);
    M3DBVHNodeObj* s = box("s", 10, 1);
    M3DBVHNodeObj* x = box("x", 20, 2);
    M3DBVHNodeObj* t = box("t", 30, 2);
    s->getNode()->setDynamic(false);
    t->getNode()->setDynamic(false);
    auto moveTo = [&](M3DBVHNodeObj* o, float dx) {
        o->getNode()->setTranslation(A3IVector3(dx, 0, 0));
        place();
        o->m_psContainer->update(o);
    };
    place();
    g.insert(a);
    g.insert(s);
    h.insert(x);
    h.insert(t);
    g.build();
    h.build();
    std::vector<CollisionEvent> events;
    EXPECT_FALSE(g.checkCollision(&h, events));

    struct Case {
        const char* what;
        float a, x;  // offsets of the dynamic boxes
        std::vector<std::string> events;
    } cases[] = {
        // 2. G's dynamic against H's tree.
        {"a meets t", 30.3f, 0, {"a-t"}},
        // 3. H's dynamic against G's tree.
        {"x meets s", 0, -9.7f, {"x-s"}},
        // 1. dynamic against dynamic hides the static hits of the same call.
        {"a meets x, x meets s", 10.5f, -9.7f, {"a-x"}},
    };
    for (const Case& c : cases) {
        moveTo(a, c.a);
        moveTo(x, c.x);
        events.clear();
        EXPECT_TRUE(g.checkCollision(&h, events)) << c.what;
        EXPECT_EQ(names(events), c.events) << c.what;
    }
    // 4. tree against tree.
    moveTo(a, 0);
    moveTo(x, 0);
    M3DBVHNodeObj* u = box("u", 30.5f, 1);
    u->getNode()->setDynamic(false);
    place();
    g.detach(s);
    EXPECT_FALSE(g.m_pSCBVH.isBuilt());
    EXPECT_FALSE(g.isBuilt());
    g.insert(u);
    g.build();
    events.clear();
    EXPECT_TRUE(g.checkCollision(&h, events));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(names(events) == Names{"u-t"} || names(events) == Names{"t-u"});
    g.clear();
    h.clear();
}
