#pragma once
// One box of a bounding-volume container and the proxy it bounds (none for inner nodes).

struct M3DAABB;
class M3DBVHNodeObj;

class M3DBVNode {
  public:
    M3DBVNode() = default;
    // Takes ownership of the box.
    M3DBVNode(M3DAABB* box, M3DBVHNodeObj* obj) : m_psBV(box), m_psObj(obj) {}
    // Deletes the box.
    virtual ~M3DBVNode();

    M3DBVNode(const M3DBVNode&) = delete;
    M3DBVNode& operator=(const M3DBVNode&) = delete;

    // Unlink from the container's structure; unlink and delete; refresh. Nothing here.
    virtual void detach() {}
    virtual void remove() {}
    virtual void update() {}

    // Product of the box's extents (0 without a box).
    float getVolume() const;

    M3DAABB* m_psBV = nullptr;         // owned; may be null (the list's sentinel)
    M3DBVHNodeObj* m_psObj = nullptr;  // the bounded proxy; null for inner nodes; not owned
};
