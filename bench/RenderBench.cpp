// One frame of a 3D scene drawn headless at several sizes (about 1k, 5k, 20k and 80k
// triangles: 40 nodes over 10 grid meshes of 4, 8, 16 or 32 cells a side). Each frame moves
// every node, so the traversal recomputes their transforms. The raw-GL baseline draws the same
// picture with plain GL calls: its own camera matrices, the same light, light-model ambient,
// materials, back-face culling and depth test, the node matrices computed from the same moved
// positions. "engine/raw" is the engine frame's time (traversal and render pass) over the
// baseline's; "differing_pixels" counts pixels where the two pictures differ (the run stops with
// an error unless it is 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <list>
#include <vector>

#include "HeadlessEngine.h"
#include "PicturesAlike.h"
#include "PODWriter.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "platform/GLES.h"

namespace {

constexpr int kNodes = 40;
constexpr int kMeshes = 10;
constexpr int kSide = 512;
constexpr float kFov = 1.2f;
constexpr float kNear = 1.0f;
constexpr float kFar = 200.0f;
constexpr float kCameraZ = 14.0f;
// The engine's light-model ambient and its directional light (colour 1): ambient 0.25,
// diffuse 0.6, shining down -z.
constexpr float kModelAmbient[4] = {0.05f, 0.05f, 0.05f, 1.0f};
constexpr float kLightAmbient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr float kLightDiffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
constexpr float kLightSpecular[4] = {1, 1, 1, 1};
constexpr float kLightPosition[4] = {0, 0, 1, 0};

float baseX(int n) {
    return float(n % 8) * 2.5f - 8.75f;
}
float baseY(int n) {
    return float(n / 8) * 2.5f - 5.0f;
}
float baseZ(int n) {
    return -float(n % 3);
}
// The sideways offset of every node in frame i.
float sway(long i) {
    return 0.2f * std::sin(float(i % 628) * 0.01f);
}

// Ten different bumpy grids of cells x cells squares, each used by four nodes over the view.
bundle::PodScene scene(int cells) {
    const int side = cells + 1;
    bundle::PodScene s;
    for (int m = 0; m < kMeshes; ++m) {
        bundle::PodMesh grid;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const float h = 0.3f * std::sin(float(x + m)) * std::cos(float(y));
                grid.positions.insert(grid.positions.end(),
                                      {float(x) / cells * 2 - 1, float(y) / cells * 2 - 1, h});
                grid.normals.insert(grid.normals.end(), {0, 0, 1});
            }
        }
        grid.uvSets.assign(1, std::vector<float>(std::size_t(side * side * 2), 0.5f));
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                const auto v = static_cast<std::uint16_t>(y * side + x);
                grid.indices.insert(
                    grid.indices.end(),
                    {v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + side + 1),
                     v, static_cast<std::uint16_t>(v + side + 1),
                     static_cast<std::uint16_t>(v + side)});
            }
        }
        s.meshes.push_back(grid);
        bundle::PodMaterial material;
        material.name = std::string("m").append(std::to_string(m));
        material.ambient[0] = material.diffuse[0] = 0.1f * float(m);
        s.materials.push_back(material);
    }
    for (int n = 0; n < kNodes; ++n) {
        bundle::PodNode node{std::string("n").append(std::to_string(n)), bundle::PodNodeKind::Mesh,
                             n % kMeshes, n % kMeshes};
        node.position[0] = baseX(n);
        node.position[1] = baseY(n);
        node.position[2] = baseZ(n);
        s.nodes.push_back(node);
    }
    s.lights.push_back({});
    bundle::PodNode sun{"Sun", bundle::PodNodeKind::Light, 0};
    sun.position[2] = 10;
    s.nodes.push_back(sun);
    s.nodes.push_back({"SunTarget", bundle::PodNodeKind::Other});
    return s;
}

// The engine with one scene size in one layer, drawing into a framebuffer of its own; made for
// one benchmark run and gone with it.
struct Bench {
    HeadlessEngine headless;
    bool ready = false;
    int cells = 0;
    long frame = 0;
    bundle::PodScene source;
    M3DRoot* engine = nullptr;
    M3DCameraNode* camera = nullptr;
    std::vector<M3DMeshNode*> nodes;  // node n at index n
    MATRIXf projection, view;

    explicit Bench(int gridCells) : cells(gridCells), source(scene(gridCells)) {
        const std::string file = headless.file("grids.pod");
        if (!headless.ready() || !bundle::writePodFile(source, file)) {
            return;
        }
        engine = M3DRoot::Instance();
        M3DNode* tree = engine->getSceneNodeFactory()->createAllNodesFromFile(file, false);
        if (!tree) {
            return;
        }
        camera = new M3DCameraNode(nullptr);
        camera->SetProjection(kFov, float(kSide), float(kSide), kNear, kFar);
        camera->setTranslation(A3IVector3(0, 0, kCameraZ));
        tree->addChild(camera);
        M3DSceneLayer* layer =
            engine->getSceneManager()->createSceneLayer("bench", tree, camera, M3DSLT_SCENE);
        layer->setViewport(0, 0, kSide, kSide);
        for (int n = 0; n < kNodes; ++n) {
            auto* mesh =
                dynamic_cast<M3DMeshNode*>(tree->getChildbyName(source.nodes[n].name, nullptr));
            if (!mesh) {
                return;
            }
            nodes.push_back(mesh);
        }
        MatrixPerspectiveFovRHF(projection, kFov, 1.0f, kNear, kFar, false);
        MatrixTranslationF(view, 0, 0, -kCameraZ);
        engine->startTraversalAllLayers();
        ready = engine->getRenderManager()->startRenderToTexture(kSide, kSide);
        if (ready) {
            // What the first frame of each kind makes (driver state, buffers) is not timed.
            engineFrame();
            rawFrame();
            glFinish();
            frame = 0;
        }
    }
    ~Bench() {
        if (ready) {
            engine->getRenderManager()->endRenderToTexture();
        }
    }

