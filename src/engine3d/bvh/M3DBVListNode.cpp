/*
 * Links a node into a circular doubly linked ring and unlinks it again. Each neighbour pointer is
 * checked for null, so detaching a node that was never linked does nothing.
 */
#include "engine3d/bvh/M3DBVListNode.h"

#include "platform/Assert.h"

M3DBVListNode::~M3DBVListNode() {
    m_psNext = nullptr;
    m_psPrevious = nullptr;
}

void M3DBVListNode::insertBefore(M3DBVListNode* bvn) {
    QORJ5_ASSERT(bvn);
    bvn->m_psPrevious = m_psPrevious;
    bvn->m_psNext = this;
    if (m_psPrevious) {
        m_psPrevious->m_psNext = bvn;
    }
    m_psPrevious = bvn;
    QORJ5_ASSERT(m_psPrevious == bvn);
    QORJ5_ASSERT(m_psPrevious->m_psNext == this);
}

void M3DBVListNode::detach() {
    if (m_psPrevious) {
        m_psPrevious->m_psNext = m_psNext;
    }
    if (m_psNext) {
        m_psNext->m_psPrevious = m_psPrevious;
    }
}

void M3DBVListNode::remove() {
    detach();
    // The node, and with it its owned box, is gone after this; callers must drop their pointer to
    // it.
    delete this;
}
