// The bounding-volume layer against the plain layer on the same scene: a grid of static box
// colliders (1,000 or 10,000) and 50 moving ones above it, seen by a camera that takes in part
// of the grid. Culling: the plain layer's pass over every mesh (its sphere test) against the
// groups' culling; a third pass runs the hierarchy's box test over every proxy one by one (the
// same verdicts without the tree). Pair finding: the plain layer's test of every collider pair
// against the groups' search. Static pairs are switched off in both (scenery does not collide
// with itself) and no box touches another, so both search the whole scene. Each benchmark runs
// both in turn and reports the ratio of their summed times; refit against rebuild likewise.
// Each benchmark run builds its scenes and takes them down.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <list>
#include <memory>
#include <vector>

#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DCollisionDetection.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DOrthFrustum.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/bvh/M3DBVGroup.h"
#include "engine3d/bvh/M3DBVH.h"
#include "engine3d/bvh/M3DBVHNodeObj.h"
#include "engine3d/bvh/M3DBVHSceneLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A box collider of half size 0.5 around its node's origin.
class BenchBox : public M3DBoxColliderNode {
  public:
    explicit BenchBox(int group) : M3DBoxColliderNode(-1) {
        auto* v = new float[24];
        for (int i = 0; i < 8; ++i) {
            v[i * 3 + 0] = (i & 1) ? 0.5f : -0.5f;
            v[i * 3 + 1] = (i & 2) ? 0.5f : -0.5f;
            v[i * 3 + 2] = (i & 4) ? 0.5f : -0.5f;
        }
        m_sVertex = {EPODDataFloat, 3, 12, reinterpret_cast<unsigned char*>(v)};
        m_nNumVertex = 8;
        m_pBoundingSphere = generateM3DSphereBoundingBox();
        m_pBoundingBox = generateM3DAABBBoundingBox();
        updateCollider();
        setGroup(group);
    }
};

// One scene on one layer. The camera keeps its matrices off GL and static pairs are switched
// off in the shared collision detection while it lives.
struct Scene {
    std::unique_ptr<M3DSceneLayer> layer;
    M3DNode* root = nullptr;
    M3DCameraNode* camera = nullptr;
    std::vector<M3DNode*> meshes;
    std::vector<M3DNode*> moving;
    int frameNo = 0;

    Scene(int statics, bool bvh) {
        M3DCameraNode::_setLoadsGLMatrices(false);
        root = new M3DNode(std::string("root"));
        camera = new M3DCameraNode(nullptr);
        camera->SetProjection(1.0f, 1.0f, 200.0f);
        A3IVector3 up(0, 1, 0);
        camera->setUpVector(up);
        camera->setTranslation(A3IVector3(0, 5, 20));
        root->addChild(camera);
        if (bvh) {
            layer = std::make_unique<M3DBVHSceneLayer>("bvh", root, camera);
        } else {
            layer = std::make_unique<M3DSceneLayer>("plain", root, camera);
        }
        const int side = int(std::ceil(std::sqrt(double(statics))));
        for (int i = 0; i < statics; ++i) {
            auto* box = new BenchBox(1);
            box->setDynamic(false);
            box->setTranslation(
                A3IVector3(float(i % side - side / 2) * 3.0f, 0.0f, -float(i / side) * 3.0f));
            root->addChild(box);
            meshes.push_back(box);
        }
        for (int i = 0; i < 50; ++i) {
            auto* box = new BenchBox(2);
            root->addChild(box);
            meshes.push_back(box);
            moving.push_back(box);
        }
        layer->getCollisionDetectionInstance()->setGroupDisabled(1, 1);
        M3DCollisionDetection::Instance()->setGroupDisabled(1, 1);
        frame();
    }
    ~Scene() {
        layer.reset();
        M3DCollisionDetection::Instance()->setGroupEnabled(1, 1);
        M3DCameraNode::_setLoadsGLMatrices(true);
    }

    // The moving boxes fly above the grid, never touching anything.
    void frame() {
        ++frameNo;
        for (std::size_t i = 0; i < moving.size(); ++i) {
            moving[i]->setTranslation(A3IVector3(float(i) * 3.0f - 75.0f, 5.0f,
                                                 -float((frameNo * 7 + int(i) * 13) % 200)));
        }
        layer->transformTraversal(root, camera);
    }

    void cull() {
        if (auto* bvh = dynamic_cast<M3DBVHSceneLayer*>(layer.get())) {
            bvh->_frustumCulling(root, camera);
        } else {
            for (M3DNode* m : meshes) {
                layer->cullingNode(m);
            }
        }
    }

