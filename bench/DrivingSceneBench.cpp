// One frame of the driving scene, headless at 480 x 320: the bundle's car (driving with gas and
// steering), floor and walls seen from the chase camera.
// - BM_DrivingSceneFrame: the whole frame: boundary check, car step, camera, traversal and the
//   render pass (the scene's cycleScene and drawScene).
// - BM_DrivingSceneEngineOverRaw: per iteration the car and camera step (not timed), then the
//   engine's traversal and render pass, then a raw-GL draw of the same nodes: the model file's
//   own vertex arrays, the same materials, textures, light, camera matrices and world matrices
//   (read from the nodes, so the raw side does no transform work; unlit materials, the painted
//   floor's, drawn with lighting off; the sky without depth test), in the engine's drawing
//   order. "engine/raw" is the ratio of the summed times; "differing_pixels" counts pixels
//   where one frame of each differs by more than 8, and the run stops with an error unless it
//   is 0.
// - BM_DrivingScenePaintedOverUnpainted: per iteration three whole frames: one without paint
//   (painting off, the paint meshes off the extra render list), one with the car painting its
//   tracks while the four paint meshes hold close to the bake size (ribbons kept between 4700
//   and 4850 vertices by trimming between frames; the argument is the splash quads per painter,
//   1200 being near full), and the same painted frame drawn plainly (client arrays, every
//   triangle in one call). "painted/unpainted" and "plain/unpainted" are the ratios of the
//   summed frame times, "_cpu" the same with the process's CPU time (the GL driver's threads
//   included), which varies less on a loaded machine. "differing_pixels" counts pixels where
//   one painted frame drawn both ways differs (the run stops with an error unless it is 0);
//   "faces_sent/written" is the share of paint triangles sent to the GL.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "CarModel.h"
#include "HeadlessEngine.h"
#include "PicturesAlike.h"
#include "PODWriter.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DPaintBuffers.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "engine3d/M3DSkyMeshNode.h"
#include "engine3d/M3DTextureNode.h"
#include "game/car/Vehicle.h"
#include "game/scene/Camera.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/GameScene.h"
#include "platform/GLES.h"
#include "platform/Image.h"

namespace {

constexpr int kW = 480, kH = 320;

// CPU time of the whole process, the GL driver's threads included: on a loaded machine it
// varies less than the wall time.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct RawNode {
    M3DNode* node;
    const bundle::PodMesh* mesh;
    float ambient[4], diffuse[4], specular[4];
    float shininess;
    float opacity;
    GLuint texture;     // 0: untextured
    bool textureAlpha;  // blended by its alpha channel
    bool unlit;         // drawn with lighting off, without its material's light values
    bool sky;           // drawn first, without depth test or depth writes
};

// The scene of one benchmark run, built in a bundle folder of its own: each run starts from
// the car at rest with nothing painted, whatever ran before.
struct SceneBench {
    HeadlessEngine headless;
    bool ready = false;
    bundle::PodScene source = bundle::drivingScene();
    std::shared_ptr<GameScene> scene;
    std::shared_ptr<Vehicle> car;
    std::map<M3DNode*, RawNode> raw;
    std::vector<M3DNode*> order;  // the engine's drawing order of the last frame
    float lightAmbient[4], lightDiffuse[4], lightSpecular[4], lightPosition[4];
    GLenum glLight = GL_LIGHT0;
    bool hasLight = false;

