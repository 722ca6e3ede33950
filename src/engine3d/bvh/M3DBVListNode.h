#pragma once
// Node of a bounding-volume list: one ring link around the list's sentinel.

#include "engine3d/bvh/M3DBVNode.h"

class M3DBVListNode : public M3DBVNode {
  public:
    // The sentinel: no box, no proxy.
    M3DBVListNode() = default;
    // Takes ownership of the box.
    M3DBVListNode(M3DAABB* box, M3DBVHNodeObj* obj) : M3DBVNode(box, obj) {}
    ~M3DBVListNode() override;

    // Called on the anchor: links bvn between the anchor's previous node and the anchor.
    void insertBefore(M3DBVListNode* bvn);
    // Joins the neighbours; the node's own links stay as they were.
    void detach() override;
    // Detaches, then deletes the node with its box.
    void remove() override;

    M3DBVListNode* m_psNext = nullptr;
    M3DBVListNode* m_psPrevious = nullptr;
};
