/*
 * Each frame runs the node traversal, then drains the event queue into the proxy tree and its
 * groups, then culls through the groups when culling is on. An add event makes proxies for a child
 * and its subtree and puts them into the parent's top container, or into the first group when
 * there is none. A node marked built opens a group of its own, and add events are queued for its
 * children. A transform event refits the contained proxies under the node. After the queue is
 * empty, empty groups other than the first are deleted and unbuilt ones are built.
 */
#include "engine3d/bvh/M3DBVHSceneLayer.h"

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DEventType.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DNodeEvent.h"
#include "engine3d/M3DNodeEventFactory.h"
#include "engine3d/M3DOrthFrustum.h"
#include "engine3d/bvh/M3DBVGroup.h"
#include "engine3d/bvh/M3DBVHNodeObj.h"
#include "platform/Assert.h"

M3DBVHSceneLayer::M3DBVHSceneLayer(std::string name, M3DNode* root, M3DCameraNode* camera)
    : M3DSceneLayer(std::move(name), root, camera) {
    // The first group exists from construction and _processEvents never deletes it, so m_pGroups
    // is never empty and every add or transform has a fallback target.
    m_pGroups.push_back(new M3DBVGroup());
}

M3DBVHSceneLayer::~M3DBVHSceneLayer() {
    QORJ5_ASSERT(m_pGroups.size() > 0);
    while (!m_pGroups.empty()) {
        delete m_pGroups.front();
        m_pGroups.pop_front();
    }
}

void M3DBVHSceneLayer::createNodeObjIn(M3DNode* node) {
    // The result is not kept here: the add pass reads the proxy back through node->_getNodeObj().
    new M3DBVHNodeObj(node);
    if (node != getScene()) {
        return;
    }
    // Nodes under the root before the layer was made never sent ADDNODE: announce them now,
    // ahead of anything queued, in child order.
    std::list<M3DNode*> children;
    node->getChildList(children);
    // Each pushed event goes ahead of the queue, so pushing the last child first leaves them in
    // child order: for children A, B, C the pushes are C, B, A, and A ends up at the front.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        pushEvent(getNodeEventFactory()->genEventAddChild(node, *it));
    }
}

void M3DBVHSceneLayer::removeNodeObjIn(M3DNode* node) {
    M3DNodeObj::_deleteProxyTree(node->_getNodeObj());
}

void M3DBVHSceneLayer::update(M3DNode* root, M3DCameraNode* camera, double time) {
    QORJ5_ASSERT(root);
    QORJ5_ASSERT(camera);
    // The traversal comes first so that transform events refit boxes against this frame's world
    // matrices; culling comes last so it sees the groups the event pass just built.
    M3DSceneController::transformTraversal(root, camera, time);
    _processEvents();
    if (getCulling()) {
        _frustumCulling(root, camera);
    }
}

void M3DBVHSceneLayer::update(M3DNode* root, M3DCameraNode* camera) {
    QORJ5_ASSERT(root);
    QORJ5_ASSERT(camera);
    M3DSceneController::transformTraversal(root, camera);
    _processEvents();
    if (getCulling()) {
        _frustumCulling(root, camera);
    }
}

