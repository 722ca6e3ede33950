#include "engine3d/bvh/M3DBVH.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "engine3d/M3DAABB.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DGeom.h"
#include "engine3d/M3DOrthFrustum.h"
#include "engine3d/MATRIXf.h"
#include "engine3d/bvh/M3DBVHNode.h"
#include "engine3d/bvh/M3DBVHNodeObj.h"
#include "kit/GCDebugLog.h"
#include "platform/Assert.h"

// One leaf while build distributes the leaves.
struct M3DBVHNodeBuildInfo {
    M3DBVHNode* node = nullptr;
    int side = 0;  // 0 left, 1 right
};

// An inner node to fill and its leaves, sorted by box centre x, y and z.
struct M3DBVHBuildInfo {
    M3DBVHNode* node = nullptr;
    std::vector<M3DBVHNodeBuildInfo*> ninfos[3];
};

struct M3DBVHNodeBinPredBVCenterX {
    bool operator()(const M3DBVHNodeBuildInfo* a, const M3DBVHNodeBuildInfo* b) const {
        QORJ5_ASSERT(a && b);
        return a->node->m_psBV->mCenter.x < b->node->m_psBV->mCenter.x;
    }
};

struct M3DBVHNodeBinPredBVCenterY {
    bool operator()(const M3DBVHNodeBuildInfo* a, const M3DBVHNodeBuildInfo* b) const {
        QORJ5_ASSERT(a && b);
        return a->node->m_psBV->mCenter.y < b->node->m_psBV->mCenter.y;
    }
};

struct M3DBVHNodeBinPredBVCenterZ {
    bool operator()(const M3DBVHNodeBuildInfo* a, const M3DBVHNodeBuildInfo* b) const {
        QORJ5_ASSERT(a && b);
        return a->node->m_psBV->mCenter.z < b->node->m_psBV->mCenter.z;
    }
};

namespace {

float centre(const M3DBVHNodeBuildInfo* info, int axis) {
    const A3IVector3& c = info->node->m_psBV->mCenter;
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
}

// Grows the union (mn, mx) by box; the first box gives both corners.
void grow(A3IVector3& mn, A3IVector3& mx, bool& first, const M3DAABB* box) {
    if (first) {
        mn = box->mMin;
        mx = box->mMax;
        first = false;
        return;
    }
    mn.x = std::min(mn.x, box->mMin.x);
    mn.y = std::min(mn.y, box->mMin.y);
    mn.z = std::min(mn.z, box->mMin.z);
    mx.x = std::max(mx.x, box->mMax.x);
    mx.y = std::max(mx.y, box->mMax.y);
    mx.z = std::max(mx.z, box->mMax.z);
}

M3DBVHNode* innerNode(A3IVector3 mn, A3IVector3 mx) {
    return new M3DBVHNode(M3DGeomCreateBoundingAABB(nullptr, &mn, &mx), nullptr);
}

std::string boxText(const M3DAABB* b) {
    char text[160];
    std::snprintf(text, sizeof text, "bvh=mn(%f,%f,%f),mx(%f,%f,%f)", b->mMin.x, b->mMin.y,
                  b->mMin.z, b->mMax.x, b->mMax.y, b->mMax.z);
    return text;
}

// Two leaves' colliders: box colliders of an enabled group pair, different, boxes overlapping.
bool collidersMeet(M3DBoxColliderNode* a, M3DBoxColliderNode* b) {
    return a && b &&
           M3DCollisionDetection::Instance()->isGroupEnable(a->getGroup(), b->getGroup()) &&
           a != b && M3DCollisionDetection::checkCollision(a->getOBB(), b->getOBB());
}

// The culling volume's pyramid in world space, made once per pass: its depth range and four
// side planes sort most boxes as wholly inside or wholly outside without the volume's full test
// (which would give the same verdicts: the margins keep the sorting on the safe side of
// rounding). The rest, boxes across a plane, get the full test.
class VolumeSorter {
  public:
    enum Verdict { kAcross, kInside, kOutside };

