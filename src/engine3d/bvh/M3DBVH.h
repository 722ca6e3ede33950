#pragma once
// Bounding-volume hierarchy of static proxies: collects them, builds once top-down, then
// answers culling and collision queries by descending the tree. A built hierarchy takes no more
// proxies; its proxies may still move (leaves are refitted, the change climbs only as far as
// needed), be detached or cleared. Every traversal uses an explicit stack; only dump recurses.

#include <cstdio>
#include <list>
#include <vector>

#include "engine3d/bvh/M3DBVContainer.h"

class M3DBVHNode;
struct M3DOrthFrustum;

class M3DBVH : public M3DBVContainer {
  public:
    M3DBVH() = default;
    // Clears.
    ~M3DBVH() override;

    // Asserts the hierarchy is not built. A proxy whose node has usable mesh positions gets a
    // leaf, which hangs in no tree until build.
    void insert(M3DBVHNodeObj* obj) override;
    // Refits the proxy's leaf and the ancestors that no longer contain it.
    void update(M3DBVHNodeObj* obj) override;
    // Deletes the leaf and the ancestors left childless; an emptied tree is unbuilt.
    void detach(M3DBVHNodeObj* obj) override;
    void remove(M3DBVHNodeObj* obj) override;
    void clear() override;
    // Double dispatch: another kind of container takes the call over; two built hierarchies
    // search every pair of overlapping leaves. A hierarchy against itself reports each pair
    // twice, once in each order.
    bool checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) override;
    // The proxy's own box probes the whole tree.
    bool checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) override;

    // Builds the tree over the leaves; with none it stays unbuilt, with one that leaf is root.
    void build();
    bool isBuilt() const { return m_psRNode != nullptr; }
    // One verdict per leaf: culled when its box or an ancestor's lies outside the volume.
    void cull(M3DOrthFrustum* frustum);
    // The tree depth-first, four blanks per level, or "[bv: empty]".
    void dump(FILE* f);

    M3DBVHNode* getRoot() const { return m_psRNode; }
    const std::list<M3DBVHNodeObj*>& getObjs() const { return m_lObjs; }

  private:
    // Leaf and pruned ancestors deleted, links cleared, count lowered; out of m_lObjs too
    // unless the caller took it out already.
    void takeOut(M3DBVHNodeObj* obj, bool listed);

    M3DBVHNode* m_psRNode = nullptr;    // null until built; the tree's nodes are owned
    std::list<M3DBVHNodeObj*> m_lObjs;  // in insertion order, with or without a leaf
    std::vector<M3DBVHNode*> m_visit, m_shown, m_culled;  // cull's stacks, reused
};
