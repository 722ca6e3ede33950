#pragma once
// Proxy of one scene node inside the bounding-volume containers. The proxies of a layer mirror
// its node tree; each one (but the root's) sits in one hierarchy or list of a group.

#include "engine3d/M3DNodeObj.h"

class M3DBVContainer;
class M3DBVNode;
class M3DBoxColliderNode;
struct M3DAABB;

class M3DBVHNodeObj : public M3DNodeObj {
  public:
    explicit M3DBVHNodeObj(M3DNode* node);
    // Leaves its container first (with or without a box).
    ~M3DBVHNodeObj() override;

    // Stores the verdict in the node; a culled node reports itself invisible.
    bool setIsCulled(bool culled) override;

    // The group of the nearest proxy up the parent chain (this one first) that is in a
    // container; null when none is.
    M3DBVContainer* getTopContainer();

    // A new world box around the node's mesh vertices; null for nodes without usable positions
    // (no mesh, no vertices, or not three floats per vertex). The caller owns it.
    M3DAABB* _createBox();
    // Refits box to the node's current world matrix; false when the node cannot give one.
    bool _updateBox(M3DAABB* box);

    // The node as a box collider (the only colliders with an oriented box), or null.
    M3DBoxColliderNode* _getBoxCollider() const;
    // The box of the proxy's box node, or null.
    M3DAABB* _getBox() const;

    // The node is gone or left the layer: the proxy and those below it are deleted.
    void _forgetNode() override;
    void _nodeDetached() override;

    M3DBVNode* m_psBNode = nullptr;           // box node in the container; owned by it; may be null
    M3DBVContainer* m_psContainer = nullptr;  // hierarchy or list holding the proxy; not owned
};
