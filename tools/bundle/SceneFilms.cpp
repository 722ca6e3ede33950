#include "SceneFilms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "BundleOutput.h"
#include "FilmSound.h"
#include "FilmWriter.h"
#include "NavigationLevels.h"
#include "Raster.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "platform/Display.h"
#include "platform/Files.h"

namespace bundle {

namespace {

constexpr int kW = 480, kH = 320, kTarget = 512;
constexpr float kPi = 3.14159265f;
const char* const kModel = "j5_ingame_v02_big.POD";
const char* const kWheels[] = {"Rightfrontwheel", "Leftfrontwheel", "Rightbackwheel",
                               "Leftbackwheel"};

}  // namespace

struct SceneFilmRenderer::Impl {
    bool ownDisplay = false;
    std::string oldBundle;
    M3DRoot* engine = nullptr;
    M3DCameraNode* camera = nullptr;
    M3DNode* car = nullptr;
    M3DNode* wheels[4] = {};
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
    m.oldBundle = platform::bundleDir();
    platform::setBundleDir(bundleDir);
    M3DResourcePackedImageData::_reset();
    m.engine = M3DRoot::Instance();
    M3DNode* tree =
        m.engine->getSceneNodeFactory()->createAllNodesFromFile(bundleDir + "/" + kModel, false);
    if (!tree) {
        *error = std::string("the scene films cannot load ") + kModel;
        return nullptr;
    }
    int type = 0;
    m.car = tree->getChildbyName("j5body", &type);
    for (int i = 0; i < 4; ++i) {
        m.wheels[i] = tree->getChildbyName(kWheels[i], &type);
    }
    if (!m.car) {
        *error = std::string(kModel) + " has no car for the scene films";
        return nullptr;
    }
    m.camera = new M3DCameraNode(nullptr);
    m.camera->setName("film");
    m.camera->SetProjection(0.8f, float(kW), float(kH), 0.5f, 600.0f);
    tree->addChild(m.camera);
    M3DSceneLayer* layer =
        m.engine->getSceneManager()->createSceneLayer("film", tree, m.camera, M3DSLT_SCENE);
    layer->setViewport(0, 0, kW, kH);
    m.engine->getRenderManager()->setBackgroundColor(A3IVector3(0.78f, 0.86f, 0.95f));
    return r;
}

SceneFilmRenderer::~SceneFilmRenderer() {
    if (m_impl->engine) {
        m_impl->engine->clean();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_impl->oldBundle);
    }
    if (m_impl->ownDisplay) {
        platform::Display::shutdown();
    }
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

// A title over the lower part of the picture, faded in by `alpha`.
void title(platform::Image& p, const std::string& text, int size, float alpha, float y = 250) {
    if (alpha <= 0) {
        return;
    }
    Raster r(p);
    r.rect(0, y - size * 1.1f, float(kW), size * 1.6f, 0, Rgba{0, 0, 0, 0.55f * alpha});
    r.text((kW - float(Raster::textWidth(text, size))) / 2, y, text, size, Rgba{1, 1, 1, alpha});
}

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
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
    const float radius = 24;
    CarShot s;
    s.carX = radius * std::cos(angle);
    s.carZ = radius * std::sin(angle);
    s.heading = -angle;  // driving anticlockwise seen from above, tangent to the circle
    s.wheelTurn = angle * radius / 0.6f;
    const float fx = -std::sin(angle), fz = std::cos(angle);  // the car's forward
    const int part = std::min(2, int(t * 3));
    if (part == 0) {  // chase
        s.eye[0] = s.carX - 7 * fx, s.eye[1] = 2.6f, s.eye[2] = s.carZ - 7 * fz;
    } else if (part == 1) {  // alongside, on the outside of the turn
        s.eye[0] = s.carX * 1.3f + 2 * fx, s.eye[1] = 1.3f, s.eye[2] = s.carZ * 1.3f + 2 * fz;
    } else {  // from above the circle
        s.eye[0] = s.carX * 0.4f, s.eye[1] = 16, s.eye[2] = s.carZ * 0.4f - 6;
    }
    s.target[0] = s.carX, s.target[1] = 0.7f, s.target[2] = s.carZ;
    return s;
}

