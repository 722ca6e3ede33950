#include "SceneFilms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BundleOutput.h"
#include "FilmSound.h"
#include "FilmWriter.h"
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
    media.frames = 160;
    media.bitRate = 400000;
    media.paint = [&](int i, platform::Image& p) {
        drawn = renderer->render(mediaShot(i, media.frames), p) && drawn;
        title(p, "QOR J5  -  drive it, paint with it", 20,
              1 - smooth(float(i - 30) / 10.0f), 300);
    };
    if (!encode(out, "qor_j5.m4v", media, error)) {
        return false;
    }
    if (!drawn) {
        *error = "the scene films could not be drawn off screen";
        return false;
    }
    return true;
}

}  // namespace bundle