    explicit VolumeSorter(const M3DOrthFrustum& f)
        : m_apex(f.mPosition), m_near(f.mNear), m_far(f.mFar) {
        auto dir = [&f](const A3IVector3& v) {
            A3IVector3 out;
            MatrixVec3MultipleF(out, f.mViewMatrix, v);
            return out.Normalize();
        };
        m_d = -dir(f.mZAxis);
        const A3IVector3 u = dir(f.mUpAxis);
        const A3IVector3 r = dir(f.mXAxis);
        const float n = f.mNear, w = f.mHalfWidth, h = f.mHalfHeight;
        // Outward normals of the right, left, top and bottom faces.
        m_planes[0] = (r * n - m_d * w).Normalize();
        m_planes[1] = (r * -n - m_d * w).Normalize();
        m_planes[2] = (u * n - m_d * h).Normalize();
        m_planes[3] = (u * -n - m_d * h).Normalize();
        // A flat or inverted volume is left to the full test.
        m_usable = n > 0.0f && f.mFar > n && m_d.squareMagnitude() > 0.5f &&
                   u.squareMagnitude() > 0.5f && r.squareMagnitude() > 0.5f;
    }

    Verdict sort(const M3DAABB& b) const {
        if (!m_usable) {
            return kAcross;
        }
        const A3IVector3 c = (b.mMin + b.mMax) * 0.5 - m_apex;
        const A3IVector3 half = (b.mMax - b.mMin) * 0.5;
        auto extent = [&half](const A3IVector3& a) {
            return half.x * std::fabs(a.x) + half.y * std::fabs(a.y) + half.z * std::fabs(a.z);
        };
        const float dc = c.DotProduct(m_d);
        const float de = extent(m_d);
        const float margin = 1e-4f * (std::fabs(dc) + de + 1.0f);
        if (dc + de < m_near - margin || dc - de > m_far + margin) {
            return kOutside;
        }
        bool inside = dc - de > m_near + margin && dc + de < m_far - margin;
        for (const A3IVector3& a : m_planes) {
            const float pc = c.DotProduct(a);
            const float pe = extent(a);
            if (pc - pe > margin) {
                return kOutside;
            }
            inside = inside && pc + pe < -margin;
        }
        return inside ? kInside : kAcross;
    }

  private:
    A3IVector3 m_apex, m_d;
    A3IVector3 m_planes[4];
    float m_near, m_far;
    bool m_usable = false;
};

void dump_node_recursive_display(FILE* f, M3DBVHNode* node, int level) {
    QORJ5_ASSERT(f);
    QORJ5_ASSERT(node);
    QORJ5_ASSERT(level >= 0);
    const std::string indent(static_cast<std::size_t>(level) * 4, ' ');
    const M3DAABB* b = node->m_psBV;
    std::fprintf(f, "%s[bv: t=%d,mn=(%f,%f,%f),mx=(%f,%f,%f),l=%d]\n", indent.c_str(), b->mType,
                 b->mMin.x, b->mMin.y, b->mMin.z, b->mMax.x, b->mMax.y, b->mMax.z,
                 b->mLoose ? 1 : 0);
    for (M3DBVHNode* child : node->m_lChildren) {
        dump_node_recursive_display(f, child, level + 1);
    }
}

}  // namespace

M3DBVH::~M3DBVH() {
    clear();
}

void M3DBVH::insert(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->getNode());
    QORJ5_ASSERT(!obj->m_psBNode);
    QORJ5_ASSERT(!obj->m_psContainer);
    QORJ5_ASSERT(!isBuilt());
    if (M3DAABB* box = obj->_createBox()) {
        obj->m_psBNode = new M3DBVHNode(box, obj);
    }
    obj->m_psContainer = this;
    m_lObjs.push_back(obj);
    setCount(m_nCount + 1);
}

