#include "SceneFilms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "BundleOutput.h"
#include "CarModel.h"
#include "ColorWorld.h"
#include "ConeLevels.h"
#include "FilmSound.h"
#include "FilmWriter.h"
#include "FontMaker.h"
#include "NavigationLevels.h"
#include "PODWriter.h"
#include "Scenery.h"
#include "engine3d/CTrivialRandomGenerator.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace bundle {

namespace {

constexpr int kW = 480, kH = 320, kTarget = 512;
constexpr float kPi = 3.14159265f;
// Names the films show in every language.
constexpr const char* kGameName = "QOR J5";
constexpr const char* kMakerName = "TRELK";
constexpr const char* kNavigationTitle = "NAVIGATION";
const char* const kWheels[] = {"Rightfrontwheel", "Leftfrontwheel", "Rightbackwheel",
                               "Leftbackwheel"};
// The driving scene's floor, its walls, the canvases under it, the sky and the land round it:
// the sets without the floor (the maker's mark, the map) stand on the background alone.
std::vector<std::string> drivingFloor() {
    std::vector<std::string> names = {"Walls", "Ground", "Ground01", "Canvas01", "Canvas02"};
    for (const std::string& name : sceneryNodes()) {
        names.push_back(name);
    }
    return names;
}
// The set's map is the first stage's, whole.
constexpr float kMapHalfX = kNavigationMapWidth * kFilmMapScale / 2;
constexpr float kMapHalfZ = kNavigationMapHeight * kFilmMapScale / 2;

// A flat quad on the floor at height y, seen from above and below, showing the picture's
// left at +x and its top at +z, the way the films' cameras see the floor. The engine puts a
// picture whose sides are not powers of two into the corner of a larger texture (bottom row
// at v 0): (us, vs) is the share of the texture it fills.
PodMesh floorQuad(float hx, float hz, float y, float us = 1, float vs = 1) {
    PodMesh m;
    m.positions = {hx, y, hz, -hx, y, hz, -hx, y, -hz, hx, y, -hz};
    m.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    m.uvSets = {{0, vs, us, vs, us, 0, 0, 0}};
    m.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return m;
}

int setMaterial(PodScene& s, const std::string& name, Rgba c, const std::string& texture = "",
                float shine = 0) {
    PodMaterial m;
    m.name = name;
    m.ambient[0] = m.diffuse[0] = c.r;
    m.ambient[1] = m.diffuse[1] = c.g;
    m.ambient[2] = m.diffuse[2] = c.b;
    m.specular[0] = m.specular[1] = m.specular[2] = shine;
    m.shininess = shine;
    if (!texture.empty()) {
        m.diffuseTexture = int(s.textures.size());
        s.textures.push_back(texture);
    }
    s.materials.push_back(m);
    return int(s.materials.size() - 1);
}

void setNode(PodScene& s, const std::string& name, int mesh, int material) {
    s.nodes.push_back(PodNode{name, PodNodeKind::Mesh, mesh, material, -1});
}

// The driving scene with what the modes add to the floor, each thing once, to be placed.
PodScene filmSet() {
    PodScene s = drivingScene();
    s.meshes.push_back(coneMesh(0.5f, 1.3f));
    const int cone = setMaterial(s, "film_cone", Rgba{1.0f, 0.45f, 0.05f, 1});
    for (int i = 0; i < kFilmCones; ++i) {
        setNode(s, "filmCone" + std::to_string(i), int(s.meshes.size() - 1), cone);
    }
    // A mesh for each ball: the engine draws every node of a mesh with the first one's material.
    for (int i = 0; i < kFilmBalls; ++i) {
        const std::string name = "filmBall" + std::to_string(i);
        s.meshes.push_back(blobFrame(1.6f, 0.2f));
        setNode(s, name, int(s.meshes.size() - 1),
                setMaterial(s, name, filmBallColour(i), "", 0.6f));
    }
    s.meshes.push_back(blobFrame(0.7f, 0));
    const int city = setMaterial(s, "film_city", Rgba{0.12f, 0.14f, 0.2f, 1}, "", 0.5f);
    for (int i = 0; i < kFilmCities; ++i) {
        setNode(s, "filmCity" + std::to_string(i), int(s.meshes.size() - 1), city);
    }
    // Floors in place of the driving floor (hidden while they show: no fight for the depth).
    s.meshes.push_back(floorQuad(25, 50, 0));
    setNode(s, "filmColourFloor", int(s.meshes.size() - 1),
            setMaterial(s, "film_colour_floor", Rgba{1.1f, 1.1f, 1.1f, 1}, "colour_floor.png"));
    s.meshes.push_back(floorQuad(kMapHalfX, kMapHalfZ, 0, kNavigationMapWidth / 1024.0f,
                                 kNavigationMapHeight / 1024.0f));
    setNode(s, "filmMap", int(s.meshes.size() - 1),
            setMaterial(s, "film_map", Rgba{1.4f, 1.4f, 1.4f, 1}, "tsmap0.png"));
    return s;
}

std::vector<std::string> setNodeNames() {
    std::vector<std::string> names = {"filmColourFloor", "filmMap"};
    for (int i = 0; i < kFilmCones; ++i) {
        names.push_back("filmCone" + std::to_string(i));
    }
    for (int i = 0; i < kFilmBalls; ++i) {
        names.push_back("filmBall" + std::to_string(i));
    }
    for (int i = 0; i < kFilmCities; ++i) {
        names.push_back("filmCity" + std::to_string(i));
    }
    return names;
}

}  // namespace

Rgba filmBallColour(int ball) {
    static const Rgba colours[kFilmBalls] = {{0.1f, 0.3f, 0.95f, 1},
                                             {0.98f, 0.78f, 0.05f, 1},
                                             {0.15f, 0.75f, 0.2f, 1},
                                             {0.6f, 0.2f, 0.8f, 1},
                                             {0.95f, 0.15f, 0.45f, 1}};
    return colours[std::clamp(ball, 0, kFilmBalls - 1)];
}

