// Seeded random runs: the same inserts, moves, detachments and removals on a plain layer and on
// a bounding-volume layer; after every frame the layers must agree on counts, visibility and
// collisions, and the proxy tree must mirror the node tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BVTestSupport.h"
#include "engine3d/M3DAABB.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DGeom.h"
#include "engine3d/M3DOrthFrustum.h"
#include "engine3d/bvh/M3DBVGroup.h"
#include "engine3d/bvh/M3DBVHSceneLayer.h"

using namespace bvtest;

namespace {

enum Kind { kGroup, kMesh, kBox };

// One node and its twin in the other scene.
struct Twin {
    M3DNode* plain;
    M3DNode* bvh;
    Kind kind;
};

// The parameter seeds rng, so each instantiated seed replays one fixed sequence of inserts, moves,
// detachments and removals.
class BVHLayerRandom : public ::testing::TestWithParam<unsigned> {
  protected:
    // Both scenes are built the same way before their layers exist: a root with its own camera.
    // The rng is seeded last, so every random draw comes from the test body.
    void SetUp() override {
        for (int s = 0; s < 2; ++s) {
            roots[s] = new M3DNode(std::string("root"));
            cams[s] = camera();
            roots[s]->addChild(cams[s]);
        }
        plain = std::make_unique<M3DSceneLayer>("plain", roots[0], cams[0]);
        bvh = std::make_unique<M3DBVHSceneLayer>("bvh", roots[1], cams[1]);
        rng.seed(GetParam());
    }
    // Pool entries are detached tops that neither tree holds; nodes still in the trees are not
    // deleted by this loop.
    void TearDown() override {
        for (Twin& t : pool) {
            delete t.plain;
            delete t.bvh;
        }
        plain.reset();
        bvh.reset();
    }

    // A new distribution is made on each call, but every draw advances rng, so the order of calls
    // fixes the whole run for a seed.
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // Callers only pass n > 0. With 0, n - 1 would wrap to the largest size_t.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    }

    // The twins come from two calls with the same arguments, so they match in kind, size and
    // dynamic flag. `built` is applied to group nodes only, and `group` to box colliders only.
    M3DNode* make(Kind kind, float h, int group, bool isStatic, bool built) {
        M3DNode* n = nullptr;
        if (kind == kGroup) {
            n = new M3DNode(std::string("g"));
            n->_setBuild(built);
        } else if (kind == kMesh) {
            n = cube(0, 0, 0, h);
        } else {
            n = boxAt(0, 0, 0, group, h);
        }
        n->setDynamic(!isStatic);
        return n;
    }

    // A random place under the root or under a group node in the tree.
    std::pair<M3DNode*, M3DNode*> parentPair() {
        std::vector<std::size_t> groups;
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (live[i].kind == kGroup) {
                groups.push_back(i);
            }
        }
        // One time in three the root is chosen even when groups exist. With no groups, `||` skips
        // the pick, so how many draws a step uses depends on the tree's content.
        if (groups.empty() || pick(3) == 0) {
            return {roots[0], roots[1]};
        }
        // The pair is returned so both scenes get the same parent.
        const Twin& t = live[groups[pick(groups.size())]];
        return {t.plain, t.bvh};
    }

    void place(Twin& t) {
        const A3IVector3 p(uniform(-40, 40), uniform(-20, 20), uniform(-70, 10));
        t.plain->setTranslation(p);
        t.bvh->setTranslation(p);
    }

    // Moves the twins of n's subtree (n included) from `live` to `to`, or drops them.
    void takeSubtree(M3DNode* plainTop, std::vector<Twin>* to) {
        // A depth-first walk collects the whole plain subtree, plainTop included.
        std::set<M3DNode*> subtree;
        std::vector<M3DNode*> stack{plainTop};
        while (!stack.empty()) {
            M3DNode* n = stack.back();
            stack.pop_back();
            subtree.insert(n);
            std::list<M3DNode*> children;
            n->getChildList(children);
            stack.insert(stack.end(), children.begin(), children.end());
        }
        // stable_partition keeps the other twins at the front in their order and moves the
        // subtree's twins to the tail that starts at `moved`.
        auto moved = std::stable_partition(live.begin(), live.end(),
                                           [&](const Twin& t) { return !subtree.count(t.plain); });
        // Descendants are not pooled; when a top comes back, step walks its subtree again to
        // relist them.
        if (to) {
            for (auto it = moved; it != live.end(); ++it) {
                if (it->plain == plainTop) {
                    to->push_back(*it);  // the pool keeps the tops only
                }
            }
        }
        live.erase(moved, live.end());
    }