// Where a world point lands in the shot's picture (top row first), and the pixels a unit
// measures there; false behind the camera.
bool project(const CarShot& s, const float w[3], float& x, float& y, float& unit) {
    float f[3] = {s.target[0] - s.eye[0], s.target[1] - s.eye[1], s.target[2] - s.eye[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) {
        v /= fl;
    }
    float r[3] = {-f[2], 0, f[0]};
    const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    r[0] /= rl, r[2] /= rl;
    const float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2],
                        r[0] * f[1] - r[1] * f[0]};
    const float d[3] = {w[0] - s.eye[0], w[1] - s.eye[1], w[2] - s.eye[2]};
    const float depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
    if (depth < 0.5f) {
        return false;
    }
    const float t = 1 / std::tan(0.8f / 2);
    const float sx = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / depth * t * kH / kW;
    const float sy = (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / depth * t;
    x = (sx + 1) * 0.5f * kW;
    y = (1 - sy) * 0.5f * kH;
    unit = t * kH * 0.5f / depth;
    return true;
}

// The tutorial: how each mode is played, one part after another, each with its caption.
struct Tutorial {
    static constexpr int kFps = 15;
    static constexpr int kPart = 6 * kFps;  // six seconds a part
    static constexpr int kFrames = 4 * kPart;
    bool german;
    SceneFilmRenderer& renderer;
    bool drawn = true;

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
                                 const std::function<void(Raster&)>& draw) {
        auto it = layers.find(key);
        if (it == layers.end()) {
            platform::Image image(kW, kH);
            image.fill(0, 0, 0, 0);
            Raster r(image);
            draw(r);
            it = layers.emplace(key, std::move(image)).first;
        }
        return it->second;
    }

    void caption(platform::Image& p, const std::string& head, const std::string& line) {
        over(p, layer(head, [&](Raster& r) {
                 r.rect(0, 0, float(kW), 56, 0, Rgba{0, 0, 0, 0.6f});
                 r.text(14, 24, head, 18, Rgba{1, 0.75f, 0.2f, 1});
                 r.text(14, 46, line, 15, Rgba{1, 1, 1, 1}, false);
             }));
    }
    // The pedals at the bottom corners and the tilt bar between them, as the game shows them.
    void controls(platform::Image& p, bool gas, bool brake, float tilt) {
        const std::string key = std::string("pedals") + (gas ? "G" : "") + (brake ? "B" : "");
        over(p, layer(key, [&](Raster& r) {
                 const Rgba on{1, 0.55f, 0.1f, 0.95f}, off{0.2f, 0.2f, 0.25f, 0.8f};
                 r.rect(12, 250, 56, 60, 8, brake ? on : off);
                 const std::string brakeLabel = german ? "BREMSE" : "BRAKE";
                 r.text(40 - float(Raster::textWidth(brakeLabel, 10)) / 2, 286, brakeLabel, 10,
                        Rgba{1, 1, 1, 1});
                 r.rect(412, 250, 56, 60, 8, gas ? on : off);
                 r.text(440 - float(Raster::textWidth("GAS", 12)) / 2, 286, "GAS", 12,
                        Rgba{1, 1, 1, 1});
                 r.rect(140, 292, 200, 10, 5, Rgba{0.2f, 0.2f, 0.25f, 0.7f});
             }));
        Raster r(p);
        r.circle(240 + 90 * std::clamp(tilt, -1.0f, 1.0f), 297, 9, Rgba{1, 0.55f, 0.1f, 1});
    }

    void driving(int i, platform::Image& p) {
        const float t = float(i) / float(kFps);
        CarShot s;
        const float sway = std::sin(t * 1.3f);
        s.carZ = -40 + 11 * t;
        s.carX = 4 * std::sin(t * 1.3f - 1.0f);
        const float dx = 4 * 1.3f * std::cos(t * 1.3f - 1.0f), dz = 11;
        s.heading = std::atan2(dx, dz);
        s.wheelTurn = s.carZ / 0.6f;
        s.eye[0] = s.carX - 7 * std::sin(s.heading) * 0.5f, s.eye[1] = 3, s.eye[2] = s.carZ - 8;
        s.target[0] = s.carX, s.target[1] = 0.8f, s.target[2] = s.carZ + 2;
        drawn = renderer.render(s, p) && drawn;
        controls(p, t < 5.0f, t >= 5.0f, -sway);
        if (german) {
            caption(p, "FAHREN", "Neige das Geraet zum Lenken, halte GAS zum Fahren.");
        } else {
            caption(p, "DRIVE", "Tilt the device to steer, hold GAS to drive.");
        }
    }

    void cones(int i, platform::Image& p) {
        const float t = float(i) / float(kFps);
        CarShot s;
        // Round three markers laid out on the floor, left, right, left.
        s.carZ = -10 + 8 * t;
        s.carX = 3.5f * std::sin(t * 1.6f);
        s.heading = std::atan2(3.5f * 1.6f * std::cos(t * 1.6f), 8.0f);
        s.wheelTurn = s.carZ / 0.6f;
        s.eye[0] = 0, s.eye[1] = 22, s.eye[2] = s.carZ - 12;
        s.target[0] = 0, s.target[1] = 0, s.target[2] = s.carZ + 3;
        drawn = renderer.render(s, p) && drawn;
        Raster r(p);
        for (int k = 0; k < 5; ++k) {
            const float z = -10 + 8 * ((0.5f + k) * kPi / 1.6f);
            const float side = (k % 2 ? 1.0f : -1.0f);
            const float w[3] = {side * -0.5f, 0, z};
            float x, y, unit;
            if (project(s, w, x, y, unit)) {
                r.triangle(x, y - 1.2f * unit, x - 0.5f * unit, y + 0.3f * unit,
                           x + 0.5f * unit, y + 0.3f * unit, Rgba{1, 0.45f, 0.05f, 1});
            }
        }
        controls(p, true, false, std::cos(t * 1.6f));
        if (german) {
            caption(p, "HUETCHEN", "Fahre um die Huetchen und parke in der Bucht.");
        } else {
            caption(p, "CONE CHALLENGE", "Weave round the cones, then park in the bay.");
        }
    }

    void colours(int i, platform::Image& p) {
        const float t = float(i) / float(kFps);
        const float ball[3] = {0, 1.2f, 0};
        const float a = 2.2f * t;
        CarShot s;
        s.carX = 6 * std::cos(a), s.carZ = 6 * std::sin(a);
        s.heading = -a;
        s.wheelTurn = a * 6 / 0.6f;
        s.eye[0] = 0, s.eye[1] = 26, s.eye[2] = -9;
        s.target[0] = 0, s.target[1] = 0, s.target[2] = 0;
        drawn = renderer.render(s, p) && drawn;
        Raster r(p);
        float x, y, unit;
        if (project(s, ball, x, y, unit)) {
            const bool burst = a > 2 * kPi;
            if (!burst) {
                r.circle(x, y, 1.2f * unit * (1 + 0.1f * std::sin(t * 6)), Rgba{0.1f, 0.3f, 0.95f, 0.95f});
                r.circle(x - 0.4f * unit, y - 0.4f * unit, 0.3f * unit, Rgba{1, 1, 1, 0.6f});
            } else {
                const float k = std::min(1.0f, (a - 2 * kPi) / 1.5f);
                for (int j = 0; j < 8; ++j) {
                    const float ang = j * kPi / 4;
                    r.circle(x + std::cos(ang) * (1.5f + 3 * k) * unit,
                             y + std::sin(ang) * (1.5f + 3 * k) * unit, (0.6f - 0.3f * k) * unit,
                             Rgba{0.1f, 0.3f, 0.95f, 1 - 0.5f * k});
                }
                r.text(x - 20, y, "+10", 22, Rgba{0.1f, 0.3f, 0.95f, 1 - k});
            }
            // The tyre track drawn so far round the ball.
            for (float b = 0; b < std::min(a - 0.3f, 2 * kPi); b += 0.1f) {  // up to the car
                const float w[3] = {6 * std::cos(b), 0, 6 * std::sin(b)};
                float tx, ty, tu;
                if (project(s, w, tx, ty, tu)) {
                    r.circle(tx, ty, 0.4f * tu, Rgba{0.1f, 0.3f, 0.95f, 0.8f});
                }
            }
        }
        controls(p, true, false, -0.6f);
        if (german) {
            caption(p, "FARBEN", "Umkreise einen Ball mit deiner Spur, dann platzt er.");
        } else {
            caption(p, "COLOUR YOUR WORLD", "Circle a ball with your track to burst it.");
        }
    }

    void navigation(int i, platform::Image& p) {
        paintNavigationFilm(i, kPart, p);
        if (german) {
            caption(p, "NAVIGATION", "Tippe die Staedte an: der kuerzeste Rundweg gewinnt.");
        } else {
            caption(p, "NAVIGATION", "Tap the cities in turn: the shortest round trip wins.");
        }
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
        const float edge = float(std::min(at, kPart - 1 - at)) / 5.0f;
        if (edge < 1) {
            for (std::size_t k = 0; k < p.pixels.size(); k += 4) {
                for (int c = 0; c < 3; ++c) {
                    p.pixels[k + c] = std::uint8_t(p.pixels[k + c] * edge);
                }
            }
        }
    }
};