struct SceneFilmRenderer::Impl {
    bool ownDisplay = false;
    std::string oldBundle;
    M3DRoot* engine = nullptr;
    M3DCameraNode* camera = nullptr;
    M3DNode* tree = nullptr;
    M3DNode* car = nullptr;
    M3DNode* wheels[4] = {};
    std::map<std::string, M3DNode*> nodes;
    // The tyre tracks, two a stroke; the newest pair is being laid.
    std::vector<M3DSkidMarksNode*> tracks;
    bool painting = false;
    A3IVector3 last[2];
    M3DPlaneListNode* splats = nullptr;
    CTrivialRandomGenerator random{1};  // the tracks' own, so every build draws the same
    int step = 0;

    void dropPaint() {
        for (M3DSkidMarksNode* t : tracks) {
            delete t;  // leaves the render list as it goes
        }
        tracks.clear();
        painting = false;
        if (splats) {
            splats->reset();
        }
    }
};

std::unique_ptr<SceneFilmRenderer> SceneFilmRenderer::open(const std::string& bundleDir,
                                                           std::string* error) {
    std::unique_ptr<SceneFilmRenderer> r(new SceneFilmRenderer());
    r->m_impl = std::make_unique<Impl>();
    Impl& m = *r->m_impl;
    if (!platform::Display::initialized()) {
        if (!platform::Display::initialize(true)) {
            *error = "no headless GL display for the scene films";
            return nullptr;
        }
        m.ownDisplay = true;
    }
    // The set goes through a scratch model file beside the bundle's pictures.
    const std::string setFile = bundleDir + "/film_set.tmp.POD";
    if (!writePodFile(filmSet(), setFile, error)) {
        return nullptr;
    }
    m.oldBundle = platform::bundleDir();
    platform::setBundleDir(bundleDir);
    M3DResourcePackedImageData::_reset();
    m.engine = M3DRoot::Instance();
    M3DSceneNodeFactory* factory = m.engine->getSceneNodeFactory();
    m.tree = factory->createAllNodesFromFile(setFile, false);
    std::remove(setFile.c_str());
    if (!m.tree) {
        *error = "the scene films cannot load their set";
        return nullptr;
    }
    int type = 0;
    m.car = m.tree->getChildbyName("j5body", &type);
    for (int i = 0; i < 4; ++i) {
        m.wheels[i] = m.tree->getChildbyName(kWheels[i], &type);
    }
    for (const std::string& name : setNodeNames()) {
        m.nodes[name] = m.tree->getChildbyName(name, &type);
        if (!m.nodes[name]) {
            *error = "the scene films' set has no " + name;
            return nullptr;
        }
    }
    for (const std::string& name : drivingFloor()) {
        m.nodes[name] = m.tree->getChildbyName(name, &type);
        if (!m.nodes[name]) {
            *error = "the scene films' set has no " + name;
            return nullptr;
        }
    }
    if (!m.car) {
        *error = "the scene films' set has no car";
        return nullptr;
    }
    r->clearSet();
    m.splats = factory->createPlaneListNode("filmSplats", "bust_white_02.png", 400);
    m.splats->setRenderPolygonOffset(true, 1.0f, -1.0f);
    m.engine->getRenderManager()->addToExtraRenderNodeList(m.splats);
    m.camera = new M3DCameraNode(nullptr);
    m.camera->setName("film");
    m.camera->SetProjection(0.8f, float(kW), float(kH), 0.5f, 600.0f);
    m.tree->addChild(m.camera);
    M3DSceneLayer* layer =
        m.engine->getSceneManager()->createSceneLayer("film", m.tree, m.camera, M3DSLT_SCENE);
    layer->setViewport(0, 0, kW, kH);
    return r;
}

SceneFilmRenderer::~SceneFilmRenderer() {
    m_impl->dropPaint();
    delete m_impl->splats;
    if (m_impl->engine) {
        m_impl->engine->clean();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_impl->oldBundle);
    }
    if (m_impl->ownDisplay) {
        platform::Display::shutdown();
    }
}

void SceneFilmRenderer::place(const std::string& node, bool shown, float x, float z) {
    auto it = m_impl->nodes.find(node);
    if (it == m_impl->nodes.end()) {
        return;
    }
    it->second->setVisible(shown);
    if (node.starts_with("filmCone") || node.starts_with("filmBall") ||
        node.starts_with("filmCity")) {
        it->second->setTranslation(A3IVector3(x, 0, z));
    }
}

void SceneFilmRenderer::clearSet() {
    for (const std::string& name : setNodeNames()) {
        place(name, false);
    }
    showDrivingFloor(true);
    setBackground(Rgba{0.78f, 0.86f, 0.95f, 1});
    m_impl->dropPaint();
}

void SceneFilmRenderer::showDrivingFloor(bool shown) {
    for (const std::string& name : drivingFloor()) {
        place(name, shown);
    }
}

void SceneFilmRenderer::setBackground(Rgba c) {
    m_impl->engine->getRenderManager()->setBackgroundColor(A3IVector3(c.r, c.g, c.b));
}

void SceneFilmRenderer::paint(float x, float z, float heading, Rgba c) {
    Impl& m = *m_impl;
    const float fx = std::sin(heading), fz = std::cos(heading);  // forward
    const float lx = fz, lz = -fx;                                // the car's left
    if (!m.painting) {
        for (int w = 0; w < 2; ++w) {
            auto* t = m.engine->getSceneNodeFactory()->createSkidMarksNode(
                "filmTrack", "tire256.png", 2000);
            t->getUVGridGenerator()->setNumUVGrid(5, 5, 1);
            t->setRenderPolygonOffset(true, 1.0f, -0.5f);
            t->setSplitGridSize(6);
            t->setRandomGenerator(&m.random);
            m.engine->getRenderManager()->addToExtraRenderNodeList(t);
            m.tracks.push_back(t);
        }
    }
    for (int w = 0; w < 2; ++w) {
        const float side = w == 0 ? -0.743f : 0.743f;
        A3IVector3 p(x - 1.25f * fx + side * lx, 0.05f, z - 1.25f * fz + side * lz);
        const A3IVector3 d = p - m.last[w];
        if (m.painting && d.x * d.x + d.z * d.z < 0.04f) {
            continue;
        }
        A3IVector3 up(0, 1, 0);
        VECTOR4f colour{c.r, c.g, c.b, c.a};
        m.tracks[m.tracks.size() - 2 + std::size_t(w)]->add(p, up, 0.3f, colour, m.step);
        m.last[w] = p;
    }
    m.painting = true;
    ++m.step;
}

