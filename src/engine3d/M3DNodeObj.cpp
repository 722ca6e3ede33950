#include "engine3d/M3DNodeObj.h"

#include <vector>

#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DNode.h"
#include "engine3d/MATRIXf.h"
#include "platform/Assert.h"

M3DNodeObj::M3DNodeObj(M3DNode* node) : m_pNode(node) {
    QORJ5_ASSERT(node);
    node->_setNodeObj(this);
    QORJ5_ASSERT(node->_getNodeObj());
}

M3DNodeObj::~M3DNodeObj() {
    if (m_pNode) {
        m_pNode->_setNodeObj(nullptr);
        m_pNode = nullptr;
    }
    for (M3DNodeObj* child : m_children) {
        child->m_pParent = nullptr;
    }
    m_children.clear();
    if (m_pParent) {
        m_pParent->m_children.remove(this);
        m_pParent = nullptr;
    }
}

bool M3DNodeObj::setIsCulled(bool culled) {
    if (m_pNode) {
        m_pNode->setCulledResult(culled);
    }
    return true;
}

void M3DNodeObj::addChild(M3DNodeObj* node) {
    QORJ5_ASSERT(node);
    m_children.push_back(node);
    node->m_pParent = this;
}

void M3DNodeObj::unlinkChild(M3DNodeObj* node) {
    QORJ5_ASSERT(node);
    m_children.remove(node);
    if (node->m_pParent == this) {
        node->m_pParent = nullptr;
    }
}

void M3DNodeObj::removeChild(M3DNodeObj* node) {
    unlinkChild(node);
    _deleteProxyTree(node);
}

void M3DNodeObj::removeChildAndNode(M3DNodeObj* node) {
    unlinkChild(node);
    M3DNode* target = node->m_pNode;
    _deleteProxyTree(node);
    if (target) {
        target->Destroy();
        target->Release();
    }
}

void M3DNodeObj::_deleteProxyTree(M3DNodeObj* top) {
    if (!top) {
        return;
    }
    if (top->m_pParent) {
        top->m_pParent->unlinkChild(top);
    }
    std::vector<M3DNodeObj*> stack{top};
    while (!stack.empty()) {
        M3DNodeObj* proxy = stack.back();
        stack.pop_back();
        while (!proxy->m_children.empty()) {
            M3DNodeObj* child = proxy->m_children.front();
            proxy->m_children.pop_front();
            child->m_pParent = nullptr;
            stack.push_back(child);
        }
        delete proxy;
    }
}

bool M3DNodeObj::getTransform(MATRIXf* mat) {
    QORJ5_ASSERT(mat);
    if (!m_pNode) {
        return false;
    }
    *mat = m_pNode->getWorldTransform();
    return true;
}

bool M3DNodeObj::getVertex(CPODData** vertex, int* count) {
    QORJ5_ASSERT(vertex);
    QORJ5_ASSERT(count);
    auto* mesh = dynamic_cast<M3DMeshNode*>(m_pNode);
    if (!mesh) {
        return false;
    }
    // The position stream stays owned by the mesh.
    *vertex = const_cast<CPODData*>(&mesh->getVertices());
    *count = static_cast<int>(mesh->getVertexCount());
    QORJ5_ASSERT(*vertex);
    QORJ5_ASSERT(*count >= 0);
    return true;
}

bool M3DNodeObj::getIsLoose(bool* out) {
    auto* mesh = dynamic_cast<M3DMeshNode*>(m_pNode);
    if (!mesh) {
        return false;
    }
    *out = mesh->isLooselyBounded();
    return true;
}

bool M3DNodeObj::getIsDynamic(bool* out) {
    if (!m_pNode) {
        return false;
    }
    *out = m_pNode->isDynamic();
    return true;
}

bool M3DNodeObj::getIsCollider(bool* out) {
    if (!m_pNode) {
        return false;
    }
    const int type = m_pNode->getIDType();
    *out = type == M3DNODE_COLLIDER || type == M3DNODE_BOXCOLLIDER;
    return true;
}