void M3DBVH::update(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->getNode());
    QORJ5_ASSERT(obj->m_psContainer == this);
    // A proxy without a leaf (no usable positions) has nothing to refit.
    if (!obj->m_psBNode || !obj->_updateBox(obj->m_psBNode->m_psBV)) {
        return;
    }
    auto* n = static_cast<M3DBVHNode*>(obj->m_psBNode);
    QORJ5_ASSERT(n->m_psBV);
    std::vector<M3DAABB*> boxes;
    std::vector<M3DGeom*> geoms;
    for (M3DBVHNode* bvn = n->m_psPNode; bvn; bvn = bvn->m_psPNode) {
        boxes.clear();
        geoms.clear();
        for (M3DBVHNode* child : bvn->m_lChildren) {
            boxes.push_back(child->m_psBV);
            geoms.push_back(child->m_psBV);
        }
        if (M3DGeomIsContainAABBAABBs(bvn->m_psBV, boxes.data(), static_cast<int>(boxes.size()))) {
            break;
        }
        const bool loose = bvn->m_psBV->mLoose;
        M3DGeomCreateBoundingAABB(bvn->m_psBV, geoms.data(), static_cast<int>(geoms.size()), loose);
        QORJ5_ASSERT(bvn->m_psBV);
    }
}

void M3DBVH::takeOut(M3DBVHNodeObj* obj, bool listed) {
    if (auto* leaf = static_cast<M3DBVHNode*>(obj->m_psBNode)) {
        QORJ5_ASSERT(leaf->isLeaf());
        M3DBVHNode* parent = leaf->m_psPNode;
        if (leaf == m_psRNode) {
            m_psRNode = nullptr;
        }
        leaf->removeFromParent();
        // Prune the ancestors left without children.
        while (parent && parent->m_lChildren.empty()) {
            M3DBVHNode* up = parent->m_psPNode;
            if (parent == m_psRNode) {
                m_psRNode = nullptr;
            }
            parent->removeFromParent();
            parent = up;
        }
    }
    if (listed) {
        m_lObjs.remove(obj);
    }
    obj->m_psBNode = nullptr;
    obj->m_psContainer = nullptr;
    setCount(m_nCount - 1);
}

void M3DBVH::detach(M3DBVHNodeObj* obj) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(obj->m_psContainer == this);
    takeOut(obj, true);
}

void M3DBVH::remove(M3DBVHNodeObj* obj) {
    detach(obj);
}

void M3DBVH::clear() {
    while (!m_lObjs.empty()) {
        M3DBVHNodeObj* obj = m_lObjs.front();
        m_lObjs.pop_front();
        takeOut(obj, false);
    }
    m_psRNode = nullptr;
}

