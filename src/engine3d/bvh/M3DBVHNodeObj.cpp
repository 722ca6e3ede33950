#include "engine3d/bvh/M3DBVHNodeObj.h"

#include "engine3d/CPODData.h"
#include "engine3d/M3DAABB.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DGeom.h"
#include "engine3d/M3DNode.h"
#include "engine3d/MATRIXf.h"
#include "engine3d/bvh/M3DBVContainer.h"
#include "engine3d/bvh/M3DBVNode.h"

namespace {
// Three floats per vertex, packed, at least one vertex: what the box builders read.
bool usablePositions(const CPODData* vertex, int count) {
    return vertex && vertex->pData && count > 0 && vertex->eType == EPODDataFloat &&
           vertex->n == 3 && vertex->nStride == 12;
}
}  // namespace

M3DBVHNodeObj::M3DBVHNodeObj(M3DNode* node) : M3DNodeObj(node) {}

M3DBVHNodeObj::~M3DBVHNodeObj() {
    if (m_psContainer) {
        m_psContainer->detach(this);
    }
    m_psBNode = nullptr;
    m_psContainer = nullptr;
}

bool M3DBVHNodeObj::setIsCulled(bool culled) {
    return M3DNodeObj::setIsCulled(culled);
}

M3DBVContainer* M3DBVHNodeObj::getTopContainer() {
    for (M3DNodeObj* p = this; p; p = p->getParent()) {
        auto* proxy = dynamic_cast<M3DBVHNodeObj*>(p);
        if (proxy && proxy->m_psContainer) {
            return proxy->m_psContainer->getTopContainer();
        }
    }
    return nullptr;
}

M3DAABB* M3DBVHNodeObj::_createBox() {
    MATRIXf world;
    CPODData* vertex = nullptr;
    int count = 0;
    bool loose = false;
    if (!getTransform(&world) || !getVertex(&vertex, &count) || !getIsLoose(&loose) ||
        !usablePositions(vertex, count)) {
        return nullptr;
    }
    return M3DGeomCreateBoundingAABB(nullptr, &world, vertex, count, loose);
}

bool M3DBVHNodeObj::_updateBox(M3DAABB* box) {
    MATRIXf world;
    CPODData* vertex = nullptr;
    int count = 0;
    if (!box || !getTransform(&world) || !getVertex(&vertex, &count) ||
        !usablePositions(vertex, count)) {
        return false;
    }
    M3DGeomUpdateBoundingAABB(box, &world, vertex, count);
    return true;
}

M3DBoxColliderNode* M3DBVHNodeObj::_getBoxCollider() const {
    M3DNode* node = getNode();
    if (!node || node->getIDType() != M3DNODE_BOXCOLLIDER) {
        return nullptr;
    }
    return dynamic_cast<M3DBoxColliderNode*>(node);
}

M3DAABB* M3DBVHNodeObj::_getBox() const {
    return m_psBNode ? m_psBNode->m_psBV : nullptr;
}

void M3DBVHNodeObj::_forgetNode() {
    // Called from the node's destructor: its children (and their proxies) are gone already.
    _deleteProxyTree(this);
}

void M3DBVHNodeObj::_nodeDetached() {
    _deleteProxyTree(this);
}
