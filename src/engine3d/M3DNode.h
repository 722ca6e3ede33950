#pragma once
// Node of the engine's scene graph and base of every drawable, light, camera, material and
// texture node.
//
// Transforms are requested through the setters and applied only by the next traversal of the
// node's scene layer (Update): until then the getters return the values in force. The traversal
// also registers cameras, lights, sky meshes, emitters and colliders with the layer, sends node
// events and stores each node's squared distance from the layer's active camera.
//
// A node owns its children: deleting a node deletes its subtree.

#include <list>
#include <string>

#include "engine3d/A3IQuaternion.h"
#include "engine3d/A3IVector3.h"
#include "engine3d/M3DSrtTransform.h"
#include "engine3d/MATRIXf.h"

class M3DCameraNode;
class M3DNodeObj;
class M3DSceneLayer;
struct M3DAABB;
struct M3DSphere;

// Type codes of the node classes.
enum M3DNodeIDType {
    M3DNODE_GROUP = 0,
    M3DNODE_LIGHT = 2,
    M3DNODE_CAMERA = 3,
    M3DNODE_MATERIAL = 4,
    M3DNODE_TEXTURE = 5,
    M3DNODE_EMITTER = 7,
    M3DNODE_MESH = 8,
    M3DNODE_BILLBOARD = 12,
    M3DNODE_COLLIDER = 16,
    M3DNODE_BOXCOLLIDER = 17,
    M3DNODE_SKY = 19,
    M3DNODE_MARKER = 21,
};

class M3DNode {
  public:
    // A group or root node (type 0).
    explicit M3DNode(std::string name);
    // Name "", the given type code; every subclass uses this one.
    explicit M3DNode(int type);
    // Deletes the subtree (Destroy).
    virtual ~M3DNode();

    M3DNode(const M3DNode&) = delete;
    M3DNode& operator=(const M3DNode&) = delete;

    // Applies requested transforms (when dirty or forced), registers the node with its layer,
    // updates the children and stores the camera distance.
    virtual void Update(int force);
    // Stores the time, then Update(force).
    virtual void Update(int force, double time);
    // Renders the children between a push and a pop of the GL matrix; draws nothing itself.
    virtual void Render(M3DCameraNode* camera);
    // Appends the child (taken out of its previous parent first) and gives it this node's layer.
    virtual void addChild(M3DNode* pNode);
    // Deletes the child and its subtree, after sending REMOVENODE; the child's proxy and the
    // proxies below it are deleted first.
    virtual void removeChild(M3DNode* child);
    virtual void removeAllChild();
    // Takes the child out without deleting it; the caller owns it afterwards. Its proxy is told
    // at once (a layer that mirrors its tree drops the proxies of the child's subtree).
    virtual void detachChild(M3DNode* child);
    virtual MATRIXf getMatrix() { return m_mFree; }
    virtual void setMatrix(MATRIXf m) { m_mFree = m; }
    // New box from (-1, -1, -1) to (1, 1, 1); the caller owns it.
    virtual M3DAABB* generateM3DAABBBoundingBox();
    // New sphere of radius 1 at the world position; the caller owns it.
    virtual M3DSphere* generateM3DSphereBoundingBox();

    // Deletes the node (no-op for null).
    static void Release(M3DNode* node);
    void Release() { delete this; }

    std::string getName() const { return m_strName; }
    void setName(std::string name) { m_strName = std::move(name); }
    int getIDType() const { return m_nType; }
    int getResourceID() const { return m_nResourceID; }

    void setTranslation(A3IVector3 t);
    // Applied translation + t; two calls between traversals do not add up.
    void addTranslation(A3IVector3 t);
    void setScale(A3IVector3 s);
    void setRotation(MATRIXf r);
    // RotY(a), then RotX(b), then RotZ(c).
    void setRotationByRadian(float a, float b, float c);
    // RotZ(c) x RotX(b) x RotY(a) applied before the rotation in force.
    void addRotationByRadian(float a, float b, float c);
    void setRotationByDegree(float a, float b, float c);
    void addRotationByDegree(float a, float b, float c);
    // Sets applied and requested transform at once (model loading).
    void _createSRTFromSceneNodeFactory(A3IVector3 scale, A3IQuaternion rotation,
                                        A3IVector3 translation);