void SceneFilmRenderer::liftPaint() {
    m_impl->painting = false;
}

void SceneFilmRenderer::splat(float x, float z, float size, Rgba c) {
    A3IVector3 pos(x, 0.1f, z - size / 2), up(0, 1, 0), along(0, 0, 1);
    VECTOR4f colour{c.r, c.g, c.b, c.a};
    m_impl->splats->addPlane(pos, up, along, colour, size, size, m_impl->step);
}

bool SceneFilmRenderer::render(const CarShot& s, platform::Image& picture) {
    Impl& m = *m_impl;
    m.car->setTranslation(A3IVector3(s.carX, 0, s.carZ));
    m.car->setRotationByRadian(s.heading, 0, 0);
    for (M3DNode* wheel : m.wheels) {
        if (wheel) {
            wheel->setRotationByRadian(0, s.wheelTurn, 0);
        }
    }
    // Looking from the eye at the target, y up.
    float f[3] = {s.target[0] - s.eye[0], s.target[1] - s.eye[1], s.target[2] - s.eye[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) {
        v /= fl;
    }
    float r[3] = {-f[2], 0, f[0]};  // f x (0, 1, 0)
    const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    r[0] /= rl, r[2] /= rl;
    const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2],
                        r[0] * f[1] - r[1] * f[0]};
    MATRIXf rot;
    const float mm[16] = {r[0], r[1], r[2], 0, u[0], u[1], u[2], 0, -f[0], -f[1], -f[2], 0,
                          0,    0,    0,    1};
    std::copy(mm, mm + 16, rot.f);
    m.camera->setRotation(rot);
    m.camera->setTranslation(A3IVector3(s.eye[0], s.eye[1], s.eye[2]));

    // Twice: the first places the camera, whose view the second culls with (a shot may jump).
    m.engine->startTraversalAllLayers();
    m.engine->startTraversalAllLayers();
    M3DRenderManager* manager = m.engine->getRenderManager();
    if (!manager->startRenderToTexture(kTarget, kTarget)) {
        return false;
    }
    manager->render();
    const std::uint8_t* read = manager->renderToRGBAImage(kTarget, kTarget);
    if (read) {
        for (int y = 0; y < kH; ++y) {
            const std::uint8_t* row = read + std::size_t(kH - 1 - y) * kTarget * 4;
            for (int x = 0; x < kW; ++x) {
                std::uint8_t* d = picture.at(x, y);
                d[0] = row[x * 4], d[1] = row[x * 4 + 1], d[2] = row[x * 4 + 2], d[3] = 255;
            }
        }
    }
    manager->endRenderToTexture();
    return read != nullptr;
}

namespace {

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Text in the game's own title font (the bundle's bitmap glyphs), scaled to a height.
class FilmFont {
  public:
    bool load(const std::string& assetsDir, std::string* error) {
        auto specials = readSpecialCharacters(assetsDir + "/data/font.xml", error);
        auto font = specials ? makeFont(0, *specials, error) : std::nullopt;
        if (!font) {
            return false;
        }
        m_specials = *specials;
        m_font = std::move(*font);
        m_cell = fontInfo(0).height;
        return true;
    }
    // Width in pixels of the text at the height.
    float width(const std::string& utf8, float height) const {
        float w = 0;
        for (char32_t c : utf8ToUtf32(utf8)) {
            w += advance(c) * height / float(m_cell);
        }
        return w;
    }
    // The text with its left end at x and its cell's top at y, with a soft dark shadow.
    void draw(platform::Image& p, float x, float y, const std::string& utf8, float height, Rgba c,
              bool shadow = true) const {
        if (shadow) {
            draw(p, x + height * 0.06f, y + height * 0.06f, utf8, height,
                 Rgba{0, 0, 0, 0.6f * c.a}, false);
        }
        const float scale = height / float(m_cell);
        for (char32_t ch : utf8ToUtf32(utf8)) {
            const int code = codeOf(ch);
            if (code >= 33) {
                glyph(p, x, y, m_font.rows[std::size_t(code - 33)], scale, c);
            }
            x += advance(ch) * scale;
        }
    }
    void centred(platform::Image& p, float y, const std::string& utf8, float height, Rgba c) const {
        draw(p, (float(p.width) - width(utf8, height)) / 2, y, utf8, height, c);
    }

