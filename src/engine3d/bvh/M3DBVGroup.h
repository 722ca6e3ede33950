#pragma once
// The unit the bounding-volume layer works with: sorts each proxy into one of four members by
// static or dynamic and collider or render mesh. Static proxies collect in two hierarchies
// that are built once; dynamic ones, and every proxy that arrives after a hierarchy was built,
// go to two lists. All four are culled; only the two collider members collide.

#include <cstdio>
#include <vector>

#include "engine3d/bvh/M3DBVContainer.h"
#include "engine3d/bvh/M3DBVH.h"
#include "engine3d/bvh/M3DBVList.h"

struct M3DOrthFrustum;

class M3DBVGroup : public M3DBVContainer {
  public:
    M3DBVGroup();
    // Clears; the members go in the order collider list, render list, collider tree, render tree.
    ~M3DBVGroup() override;

    void insert(M3DBVHNodeObj* obj) override;
    // These three hand the call to the member holding the proxy.
    void update(M3DBVHNodeObj* obj) override;
    void detach(M3DBVHNodeObj* obj) override;
    void remove(M3DBVHNodeObj* obj) override;
    void clear() override;
    // Against another group (or this one): the other group is asked with this group's dynamic
    // colliders, then, when nothing was found and this group's collider tree is built, with
    // that tree. Each step runs only while nothing has been found.
    bool checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) override;
    bool checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) override;

    // Either hierarchy is built.
    bool isBuilt() const;
    // Builds the hierarchies that are not built.
    void build();
    void cull(M3DOrthFrustum* frustum);
    void dump(FILE* fp);

    M3DBVH m_pSRBVH;      // static render proxies
    M3DBVH m_pSCBVH;      // static colliders
    M3DBVList m_pDRList;  // dynamic render proxies, and render proxies arriving after a build
    M3DBVList m_pDCList;  // dynamic colliders, and colliders arriving after a build
};
