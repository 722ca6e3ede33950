#include "engine3d/bvh/M3DBVContainer.h"

#include "platform/Assert.h"

M3DBVContainer::~M3DBVContainer() {
    m_psParent = nullptr;
    m_nCount = 0;
}

void M3DBVContainer::setCount(int c) {
    QORJ5_ASSERT(c >= 0);
    if (m_psParent) {
        m_psParent->setCount(m_psParent->m_nCount + (c - m_nCount));
    }
    m_nCount = c;
}

M3DBVContainer* M3DBVContainer::getTopContainer() {
    M3DBVContainer* top = this;
    while (top->m_psParent) {
        top = top->m_psParent;
    }
    return top;
}