  private:
    int codeOf(char32_t ch) const {
        if (ch >= 33 && ch < 128) {
            return int(ch);
        }
        const auto at = m_specials.find(ch);
        return at == std::u32string::npos || at > 59 ? -1 : 128 + int(at);
    }
    float advance(char32_t ch) const {
        const int code = codeOf(ch);
        return code < 33 ? float(m_cell) * 0.3f : float(m_font.rows[std::size_t(code - 33)][2]) + 1;
    }
    // One glyph, sampled bilinearly from the font picture's alpha.
    void glyph(platform::Image& p, float x, float y, const std::array<int, 3>& row, float scale,
               Rgba c) const {
        const platform::Image& src = m_font.picture;
        const int w = int(std::ceil(float(row[2]) * scale)), h = int(std::ceil(m_cell * scale));
        for (int j = 0; j < h; ++j) {
            const int py = int(y) + j;
            if (py < 0 || py >= p.height) {
                continue;
            }
            for (int i = 0; i < w; ++i) {
                const int px = int(x) + i;
                if (px < 0 || px >= p.width) {
                    continue;
                }
                const float sx = (float(i) + 0.5f) / scale - 0.5f,
                            sy = (float(j) + 0.5f) / scale - 0.5f;
                const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
                const float fx = sx - float(x0), fy = sy - float(y0);
                auto alpha = [&](int gx, int gy) {
                    if (gx < 0 || gy < 0 || gx >= row[2] || gy >= m_cell) {
                        return 0.0f;
                    }
                    return float(src.at(row[0] + gx, row[1] + gy)[3]) / 255.0f;
                };
                const float a = (alpha(x0, y0) * (1 - fx) + alpha(x0 + 1, y0) * fx) * (1 - fy) +
                                (alpha(x0, y0 + 1) * (1 - fx) + alpha(x0 + 1, y0 + 1) * fx) * fy;
                Raster(p).blend(px, py, c, a);
            }
        }
    }

    BitmapFont m_font;
    std::u32string m_specials;
    int m_cell = 22;
};

// A band across the picture under a title.
void band(platform::Image& p, float y, float height, float alpha) {
    Raster(p).rect(0, y, float(kW), height, 0, Rgba{0, 0, 0, 0.55f * alpha});
}

// A title centred over a band, faded in by alpha; y is the band's top.
void title(platform::Image& p, const FilmFont& font, const std::string& text, float size,
           float alpha, float y = 236) {
    if (alpha <= 0) {
        return;
    }
    band(p, y, size * 1.6f, alpha);
    font.centred(p, y + size * 0.3f, text, size, Rgba{1, 1, 1, alpha});
}

void fade(platform::Image& p, float keep) {
    if (keep >= 1) {
        return;
    }
    keep = std::max(0.0f, keep);
    for (std::size_t k = 0; k < p.pixels.size(); k += 4) {
        for (int c = 0; c < 3; ++c) {
            p.pixels[k + c] = std::uint8_t(float(p.pixels[k + c]) * keep);
        }
    }
}

// The camera looking at the car from behind, `back` units behind and `up` above.
void chase(CarShot& s, float back, float up, float ahead = 2) {
    const float fx = std::sin(s.heading), fz = std::cos(s.heading);
    s.eye[0] = s.carX - back * fx, s.eye[1] = up, s.eye[2] = s.carZ - back * fz;
    s.target[0] = s.carX + ahead * fx, s.target[1] = 0.8f, s.target[2] = s.carZ + ahead * fz;
}

// The opening: the car comes down the road towards a low camera, passes it, and the camera
// turns to follow; the name comes up at the end.
CarShot openingShot(int i, int frames) {
    const float t = float(i) / float(frames - 1);
    CarShot s;
    s.carZ = -30 + 52 * (t - 0.25f * smooth((t - 0.6f) / 0.4f));
    s.carX = 0;
    s.heading = 0;
    s.wheelTurn = s.carZ / 0.6f;
    const float swing = smooth((t - 0.35f) / 0.5f);
    s.eye[0] = 4.5f - 1.5f * swing;
    s.eye[1] = 1.0f + 1.6f * swing;
    s.eye[2] = 6.0f + 14.0f * swing;
    s.target[0] = s.carX;
    s.target[1] = 0.8f;
    s.target[2] = s.carZ + 1.0f;
    return s;
}

// The media film: round a wide circle, seen from behind, from the side and from above.
CarShot mediaShot(int i, int frames) {
    const float t = float(i) / float(frames - 1);
    const float angle = 2 * kPi * 0.9f * t;
    const float radius = 20;
    CarShot s;
    s.carX = radius * std::cos(angle);
    s.carZ = radius * std::sin(angle);
    s.heading = -angle;  // driving anticlockwise seen from above, tangent to the circle
    s.wheelTurn = angle * radius / 0.6f;
    const float fx = -std::sin(angle), fz = std::cos(angle);  // the car's forward
    const int part = std::min(2, int(t * 3));
    if (part == 0) {
        chase(s, 7, 2.6f, 0);
    } else if (part == 1) {  // alongside, on the inside of the turn (outside, the kerb is near)
        s.eye[0] = s.carX * 0.7f + 2 * fx, s.eye[1] = 1.3f, s.eye[2] = s.carZ * 0.7f + 2 * fz;
    } else {  // from above the circle
        s.eye[0] = s.carX * 0.4f, s.eye[1] = 16, s.eye[2] = s.carZ * 0.4f - 6;
    }
    s.target[0] = s.carX, s.target[1] = 0.7f, s.target[2] = s.carZ;
    return s;
}

// The paint of free driving: the colour goes round the colour wheel, a turn in eight seconds.
Rgba driftingPaint(float t) {
    const float h = std::fmod(t / 8.0f, 1.0f) * 6;
    auto channel = [h](float offset) {
        const float k = std::fmod(h + offset, 6.0f);
        return std::clamp(std::min(k, 4 - k), 0.0f, 1.0f) * 0.85f + 0.1f;
    };
    return Rgba{channel(5), channel(3), channel(1), 0.9f};
}

// The parts of the mode films. Each starts on a cleared set (begin) and is then shown at
// growing times t (seconds from its start), laying its paint as the car goes.

// Free driving: the car swings down the floor painting it, seen from behind.
struct DrivingPart {
    void begin(SceneFilmRenderer& r) { r.clearSet(); }
    CarShot at(SceneFilmRenderer& r, float t) {
        CarShot s;
        s.carZ = -40 + 11 * t;
        s.carX = 5 * std::sin(t * 1.3f - 1.0f);
        const float dx = 5 * 1.3f * std::cos(t * 1.3f - 1.0f), dz = 11;
        s.heading = std::atan2(dx, dz);
        s.wheelTurn = s.carZ / 0.6f;
        chase(s, 8, 3);
        s.eye[0] = s.carX - 3.5f * std::sin(s.heading);
        r.paint(s.carX, s.carZ, s.heading, driftingPaint(t));
        return s;
    }
};