    void step() {
        // 0 to 3 add, 4 to 6 move, 7 detach, 8 remove, 9 restore from or delete in the pool. An
        // empty `live` forces an add, so the later branches always have a twin to pick.
        const int op = int(pick(10));
        if (op < 4 || live.empty()) {  // add
            const Kind kind = Kind(pick(3));
            const float h = uniform(0.3f, 4.0f);
            const int group = 1 + int(pick(2));
            const bool isStatic = pick(2) == 0;
            // One group in four is a built node; other kinds never are.
            const bool built = kind == kGroup && pick(4) == 0;
            Twin t{make(kind, h, group, isStatic, built), make(kind, h, group, isStatic, built),
                   kind};
            place(t);
            auto [pp, pb] = parentPair();
            // Sometimes a whole model at once: a group with its parts (mostly static).
            std::vector<Twin> parts;
            // Half the groups arrive as a whole model. The parts are attached to t before t joins
            // a tree, so the model enters each scene in one addChild call.
            if (kind == kGroup && pick(2) == 0) {
                const std::size_t n = 2 + pick(6);
                for (std::size_t i = 0; i < n; ++i) {
                    const Kind pk = pick(2) == 0 ? kMesh : kBox;
                    const float ph = uniform(0.3f, 3.0f);
                    const int pg = 1 + int(pick(2));
                    // pick(4) != 0: three parts in four are static.
                    const bool ps = pick(4) != 0;
                    Twin part{make(pk, ph, pg, ps, false), make(pk, ph, pg, ps, false), pk};
                    const A3IVector3 at(uniform(-8, 8), uniform(-4, 4), uniform(-8, 8));
                    part.plain->setTranslation(at);
                    part.bvh->setTranslation(at);
                    t.plain->addChild(part.plain);
                    t.bvh->addChild(part.bvh);
                    parts.push_back(part);
                }
            }
            pp->addChild(t.plain);
            pb->addChild(t.bvh);
            // The top is listed before its parts, the same order the restore walk uses.
            live.push_back(t);
            live.insert(live.end(), parts.begin(), parts.end());
        } else if (op < 7) {  // move
            // Any live twin may move, including a part under a group; both copies get the same
            // translation.
            place(live[pick(live.size())]);
        } else if (op == 7) {  // detach into the pool
            Twin t = live[pick(live.size())];
            // Both copies are detached from their scenes before the bookkeeping moves the top to
            // the pool.
            t.plain->getParent()->detachChild(t.plain);
            t.bvh->getParent()->detachChild(t.bvh);
            takeSubtree(t.plain, &pool);
        } else if (op == 8) {  // remove
            // The subtree is walked before removeChild, and the twin is a copy, so nothing is read
            // from the nodes after their removal.
            Twin t = live[pick(live.size())];
            takeSubtree(t.plain, nullptr);
            t.plain->getParent()->removeChild(t.plain);
            t.bvh->getParent()->removeChild(t.bvh);
        } else if (!pool.empty()) {  // back from the pool, or deleted there
            const std::size_t i = pick(pool.size());
            Twin t = pool[i];
            pool.erase(pool.begin() + std::ptrdiff_t(i));
            // Half the time a pooled top is deleted without ever entering a tree again.
            if (pick(2) == 0) {
                delete t.plain;
                delete t.bvh;
                return;
            }
            auto [pp, pb] = parentPair();
            pp->addChild(t.plain);
            pb->addChild(t.bvh);
            // Its subtree comes back with it.
            std::vector<std::pair<M3DNode*, M3DNode*>> stack{{t.plain, t.bvh}};
            while (!stack.empty()) {
                auto [a, b] = stack.back();
                stack.pop_back();
                // The pool kept only tops, so each node's kind is read back from its node type.
                live.push_back({a, b,
                                a->getIDType() == M3DNODE_BOXCOLLIDER ? kBox
                                : a->getIDType() == M3DNODE_MESH      ? kMesh
                                                                      : kGroup});
                std::list<M3DNode*> ca, cb;
                a->getChildList(ca);
                b->getChildList(cb);
                // The plain and bvh child lists are walked in lockstep. This relies on both having
                // the same count and order, which holds because every change was made to both
                // twins.
                for (auto ia = ca.begin(), ib = cb.begin(); ia != ca.end(); ++ia, ++ib) {
                    stack.emplace_back(*ia, *ib);
                }
            }
        }
    }

