#pragma once
// Node of a bounding-volume hierarchy: a leaf bounds one proxy, an inner node the union of its
// children's boxes.

#include <vector>

#include "engine3d/bvh/M3DBVNode.h"

class M3DBVHNode : public M3DBVNode {
  public:
    // Takes ownership of the box; no children, no parent.
    M3DBVHNode(M3DAABB* box, M3DBVHNodeObj* obj) : M3DBVNode(box, obj) {}
    // Unlinks the children (they are not deleted) and leaves the parent.
    ~M3DBVHNode() override;

    void detach() override { detachFromParent(); }
    void remove() override { removeFromParent(); }

    bool isLeaf() const { return m_lChildren.empty(); }
    // Appends a node that has no parent.
    void addChild(M3DBVHNode* bvn);
    void detachChild(M3DBVHNode* bvn);
    void detachFromParent();
    // Detaches, then deletes this node.
    void removeFromParent();
    // Unlinks every child, from the back.
    void detachAllChildren();

    std::vector<M3DBVHNode*> m_lChildren;  // in order (two for inner nodes); not owned
    M3DBVHNode* m_psPNode = nullptr;       // null for the root and nodes outside a tree
};