// The cone challenge: the car weaves through a line of cones, seen from above and behind.
struct ConesPart {
    static constexpr float kSpeed = 8, kSwing = 1.6f, kWide = 3.5f;
    static float coneZ(int k) { return -10 + kSpeed * ((0.5f + float(k)) * kPi / kSwing); }
    void begin(SceneFilmRenderer& r) {
        r.clearSet();
        for (int k = 0; k < kFilmCones; ++k) {
            r.place("filmCone" + std::to_string(k), true, 0, coneZ(k));
        }
    }
    CarShot at(SceneFilmRenderer& r, float t) {
        CarShot s;
        s.carZ = -10 + kSpeed * t;
        s.carX = kWide * std::sin(t * kSwing);
        s.heading = std::atan2(kWide * kSwing * std::cos(t * kSwing), kSpeed);
        s.wheelTurn = s.carZ / 0.6f;
        s.eye[0] = 0, s.eye[1] = 9, s.eye[2] = s.carZ - 11;
        s.target[0] = 0, s.target[1] = 0, s.target[2] = s.carZ + 5;
        r.paint(s.carX, s.carZ, s.heading, Rgba{0.15f, 0.15f, 0.18f, 0.8f});
        return s;
    }
};

// Colour mode: on the colour floor the car draws a figure of eight round two balls, each loop
// in the ball's colour; a ball bursts into a splat of its colour when its loop closes.
struct ColourPart {
    float loop = 2.2f;  // seconds a loop
    static constexpr float kRadius = 6;
    bool burst[2] = {};
    static int ball(int k) { return k == 0 ? 0 : 1; }
    void begin(SceneFilmRenderer& r) {
        r.clearSet();
        r.place("Ground", false);
        r.place("filmColourFloor", true);
        r.place("filmBall0", true, -kRadius, 0);
        r.place("filmBall1", true, kRadius, 0);
        r.place("filmBall2", true, -4, 16);
        burst[0] = burst[1] = false;
    }
    CarShot at(SceneFilmRenderer& r, float t) {
        CarShot s;
        const int k = std::min(1, int(t / loop));
        const float a = 2 * kPi * std::min(t / loop - float(k), k == 1 ? 1.4f : 1.0f);
        // Loop 0 anticlockwise round (-R, 0), loop 1 clockwise round (R, 0), both through the
        // middle heading +z.
        const float side = k == 0 ? -1.0f : 1.0f;
        s.carX = side * kRadius * (1 - std::cos(a));
        s.carZ = kRadius * std::sin(a);
        s.heading = std::atan2(side * std::sin(a), std::cos(a));
        s.wheelTurn = (t / loop) * 2 * kPi * kRadius / 0.6f;
        const Rgba ink = filmBallColour(ball(k));
        if (a >= 2 * kPi * 0.97f && !burst[k]) {
            burst[k] = true;
            const float cx = side * kRadius;
            r.place("filmBall" + std::to_string(ball(k)), false);
            r.splat(cx, 0, 7, ink);
            for (int d = 0; d < 5; ++d) {
                const float ang = float(d) * 1.26f + float(k);
                r.splat(cx + 4.6f * std::cos(ang), 4.6f * std::sin(ang), 1.6f, ink);
            }
            r.liftPaint();
        }
        if (k == 1 && !burst[0]) {  // a frame late: the first ball still goes
            burst[0] = true;
            r.place("filmBall0", false);
            r.splat(-kRadius, 0, 7, filmBallColour(0));
        }
        if (!burst[k]) {
            r.paint(s.carX, s.carZ, s.heading, Rgba{ink.r, ink.g, ink.b, 0.9f});
        }
        const float sway = std::sin(t * 0.4f);
        s.eye[0] = 6 * sway, s.eye[1] = 19, s.eye[2] = -17;
        s.target[0] = 2 * sway, s.target[1] = 0, s.target[2] = 1.5f;
        return s;
    }
};

// Navigation: the car drives the first map's shortest round trip over the map, leaving its
// track, and the camera rises until the whole map and the tour are in sight.
struct NavigationPart {
    float travel = 4;  // seconds for the whole trip
    std::vector<std::array<float, 2>> stops;
    float length = 0;
    NavigationPart() {
        const NavigationLevel level = navigationLevel(0, 0);
        for (std::size_t i = 0; i <= level.tour.size(); ++i) {
            const CityPoint& c = level.cities[std::size_t(level.tour[i % level.tour.size()])];
            stops.push_back({kMapHalfX - c.x * kFilmMapScale, kMapHalfZ - c.y * kFilmMapScale});
        }
        for (std::size_t i = 1; i < stops.size(); ++i) {
            length += std::hypot(stops[i][0] - stops[i - 1][0], stops[i][1] - stops[i - 1][1]);
        }
    }
    void begin(SceneFilmRenderer& r) {
        r.clearSet();
        r.showDrivingFloor(false);
        r.place("filmMap", true);
        for (std::size_t i = 0; i + 1 < stops.size() && int(i) < kFilmCities; ++i) {
            r.place("filmCity" + std::to_string(i), true, stops[i][0], stops[i][1]);
        }
    }
    CarShot at(SceneFilmRenderer& r, float t) {
        CarShot s;
        float along = length * smooth(t / travel * 0.92f + 0.04f);
        if (t <= 0) {
            along = 0;
        }
        std::size_t leg = 1;
        float legLength = 0;
        for (; leg < stops.size(); ++leg) {
            legLength = std::hypot(stops[leg][0] - stops[leg - 1][0],
                                   stops[leg][1] - stops[leg - 1][1]);
            if (along <= legLength || leg + 1 == stops.size()) {
                break;
            }
            along -= legLength;
        }
        const float k = legLength > 0 ? std::min(1.0f, along / legLength) : 1.0f;
        const auto& a = stops[leg - 1];
        const auto& b = stops[leg];
        s.carX = a[0] + (b[0] - a[0]) * k;
        s.carZ = a[1] + (b[1] - a[1]) * k;
        s.heading = std::atan2(b[0] - a[0], b[1] - a[1]);
        s.wheelTurn = (along + float(leg) * 10) / 0.6f;
        r.paint(s.carX, s.carZ, s.heading, Rgba{1.0f, 0.35f, 0.13f, 0.95f});
        // From behind the car up to the whole map.
        const float rise = smooth(t / (travel * 1.1f));
        CarShot c = s;
        chase(c, 12, 7);
        for (int i = 0; i < 3; ++i) {
            const float top[3] = {0, 78, -1.5f}, look[3] = {0, 0, 0};
            s.eye[i] = c.eye[i] + (top[i] - c.eye[i]) * rise;
            s.target[i] = c.target[i] + (look[i] - c.target[i]) * rise;
        }
        return s;
    }
};