    A3IVector3 getTranslation() const { return m_vTranslation; }
    MATRIXf getRotation() const { return m_mRotation; }
    A3IVector3 getScale() const { return m_vScale; }
    MATRIXf getWorldTransform() const { return m_mWorld; }
    A3IVector3 getWorldScale() const { return m_vWorldScale; }
    M3DSrtTransform getLocalSrtTransform() const { return m_sLocalTransform; }

    void setVisible(bool visible) { m_bVisible = visible; }
    // Visible and not culled.
    bool getVisible() const { return m_bVisible && !m_bCulled; }
    void setCulledResult(bool culled) { m_bCulled = culled; }
    double getTime() const { return m_dTime; }
    float getDistancefromCamera() const { return m_fDistanceFromCamera; }

    M3DNode* getParent() const { return m_pParent; }
    M3DSceneLayer* _getSceneLayer() const { return m_pSceneLayer; }
    // Sets the layer of this node and its whole subtree.
    void _setSceneLayer(M3DSceneLayer* layer);
    M3DNodeObj* _getNodeObj() const { return m_pNodeObj; }
    void _setNodeObj(M3DNodeObj* obj) { m_pNodeObj = obj; }
    bool _isBuild() const { return m_bBuild; }
    // Marks a node whose subtree a spatial layer keeps apart, in a group of its own.
    void _setBuild(bool build) { m_bBuild = build; }
    bool isDynamic() const { return m_bDynamic; }
    // Marks a node static for spatial structures that sort static nodes apart (default dynamic).
    void setDynamic(bool dynamic) { m_bDynamic = dynamic; }
    M3DSphere* getM3DSphereBoundingVolume() const { return m_pBoundingSphere; }

    // Deletes every child (and so their subtrees); sends no events.
    void Destroy();
    // Pre-order search of this node and its subtree; writes the type code when found.
    M3DNode* getChildbyName(std::string name, int* type);
    // First direct child of that type.
    M3DNode* getChildbyType(int type);
    // Appends the direct children to out.
    void getChildList(std::list<M3DNode*>& out);
    // Debug dump of the subtree to standard output.
    void _printScenegraph(std::string indent);

  protected:
    std::string m_strName;
    int m_nType = M3DNODE_GROUP;
    A3IVector3 m_vRequestedTranslation;
    A3IVector3 m_vRequestedScale{1, 1, 1};
    MATRIXf m_mRequestedRotation;
    MATRIXf m_mWorld;
    A3IVector3 m_vWorldScale{1, 1, 1};
    A3IVector3 m_vTranslation;
    A3IVector3 m_vScale;
    MATRIXf m_mRotation;
    MATRIXf m_mLocal;
    bool m_bDirty = false;
    M3DSrtTransform m_sLocalTransform;
    float m_fDistanceFromCamera = 0.0f;
    bool m_bVisible = true;
    bool m_bCulled = false;
    M3DNode* m_pParent = nullptr;
    std::list<M3DNode*> m_children;
    M3DSceneLayer* m_pSceneLayer = nullptr;
    int m_nResourceID = -1;
    double m_dTime = 0.0;
    M3DNodeObj* m_pNodeObj = nullptr;
    bool m_bBuild = false;
    bool m_bDynamic = true;
    bool m_bLooselyBounded = false;
    M3DSphere* m_pBoundingSphere = nullptr;  // model space; set by mesh nodes
    M3DAABB* m_pBoundingBox = nullptr;       // model space; set and freed by mesh nodes
    MATRIXf m_mFree;

  private:
    void initMatrices();
    void sendEvent(class M3DEvent* event);
};