    SceneBench() {
        if (!headless.ready() ||
            !bundle::writePodFile(source, headless.file(GameScene::kModelFile))) {
            return;
        }
        for (const auto& p : bundle::carAndFloorPictures()) {
            platform::writePng(p.image, headless.file(p.name));
        }
        platform::writePng(bundle::paintPicture(1), headless.file("canvas_default.png"));
        scene = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(0, "bench", {},
                                                                                    nullptr);
        if (!scene) {
            return;
        }
        car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(), A3IVector3(0, 0, 1));
        if (!car) {
            return;
        }
        scene->setCar(car);
        scene->initCamera();
        scene->set3rdCameraToPlayPos();
        car->startUp();
        car->gas(1.0);
        car->steer(20.0);
        if (!M3DRoot::Instance()->getRenderManager()->startRenderToTexture(kW, kH)) {
            return;
        }
        scene->cycleScene();
        scene->drawScene();
        collectRawNodes();
        ready = !raw.empty();
    }
    ~SceneBench() {
        if (scene) {
            M3DRoot::Instance()->getRenderManager()->endRenderToTexture();
        }
        car.reset();
        scene.reset();
    }

    const bundle::PodNode* sourceNode(const std::string& name) const {
        // The lamp clones share the lamp meshes.
        const std::string wanted = name == "brakelightOn" || name == "reverselightOn"
                                       ? "objpolySurface42"
                                   : name == "brakeupperlightOn" ? "objpolySurface1"
                                                                 : name;
        for (const bundle::PodNode& n : source.nodes) {
            if (n.name == wanted) {
                return &n;
            }
        }
        return nullptr;
    }

    // The raw side's table: every mesh the engine may draw, with the model file's arrays and the
    // material values and texture objects the engine loaded.
    void collectRawNodes() {
        std::list<M3DNode*> pending{scene->getRootNode()};
        while (!pending.empty()) {
            M3DNode* node = pending.front();
            pending.pop_front();
            std::list<M3DNode*> children;
            node->getChildList(children);
            pending.insert(pending.end(), children.begin(), children.end());
            auto* mesh = dynamic_cast<M3DMeshNode*>(node);
            const bundle::PodNode* src = mesh ? sourceNode(node->getName()) : nullptr;
            if (!src || src->object < 0) {
                continue;
            }
            RawNode r{node, &source.meshes[std::size_t(src->object)], {}, {}, {}, 0, 1, 0, false,
                      false, dynamic_cast<M3DSkyMeshNode*>(node) != nullptr};
            if (M3DMaterialNode* m = mesh->getMaterialNode()) {
                for (int i = 0; i < 3; ++i) {
                    r.ambient[i] = m->getAmbient()[i];
                    r.diffuse[i] = m->getDiffuse()[i];
                    r.specular[i] = m->getSpecular()[i];
                }
                r.opacity = m->getOpacity();
                r.ambient[3] = r.specular[3] = 1;
                r.diffuse[3] = r.opacity;
                r.shininess = m->getShininess() * 128.0f;
                r.unlit = m->isUnlit();
                if (M3DTextureNode* t = m->getTextureNode(0); t && t->getTextureID() >= 0) {
                    r.texture = GLuint(t->getTextureID());
                    r.textureAlpha = t->isRenderAlphaChannel();
                }
            }
            raw[node] = r;
        }
        std::list<M3DLightNode*> lights;
        scene->getSceneLayer()->_getLightlist(lights);
        if (!lights.empty()) {
            const M3DLightNode* l = lights.front();
            for (int i = 0; i < 4; ++i) {
                lightAmbient[i] = l->getAmbient()[i];
                lightDiffuse[i] = l->getDiffuse()[i];
                lightSpecular[i] = l->getSpecular()[i];
                lightPosition[i] = l->getPosition()[i];
            }
            glLight = l->getGLLight();
            hasLight = true;
        }
    }

    void step() {
        scene->cycleBoundaryCheck();
        car->cycleCar();
        scene->cycleCamera();
    }
    void engineFrame() {
        scene->startTraversalAllLayers();
        scene->drawScene();
        const auto& drawn = M3DRoot::Instance()->getRenderManager()->_getDrawnNodes();
        order.assign(drawn.begin(), drawn.end());
    }

    void rawFrame() {
        const A3IVector3 bg = M3DRoot::Instance()->getRenderManager()->getBackgroundColor();
        if (spoilRawPictures()) {
            glClearColor(1.0f - bg.x, 1.0f - bg.y, 1.0f - bg.z, 1.0f);
        } else {
            glClearColor(bg.x, bg.y, bg.z, 1.0f);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glShadeModel(GL_SMOOTH);
        glViewport(0, 0, kW, kH);
        M3DCameraNode* camera = scene->getSceneLayer()->getActiveCamera();
        float m[16];
        camera->getProjectionFloat(m);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m);
        camera->getModelViewFloat(m);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(m);
        if (hasLight) {
            static const float kModelAmbient[4] = {0.05f, 0.05f, 0.05f, 1.0f};
            glEnable(GL_LIGHTING);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kModelAmbient);
            glEnable(glLight);
            glLightfv(glLight, GL_AMBIENT, lightAmbient);
            glLightfv(glLight, GL_DIFFUSE, lightDiffuse);
            glLightfv(glLight, GL_SPECULAR, lightSpecular);
            glLightfv(glLight, GL_POSITION, lightPosition);
        }
        for (M3DNode* node : order) {
            auto it = raw.find(node);
            if (it == raw.end()) {
                continue;
            }
            const RawNode& r = it->second;
            if (r.sky && spoilRawPictures()) {
                continue;  // the other clear colour shows
            }
            const bool lit = hasLight && !r.unlit;
            if (lit) {
                glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, r.ambient);
                glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, r.diffuse);
                glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, r.specular);
                glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, r.shininess);
            } else if (hasLight) {
                glDisable(GL_LIGHTING);
            }
            if (r.sky) {
                glDisable(GL_DEPTH_TEST);
                glDepthMask(GL_FALSE);
            }
            const bool translucent = r.opacity != 1.0f;
            glColor4f(1, 1, 1, r.opacity);
            if (translucent) {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glEnable(GL_BLEND);
            }
            glPushMatrix();
            glMultMatrixf(node->getWorldTransform().f);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, r.mesh->positions.data());
            const bool textured = r.texture && !r.mesh->uvSets.empty();
            const bool normals = !r.mesh->normals.empty();
            if (normals) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, r.mesh->normals.data());
            }
            if (textured) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 0, r.mesh->uvSets[0].data());
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, r.texture);
                if (r.textureAlpha) {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                }
            }
            glDrawElements(GL_TRIANGLES, GLsizei(r.mesh->indices.size()), GL_UNSIGNED_SHORT,
                           r.mesh->indices.data());
            glDisableClientState(GL_VERTEX_ARRAY);
            if (normals) {
                glDisableClientState(GL_NORMAL_ARRAY);
            }
            if (textured) {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glDisable(GL_TEXTURE_2D);
            }
            glPopMatrix();
            glDisable(GL_BLEND);
            if (hasLight && !lit) {
                glEnable(GL_LIGHTING);
            }
            if (r.sky) {
                glEnable(GL_DEPTH_TEST);
                glDepthMask(GL_TRUE);
            }
        }
        if (hasLight) {
            glDisable(glLight);
            glDisable(GL_LIGHTING);
        }
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }

    std::vector<std::uint8_t> read() {
        std::vector<std::uint8_t> p(std::size_t(kW) * kH * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    int differingPixels() {
        step();
        engineFrame();
        const std::vector<std::uint8_t> a = read();
        rawFrame();
        const std::vector<std::uint8_t> b = read();
        int n = 0;
        for (int i = 0; i < kW * kH; ++i) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c])) > 8) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
};