// The tutorial: how each mode is played, one part after another, each with its caption.
struct Tutorial {
    static constexpr int kFps = 15;
    static constexpr int kPart = 6 * kFps;  // six seconds a part
    static constexpr int kFrames = 4 * kPart;
    bool german;
    SceneFilmRenderer& renderer;
    const FilmFont& font;
    bool drawn = true;
    DrivingPart drivingPart;
    ConesPart conesPart;
    ColourPart colourPart{3.0f};

    FilmTexts texts;

    Tutorial(bool de, SceneFilmRenderer& r, const FilmFont& f)
        : german(de), renderer(r), font(f), texts(filmTexts(de)) {}

    // Overlays that stay the same from frame to frame, drawn once on a clear picture and laid
    // over each frame.
    std::map<std::string, platform::Image> layers;

    static void over(platform::Image& p, const platform::Image& layer) {
        for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
            const int a = layer.pixels[i + 3];
            if (a == 0) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                p.pixels[i + c] = std::uint8_t((layer.pixels[i + c] * a + p.pixels[i + c] * (255 - a) + 127) / 255);
            }
        }
    }
    const platform::Image& layer(const std::string& key,
                                 const std::function<void(platform::Image&)>& draw) {
        auto it = layers.find(key);
        if (it == layers.end()) {
            platform::Image image(kW, kH);
            image.fill(0, 0, 0, 0);
            draw(image);
            it = layers.emplace(key, std::move(image)).first;
        }
        return it->second;
    }

    void caption(platform::Image& p, const FilmTexts::Caption& c) {
        const std::string& head = c.head;
        const std::string& line = c.line;
        over(p, layer(head, [&](platform::Image& im) {
                 Raster(im).rect(0, 0, float(kW), 56, 0, Rgba{0, 0, 0, 0.6f});
                 font.draw(im, 14, 6, head, 22, Rgba{1, 0.75f, 0.2f, 1}, false);
                 font.draw(im, 14, 32, line, 16, Rgba{1, 1, 1, 1}, false);
             }));
    }
    // The pedals at the bottom corners and the tilt bar between them, as the game shows them.
    void controls(platform::Image& p, bool gas, bool brake, float tilt) {
        const std::string key = std::string("pedals") + (gas ? "G" : "") + (brake ? "B" : "");
        over(p, layer(key, [&](platform::Image& im) {
                 Raster r(im);
                 const Rgba on{1, 0.55f, 0.1f, 0.95f}, off{0.2f, 0.2f, 0.25f, 0.8f};
                 r.rect(12, 250, 56, 60, 8, brake ? on : off);
                 font.draw(im, 40 - font.width(texts.brake, 13) / 2, 273, texts.brake, 13,
                           Rgba{1, 1, 1, 1}, false);
                 r.rect(412, 250, 56, 60, 8, gas ? on : off);
                 font.draw(im, 440 - font.width(texts.gas, 15) / 2, 272, texts.gas, 15,
                           Rgba{1, 1, 1, 1}, false);
                 r.rect(140, 292, 200, 10, 5, Rgba{0.2f, 0.2f, 0.25f, 0.7f});
             }));
        Raster r(p);
        r.circle(240 + 90 * std::clamp(tilt, -1.0f, 1.0f), 297, 9, Rgba{1, 0.55f, 0.1f, 1});
    }

    void driving(int i, platform::Image& p) {
        const float t = float(i) / float(kFps);
        if (i == 0) {
            drivingPart.begin(renderer);
        }
        drawn = renderer.render(drivingPart.at(renderer, t), p) && drawn;
        controls(p, t < 5.0f, t >= 5.0f, -std::sin(t * 1.3f));
        caption(p, texts.tutorial[0]);
    }

    void cones(int i, platform::Image& p) {
        const float t = float(i) / float(kFps);
        if (i == 0) {
            conesPart.begin(renderer);
        }
        drawn = renderer.render(conesPart.at(renderer, t), p) && drawn;
        controls(p, true, false, std::cos(t * ConesPart::kSwing));
        caption(p, texts.tutorial[1]);
    }

    void colours(int i, platform::Image& p) {
        const float t = float(i) / float(kFps);
        if (i == 0) {
            colourPart.begin(renderer);
        }
        drawn = renderer.render(colourPart.at(renderer, t), p) && drawn;
        controls(p, true, false, -0.6f);
        caption(p, texts.tutorial[2]);
    }

    void navigation(int i, platform::Image& p) {
        paintNavigationFilm(i, kPart, p);
        caption(p, texts.tutorial[3]);
    }

    void paint(int i, platform::Image& p) {
        const int part = i / kPart, at = i % kPart;
        if (part == 0) {
            driving(at, p);
        } else if (part == 1) {
            cones(at, p);
        } else if (part == 2) {
            colours(at, p);
        } else {
            navigation(at, p);
        }
        // A short fade through black between the parts.
        fade(p, float(std::min(at, kPart - 1 - at)) / 5.0f);
    }
};

