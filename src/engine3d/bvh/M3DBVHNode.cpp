#include "engine3d/bvh/M3DBVHNode.h"

#include "platform/Assert.h"

M3DBVHNode::~M3DBVHNode() {
    detachAllChildren();
    detachFromParent();
}

void M3DBVHNode::addChild(M3DBVHNode* bvn) {
    QORJ5_ASSERT(bvn);
    m_lChildren.push_back(bvn);
    bvn->m_psPNode = this;
}

void M3DBVHNode::detachChild(M3DBVHNode* bvn) {
    QORJ5_ASSERT(bvn);
    QORJ5_ASSERT(bvn->m_psPNode == this);
    std::erase(m_lChildren, bvn);
    bvn->m_psPNode = nullptr;
}

void M3DBVHNode::detachFromParent() {
    if (m_psPNode) {
        m_psPNode->detachChild(this);
    }
}

void M3DBVHNode::removeFromParent() {
    detachFromParent();
    delete this;
}

void M3DBVHNode::detachAllChildren() {
    while (!m_lChildren.empty()) {
        M3DBVHNode* child = m_lChildren.back();
        m_lChildren.pop_back();
        child->m_psPNode = nullptr;
    }
}
