#pragma once
// Proxy through which a scene layer's spatial organisation sees one node. Node and proxy point
// at each other; proxies form a tree of their own. The proxy does not own its node.

#include <list>

class M3DNode;
struct CPODData;
struct MATRIXf;

class M3DNodeObj {
  public:
    explicit M3DNodeObj(M3DNode* node);
    // Clears the node's pointer to this proxy; the child proxies are unlinked, not deleted.
    virtual ~M3DNodeObj();
    // Passes the culling result to the node.
    virtual bool setIsCulled(bool culled);

    M3DNodeObj(const M3DNodeObj&) = delete;
    M3DNodeObj& operator=(const M3DNodeObj&) = delete;

    M3DNode* getNode() const { return m_pNode; }
    M3DNodeObj* getParent() const { return m_pParent; }
    const std::list<M3DNodeObj*>& getChildren() const { return m_children; }

    void addChild(M3DNodeObj* node);
    // Deletes the child proxy and every proxy below it; the nodes stay.
    void removeChild(M3DNodeObj* node);
    // The same, then deletes the child's node with its subtree.
    void removeChildAndNode(M3DNodeObj* node);

    // Each answer is false, with nothing written, once the node is gone.
    // World matrix of the node.
    bool getTransform(MATRIXf* mat);
    // Mesh nodes only: the vertex positions and their count.
    bool getVertex(CPODData** vertex, int* count);
    // Mesh nodes only: whether the mesh is loosely bounded.
    bool getIsLoose(bool* out);
    bool getIsDynamic(bool* out);
    bool getIsCollider(bool* out);

    // Deletes the proxy and all proxies below it, parents first (null is ignored).
    static void _deleteProxyTree(M3DNodeObj* top);
    // The node is being deleted: forget it. Subclasses may drop the proxy altogether.
    virtual void _forgetNode() { m_pNode = nullptr; }
    // The node was detached from its parent; a proxy that mirrors the layer's tree drops itself.
    virtual void _nodeDetached() {}

  private:
    void unlinkChild(M3DNodeObj* node);

    M3DNode* m_pNode;
    M3DNodeObj* m_pParent = nullptr;
    std::list<M3DNodeObj*> m_children;
};
