#include <gtest/gtest.h>

#include "Engine3dTestSupport.h"
#include "engine3d/CPODData.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DNodeObj.h"

TEST(M3DNodeObj, NodeAndProxyPointAtEachOther) {
    M3DNode node("n");
    auto* proxy = new M3DNodeObj(&node);
    EXPECT_EQ(node._getNodeObj(), proxy);
    EXPECT_EQ(proxy->getNode(), &node);
    EXPECT_TRUE(proxy->setIsCulled(true));
    EXPECT_FALSE(node.getVisible());
    bool dynamic = false;
    EXPECT_TRUE(proxy->getIsDynamic(&dynamic));
    EXPECT_TRUE(dynamic);
    MATRIXf m;
    EXPECT_TRUE(proxy->getTransform(&m));
    EXPECT_TRUE(MatrixNear(m, identityMatrix(), 0));
    delete proxy;
    EXPECT_EQ(node._getNodeObj(), nullptr);
}

TEST(M3DNodeObj, QuestionsAboutTheNode) {
    M3DCameraNode camera(nullptr);
    M3DNodeObj cameraProxy(&camera);
    CPODData marker;
    CPODData* vertex = &marker;
    int count = 42;
    EXPECT_FALSE(cameraProxy.getVertex(&vertex, &count));
    EXPECT_EQ(vertex, &marker);
    EXPECT_EQ(count, 42);
    bool flag = true;
    EXPECT_FALSE(cameraProxy.getIsLoose(&flag));
    EXPECT_TRUE(cameraProxy.getIsCollider(&flag));
    EXPECT_FALSE(flag);

    M3DNode box(M3DNODE_BOXCOLLIDER);
    M3DNodeObj boxProxy(&box);
    EXPECT_TRUE(boxProxy.getIsCollider(&flag));
    EXPECT_TRUE(flag);
    M3DNode mesh(M3DNODE_MESH);
    M3DNodeObj meshProxy(&mesh);
    EXPECT_TRUE(meshProxy.getIsCollider(&flag));
    EXPECT_FALSE(flag);
}

TEST(M3DNodeObj, RemovingAProxySubtreeKeepsTheNodes) {
    M3DNode top("top");
    auto* a = new M3DNode(std::string("a"));
    auto* b = new M3DNode(std::string("b"));
    auto* c = new M3DNode(std::string("c"));
    top.addChild(a);
    a->addChild(b);
    b->addChild(c);
    M3DNodeObj topProxy(&top);
    auto* pa = new M3DNodeObj(a);
    auto* pb = new M3DNodeObj(b);
    auto* pc = new M3DNodeObj(c);
    topProxy.addChild(pa);
    pa->addChild(pb);
    pb->addChild(pc);
    EXPECT_EQ(pc->getParent(), pb);

    topProxy.removeChild(pa);  // ASan: each proxy deleted exactly once
    EXPECT_TRUE(topProxy.getChildren().empty());
    EXPECT_EQ(a->_getNodeObj(), nullptr);
    EXPECT_EQ(b->_getNodeObj(), nullptr);
    EXPECT_EQ(c->_getNodeObj(), nullptr);
    EXPECT_EQ(top.getChildbyName("c", nullptr), c);
}

TEST(M3DNodeObj, RemoveChildAndNodeDeletesTheNodeSubtree) {
    auto* top = new M3DNode(std::string("top"));
    auto* child = new M3DNode(std::string("child"));
    child->addChild(new M3DNode(std::string("leaf")));
    M3DNodeObj topProxy(top);
    auto* childProxy = new M3DNodeObj(child);
    topProxy.addChild(childProxy);
    top->detachChild(child);  // the node subtree now belongs to the proxy's caller
    topProxy.removeChildAndNode(childProxy);
    EXPECT_TRUE(topProxy.getChildren().empty());
    delete top;
}

TEST(M3DNodeObj, ProxyOutlivingItsNodeDoesNotTouchIt) {
    auto* node = new M3DNode(std::string("n"));
    auto* proxy = new M3DNodeObj(node);
    delete node;
    EXPECT_EQ(proxy->getNode(), nullptr);
    delete proxy;  // ASan: no write into the freed node
}

TEST(M3DNodeObj, RemovingANodeDropsItsProxySubtree) {
    M3DNode top("top");
    auto* child = new M3DNode(std::string("child"));
    auto* leaf = new M3DNode(std::string("leaf"));
    top.addChild(child);
    child->addChild(leaf);
    M3DNodeObj topProxy(&top);
    auto* childProxy = new M3DNodeObj(child);
    topProxy.addChild(childProxy);
    childProxy->addChild(new M3DNodeObj(leaf));
    top.removeChild(child);  // LSan: no proxy left behind; ASan: none touches a freed node
    EXPECT_TRUE(topProxy.getChildren().empty());

    auto* other = new M3DNode(std::string("other"));
    top.addChild(other);
    topProxy.addChild(new M3DNodeObj(other));
    top.removeAllChild();
    EXPECT_TRUE(topProxy.getChildren().empty());
}

TEST(M3DNodeObj, MeshNodesGiveTheirPositionsAndLooseFlag) {
    M3DMeshNode plane(M3DNODE_MESH);
    plane.initAsPlane();
    M3DNodeObj proxy(&plane);
    CPODData* vertex = nullptr;
    int count = -1;
    ASSERT_TRUE(proxy.getVertex(&vertex, &count));
    EXPECT_EQ(vertex->pData, plane.getVertices().pData);
    EXPECT_EQ(vertex->nStride, 12u);
    EXPECT_EQ(count, 4);
    bool loose = true;
    EXPECT_TRUE(proxy.getIsLoose(&loose));
    EXPECT_FALSE(loose);

    // A mesh without geometry answers too, with no vertices.
    M3DMeshNode empty(M3DNODE_MESH, -1);
    M3DNodeObj emptyProxy(&empty);
    EXPECT_TRUE(emptyProxy.getVertex(&vertex, &count));
    EXPECT_EQ(count, 0);
}

TEST(M3DNodeObj, ProxyOfADeletedNodeAnswersEmpty) {
    auto* node = new M3DMeshNode(M3DNODE_MESH);
    node->initAsPlane();
    M3DNodeObj* proxy = new M3DNodeObj(node);
    delete node;
    MATRIXf m = makeMatrix({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    const MATRIXf before = m;
    CPODData marker;
    CPODData* vertex = &marker;
    int count = 3;
    bool flag = true;
    EXPECT_FALSE(proxy->getTransform(&m));
    EXPECT_TRUE(MatrixNear(m, before, 0));
    EXPECT_FALSE(proxy->getVertex(&vertex, &count));
    EXPECT_EQ(vertex, &marker);
    EXPECT_FALSE(proxy->getIsLoose(&flag));
    EXPECT_FALSE(proxy->getIsDynamic(&flag));
    EXPECT_FALSE(proxy->getIsCollider(&flag));
    EXPECT_TRUE(flag);  // nothing written
    EXPECT_TRUE(proxy->setIsCulled(true));
    delete proxy;
}