// The full-length film: the modes one after another, each with its name in the caption strip,
// and the car's name at the end.
struct FullLength {
    static constexpr int kFps = 15;
    static constexpr int kPart = 40;  // 2.67 s a mode
    static constexpr int kEnd = 20;
    static constexpr int kFrames = 4 * kPart + kEnd;
    bool german;
    SceneFilmRenderer& renderer;
    const FilmFont& font;
    bool drawn = true;
    DrivingPart drivingPart;
    ConesPart conesPart;
    ColourPart colourPart{1.2f};
    NavigationPart navigationPart;
    FilmTexts texts;

    FullLength(bool de, SceneFilmRenderer& r, const FilmFont& f)
        : german(de), renderer(r), font(f), texts(filmTexts(de)) {
        navigationPart.travel = 2.2f;
    }

    void paint(int i, platform::Image& p) {
        const int part = std::min(4, i / kPart), at = i - part * kPart;
        const float t = float(at) / float(kFps);
        // A part begins on its first frame.
        const auto play = [&](auto& piece) {
            if (at == 0) {
                piece.begin(renderer);
            }
            return piece.at(renderer, t);
        };
        CarShot s;
        if (part == 0) {
            s = play(drivingPart);
        } else if (part == 1) {
            s = play(conesPart);
        } else if (part == 2) {
            s = play(colourPart);
        } else if (part == 3) {
            s = play(navigationPart);
        } else {  // the end: the map's tour from above, the car's name over it
            s = navigationPart.at(renderer, 2.9f + t * 0.2f);
        }
        drawn = renderer.render(s, p) && drawn;
        if (part < 4) {
            // The mode's name in the caption strip of the media page's films.
            const float in = smooth(float(at - 4) / 8.0f) * smooth(float(kPart - 6 - at) / 8.0f);
            fade(p, float(std::min(at, kPart - 1 - at)) / 4.0f);
            band(p, 290, 30, 1);
            font.centred(p, 294, texts.modes[part], 19, Rgba{1, 1, 1, in});
        } else {
            fade(p, float(at) / 4.0f);
            title(p, font, kGameName, 40, smooth(float(at - 3) / 8.0f), 120);
            font.centred(p, 190, texts.slogan, 18, Rgba{1, 1, 1, smooth(float(at - 8) / 8.0f)});
        }
    }
};

bool encode(BundleOutput& out, const std::string& name, FilmRecipe recipe, std::string* error) {
    const std::string temp = out.path(name + ".tmp");
    recipe.sound = filmSound(name, double(recipe.frames) / recipe.fps);
    const bool written = writeFilm(temp, recipe, error);
    auto bytes = written ? platform::readFile(temp, platform::bounds::kFilm) : std::nullopt;
    std::remove(temp.c_str());
    if (!bytes) {
        if (written) {
            *error = "cannot read the encoded film";
        }
        *error = name + ": " + *error;
        return false;
    }
    return out.put(name, *bytes, error);
}

// A film told in English and in German, each made by `Film(german, renderer, font)`.
template <class Film>
bool encodeInBothLanguages(BundleOutput& out, SceneFilmRenderer& renderer, const FilmFont& font,
                           const char* english, const char* german, bool& drawn,
                           std::string* error) {
    for (bool inGerman : {false, true}) {
        Film film(inGerman, renderer, font);
        FilmRecipe recipe;
        recipe.frames = Film::kFrames;
        recipe.fps = Film::kFps;
        recipe.bitRate = 250000;
        recipe.paint = [&](int i, platform::Image& p) { film.paint(i, p); };
        if (!encode(out, inGerman ? german : english, recipe, error)) {
            return false;
        }
        drawn = drawn && film.drawn;
    }
    return true;
}

// Three paint dots in the balls' colours over a band: the colour mode's title, in no language.
void paintMark(platform::Image& p, float alpha, float y = 236) {
    if (alpha <= 0) {
        return;
    }
    band(p, y, 44, alpha);
    Raster r(p);
    for (int k = 0; k < 3; ++k) {
        Rgba c = filmBallColour(k);
        c.a = alpha;
        r.circle(240 + 34 * float(k - 1), y + 22, 13, c);
    }
}

// A mode's intro film: the part played from its start, the mode's name (or, without one, the
// paint mark) fading in from `titleAt` seconds.
template <class Part>
FilmRecipe introFilm(Part& part, SceneFilmRenderer& renderer, const FilmFont& font, bool& drawn,
                     int frames, const char* name, float size, float titleAt) {
    FilmRecipe film;
    film.frames = frames;
    film.bitRate = 300000;
    const int fps = film.fps;
    film.paint = [&part, &renderer, &font, &drawn, fps, name, size, titleAt](int i,
                                                                             platform::Image& p) {
        if (i == 0) {
            part.begin(renderer);
        }
        const float t = float(i) / float(fps);
        drawn = renderer.render(part.at(renderer, t), p) && drawn;
        const float alpha = smooth((t - titleAt) / 0.4f);
        if (name) {
            title(p, font, name, size, alpha, 236);
        } else {
            paintMark(p, alpha);
        }
    };
    return film;
}

}  // namespace