    void frame() {
        // Each layer traverses its own root with its own active camera.
        plain->transformTraversal(plain->getScene(), plain->getActiveCamera());
        bvh->transformTraversal(bvh->getScene(), bvh->getActiveCamera());
    }

    // Same traversal counts; one proxy per node in the tree, linked like the nodes; the groups
    // count every node but the root.
    void checkCounts(int frameNo) {
        ASSERT_EQ(plain->getNodeCount(), bvh->getNodeCount()) << frameNo;
        ASSERT_EQ(plain->getVertexCount(), bvh->getVertexCount()) << frameNo;
        // The traversal must have drained every queued node event.
        ASSERT_TRUE(bvh->getAllEvents()->empty());
        int counted = 0;
        for (M3DBVGroup* g : bvh->getGroups()) {
            counted += g->getCount();
        }
        // Every live node and the camera are counted by the groups; the root is not, and the
        // camera is not in `live`.
        ASSERT_EQ(counted, int(live.size()) + 1) << frameNo;  // + the camera
        for (const Twin& t : live) {
            auto* obj = dynamic_cast<M3DBVHNodeObj*>(t.bvh->_getNodeObj());
            ASSERT_NE(obj, nullptr) << frameNo;
            // Each proxy's parent is the proxy of its node's parent, so the proxy tree matches the
            // node tree.
            ASSERT_EQ(obj->getParent(), t.bvh->getParent()->_getNodeObj()) << frameNo;
            ASSERT_NE(obj->m_psContainer, nullptr) << frameNo;
        }
        for (const Twin& t : pool) {
            // Detached nodes carry no proxy.
            ASSERT_EQ(t.bvh->_getNodeObj(), nullptr) << frameNo;
        }
    }

    // Each mesh's verdict is its own box's test, whatever the tree; where the box is clearly
    // inside or clearly outside the view, the plain layer's sphere test agrees.
    void checkVerdicts(int frameNo) {
        const M3DOrthFrustum* volume = cams[1]->getCullingVolume();
        for (const Twin& t : live) {
            if (t.kind == kGroup) {
                continue;
            }
            // Non-group kinds are read through M3DMeshNode for their vertices and world transform.
            auto* m = static_cast<M3DMeshNode*>(t.bvh);
            MATRIXf world = m->getWorldTransform();
            CPODData positions = m->getVertices();
            M3DAABB box;
            // The world box is rebuilt from the vertices; the bvh layer's verdict must match this
            // box test exactly.
            M3DGeomCreateBoundingAABB(&box, &world, &positions, int(m->getVertexCount()), false);
            const bool bvhCulled = !M3DCollisionDetection::checkCollision(*volume, box);
            // Box colliders are hidden: read the culled flag through visibility of a shown copy.
            const bool culledB = culledFlag(t.bvh);
            const bool culledP = culledFlag(t.plain);
            ASSERT_EQ(culledB, bvhCulled) << frameNo;
            ++verdicts;
            // The sphere is the box's centre with its half-diagonal as radius, and d is depth
            // along -z. For a box from (-1,-1,-11) to (1,1,-9): c = (0,0,-10), r ≈ 1.732 and d =
            // 10.
            const A3IVector3 c = (box.mMin + box.mMax) * 0.5;
            const float r = (box.mMax - c).Magnitude();
            const float d = -c.z;
            bool inside = true;
            // Clearly inside means all eight corners lie within the test's own bounds: depth
            // between 1 and 101, |y| < depth and |x| < 1.5·depth. The box above has corner depths
            // of 9 and 11 and |x| = |y| = 1, so it is inside.
            for (int k = 0; k < 8; ++k) {
                const float x = (k & 1) ? box.mMax.x : box.mMin.x;
                const float y = (k & 2) ? box.mMax.y : box.mMin.y;
                const float z = -((k & 4) ? box.mMax.z : box.mMin.z);
                inside = inside && z > 1 && z < 101 && std::fabs(y) < z && std::fabs(x) < 1.5f * z;
            }
            // Clearly outside means the sphere lies wholly nearer than depth 1 or beyond 101, or
            // its centre is past a side bound by a margin scaled by r. Boxes in neither class get
            // only the exact box check.
            const bool outside =
                d + r < 1 || d - r > 101 ||
                (d > 0 && (std::fabs(c.y) > d + 2.5f * r || std::fabs(c.x) > 1.5f * d + 3.2f * r));
            if (inside) {
                ASSERT_FALSE(culledB) << frameNo;
                ASSERT_FALSE(culledP) << frameNo;
                ++clearCases;
            } else if (outside) {
                ASSERT_TRUE(culledB) << frameNo;
                ASSERT_TRUE(culledP) << frameNo;
                ++clearCases;
            }
        }
    }
    // The node's visibility setting is restored as it was found after the flag is read.
    static bool culledFlag(M3DNode* n) {
        const bool shown = n->getVisible();
        n->setVisible(true);
        const bool culled = !n->getVisible();
        n->setVisible(shown);
        return culled;
    }

