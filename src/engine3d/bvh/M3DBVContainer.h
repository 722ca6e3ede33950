#pragma once
// A container of node proxies for culling and collision. Its count adds itself up through the
// chain of parent containers, so a group counts the proxies of its members. Containers never
// own the proxies they hold.

#include <vector>

#include "engine3d/CollisionEvent.h"

class M3DBVHNodeObj;

class M3DBVContainer {
  public:
    M3DBVContainer() = default;
    // Count 0 and no parent; a former parent is not told.
    virtual ~M3DBVContainer();

    M3DBVContainer(const M3DBVContainer&) = delete;
    M3DBVContainer& operator=(const M3DBVContainer&) = delete;

    // Takes a proxy that is in no container; meshes get a box.
    virtual void insert(M3DBVHNodeObj* obj) = 0;
    // Brings the proxy's box up to date after its node moved.
    virtual void update(M3DBVHNodeObj* obj) = 0;
    // Takes the proxy out and frees its box; the proxy survives.
    virtual void detach(M3DBVHNodeObj* obj) = 0;
    // The same as detach: the proxy belongs to the proxy tree, not to the container.
    virtual void remove(M3DBVHNodeObj* obj) = 0;
    virtual void clear() = 0;
    // Colliders of this container against the other's; events go to the front of the list.
    virtual bool checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) = 0;
    // One proxy's collider against this container's colliders.
    virtual bool checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) = 0;

    // Asserts c >= 0; adds (c - own count) to every ancestor, then sets the own count.
    void setCount(int c);
    int getCount() const { return m_nCount; }
    bool isEmpty() const { return m_nCount == 0; }
    // The last container up the parent chain (this one when it has no parent).
    M3DBVContainer* getTopContainer();
    M3DBVContainer* getParent() const { return m_psParent; }
    void setParent(M3DBVContainer* parent) { m_psParent = parent; }

  protected:
    int m_nCount = 0;                      // proxies held, a group's members included; >= 0
    M3DBVContainer* m_psParent = nullptr;  // the group of a member, or null; not owned
};