FilmTexts filmTexts(bool german) {
    FilmTexts t;
    if (german) {
        t.tutorial[0] = {"FAHREN", "Neige das Gerät zum Lenken, halte GAS zum Fahren."};
        t.tutorial[1] = {"PYLONEN", "Fahre um die Pylonen und parke in der Bucht."};
        t.tutorial[2] = {"FARBMODUS", "Umkreise eine Kugel mit deiner Spur, dann platzt sie."};
        t.tutorial[3] = {"NAVIGATION", "Tippe die Städte an: der kürzeste Rundweg gewinnt."};
        t.brake = "BREMSE";
        t.modes[0] = "FREIE FAHRT";
        t.modes[1] = "PYLONEN";
        t.modes[2] = "FARBMODUS";
        t.slogan = "Fahr ihn, mal mit ihm.";
    } else {
        t.tutorial[0] = {"DRIVE", "Tilt the device to steer, hold GAS to drive."};
        t.tutorial[1] = {"CONES", "Weave round the cones, then park in the bay."};
        t.tutorial[2] = {"COLOUR MODE", "Circle a ball with your track to burst it."};
        t.tutorial[3] = {"NAVIGATION", "Tap the cities in turn: the shortest round trip wins."};
        t.brake = "BRAKE";
        t.modes[0] = "FREE DRIVING";
        t.modes[1] = "CONES";
        t.modes[2] = "COLOUR MODE";
        t.slogan = "Drive it, paint with it.";
    }
    t.gas = "GAS";
    t.modes[3] = kNavigationTitle;
    return t;
}

std::vector<std::string> filmWords(bool german) {
    const FilmTexts t = filmTexts(german);
    std::vector<std::string> words = {kGameName, kMakerName, kNavigationTitle, t.brake, t.gas,
                                      t.slogan};
    for (const auto& c : t.tutorial) {
        words.push_back(c.head);
        words.push_back(c.line);
    }
    for (const auto& m : t.modes) {
        words.push_back(m);
    }
    return words;
}

bool makeSceneFilms(const std::string& assetsDir, BundleOutput& out, std::string* error) {
    FilmFont font;
    if (!font.load(assetsDir, error)) {
        *error = "the films' font: " + *error;
        return false;
    }
    auto renderer = SceneFilmRenderer::open(out.dir(), error);
    if (!renderer) {
        return false;
    }
    bool drawn = true;
    FilmRecipe opening;
    opening.frames = 100;
    opening.bitRate = 400000;
    opening.paint = [&](int i, platform::Image& p) {
        if (i == 0) {
            renderer->clearSet();
        }
        const CarShot s = openingShot(i, opening.frames);
        renderer->paint(s.carX, s.carZ, s.heading, Rgba{0.75f, 0.05f, 0.05f, 0.5f});
        drawn = renderer->render(s, p) && drawn;
        title(p, font, kGameName, 40, smooth(float(i - 70) / 15.0f), 236);
    };
    if (!encode(out, "j5_logo_opening.m4v", opening, error)) {
        return false;
    }
    // The maker's mark: seen from above on the mark's dark ground, the car draws an orange
    // ring and drives off; the name comes up inside the ring.
    FilmRecipe logo;
    logo.frames = 40;
    logo.bitRate = 300000;
    logo.paint = [&](int i, platform::Image& p) {
        if (i == 0) {
            renderer->clearSet();
            renderer->showDrivingFloor(false);
            renderer->setBackground(Rgba{0.07f, 0.08f, 0.11f, 1});
        }
        const float t = float(i) / float(logo.fps), draw = 1.0f;
        const float a = 2 * kPi * 1.04f * std::min(1.0f, t / draw);
        CarShot s;
        const float ring = 7;
        s.carX = ring * std::cos(a), s.carZ = ring * std::sin(a);
        s.heading = -a;
        if (t > draw) {  // away, straight on
            const float off = (t - draw) * (t - draw) * 30;
            s.carX -= off * std::sin(a);
            s.carZ += off * std::cos(a);
        } else {
            renderer->paint(s.carX, s.carZ, s.heading, Rgba{0.96f, 0.47f, 0.12f, 1});
        }
        s.wheelTurn = t * 30;
        s.eye[0] = 0, s.eye[1] = 26, s.eye[2] = -0.5f;
        s.target[0] = 0, s.target[1] = 0, s.target[2] = 0;
        drawn = renderer->render(s, p) && drawn;
        const float name = smooth((t - 1.15f) / 0.4f);
        if (name > 0) {
            font.centred(p, 160 - 24, kMakerName, 48, Rgba{1, 1, 1, name});
        }
    };
    if (!encode(out, "trelklogo_fullscreen.m4v", logo, error)) {
        return false;
    }
    FilmRecipe media;
    media.frames = 80;
    media.bitRate = 400000;
    media.paint = [&](int i, platform::Image& p) {
        if (i == 0) {
            renderer->clearSet();
        }
        const CarShot s = mediaShot(i, media.frames);
        renderer->paint(s.carX, s.carZ, s.heading, driftingPaint(float(i) / 20.0f));
        drawn = renderer->render(s, p) && drawn;
        // The caption strip, as the making-of films have it; one film for every language, so
        // only the name.
        band(p, 290, 30, 1);
        font.draw(p, 12, 294, kGameName, 19, Rgba{1, 1, 1, 1});
    };
    if (!encode(out, "qor_j5.m4v", media, error)) {
        return false;
    }
    if (!encodeInBothLanguages<Tutorial>(out, *renderer, font, "qorEN_tutorial.m4v",
                                          "qorDe_tutorial.m4v", drawn, error)) {
        return false;
    }
    // The colour mode's intro: a ball bursts, the car goes on to the next, the mode's name.
    ColourPart colour{1.4f};
    if (!encode(out, "color_ur_world.m4v",
                introFilm(colour, *renderer, font, drawn, 50, nullptr, 28, 1.6f),
                error)) {
        return false;
    }
    // The navigation intro: the round trip over the map, then the mode's name.
    NavigationPart navigation;
    navigation.travel = 2.4f;
    if (!encode(out, "traveling_j5_man.m4v",
                introFilm(navigation, *renderer, font, drawn, 60, kNavigationTitle, 30, 2.2f),
                error)) {
        return false;
    }
    if (!encodeInBothLanguages<FullLength>(out, *renderer, font, "full_lenght_eng.m4v",
                                            "full_lenght_ger.m4v", drawn, error)) {
        return false;
    }
    if (!drawn) {
        *error = "the scene films could not be drawn off screen";
        return false;
    }
    return true;
}

}  // namespace bundle
