#include "engine3d/M3DNode.h"

#include <GLES/gl.h>

#include <cstdio>

#include "engine3d/M3DAABB.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DEventSender.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DNodeEvent.h"
#include "engine3d/M3DNodeEventFactory.h"
#include "engine3d/M3DNodeObj.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSkyMeshNode.h"
#include "engine3d/M3DSphere.h"
#include "platform/Assert.h"

M3DNode::M3DNode(std::string name) : m_strName(std::move(name)) {
    initMatrices();
}

M3DNode::M3DNode(int type) : m_nType(type) {
    initMatrices();
}

void M3DNode::initMatrices() {
    MatrixIdentityF(m_mRequestedRotation);
    MatrixIdentityF(m_mWorld);
    MatrixIdentityF(m_mRotation);
    MatrixIdentityF(m_mLocal);
    MatrixIdentityF(m_mFree);
}

M3DNode::~M3DNode() {
    Destroy();
    // Nothing queued, listed for drawing or proxied may keep pointing at this node.
    M3DNodeEvent::_forgetNodeInAllQueues(this);
    M3DRenderManager::_forgetNode(this);
    if (m_pNodeObj) {
        m_pNodeObj->_forgetNode();
        m_pNodeObj = nullptr;
    }
}

void M3DNode::Release(M3DNode* node) {
    if (node) {
        node->Release();
    }
}

void M3DNode::sendEvent(M3DEvent* event) {
    m_pSceneLayer->getEventSender()->sendEvent(event);
}