    // A collision somewhere is found by both; every pair the layer reports is a real one.
    void checkCollisions(int frameNo) {
        std::vector<CollisionEvent> all, some;
        const bool plainFound = plain->checkCollision(all);
        const bool bvhFound = bvh->checkCollision(some);
        ASSERT_EQ(plainFound, bvhFound) << frameNo;
        // Plain pairs are mapped to their bvh twins and stored in both orders, so a bvh pair is
        // accepted in either order.
        std::set<std::pair<M3DNode*, M3DNode*>> pairs;
        for (const CollisionEvent& e : all) {
            pairs.insert({twinOf(e.first), twinOf(e.second)});
            pairs.insert({twinOf(e.second), twinOf(e.first)});
        }
        for (const CollisionEvent& e : some) {
            ASSERT_TRUE(pairs.count({e.first, e.second})) << frameNo;
        }
        // hits counts frames with any collision.
        hits += bvhFound ? 1 : 0;
    }
    // A linear search of `live` that gives nullptr for a plain node not listed there.
    M3DNode* twinOf(M3DNode* plainNode) {
        for (const Twin& t : live) {
            if (t.plain == plainNode) {
                return t.bvh;
            }
        }
        return nullptr;
    }

    // Index 0 is the plain scene and index 1 the bvh scene.
    M3DNode* roots[2] = {};
    M3DCameraNode* cams[2] = {};
    std::unique_ptr<M3DSceneLayer> plain;
    std::unique_ptr<M3DBVHSceneLayer> bvh;
    std::mt19937 rng;
    std::vector<Twin> live;
    std::vector<Twin> pool;  // detached subtrees (their tops)
    // verdicts counts mesh and box checks, clearCases those also decided by the sphere test, and
    // hits frames with a collision.
    int verdicts = 0;
    int clearCases = 0;
    int hits = 0;
};

}  // namespace

TEST_P(BVHLayerRandom, AgreesWithThePlainLayer) {
    // 150 frames, each after one to four random steps.
    for (int f = 0; f < 150; ++f) {
        const int ops = 1 + int(pick(4));
        for (int i = 0; i < ops; ++i) {
            step();
        }
        frame();
        // A failed ASSERT only returns from the helper, so ASSERT_NO_FATAL_FAILURE stops the run
        // at the first failing frame.
        ASSERT_NO_FATAL_FAILURE(checkCounts(f));
        ASSERT_NO_FATAL_FAILURE(checkVerdicts(f));
        ASSERT_NO_FATAL_FAILURE(checkCollisions(f));
    }
    // The run covered what it was meant to.
    EXPECT_GT(verdicts, 1000);
    // At least half the verdicts must be clear cases, so the plain layer's comparison carries
    // weight.
    EXPECT_GT(clearCases, verdicts / 2);
    EXPECT_GT(hits, 0);
    // More than one group alive or something in the pool at the end shows the run built groups or
    // detached subtrees.
    EXPECT_GT(bvh->getGroups().size() + pool.size(), 1u);
}

// Three seeds, each a separate run of the test.
INSTANTIATE_TEST_SUITE_P(Seeds, BVHLayerRandom, ::testing::Values(1u, 7u, 2024u));