void BM_DrivingSceneFrame(benchmark::State& state) {
    SceneBench b;
    if (!b.ready) {
        state.SkipWithError("no headless GL or no driving scene");
        return;
    }
    for (auto _ : state) {
        b.scene->cycleScene();
        b.scene->drawScene();
        glFinish();
    }
    state.counters["drawn_nodes"] =
        double(M3DRoot::Instance()->getRenderManager()->_getDrawnNodes().size());
}

void BM_DrivingSceneEngineOverRaw(benchmark::State& state) {
    SceneBench b;
    if (!b.ready) {
        state.SkipWithError("no headless GL or no driving scene");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const int differing = b.differingPixels();
    if (!picturesAlike(state, differing, "the engine's and the raw GL pictures")) {
        return;
    }
    double engine = 0, raw = 0;
    for (auto _ : state) {
        b.step();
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
    state.counters["engine_ms"] = engine / double(state.iterations()) * 1000.0;
    state.counters["raw_ms"] = raw / double(state.iterations()) * 1000.0;
    state.counters["differing_pixels"] = double(differing);
}

void BM_DrivingScenePaintedOverUnpainted(benchmark::State& state) {
    SceneBench b;
    DriveArtEffect* art = b.ready ? b.car->getArtWork() : nullptr;
    if (!art || !art->getPainter(0)) {
        state.SkipWithError("no headless GL or no driving scene");
        return;
    }
    using Clock = std::chrono::steady_clock;
    M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
    art->reset();
    art->resetProcess();
    art->paintSplashOff();
    // Paint near the bake size: splash quads and ribbons round the car's circle.
    std::srand(7);
    AEffectPainter* painters[2] = {art->getPainter(0), art->getPainter(1)};
    const A3IVector3 up(0, 1, 0), dir(1, 0, 0);
    VECTOR4f colour;
    colour.x = 0.9f, colour.y = 0.2f, colour.z = 0.1f, colour.w = 0.8f;
    for (AEffectPainter* p : painters) {
        for (int q = 0; q < int(state.range(0)); ++q) {
            const float a = float(q) * 0.037f, r = 10.0f + float(q % 40);
            p->paintSplashWithPosDirNormColourHeightWidthFrameStep(
                A3IVector3(r * std::cos(a), 0.05f, r * std::sin(a)), dir, up, colour, 0.7f, 0.7f, 0);
        }
        for (int k = 0; p->getSkidMarksNode()->getNumVertice() < 4700; ++k) {
            const float a = float(k) * 0.02f, r = 20.0f + float(k) * 0.005f;
            p->paintSkidMarksWithPosNormColourWidthFrameStep(
                A3IVector3(r * std::cos(a), 0.05f, r * std::sin(a)), up, colour, 0.3f, k);
        }
    }
    std::vector<M3DNode*> paintNodes;
    for (AEffectPainter* p : painters) {
        paintNodes.push_back(p->getSkidMarksNode());
        paintNodes.push_back(p->getSplashNode());
    }
    auto setPainted = [&](bool on) {
        for (M3DNode* node : paintNodes) {
            if (on) {
                manager->addToExtraRenderNodeList(node);
            } else {
                manager->removeFromExtraRenderNodeList(node);
            }
        }
        on ? art->paintSkidMarkOn() : art->paintSkidMarkOff();
    };
    // The same painted frame drawn both ways.
    b.scene->cycleScene();
    b.scene->drawScene();
    const std::vector<std::uint8_t> drawn = b.read();
    M3DPaintBuffers::setBuffered(false);
    b.scene->drawScene();
    if (spoilRawPictures()) {
        // Spoiled: the plain frame's left half wiped.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kW / 2, kH);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    const std::vector<std::uint8_t> reference = b.read();
    M3DPaintBuffers::setBuffered(true);
    int differing = 0;
    for (std::size_t i = 0; i < drawn.size(); i += 4) {
        differing += drawn[i] != reference[i] || drawn[i + 1] != reference[i + 1] ||
                     drawn[i + 2] != reference[i + 2];
    }
    if (!picturesAlike(state, differing, "the painted frame buffered and drawn plainly")) {
        return;
    }

    struct Timed {
        double wall = 0, cpu = 0;
    };
    // One frame (scene step and draw) added to t.
    auto frame = [&](Timed& t) {
        const auto w0 = Clock::now();
        const double c0 = processCpuSeconds();
        b.scene->cycleScene();
        b.scene->drawScene();
        glFinish();
        t.wall += std::chrono::duration<double>(Clock::now() - w0).count();
        t.cpu += processCpuSeconds() - c0;
    };
    Timed unpainted, painted, plain;
    double vertices = 0, sent = 0, written = 0;
    for (auto _ : state) {
        setPainted(false);
        frame(unpainted);
        setPainted(true);
        frame(painted);
        for (M3DNode* node : paintNodes) {
            const auto* mesh = static_cast<M3DMeshNode*>(node);
            const M3DPaintBuffers* buffers = nullptr;
            if (auto* marks = dynamic_cast<const M3DSkidMarksNode*>(mesh)) {
                buffers = &marks->_buffers();
                written += marks->getNumFaces();
            } else if (auto* splash = dynamic_cast<const M3DPlaneListNode*>(mesh)) {
                buffers = &splash->_buffers();
                written += splash->getNumFaces();
            }
            sent += buffers ? buffers->_lastFacesSent() : 0;
        }
        M3DPaintBuffers::setBuffered(false);
        frame(plain);
        M3DPaintBuffers::setBuffered(true);
        int total = 0;
        for (int i = 0; i < 2; ++i) {
            total += painters[i]->getTotalNumVertice();
            if (painters[i]->getSkidMarksNode()->getNumVertice() > 4850) {
                art->fadeoutMarksWithIdxLength(i, 2300);
            }
        }
        vertices += total;
    }
    const double n = double(state.iterations());
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["painted/unpainted"] = ratio(painted.wall, unpainted.wall);
    state.counters["painted/unpainted_cpu"] = ratio(painted.cpu, unpainted.cpu);
    state.counters["plain/unpainted"] = ratio(plain.wall, unpainted.wall);
    state.counters["plain/unpainted_cpu"] = ratio(plain.cpu, unpainted.cpu);
    state.counters["painted_ms"] = painted.wall / n * 1000.0;
    state.counters["plain_ms"] = plain.wall / n * 1000.0;
    state.counters["unpainted_ms"] = unpainted.wall / n * 1000.0;
    state.counters["paint_vertices"] = vertices / n;
    state.counters["faces_sent/written"] = ratio(sent, written);
    state.counters["differing_pixels"] = double(differing);
    state.counters["bakes_skipped"] = art->_skippedBakes();
}

BENCHMARK(BM_DrivingSceneFrame)->Unit(benchmark::kMillisecond);
// Argument: splash quads per painter (0: tracks only; 1200: the splash lists near full too).
BENCHMARK(BM_DrivingScenePaintedOverUnpainted)->Arg(0)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrivingSceneEngineOverRaw)->Unit(benchmark::kMillisecond);

}  // namespace
