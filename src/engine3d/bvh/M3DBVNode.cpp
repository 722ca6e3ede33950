/*
 * Frees the owned box on destruction and gives the box's volume as the product of its extents: min
 * (0,0,0) and max (2,3,4) give 24.
 */
#include "engine3d/bvh/M3DBVNode.h"

#include "engine3d/M3DAABB.h"

M3DBVNode::~M3DBVNode() {
    delete m_psBV;
    m_psBV = nullptr;
    m_psObj = nullptr;
}

float M3DBVNode::getVolume() const {
    if (!m_psBV) {
        return 0.0f;
    }
    const A3IVector3& mn = m_psBV->mMin;
    const A3IVector3& mx = m_psBV->mMax;
    return (mx.x - mn.x) * (mx.y - mn.y) * (mx.z - mn.z);
}