void M3DBVH::build() {
    QORJ5_ASSERT(!isBuilt());
    QORJ5_ASSERT(!m_psRNode);
    // Only proxies with a leaf take part: a tree of several proxies of which only one has a
    // box gets that box as its root, and a tree without boxes stays unbuilt.
    std::vector<std::unique_ptr<M3DBVHNodeBuildInfo>> records;
    std::vector<M3DBVHNodeBuildInfo*> leaves;
    A3IVector3 mn, mx;
    bool first = true;
    for (M3DBVHNodeObj* obj : m_lObjs) {
        QORJ5_ASSERT(obj);
        if (!obj->m_psBNode) {
            continue;
        }
        records.push_back(std::make_unique<M3DBVHNodeBuildInfo>());
        M3DBVHNodeBuildInfo* nodebi = records.back().get();
        QORJ5_ASSERT(nodebi);
        nodebi->node = static_cast<M3DBVHNode*>(obj->m_psBNode);
        leaves.push_back(nodebi);
        grow(mn, mx, first, nodebi->node->m_psBV);
        QORJ5_ASSERT(mn.x <= mx.x);
        QORJ5_ASSERT(mn.y <= mx.y);
        QORJ5_ASSERT(mn.z <= mx.z);
    }
    if (leaves.empty()) {
        return;
    }
    if (leaves.size() == 1) {
        m_psRNode = leaves.front()->node;
        return;
    }

    auto top = std::make_unique<M3DBVHBuildInfo>();
    for (auto& list : top->ninfos) {
        list = leaves;
    }
    std::stable_sort(top->ninfos[0].begin(), top->ninfos[0].end(), M3DBVHNodeBinPredBVCenterX());
    std::stable_sort(top->ninfos[1].begin(), top->ninfos[1].end(), M3DBVHNodeBinPredBVCenterY());
    std::stable_sort(top->ninfos[2].begin(), top->ninfos[2].end(), M3DBVHNodeBinPredBVCenterZ());
    m_psRNode = innerNode(mn, mx);
    top->node = m_psRNode;

    std::vector<std::unique_ptr<M3DBVHBuildInfo>> stack;
    stack.push_back(std::move(top));
    while (!stack.empty()) {
        std::unique_ptr<M3DBVHBuildInfo> info = std::move(stack.back());
        stack.pop_back();
        QORJ5_ASSERT(info);
        QORJ5_ASSERT(info->node);
        QORJ5_ASSERT(!info->ninfos[0].empty());
        QORJ5_ASSERT(info->ninfos[1].size() == info->ninfos[0].size());
        QORJ5_ASSERT(info->ninfos[2].size() == info->ninfos[0].size());
        const std::size_t n = info->ninfos[0].size();
        M3DBVHNode* p = info->node;
        if (n == 1) {
            // The leaf takes its placeholder's place (never the root: the root has 2 or more).
            M3DBVHNode* parent = p->m_psPNode;
            QORJ5_ASSERT(parent);
            parent->addChild(info->ninfos[0].front()->node);
            p->removeFromParent();
            continue;
        }
        if (n == 2) {
            p->addChild(info->ninfos[0][1]->node);
            p->addChild(info->ninfos[0][0]->node);
            continue;
        }
        float spread[3];
        for (int axis = 0; axis < 3; ++axis) {
            spread[axis] =
                centre(info->ninfos[axis].back(), axis) - centre(info->ninfos[axis].front(), axis);
        }
        int axis = 0;
        if (spread[0] < spread[1]) {
            axis = 1;
        }
        if (std::max(spread[0], spread[1]) < spread[2]) {
            axis = 2;
        }
        auto halves = std::array<std::unique_ptr<M3DBVHBuildInfo>, 2>{
            std::make_unique<M3DBVHBuildInfo>(), std::make_unique<M3DBVHBuildInfo>()};
        A3IVector3 hmn[2], hmx[2];
        bool hfirst[2] = {true, true};
        std::size_t k = 0;
        for (M3DBVHNodeBuildInfo* rec : info->ninfos[axis]) {
            rec->side = 2 * k < n ? 0 : 1;
            halves[rec->side]->ninfos[axis].push_back(rec);
            grow(hmn[rec->side], hmx[rec->side], hfirst[rec->side], rec->node->m_psBV);
            ++k;
        }
        for (int other = 0; other < 3; ++other) {
            if (other == axis) {
                continue;
            }
            for (M3DBVHNodeBuildInfo* rec : info->ninfos[other]) {
                halves[rec->side]->ninfos[other].push_back(rec);
            }
        }
        for (auto& list : info->ninfos) {
            list.clear();
        }
        M3DBVHNode* left = innerNode(hmn[0], hmx[0]);
        M3DBVHNode* right = innerNode(hmn[1], hmx[1]);
        halves[0]->node = left;
        halves[1]->node = right;
        stack.push_back(std::move(halves[0]));
        stack.push_back(std::move(halves[1]));
        p->addChild(left);
        p->addChild(right);
    }
}

void M3DBVH::cull(M3DOrthFrustum* frustum) {
    QORJ5_ASSERT(frustum);
    QORJ5_ASSERT(m_psRNode);
    const VolumeSorter sorter(*frustum);
    // Kept between passes: no allocation per frame.
    std::vector<M3DBVHNode*>& visit = m_visit;
    std::vector<M3DBVHNode*>& shown = m_shown;
    std::vector<M3DBVHNode*>& culled = m_culled;
    visit.assign(1, m_psRNode);
    while (!visit.empty()) {
        M3DBVHNode* n = visit.back();
        visit.pop_back();
        const VolumeSorter::Verdict verdict = sorter.sort(*n->m_psBV);
        if (verdict == VolumeSorter::kInside) {
            shown.push_back(n);
        } else if (verdict == VolumeSorter::kOutside ||
                   !M3DCollisionDetection::checkCollision(*frustum, *n->m_psBV)) {
            culled.push_back(n);
        } else if (n->isLeaf()) {
            n->m_psObj->setIsCulled(false);
        } else {
            visit.insert(visit.end(), n->m_lChildren.begin(), n->m_lChildren.end());
        }
    }
    while (!shown.empty()) {
        M3DBVHNode* n = shown.back();
        shown.pop_back();
        if (n->isLeaf()) {
            n->m_psObj->setIsCulled(false);
        } else {
            shown.insert(shown.end(), n->m_lChildren.begin(), n->m_lChildren.end());
        }
    }
    while (!culled.empty()) {
        M3DBVHNode* n = culled.back();
        culled.pop_back();
        if (n->isLeaf()) {
            n->m_psObj->setIsCulled(true);
        } else {
            culled.insert(culled.end(), n->m_lChildren.begin(), n->m_lChildren.end());
        }
    }
}

