#include "engine3d/bvh/M3DBVGroup.h"

#include "engine3d/bvh/M3DBVHNodeObj.h"
#include "platform/Assert.h"

M3DBVGroup::M3DBVGroup() {
    m_pSRBVH.setParent(this);
    m_pSCBVH.setParent(this);
    m_pDRList.setParent(this);
    m_pDCList.setParent(this);
}

M3DBVGroup::~M3DBVGroup() {
    clear();
}

void M3DBVGroup::insert(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    bool dynamic = true;
    if (!obj->getIsDynamic(&dynamic)) {
        dynamic = true;
    }
    bool collider = false;
    if (!obj->getIsCollider(&collider)) {
        collider = false;
    }
    if (m_pSRBVH.isBuilt() || m_pSCBVH.isBuilt() || dynamic) {
        (collider ? m_pDCList : m_pDRList).insert(obj);
    } else {
        (collider ? m_pSCBVH : m_pSRBVH).insert(obj);
    }
}

void M3DBVGroup::update(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->m_psContainer);
    obj->m_psContainer->update(obj);
}

void M3DBVGroup::detach(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->m_psContainer);
    obj->m_psContainer->detach(obj);
}

void M3DBVGroup::remove(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->m_psContainer);
    obj->m_psContainer->remove(obj);
}

void M3DBVGroup::clear() {
    m_pSRBVH.clear();
    m_pSCBVH.clear();
    m_pDRList.clear();
    m_pDCList.clear();
    QORJ5_ASSERT(isEmpty());
    QORJ5_ASSERT(m_pSRBVH.isEmpty());
    QORJ5_ASSERT(m_pSCBVH.isEmpty());
    QORJ5_ASSERT(m_pDRList.isEmpty());
    QORJ5_ASSERT(m_pDCList.isEmpty());
    QORJ5_ASSERT(!m_pSRBVH.isBuilt());
    QORJ5_ASSERT(!m_pSCBVH.isBuilt());
}

bool M3DBVGroup::isBuilt() const {
    return m_pSRBVH.isBuilt() || m_pSCBVH.isBuilt();
}

void M3DBVGroup::build() {
    if (!m_pSRBVH.isBuilt()) {
        m_pSRBVH.build();
    }
    if (!m_pSCBVH.isBuilt()) {
        m_pSCBVH.build();
    }
    // A hierarchy whose proxies all lack a box stays unbuilt.
}

void M3DBVGroup::cull(M3DOrthFrustum* frustum) {
    if (m_pSRBVH.isBuilt()) {
        m_pSRBVH.cull(frustum);
    }
    if (m_pSCBVH.isBuilt()) {
        m_pSCBVH.cull(frustum);
    }
    m_pDRList.cull(frustum);
    m_pDCList.cull(frustum);
}

bool M3DBVGroup::checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) {
    QORJ5_ASSERT(container);
    bool found = container->checkCollision(static_cast<M3DBVContainer*>(&m_pDCList), events);
    if (!found && m_pSCBVH.isBuilt()) {
        found = container->checkCollision(static_cast<M3DBVContainer*>(&m_pSCBVH), events);
    }
    return found;
}

bool M3DBVGroup::checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) {
    QORJ5_ASSERT(obj);
    bool found = m_pDCList.checkCollision(obj, events);
    if (!found && m_pSCBVH.isBuilt()) {
        found = m_pSCBVH.checkCollision(obj, events);
    }
    return found;
}

void M3DBVGroup::dump(FILE* fp) {
    QORJ5_ASSERT(fp);
    std::fprintf(fp, "[gp:\n");
    std::fprintf(fp, "tree render:\n");
    m_pSRBVH.dump(fp);
    std::fprintf(fp, "tree collider:\n");
    m_pSCBVH.dump(fp);
    std::fprintf(fp, "list render:\n");
    m_pDRList.dump(fp);
    std::fprintf(fp, "list collider:\n");
    m_pDCList.dump(fp);
    std::fprintf(fp, "]\n");
}