void M3DBVHSceneLayer::_processEvents() {
    // The event is popped before it is dispatched, and emptiness is checked on every turn, so
    // events that handlers push into this same list are handled in this pass too.
    std::list<M3DEvent*>* queue = getAllEvents();
    while (!queue->empty()) {
        M3DEvent* event = queue->front();
        queue->pop_front();
        if (event->getType() == kM3DEventTypeNodeEvent) {
            auto* nodeEvent = static_cast<M3DNodeEvent*>(event);
            const int cmd = nodeEvent->getCommand();
            QORJ5_ASSERT(cmd >= 0 && cmd < NODECOMMAND_NUM);
            switch (cmd) {
                case ADDNODE:
                    _processEventAddChild(nodeEvent);
                    break;
                case REMOVENODE:
                    _processEventRemoveChild(nodeEvent);
                    break;
                case DETACHNODE:
                    _processEventDetachChild(nodeEvent);
                    break;
                // Any command other than add, remove or detach is taken as a transform; that
                // handler asserts it is TRANSFORMNODE.
                default:
                    _processEventTransformNode(nodeEvent);
                    break;
            }
        }
        // Every event is released once handled, including events that are not node events.
        event->release();
    }

    // Keep the first group and every other group that still holds proxies; build the rest.
    QORJ5_ASSERT(m_pGroups.size() > 0);
    std::list<M3DBVGroup*> kept;
    for (M3DBVGroup* group : m_pGroups) {
        // An empty group is dropped only when another group was already kept, so the first group
        // always survives. For example, [G0 empty, G1 empty, G2 with three proxies, unbuilt]
        // becomes [G0, G2], and G2 gets built.
        if (!kept.empty() && group->getCount() == 0) {
            delete group;
            continue;
        }
        kept.push_back(group);
        if (!group->isBuilt()) {
            group->build();
        }
    }
    m_pGroups.swap(kept);
    QORJ5_ASSERT(m_pGroups.size() > 0);
}

void M3DBVHSceneLayer::_processEventAddChild(M3DNodeEvent* event) {
    QORJ5_ASSERT(event);
    QORJ5_ASSERT(event->getCommand() == ADDNODE);
    M3DNode* parent = event->getNode();
    M3DNode* child = event->getChild();
    // A stale event: a node is gone, or the child has moved on or left the layer since.
    if (!parent || !child || child->getParent() != parent || child->_getSceneLayer() != this) {
        return;
    }
    // A parent without a BVH proxy, for instance one not yet mirrored, makes the add a no-op.
    auto* parentObj = dynamic_cast<M3DBVHNodeObj*>(parent->_getNodeObj());
    if (!parentObj) {
        return;
    }
    M3DBVContainer* target = parentObj->getTopContainer();
    if (!target) {
        target = m_pGroups.front();
    }
    std::vector<M3DNode*> stack{child};
    while (!stack.empty()) {
        M3DNode* node = stack.back();
        stack.pop_back();
        // A node that already has a proxy, for example from a duplicate add event, is skipped, so
        // no second proxy is made.
        if (node->_getNodeObj()) {
            continue;
        }
        createNodeObjIn(node);
        // The parent's proxy exists at this point: for the first node it was checked above, and
        // descendants are only pushed after their parent got one.
        node->getParent()->_getNodeObj()->addChild(node->_getNodeObj());
        if (node->_isBuild()) {
            // The built node's children are not pushed here. The add events queued for them find
            // this new group through getTopContainer, because their parent's proxy sits in it.
            _insertIntoNewGroup(node);
            continue;
        }
        _insertIntoContainer(target, node);
        std::list<M3DNode*> children;
        node->getChildList(children);
        stack.insert(stack.end(), children.begin(), children.end());
    }
}

void M3DBVHSceneLayer::_dropChildProxies(M3DNodeEvent* event) {
    M3DNode* parent = event->getNode();
    M3DNode* child = event->getChild();
    // The engine drops them when the child goes; a proxy still hanging under the parent's
    // proxy for a child that left is tidied here. Nodes are never deleted by the layer.
    if (!parent || !child || child->getParent() == parent) {
        return;
    }
    M3DNodeObj* proxy = child->_getNodeObj();
    // The proxy is deleted only while it still hangs under this parent's proxy; a proxy the child
    // got under another parent is left alone.
    if (proxy && parent->_getNodeObj() && proxy->getParent() == parent->_getNodeObj()) {
        M3DNodeObj::_deleteProxyTree(proxy);
    }
}

void M3DBVHSceneLayer::_processEventRemoveChild(M3DNodeEvent* event) {
    QORJ5_ASSERT(event);
    QORJ5_ASSERT(event->getCommand() == REMOVENODE);
    _dropChildProxies(event);
}

