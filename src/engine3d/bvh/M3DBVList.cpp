/*
 * Keeps two views of the inserted proxies: a ring of box nodes around a sentinel, and a list of
 * every proxy, with or without a box. insert adds a box node before the sentinel, that is at the
 * tail, when the proxy can give a box; detach, remove and clear unlink the proxies, free their box
 * nodes and lower the count through setCount. Culling, collision and dump walk the ring from the
 * sentinel's next back to the sentinel, so proxies without a box take no part in them.
 */
#include "engine3d/bvh/M3DBVList.h"

#include "engine3d/M3DAABB.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DOrthFrustum.h"
#include "engine3d/bvh/M3DBVHNodeObj.h"
#include "engine3d/bvh/M3DBVListNode.h"
#include "platform/Assert.h"

M3DBVList::M3DBVList() : m_pRNode(new M3DBVListNode()) {
    // An empty ring is the sentinel linked to itself, so walks end at once and insertBefore needs
    // no special case for the first entry.
    m_pRNode->m_psNext = m_pRNode;
    m_pRNode->m_psPrevious = m_pRNode;
}

M3DBVList::~M3DBVList() {
    // The entries are cleared while the sentinel still exists, because unlinking an entry rewires
    // its neighbours, and the sentinel can be one of them.
    clear();
    delete m_pRNode;
    m_pRNode = nullptr;
}

void M3DBVList::insert(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(!(obj->m_psBNode));
    QORJ5_ASSERT(!(obj->m_psContainer));
    QORJ5_ASSERT(m_pRNode);
    if (M3DAABB* box = obj->_createBox()) {
        auto* node = new M3DBVListNode(box, obj);
        m_pRNode->insertBefore(node);
        obj->m_psBNode = node;
    }
    // The container link, the list entry and the count are set even without a box, so the proxy
    // can still be detached later.
    obj->m_psContainer = this;
    m_lObjs.push_back(obj);
    setCount(m_nCount + 1);
}

void M3DBVList::update(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->m_psContainer == this);
    QORJ5_ASSERT(m_pRNode);
    if (obj->m_psBNode) {
        obj->_updateBox(obj->m_psBNode->m_psBV);
    }
}

void M3DBVList::detach(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->m_psContainer == this);
    QORJ5_ASSERT(m_pRNode);
    // std::list::remove drops every equal entry, and it runs before takeOut so that takeOut does
    // not see the proxy listed.
    m_lObjs.remove(obj);
    takeOut(obj);
}

void M3DBVList::takeOut(M3DBVHNodeObj* obj) {
    if (obj->m_psBNode) {
        obj->m_psBNode->remove();
    }
    obj->m_psBNode = nullptr;
    obj->m_psContainer = nullptr;
    // The count drops for proxies without a box as well, matching insert.
    setCount(m_nCount - 1);
}

void M3DBVList::remove(M3DBVHNodeObj* obj) {
    detach(obj);
}

void M3DBVList::clear() {
    while (!m_lObjs.empty()) {
        M3DBVHNodeObj* obj = m_lObjs.front();
        m_lObjs.pop_front();
        takeOut(obj);
    }
}

void M3DBVList::cull(M3DOrthFrustum* frustum) {
    QORJ5_ASSERT(frustum);
    QORJ5_ASSERT(m_pRNode);
    for (M3DBVListNode* n = m_pRNode->m_psNext; n != m_pRNode; n = n->m_psNext) {
        // A box outside the frustum marks its proxy culled; a box inside or crossing it clears the
        // mark.
        n->m_psObj->setIsCulled(!M3DCollisionDetection::checkCollision(*frustum, *n->m_psBV));
    }
}

bool M3DBVList::checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) {
    QORJ5_ASSERT(container);
    QORJ5_ASSERT(m_pRNode);
    bool found = false;
    // The scan stops after the first proxy that reports any hit.
    for (M3DBVListNode* n = m_pRNode->m_psNext; n != m_pRNode && !found; n = n->m_psNext) {
        found = container->checkCollision(n->m_psObj, events);
    }
    return found;
}

bool M3DBVList::checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(m_pRNode);
    M3DBoxColliderNode* probe = obj->_getBoxCollider();
    const M3DAABB* box = obj->_getBox();
    // Only box colliders carry the boxes compared here.
    if (!probe || !box) {
        return false;
    }
    M3DCollisionDetection* detection = M3DCollisionDetection::Instance();
    bool found = false;
    for (M3DBVListNode* n = m_pRNode->m_psNext; n != m_pRNode; n = n->m_psNext) {
        M3DBoxColliderNode* other = n->m_psObj->_getBoxCollider();
        // The cheap tests come first: a collider, then an enabled group pair, then axis-aligned
        // box overlap. The self test runs only after the boxes overlap, and the oriented boxes are
        // compared last.
        if (!other || !detection->isGroupEnable(probe->getGroup(), other->getGroup()) ||
            !M3DCollisionDetection::checkCollision(*n->m_psBV, *box) || other == probe ||
            !M3DCollisionDetection::checkCollision(probe->getOBB(), other->getOBB())) {
            continue;
        }
        // Each hit goes in ahead of the earlier ones, so the events end up in reverse ring order.
        events.insert(events.begin(), CollisionEvent{probe, other});
        found = true;
    }
    return found;
}

void M3DBVList::dump(FILE* f) {
    QORJ5_ASSERT(f);
    QORJ5_ASSERT(m_pRNode);
    // The count includes proxies without a box, so a list holding only such proxies prints no line
    // at all.
    if (m_nCount == 0) {
        std::fprintf(f, "[bv: empty]\n");
        return;
    }
    for (M3DBVListNode* n = m_pRNode->m_psNext; n != m_pRNode; n = n->m_psNext) {
        const M3DAABB* b = n->m_psBV;
        std::fprintf(f, "[bv: t=%d,mn=(%f,%f,%f),mx=(%f,%f,%f),l=%d]\n", b->mType, b->mMin.x,
                     b->mMin.y, b->mMin.z, b->mMax.x, b->mMax.y, b->mMax.z, b->mLoose ? 1 : 0);
    }
}