    // The hierarchy's own box test, run over every proxy in turn: what the tree saves.
    void cullBoxesOneByOne() {
        const M3DOrthFrustum* volume = camera->getCullingVolume();
        for (M3DNode* m : meshes) {
            auto* obj = static_cast<M3DBVHNodeObj*>(m->_getNodeObj());
            obj->setIsCulled(!M3DCollisionDetection::checkCollision(*volume, *obj->_getBox()));
        }
    }

    bool pairs() {
        std::vector<CollisionEvent> events;
        return layer->checkCollision(events);
    }
};

void BM_Culling(benchmark::State& state) {
    Scene plain(int(state.range(0)), false);
    Scene bvh(int(state.range(0)), true);
    double tp = 0, tb = 0, tl = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        plain.cull();
        tp += since(t0);
        t0 = Clock::now();
        bvh.cull();
        tb += since(t0);
        t0 = Clock::now();
        bvh.cullBoxesOneByOne();
        tl += since(t0);
    }
    const double n = double(state.iterations());
    state.counters["plain_us"] = tp / n * 1e6;
    state.counters["bvh_us"] = tb / n * 1e6;
    state.counters["plain/bvh"] = tb > 0 ? tp / tb : 0.0;
    state.counters["boxes/bvh"] = tb > 0 ? tl / tb : 0.0;
}
BENCHMARK(BM_Culling)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PairFinding(benchmark::State& state) {
    Scene plain(int(state.range(0)), false);
    Scene bvh(int(state.range(0)), true);
    double tp = 0, tb = 0;
    bool found = false;
    for (auto _ : state) {
        auto t0 = Clock::now();
        found = plain.pairs() || found;
        tp += since(t0);
        t0 = Clock::now();
        found = bvh.pairs() || found;
        tb += since(t0);
    }
    if (found) {
        state.SkipWithError("boxes touch: the searches stop early");
    }
    const double n = double(state.iterations());
    state.counters["plain_us"] = tp / n * 1e6;
    state.counters["bvh_us"] = tb / n * 1e6;
    state.counters["plain/bvh"] = tb > 0 ? tp / tb : 0.0;
}
BENCHMARK(BM_PairFinding)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// One frame of each layer: traversal, events, culling; and the pair search after it.
void BM_Frame(benchmark::State& state) {
    Scene plain(int(state.range(0)), false);
    Scene bvh(int(state.range(0)), true);
    double tp = 0, tb = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        plain.frame();
        benchmark::DoNotOptimize(plain.pairs());
        tp += since(t0);
        t0 = Clock::now();
        bvh.frame();
        benchmark::DoNotOptimize(bvh.pairs());
        tb += since(t0);
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = tp / n * 1e3;
    state.counters["bvh_ms"] = tb / n * 1e3;
    state.counters["plain/bvh"] = tb > 0 ? tp / tb : 0.0;
}
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A built hierarchy of the static boxes: 50 of them move, then their leaves are refitted, or
// the whole tree is built again.
void BM_RefitVsRebuild(benchmark::State& state) {
    const int statics = int(state.range(0));
    M3DNode root(std::string("root"));
    M3DBVH tree;
    std::vector<M3DBVHNodeObj*> objs;
    const int side = int(std::ceil(std::sqrt(double(statics))));
    for (int i = 0; i < statics; ++i) {
        auto* box = new BenchBox(1);
        box->setTranslation(A3IVector3(float(i % side) * 3.0f, 0.0f, -float(i / side) * 3.0f));
        root.addChild(box);
        objs.push_back(new M3DBVHNodeObj(box));
    }
    root.Update(1);
    for (M3DBVHNodeObj* o : objs) {
        tree.insert(o);
    }
    tree.build();
    double tRefit = 0, tRebuild = 0;
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        for (int k = 0; k < 50; ++k) {
            M3DNode* n = objs[std::size_t(k) * objs.size() / 50]->getNode();
            n->addTranslation(A3IVector3(turn % 2 ? 0.7f : -0.7f, 0.0f, 0.0f));
            n->Update(0);
        }
        auto t0 = Clock::now();
        for (int k = 0; k < 50; ++k) {
            tree.update(objs[std::size_t(k) * objs.size() / 50]);
        }
        tRefit += since(t0);
        t0 = Clock::now();
        tree.clear();
        for (M3DBVHNodeObj* o : objs) {
            tree.insert(o);
        }
        tree.build();
        tRebuild += since(t0);
    }
    const double n = double(state.iterations());
    state.counters["refit_us"] = tRefit / n * 1e6;
    state.counters["rebuild_us"] = tRebuild / n * 1e6;
    state.counters["rebuild/refit"] = tRefit > 0 ? tRebuild / tRefit : 0.0;
    tree.clear();
}
BENCHMARK(BM_RefitVsRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