void M3DBVHSceneLayer::_processEventDetachChild(M3DNodeEvent* event) {
    QORJ5_ASSERT(event);
    QORJ5_ASSERT(event->getCommand() == DETACHNODE);
    _dropChildProxies(event);
}

void M3DBVHSceneLayer::_processEventTransformNode(M3DNodeEvent* event) {
    QORJ5_ASSERT(event);
    QORJ5_ASSERT(event->getCommand() == TRANSFORMNODE);
    M3DNode* node = event->getNode();
    auto* obj = node ? dynamic_cast<M3DBVHNodeObj*>(node->_getNodeObj()) : nullptr;
    if (!obj) {
        return;
    }
    M3DBVContainer* target = obj->getTopContainer();
    if (!target) {
        target = m_pGroups.front();
    }
    // Depth-first walk over the moved node's proxy and all proxies below it. Proxies in no
    // container are not refit, but their children are still visited.
    std::vector<M3DNodeObj*> stack{obj};
    while (!stack.empty()) {
        M3DNodeObj* top = stack.back();
        stack.pop_back();
        auto* proxy = dynamic_cast<M3DBVHNodeObj*>(top);
        if (proxy && proxy->m_psContainer) {
            target->update(proxy);
        }
        stack.insert(stack.end(), top->getChildren().begin(), top->getChildren().end());
    }
}

void M3DBVHSceneLayer::_insertIntoContainer(M3DBVContainer* grp, M3DNode* node) {
    QORJ5_ASSERT(node);
    QORJ5_ASSERT(grp);
    auto* obj = dynamic_cast<M3DBVHNodeObj*>(node->_getNodeObj());
    QORJ5_ASSERT(obj);
    grp->insert(obj);
}

void M3DBVHSceneLayer::_insertIntoNewGroup(M3DNode* node) {
    QORJ5_ASSERT(node);
    auto* group = new M3DBVGroup();
    // New groups go to the back, behind the permanent first group; the next cleanup in
    // _processEvents builds the group if it is not built yet.
    m_pGroups.push_back(group);
    _insertIntoContainer(group, node);
    std::list<M3DNode*> children;
    node->getChildList(children);
    // The children are announced as add events rather than inserted here; the add pass then places
    // them under this node's group.
    for (M3DNode* child : children) {
        pushEvent(getNodeEventFactory()->genEventAddChild(node, child));
    }
}

void M3DBVHSceneLayer::_frustumCulling(M3DNode* root, M3DCameraNode* camera) {
    QORJ5_ASSERT(root);
    QORJ5_ASSERT(camera);
    // A camera that was never updated has no volume yet: nothing to cull against.
    const M3DOrthFrustum* frustum = camera->getCullingVolume();
    if (!frustum) {
        return;
    }
    // A free camera that never had an up vector keeps (0, 0, 0), which flattens the volume's
    // box test to a plane; the view's own up is meant.
    M3DOrthFrustum volume = *frustum;
    if (volume.mUpAxis.squareMagnitude() == 0.0f) {
        volume.mUpAxis = A3IVector3(0, 1, 0);
    }
    for (M3DBVGroup* group : m_pGroups) {
        group->cull(&volume);
    }
}

bool M3DBVHSceneLayer::checkCollision(std::vector<CollisionEvent>& events) {
    bool found = false;
    // Each group is paired with itself and with every later group: for groups A, B, C the pairs
    // are (A,A), (A,B), (A,C), (B,B), (B,C), (C,C), and the loops stop at the first pair that
    // reports a hit.
    for (auto i = m_pGroups.begin(); i != m_pGroups.end() && !found; ++i) {
        for (auto j = i; j != m_pGroups.end() && !found; ++j) {
            found = (*i)->checkCollision(*j, events);
        }
    }
    return found;
}

void M3DBVHSceneLayer::dump(FILE* fp) {
    QORJ5_ASSERT(fp);
    std::fprintf(fp, "start: bvh scenelayer\n");
    for (M3DBVGroup* group : m_pGroups) {
        group->dump(fp);
    }
    std::fprintf(fp, "end: bvh scenelayer\n");
}
