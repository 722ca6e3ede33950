#pragma once
// Bounding-volume list of dynamic proxies: one box per proxy in a circular doubly linked ring,
// so a move costs only that proxy's box. Culling and collision visit every entry.

#include <cstdio>
#include <list>
#include <vector>

#include "engine3d/bvh/M3DBVContainer.h"

class M3DBVListNode;
struct M3DOrthFrustum;

class M3DBVList : public M3DBVContainer {
  public:
    M3DBVList();
    // Clears, then deletes the sentinel.
    ~M3DBVList() override;

    // At the tail; a proxy whose node has usable mesh positions gets a box.
    void insert(M3DBVHNodeObj* obj) override;
    void update(M3DBVHNodeObj* obj) override;
    void detach(M3DBVHNodeObj* obj) override;
    // The same as detach: the proxy survives (it still belongs to its proxy tree).
    void remove(M3DBVHNodeObj* obj) override;
    void clear() override;
    // Each proxy of this list against the other container, stopping after the first proxy
    // that has any hit (all of that proxy's hits are reported): callers get at least one
    // collision when there is one, not every one.
    bool checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) override;
    // The proxy against every entry, in ring order: collider, group pair, boxes, different,
    // oriented boxes. Every hit goes to the front of the events.
    bool checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) override;

    // A verdict for every entry with a box; proxies without one are not touched.
    void cull(M3DOrthFrustum* frustum);
    // One line per entry, no indentation; "[bv: empty]" when the count is 0.
    void dump(FILE* f);

    const std::list<M3DBVHNodeObj*>& getObjs() const { return m_lObjs; }
    M3DBVListNode* getSentinel() const { return m_pRNode; }

  private:
    // Frees the list node and clears the proxy's links (already out of m_lObjs).
    void takeOut(M3DBVHNodeObj* obj);

    M3DBVListNode* m_pRNode;            // the ring's sentinel; owned
    std::list<M3DBVHNodeObj*> m_lObjs;  // in insertion order, with or without a box
};