bool encode(BundleOutput& out, const std::string& name, FilmRecipe recipe, std::string* error) {
    const std::string temp = out.path(name + ".tmp");
    recipe.sound = filmSound(name, double(recipe.frames) / recipe.fps);
    const bool written = writeFilm(temp, recipe, error);
    auto bytes = written ? platform::readFile(temp) : std::nullopt;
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

}  // namespace

bool makeSceneFilms(const std::string&, BundleOutput& out, std::string* error) {
    auto renderer = SceneFilmRenderer::open(out.dir(), error);
    if (!renderer) {
        return false;
    }
    bool drawn = true;
    FilmRecipe opening;
    opening.frames = 100;
    opening.bitRate = 400000;
    opening.paint = [&](int i, platform::Image& p) {
        drawn = renderer->render(openingShot(i, opening.frames), p) && drawn;
        title(p, "QOR J5", 40, smooth(float(i - 70) / 15.0f), 270);
    };
    if (!encode(out, "j5_logo_opening.m4v", opening, error)) {
        return false;
    }
    FilmRecipe media;
    media.frames = 80;
    media.bitRate = 400000;
    media.paint = [&](int i, platform::Image& p) {
        drawn = renderer->render(mediaShot(i, media.frames), p) && drawn;
        Raster r(p);  // the caption strip, as the making-of films have it
        r.rect(0, 290, float(kW), 30, 0, Rgba{0, 0, 0, 0.6f});
        r.text(12, 311, "QOR J5  -  drive it, paint with it", 16, Rgba{1, 1, 1, 1});
    };
    if (!encode(out, "qor_j5.m4v", media, error)) {
        return false;
    }
    for (bool german : {false, true}) {
        Tutorial tutorial{german, *renderer};
        FilmRecipe recipe;
        recipe.frames = Tutorial::kFrames;
        recipe.fps = Tutorial::kFps;
        recipe.bitRate = 250000;
        recipe.paint = [&](int i, platform::Image& p) { tutorial.paint(i, p); };
        if (!encode(out, german ? "qorDe_tutorial.m4v" : "qorEN_tutorial.m4v", recipe, error)) {
            return false;
        }
        drawn = drawn && tutorial.drawn;
    }
    if (!drawn) {
        *error = "the scene films could not be drawn off screen";
        return false;
    }
    return true;
}

}  // namespace bundle
