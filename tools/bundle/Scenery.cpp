#include "Scenery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace bundle {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr const char* kSkyNode = "SKYBOXDome";
constexpr const char* kLandNode = "Surround";

// Vertices lit from above, like the floors: the pictures keep their own colours.
struct UpMesh {
    PodMesh m;
    UpMesh() { m.uvSets.resize(1); }
    std::uint16_t add(float x, float y, float z, float u, float v) {
        m.positions.insert(m.positions.end(), {x, y, z});
        m.normals.insert(m.normals.end(), {0, 1, 0});
        m.uvSets[0].insert(m.uvSets[0].end(), {u, v});
        return std::uint16_t(m.positions.size() / 3 - 1);
    }
    // Both windings: seen from either side whatever the face culling.
    void twoSided(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        m.indices.insert(m.indices.end(), {a, b, c, a, c, b});
    }
    // One triangle facing up (counter-clockwise seen from above).
    void facingUp(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const float* p = m.positions.data();
        const float ux = p[b * 3] - p[a * 3], uz = p[b * 3 + 2] - p[a * 3 + 2];
        const float vx = p[c * 3] - p[a * 3], vz = p[c * 3 + 2] - p[a * 3 + 2];
        // y of (b - a) x (c - a).
        if (uz * vx - ux * vz < 0) {
            std::swap(b, c);
        }
        m.indices.insert(m.indices.end(), {a, b, c});
    }
};

void addTexturedNode(PodScene& s, const char* name, PodMesh mesh, const char* material,
                     const char* picture) {
    PodMaterial mat;
    mat.name = material;
    mat.diffuseTexture = podTexture(s, picture);
    s.materials.push_back(mat);
    s.meshes.push_back(std::move(mesh));
    s.nodes.push_back(PodNode{name, PodNodeKind::Mesh, int(s.meshes.size() - 1),
                              int(s.materials.size() - 1), -1});
}

// v 0 at the picture's bottom row, the way the engine maps pictures.
template <class F>
platform::Image picture(int w, int h, F f) {
    platform::Image im(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::array<float, 3> c =
                f((float(x) + 0.5f) / float(w), 1 - (float(y) + 0.5f) / float(h), x, y);
            std::uint8_t* p = im.at(x, y);
            for (int k = 0; k < 3; ++k) {
                p[k] = std::uint8_t(std::clamp(c[std::size_t(k)], 0.0f, 1.0f) * 255 + 0.5f);
            }
            p[3] = 255;
        }
    }
    return im;
}

}  // namespace

void addSky(PodScene& s, float reach) {
    // Well beyond the arena, and its farthest corner within the 1000-unit far plane of the
    // shortest-sighted camera.
    const float radius = std::clamp(2 * reach, 400.0f, 800.0f);
    const float low = -0.1f * radius, high = 0.65f * radius;
    const int sides = 24;
    UpMesh sky;
    std::array<std::uint16_t, sides> top{}, foot{};
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * kPi * float(i) / sides, a1 = 2 * kPi * float(i + 1) / sides;
        const float u0 = float(i) / sides, u1 = float(i + 1) / sides;
        const float x0 = radius * std::cos(a0), z0 = radius * std::sin(a0);
        const float x1 = radius * std::cos(a1), z1 = radius * std::sin(a1);
        const auto p = sky.add(x0, low, z0, u0, 1);
        const auto q = sky.add(x1, low, z1, u1, 1);
        const auto r = sky.add(x1, high, z1, u1, 0);
        const auto t = sky.add(x0, high, z0, u0, 0);
        sky.twoSided(p, q, r);
        sky.twoSided(p, r, t);
        // The lids take the colour just inside the picture's top and bottom rows.
        top[std::size_t(i)] = sky.add(x0, high, z0, u0, 0.02f);
        foot[std::size_t(i)] = sky.add(x0, low, z0, u0, 0.98f);
    }
    for (const auto& lid : {top, foot}) {
        for (std::size_t i = 1; i + 1 < lid.size(); ++i) {
            sky.twoSided(lid[0], lid[i], lid[i + 1]);
        }
    }
    addTexturedNode(s, kSkyNode, std::move(sky.m), "sky", "sky_ring.png");
}

void addSurround(PodScene& s, float minX, float maxX, float minZ, float maxZ) {
    // Rings of rectangles ever farther out: the light, worked out at the vertices, fades
    // smoothly with distance.
    const std::array<float, 6> out = {0, 6, 20, 60, 160, 500};
    const float y = -0.1f, tile = 8;
    UpMesh land;
    std::array<std::array<std::uint16_t, 4>, out.size()> rings{};
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float d = out[k];
        const std::array<std::array<float, 2>, 4> corners = {{{minX - d, minZ - d},
                                                              {maxX + d, minZ - d},
                                                              {maxX + d, maxZ + d},
                                                              {minX - d, maxZ + d}}};
        for (std::size_t c = 0; c < 4; ++c) {
            rings[k][c] = land.add(corners[c][0], y, corners[c][1], corners[c][0] / tile,
                                   -corners[c][1] / tile);
        }
    }
    for (std::size_t k = 0; k + 1 < out.size(); ++k) {
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t n = (c + 1) % 4;
            land.facingUp(rings[k][c], rings[k][n], rings[k + 1][n]);
            land.facingUp(rings[k][c], rings[k + 1][n], rings[k + 1][c]);
        }
    }
    addTexturedNode(s, kLandNode, std::move(land.m), "surround", "surround_grass.png");
}

std::vector<std::string> sceneryNodes() {
    return {kSkyNode, kLandNode};
}

platform::Image skyRingPicture() {
    return picture(256, 128, [](float u, float v, int, int) -> std::array<float, 3> {
        const float horizon = 0.87f;  // eye height on the ring
        const float hills = horizon - 0.025f - 0.02f * (std::sin(u * 6.2832f * 5) + 1) -
                            0.012f * (std::sin(u * 6.2832f * 13 + 1) + 1);
        if (v > hills) {
            return {0.72f, 0.78f, 0.82f};
        }
        const float t = std::clamp(v / horizon, 0.0f, 1.0f);
        return {0.45f + 0.45f * t, 0.66f + 0.28f * t, 0.92f + 0.06f * t};
    });
}

platform::Image surroundPicture() {
    // Meadow green with a fine grain and scattered darker tufts; each texel on its own, so the
    // picture repeats without seams.
    return picture(64, 64, [](float, float, int x, int y) -> std::array<float, 3> {
        unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
        h = (h ^ (h >> 13)) * 1274126177u;
        const float grain = float(h & 255u) / 255.0f;
        const float tuft = ((h >> 8) & 15u) == 0 ? 0.75f : 1.0f;
        const float g = (0.44f + 0.08f * grain) * tuft;
        return {g * 0.66f, g, g * 0.45f};
    });
}

}  // namespace bundle