bool M3DBVH::checkCollision(M3DBVContainer* container, std::vector<CollisionEvent>& events) {
    QORJ5_ASSERT(container);
    auto* bvh = dynamic_cast<M3DBVH*>(container);
    if (!bvh) {
        return container->checkCollision(static_cast<M3DBVContainer*>(this), events);
    }
    QORJ5_ASSERT(m_psRNode);
    QORJ5_ASSERT(bvh->m_psRNode);
    bool found = false;
    std::vector<std::pair<M3DBVHNode*, M3DBVHNode*>> stack{{m_psRNode, bvh->m_psRNode}};
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        if (!M3DCollisionDetection::checkCollision(*a->m_psBV, *b->m_psBV)) {
            continue;
        }
        if (a->isLeaf() && b->isLeaf()) {
            M3DBoxColliderNode* ca = a->m_psObj->_getBoxCollider();
            M3DBoxColliderNode* cb = b->m_psObj->_getBoxCollider();
            if (collidersMeet(ca, cb)) {
                events.insert(events.begin(), CollisionEvent{ca, cb});
                if (isDebuglogDebugLevel()) {
                    debuglogFormat(DEBUG_LEVEL_SYS_DEBUG, "M3DBVH", "checkCollision",
                                   boxText(a->m_psBV) + " vs " + boxText(b->m_psBV) + " collide!");
                }
                found = true;
            }
            continue;
        }
        // Descend the inner node, or the larger of two inner nodes (a on a tie).
        const bool descendA = !a->isLeaf() && (b->isLeaf() || a->getVolume() >= b->getVolume());
        M3DBVHNode* down = descendA ? a : b;
        M3DBVHNode* other = descendA ? b : a;
        for (M3DBVHNode* c : down->m_lChildren) {
            stack.emplace_back(c, other);
        }
    }
    return found;
}

bool M3DBVH::checkCollision(M3DBVHNodeObj* obj, std::vector<CollisionEvent>& events) {
    QORJ5_ASSERT(obj);
    QORJ5_ASSERT(m_psRNode);
    M3DBoxColliderNode* probe = obj->_getBoxCollider();
    const M3DAABB* box = obj->_getBox();
    if (!probe || !box) {
        return false;
    }
    bool found = false;
    std::vector<M3DBVHNode*> stack{m_psRNode};
    while (!stack.empty()) {
        M3DBVHNode* n = stack.back();
        stack.pop_back();
        if (!M3DCollisionDetection::checkCollision(*box, *n->m_psBV)) {
            continue;
        }
        if (!n->isLeaf()) {
            stack.insert(stack.end(), n->m_lChildren.begin(), n->m_lChildren.end());
            continue;
        }
        M3DBoxColliderNode* other = n->m_psObj->_getBoxCollider();
        if (collidersMeet(probe, other)) {
            events.insert(events.begin(), CollisionEvent{probe, other});
            debuglogFormat(DEBUG_LEVEL_SYS_DEBUG, "M3DBVH", "checkCollision",
                           "bvh vs obj collided!");
            found = true;
        }
    }
    return found;
}

void M3DBVH::dump(FILE* f) {
    QORJ5_ASSERT(f);
    if (!m_psRNode) {
        std::fprintf(f, "[bv: empty]\n");
        return;
    }
    dump_node_recursive_display(f, m_psRNode, 0);
}
