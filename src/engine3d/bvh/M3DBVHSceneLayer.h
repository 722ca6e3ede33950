#pragma once
// Scene layer that culls and collides through bounding-volume groups. It mirrors its node tree
// as a tree of proxies, learning of nodes only through their events, and sorts the proxies into
// groups: the first group takes every node whose parent's proxy is in no group; a node marked
// built starts a group of its own with its subtree.
//
// Ownership: the engine deletes removed nodes at once, and a node's proxies go with it (or
// with its detachment) right away, so the queued remove and detach events only tidy up. Nodes
// that hang under the root before the layer's first traversal are adopted then. The layer owns
// its groups and its proxy tree.

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "engine3d/M3DSceneLayer.h"

class M3DBVContainer;
class M3DBVGroup;
class M3DNodeEvent;

class M3DBVHSceneLayer : public M3DSceneLayer {
  public:
    M3DBVHSceneLayer(std::string name, M3DNode* root, M3DCameraNode* camera);
    // Deletes the groups, then the base deletes the proxy tree and the node tree.
    ~M3DBVHSceneLayer() override;

    // A new proxy for the node; for the root, its existing children are announced as added.
    void createNodeObjIn(M3DNode* node) override;
    // Deletes the node's proxy and those below it.
    void removeNodeObjIn(M3DNode* node) override;
    // The groups cull instead.
    void cullingNode(M3DNode*) override {}
    // Group pairs (i, j >= i) in creation order, up to the first pair that finds a collision.
    // New events go to the front.
    bool checkCollision(std::vector<CollisionEvent>& events) override;
    void dump(FILE* fp) override;
    // Node traversal, then the event pass, then culling when it is on.
    void update(M3DNode* root, M3DCameraNode* camera, double time) override;
    void update(M3DNode* root, M3DCameraNode* camera) override;

    const std::list<M3DBVGroup*>& getGroups() const { return m_pGroups; }

    void _processEvents();
    void _frustumCulling(M3DNode* root, M3DCameraNode* camera);

  private:
    void _processEventAddChild(M3DNodeEvent* event);
    void _processEventRemoveChild(M3DNodeEvent* event);
    void _processEventDetachChild(M3DNodeEvent* event);
    void _processEventTransformNode(M3DNodeEvent* event);
    void _insertIntoContainer(M3DBVContainer* grp, M3DNode* node);
    void _insertIntoNewGroup(M3DNode* node);
    // Deletes the proxies of a child that left (normally gone already).
    void _dropChildProxies(M3DNodeEvent* event);

    std::list<M3DBVGroup*> m_pGroups;  // owned; never empty; the first one is permanent
};