void M3DNode::Update(int force) {
    if (force != 0) {
        m_bDirty = true;
    }
    int childForce = force;
    if (m_pParent) {
        if (m_bDirty) {
            m_vTranslation = m_vRequestedTranslation;
            m_mRotation = m_mRequestedRotation;
            m_vScale = m_vRequestedScale;
            MATRIXf scaling;
            if (m_nType == M3DNODE_CAMERA) {
                MatrixIdentityF(scaling);
            } else {
                MatrixScalingF(scaling, m_vRequestedScale.x, m_vRequestedScale.y,
                               m_vRequestedScale.z);
            }
            MatrixMultiplyF(m_mLocal, scaling, m_mRequestedRotation);
            m_mLocal.f[12] = m_vRequestedTranslation.x;
            m_mLocal.f[13] = m_vRequestedTranslation.y;
            m_mLocal.f[14] = m_vRequestedTranslation.z;
            m_sLocalTransform.mRotation = m_mRequestedRotation;
            m_sLocalTransform.mTranslation = m_vRequestedTranslation;
            m_sLocalTransform.mScale = m_vRequestedScale;
            MatrixMultiplyF(m_mWorld, m_mLocal, m_pParent->m_mWorld);
            const A3IVector3& parentScale = m_pParent->m_vWorldScale;
            m_vWorldScale =
                A3IVector3(parentScale.x * m_vRequestedScale.x, parentScale.y * m_vRequestedScale.y,
                           parentScale.z * m_vRequestedScale.z);
            if (m_pSceneLayer) {
                sendEvent(
                    m_pSceneLayer->getNodeEventFactory()->genEventTransformNode(this, &m_mLocal));
                m_pSceneLayer->addNodeNumber(1);
            }
            childForce = 1;
        }
        m_pSceneLayer = m_pParent->m_pSceneLayer;
        if (m_pSceneLayer) {
            switch (m_nType) {
                case M3DNODE_CAMERA:
                    m_pSceneLayer->_addCamera(static_cast<M3DCameraNode*>(this));
                    break;
                case M3DNODE_LIGHT:
                    if (auto* light = dynamic_cast<M3DLightNode*>(this)) {
                        m_pSceneLayer->_addLight(light);
                    }
                    break;
                case M3DNODE_SKY:
                    if (auto* sky = dynamic_cast<M3DSkyMeshNode*>(this)) {
                        m_pSceneLayer->_addSkyMesh(sky);
                    }
                    break;
                case M3DNODE_EMITTER:
                    m_pSceneLayer->_addEmitter(this);
                    break;
                case M3DNODE_BOXCOLLIDER:
                    if (auto* box = dynamic_cast<M3DBoxColliderNode*>(this)) {
                        m_pSceneLayer->_addCollider(box);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    for (M3DNode* child : m_children) {
        child->Update(childForce);
    }
    if (m_pSceneLayer) {
        if (M3DCameraNode* camera = m_pSceneLayer->getActiveCamera()) {
            m_fDistanceFromCamera = camera->squDistanceFromActiveCamera(
                A3IVector3(m_mWorld.f[12], m_mWorld.f[13], m_mWorld.f[14]));
        }
    }
    m_bDirty = false;
}

void M3DNode::Update(int force, double time) {
    m_dTime = time;
    Update(force);
}

void M3DNode::Render(M3DCameraNode* camera) {
    glPushMatrix();
    for (M3DNode* child : m_children) {
        child->Render(camera);
    }
    glPopMatrix();
}

void M3DNode::addChild(M3DNode* pNode) {
    QORJ5_ASSERT(pNode);
    // A child belongs to one parent: leaving it in the old list would delete it twice.
    if (pNode->m_pParent) {
        pNode->m_pParent->detachChild(pNode);
    }
    m_children.push_back(pNode);
    pNode->m_pParent = this;
    pNode->_setSceneLayer(m_pSceneLayer);
    if (m_pSceneLayer) {
        sendEvent(m_pSceneLayer->getNodeEventFactory()->genEventAddChild(this, pNode));
    }
}

void M3DNode::detachChild(M3DNode* child) {
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (*it != child) {
            ++it;
            continue;
        }
        child->m_pParent = nullptr;
        child->_setSceneLayer(nullptr);
        if (M3DNodeObj* proxy = child->_getNodeObj()) {
            proxy->_nodeDetached();
        }
        if (m_pSceneLayer) {
            sendEvent(m_pSceneLayer->getNodeEventFactory()->genEventDetachChild(this, child));
        }
        it = m_children.erase(it);
    }
}

void M3DNode::removeChild(M3DNode* child) {
    bool found = false;
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (*it != child) {
            ++it;
            continue;
        }
        if (m_pSceneLayer) {
            sendEvent(m_pSceneLayer->getNodeEventFactory()->genEventRemoveChild(this, child));
        }
        it = m_children.erase(it);
        found = true;
    }
    // Deleted once, after every entry is gone. Its proxies go first; its destructor clears the
    // queued events' pointers to it and to its subtree.
    if (found) {
        M3DNodeObj::_deleteProxyTree(child->_getNodeObj());
        delete child;
    }
}

void M3DNode::removeAllChild() {
    std::list<M3DNode*> children;
    children.swap(m_children);
    for (M3DNode* child : children) {
        if (m_pSceneLayer) {
            sendEvent(m_pSceneLayer->getNodeEventFactory()->genEventRemoveChild(this, child));
        }
        M3DNodeObj::_deleteProxyTree(child->_getNodeObj());
        delete child;
    }
}

void M3DNode::Destroy() {
    std::list<M3DNode*> children;
    children.swap(m_children);
    for (M3DNode* child : children) {
        delete child;
    }
}

M3DAABB* M3DNode::generateM3DAABBBoundingBox() {
    A3IVector3 mMin(-1, -1, -1);
    A3IVector3 mMax(1, 1, 1);
    return M3DGeomCreateBoundingAABB(nullptr, &mMin, &mMax);
}

M3DSphere* M3DNode::generateM3DSphereBoundingBox() {
    A3IVector3 center(m_mWorld.f[12], m_mWorld.f[13], m_mWorld.f[14]);
    return M3DGeomCreateBoundingSphere(nullptr, &center, 1.0f);
}

void M3DNode::setTranslation(A3IVector3 t) {
    m_vRequestedTranslation = t;
    m_bDirty = true;
}

void M3DNode::addTranslation(A3IVector3 t) {
    m_vRequestedTranslation = m_vTranslation + t;
    m_bDirty = true;
}

void M3DNode::setScale(A3IVector3 s) {
    m_vRequestedScale = s;
    m_bDirty = true;
}

void M3DNode::setRotation(MATRIXf r) {
    m_mRequestedRotation = r;
    m_bDirty = true;
}

void M3DNode::setRotationByRadian(float a, float b, float c) {
    MATRIXf ry;
    MATRIXf rx;
    MATRIXf rz;
    MatrixRotationYF(ry, a);
    MatrixRotationXF(rx, b);
    MatrixRotationZF(rz, c);
    MATRIXf r;
    MatrixMultiplyF(r, ry, rx);
    MatrixMultiplyF(r, r, rz);
    setRotation(r);
}

void M3DNode::addRotationByRadian(float a, float b, float c) {
    MATRIXf ry;
    MATRIXf rx;
    MATRIXf rz;
    MatrixRotationYF(ry, a);
    MatrixRotationXF(rx, b);
    MatrixRotationZF(rz, c);
    MATRIXf inner;
    MatrixMultiplyF(inner, rx, ry);
    MATRIXf delta;
    MatrixMultiplyF(delta, rz, inner);
    MATRIXf r;
    MatrixMultiplyF(r, delta, m_mRotation);
    setRotation(r);
}

void M3DNode::setRotationByDegree(float a, float b, float c) {
    setRotationByRadian(a * 3.14159274f / 180.0f, b * 3.14159274f / 180.0f,
                        c * 3.14159274f / 180.0f);
}

void M3DNode::addRotationByDegree(float a, float b, float c) {
    addRotationByRadian(a * 3.14159274f / 180.0f, b * 3.14159274f / 180.0f,
                        c * 3.14159274f / 180.0f);
}

void M3DNode::_createSRTFromSceneNodeFactory(A3IVector3 scale, A3IQuaternion rotation,
                                             A3IVector3 translation) {
    const MATRIXf r = rotation.ToMatrix();
    m_vScale = m_vRequestedScale = scale;
    m_mRotation = m_mRequestedRotation = r;
    m_vTranslation = m_vRequestedTranslation = translation;
    m_bDirty = true;
}

void M3DNode::_setSceneLayer(M3DSceneLayer* layer) {
    m_pSceneLayer = layer;
    for (M3DNode* child : m_children) {
        child->_setSceneLayer(layer);
    }
}

M3DNode* M3DNode::getChildbyName(std::string name, int* type) {
    if (m_strName == name) {
        if (type) {
            *type = m_nType;
        }
        return this;
    }
    for (M3DNode* child : m_children) {
        if (M3DNode* found = child->getChildbyName(name, type)) {
            return found;
        }
    }
    return nullptr;
}

M3DNode* M3DNode::getChildbyType(int type) {
    for (M3DNode* child : m_children) {
        if (child->m_nType == type) {
            return child;
        }
    }
    return nullptr;
}

void M3DNode::getChildList(std::list<M3DNode*>& out) {
    out.insert(out.end(), m_children.begin(), m_children.end());
}

void M3DNode::_printScenegraph(std::string indent) {
    std::printf("%s[%s] ", indent.c_str(), m_strName.c_str());
    if (m_pParent) {
        std::printf("[Parent:%s] ", m_pParent->m_strName.c_str());
    } else {
        std::printf("[Parent:NULL] ");
    }
    if (m_pSceneLayer && m_pSceneLayer->getScene()) {
        std::printf("[layer:%s]\n", m_pSceneLayer->getScene()->getName().c_str());
    } else {
        std::printf("[layer:NULL]\n");
    }
    for (M3DNode* child : m_children) {
        child->_printScenegraph(indent + "\t");
    }
}