    int triangles() const { return kNodes * cells * cells * 2; }

    void move() {
        ++frame;
        const float dx = sway(frame);
        for (int n = 0; n < kNodes; ++n) {
            nodes[n]->setTranslation(A3IVector3(baseX(n) + dx, baseY(n), baseZ(n)));
        }
    }

    void engineFrame() {
        move();
        engine->startTraversalAllLayers();
        engine->getRenderManager()->render();
    }

    // The same picture with plain GL: camera, light, culling, materials, moved nodes.
    void rawFrame() {
        ++frame;
        const float dx = sway(frame);
        glClearColor(spoilRawPictures() ? 1.0f : 0.0f, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glShadeModel(GL_SMOOTH);
        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.f);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.f);
        glEnable(GL_LIGHTING);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kModelAmbient);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_AMBIENT, kLightAmbient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, kLightDiffuse);
        glLightfv(GL_LIGHT0, GL_SPECULAR, kLightSpecular);
        glLightfv(GL_LIGHT0, GL_POSITION, kLightPosition);
        glColor4f(1, 1, 1, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (int m = 0; m < kMeshes; ++m) {
            const bundle::PodMaterial& material = source.materials[m];
            const float ambient[4] = {material.ambient[0], material.ambient[1], material.ambient[2],
                                      1};
            const float diffuse[4] = {material.diffuse[0], material.diffuse[1], material.diffuse[2],
                                      material.opacity};
            const float specular[4] = {material.specular[0], material.specular[1],
                                       material.specular[2], 1};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material.shininess * 128.0f);
            const bundle::PodMesh& mesh = source.meshes[m];
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
            glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
            for (int n = m; n < kNodes; n += kMeshes) {
                MATRIXf world;
                MatrixTranslationF(world, baseX(n) + dx, baseY(n), baseZ(n));
                glPushMatrix();
                glMultMatrixf(world.f);
                glDrawElements(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_SHORT,
                               mesh.indices.data());
                glPopMatrix();
            }
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }

    // Pixels where one frame of each, at the same node positions, differ by more than 8.
    int differingPixels() {
        const long at = frame;
        engineFrame();
        const std::uint8_t* read = engine->getRenderManager()->renderToRGBAImage(kSide, kSide);
        if (!read) {
            return -1;
        }
        const std::vector<std::uint8_t> drawn(read, read + kSide * kSide * 4);
        frame = at;
        rawFrame();
        read = engine->getRenderManager()->renderToRGBAImage(kSide, kSide);
        int differing = 0;
        for (int i = 0; i < kSide * kSide; ++i) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(drawn[i * 4 + c]) - int(read[i * 4 + c])) > 8) {
                    ++differing;
                    break;
                }
            }
        }
        return differing;
    }
};

void counters(benchmark::State& state, const Bench& b) {
    state.counters["triangles"] = double(b.triangles());
    state.counters["nodes"] = double(kNodes);
}

void BM_SceneTraversal(benchmark::State& state) {
    Bench b(int(state.range(0)));
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        b.move();
        b.engine->startTraversalAllLayers();
    }
    counters(state, b);
}

void BM_EngineFrame(benchmark::State& state) {
    Bench b(int(state.range(0)));
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        b.engineFrame();
        glFinish();
    }
    counters(state, b);
}

void BM_RawGLFrame(benchmark::State& state) {
    Bench b(int(state.range(0)));
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    for (auto _ : state) {
        b.rawFrame();
        glFinish();
    }
    counters(state, b);
}

// Both in turn each iteration; the counter is the ratio of their summed times.
void BM_EngineOverRaw(benchmark::State& state) {
    Bench b(int(state.range(0)));
    if (!b.ready) {
        state.SkipWithError("no headless GL");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const int differing = b.differingPixels();
    if (!picturesAlike(state, differing, "the engine's and the raw GL pictures")) {
        return;
    }
    double engine = 0, raw = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        b.engineFrame();
        glFinish();
        const auto t1 = Clock::now();
        b.rawFrame();
        glFinish();
        const auto t2 = Clock::now();
        engine += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["engine/raw"] = raw > 0 ? engine / raw : 0.0;
    state.counters["differing_pixels"] = double(differing);
    counters(state, b);
}

// Grid cells a side: 40 nodes x 2 x cells^2 triangles = 1280, 5120, 20480, 81920.
#define SIZES ->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_SceneTraversal) SIZES;
BENCHMARK(BM_EngineFrame) SIZES;
BENCHMARK(BM_RawGLFrame) SIZES;
BENCHMARK(BM_EngineOverRaw) SIZES;
#undef SIZES

}  // namespace
