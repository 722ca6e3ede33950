#include "CarModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <tuple>

#include "Scenery.h"

namespace bundle {

namespace {

constexpr float kPi = 3.14159265358979f;

struct V3 {
    float x, y, z;
};
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 normalised(V3 a, V3 fallback) {
    const float l = std::sqrt(dot(a, a));
    return l > 1e-8f ? V3{a.x / l, a.y / l, a.z / l} : fallback;
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Piecewise curve through (t, value) keys with smooth steps between them.
float curve(const std::vector<std::array<float, 2>>& keys, float t) {
    if (t <= keys.front()[0]) {
        return keys.front()[1];
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i][0]) {
            const float s = smoothstep(keys[i - 1][0], keys[i][0], t);
            return keys[i - 1][1] + (keys[i][1] - keys[i - 1][1]) * s;
        }
    }
    return keys.back()[1];
}

struct MeshBuilder {
    PodMesh mesh;
    std::uint16_t add(V3 p, V3 n, float u, float v) {
        mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
        mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
        if (mesh.uvSets.empty()) {
            mesh.uvSets.emplace_back();
        }
        mesh.uvSets[0].insert(mesh.uvSets[0].end(), {u, v});
        return static_cast<std::uint16_t>(mesh.positions.size() / 3 - 1);
    }
    V3 position(std::uint16_t i) const {
        return {mesh.positions[i * 3u], mesh.positions[i * 3u + 1], mesh.positions[i * 3u + 2]};
    }
    V3 normal(std::uint16_t i) const {
        return {mesh.normals[i * 3u], mesh.normals[i * 3u + 1], mesh.normals[i * 3u + 2]};
    }
    // A triangle turned so that it faces the way its vertex normals point (front faces are
    // counter-clockwise).
    void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const V3 face = cross(position(b) - position(a), position(c) - position(a));
        if (dot(face, face) < 1e-14f) {
            return;
        }
        const V3 along = normal(a) + normal(b) + normal(c);
        if (dot(face, along) < 0) {
            std::swap(b, c);
        }
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
};

// A closed surface from rings of points: ring k (k = 0..K) of M points each, closed around;
// uv[k][i] for i = 0..M (the last one repeats the first point with its own coordinates).
// Normals are the area-weighted face normals around each point, turned outwards.
PodMesh loft(const std::vector<std::vector<V3>>& rings,
             const std::vector<std::vector<std::array<float, 2>>>& uv) {
    const std::size_t K = rings.size();
    const std::size_t M = rings[0].size();
    std::vector<V3> acc(K * M, V3{0, 0, 0});
    double volume = 0;
    auto at = [&](std::size_t k, std::size_t i) { return rings[k][i % M]; };
    for (std::size_t k = 0; k + 1 < K; ++k) {
        for (std::size_t i = 0; i < M; ++i) {
            const V3 a = at(k, i), b = at(k, i + 1), c = at(k + 1, i + 1), d = at(k + 1, i);
            const V3 n1 = cross(b - a, c - a), n2 = cross(c - a, d - a);
            for (auto [kk, ii, n] : {std::tuple{k, i, n1 + n2}, std::tuple{k, i + 1, n1},
                                     std::tuple{k + 1, i + 1, n1 + n2}, std::tuple{k + 1, i, n2}}) {
                V3& s = acc[kk * M + ii % M];
                s = s + n;
            }
            volume += dot(a, cross(b, c)) + dot(a, cross(c, d));
        }
    }
    const float sign = volume < 0 ? -1.0f : 1.0f;
    MeshBuilder mb;
    for (std::size_t k = 0; k < K; ++k) {
        for (std::size_t i = 0; i <= M; ++i) {
            V3 n = normalised(acc[k * M + i % M], V3{0, 1, 0});
            n = {n.x * sign, n.y * sign, n.z * sign};
            mb.add(at(k, i), n, uv[k][i][0], uv[k][i][1]);
        }
    }
    for (std::size_t k = 0; k + 1 < K; ++k) {
        for (std::size_t i = 0; i < M; ++i) {
            const auto v = [&](std::size_t kk, std::size_t ii) {
                return static_cast<std::uint16_t>(kk * (M + 1) + ii);
            };
            mb.triangle(v(k, i), v(k, i + 1), v(k + 1, i + 1));
            mb.triangle(v(k, i), v(k + 1, i + 1), v(k + 1, i));
        }
    }
    return mb.mesh;
}

// Superellipse fall-off across the width: 1 in the middle, 0 at the side.
float across(float u, float p) {
    return std::pow(std::max(0.0f, 1 - std::pow(std::fabs(u), p)), 1 / p);
}

// Sections across x from -w to +w, denser near the sides.
std::vector<float> sections(int count) {
    std::vector<float> s;
    for (int k = 0; k < count; ++k) {
        s.push_back(-std::cos(kPi * float(k) / float(count - 1)));
    }
    return s;
}

constexpr float kFront = 2.15f, kRear = -2.05f, kHalfWidth = 0.92f;
constexpr float kWheelX = 0.743f, kAxleZ = 1.25f, kWheelR = 0.6f, kWheelHalf = 0.16f;

// The body: side outlines lofted across x, with wheel arches cut into the outer sections and
// fenders raised over the wheels.
PodMesh bodyMesh() {
    const int n = 40;  // points along the top and along the bottom
    const std::vector<std::array<float, 2>> top = {{-2.05f, 0.62f}, {-1.95f, 0.9f}, {-1.7f, 1.0f},
                                                   {-1.0f, 1.02f},  {0.8f, 0.97f},  {1.6f, 0.86f},
                                                   {2.05f, 0.7f},   {2.15f, 0.56f}};
    const std::vector<std::array<float, 2>> bottom = {
        {-2.05f, 0.48f}, {-1.85f, 0.3f}, {1.9f, 0.3f}, {2.15f, 0.46f}};
    std::vector<float> zs;
    for (int i = 0; i < n; ++i) {
        zs.push_back(kRear + (kFront - kRear) * (1 - std::cos(kPi * float(i) / float(n - 1))) / 2);
    }
    std::vector<std::vector<V3>> rings;
    std::vector<std::vector<std::array<float, 2>>> uv;
    const std::vector<float> xs = sections(17);
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const float u = xs[k];
        const float au = std::fabs(u);
        const float arch = smoothstep(0.5f, 0.62f, au);
        const float fender = smoothstep(0.4f, 0.6f, au);
        const float shrink = across(u, 3.0f);
        std::vector<V3> ring;
        std::vector<std::array<float, 2>> ringUv;
        auto point = [&](float z, bool upper) {
            float yt = curve(top, z), yb = curve(bottom, z);
            for (float az : {-kAxleZ, kAxleZ}) {
                const float dz = (z - az) / 0.95f;
                yt += 0.4f * fender * std::max(0.0f, 1 - dz * dz);
                const float r = 0.7f, d = z - az;
                if (std::fabs(d) < r) {
                    const float a = std::min(kWheelR + std::sqrt(r * r - d * d), yt - 0.1f);
                    yb = std::max(yb, yb + (a - yb) * arch);
                }
            }
            const float mid = (yt + yb) / 2;
            const float y = mid + ((upper ? yt : yb) - mid) * shrink;
            // Ends rounded in plan view.
            const float zz = z * (1 - 0.12f * (1 - shrink));
            ring.push_back({u * kHalfWidth, y, zz});
            ringUv.push_back({(z - kRear) / (kFront - kRear), 0.5f * (u + 1) / 2});
        };
        for (int i = 0; i < n; ++i) {
            point(zs[std::size_t(i)], true);
        }
        for (int i = n - 1; i >= 0; --i) {
            point(zs[std::size_t(i)], false);
        }
        ringUv.push_back(ringUv.front());
        rings.push_back(ring);
        uv.push_back(ringUv);
    }
    return loft(rings, uv);
}

// The closed roof: windscreen, roof, rear window and side windows over the body.
PodMesh roofMesh() {
    // Outline in (z, y), counter-clockwise seen from +x, with the u range each stretch takes.
    struct Stretch {
        float z0, y0, z1, y1, u0, u1;
        int steps;
    };
    const Stretch outline[] = {{-1.2f, 0.9f, 0.9f, 0.9f, 0.0f, 0.25f, 8},       // hidden base
                               {0.9f, 0.9f, 0.05f, 1.56f, 0.25f, 0.45f, 8},     // windscreen
                               {0.05f, 1.56f, -0.75f, 1.56f, 0.45f, 0.75f, 8},  // roof
                               {-0.75f, 1.56f, -1.2f, 0.9f, 0.75f, 1.0f, 8}};   // rear window
    std::vector<std::array<float, 3>> path;                                     // z, y, u
    for (const Stretch& s : outline) {
        for (int i = 0; i < s.steps; ++i) {
            const float t = float(i) / float(s.steps);
            path.push_back(
                {s.z0 + (s.z1 - s.z0) * t, s.y0 + (s.y1 - s.y0) * t, s.u0 + (s.u1 - s.u0) * t});
        }
    }
    // Round the corners a little: average each point with its neighbours.
    std::vector<std::array<float, 3>> smooth = path;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto& a = path[(i + path.size() - 1) % path.size()];
        const auto& b = path[(i + 1) % path.size()];
        smooth[i][0] = (a[0] + 2 * path[i][0] + b[0]) / 4;
        smooth[i][1] = (a[1] + 2 * path[i][1] + b[1]) / 4;
    }
    std::vector<std::vector<V3>> rings;
    std::vector<std::vector<std::array<float, 2>>> uv;
    const std::vector<float> xs = sections(13);
    for (float u : xs) {
        const float shrink = across(u, 2.5f);
        std::vector<V3> ring;
        std::vector<std::array<float, 2>> ringUv;
        for (const auto& p : smooth) {
            const float midY = 1.15f, midZ = -0.2f;
            // Narrower at the top (tumblehome): the half width falls with height.
            const float w = 0.78f - 0.16f * (p[1] - 0.9f) / 0.66f;
            ring.push_back({u * w, midY + (p[1] - midY) * shrink, midZ + (p[0] - midZ) * shrink});
            ringUv.push_back({p[2], 0.5f + 0.5f * (u + 1) / 2});
        }
        ringUv.push_back({1.0f, ringUv.front()[1]});
        rings.push_back(ring);
        uv.push_back(ringUv);
    }
    return loft(rings, uv);
}

// A box of half sizes (hx, hy, hz) around c, each face mapped over uv (u0, v0)..(u1, v1).
void addBox(MeshBuilder& mb, V3 c, V3 h, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const V3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const V3& n : normals) {
        const V3 a = std::fabs(n.y) > 0 ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 b = cross(a, n);  // a x b ... b x a = n
        std::uint16_t idx[4];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            const float s = corners[k][0], t = corners[k][1];
            const V3 p = {c.x + h.x * (n.x + s * b.x + t * a.x),
                          c.y + h.y * (n.y + s * b.y + t * a.y),
                          c.z + h.z * (n.z + s * b.z + t * a.z)};
            idx[k] = mb.add(p, n, s < 0 ? u0 : u1, t < 0 ? v0 : v1);
        }
        mb.triangle(idx[0], idx[1], idx[2]);
        mb.triangle(idx[0], idx[2], idx[3]);
    }
}

// A wheel round the x axis through its node: tread and both faces.
PodMesh wheelMesh() {
    MeshBuilder mb;
    const int segments = 32;
    // Tread: radial normals, mapped to the picture's dark corner.
    std::vector<std::uint16_t> rimA, rimB;
    for (int i = 0; i <= segments; ++i) {
        const float a = 2 * kPi * float(i) / float(segments);
        const V3 n = {0, std::cos(a), std::sin(a)};
        rimA.push_back(mb.add({-kWheelHalf, kWheelR * n.y, kWheelR * n.z}, n, 0.02f, 0.02f));
        rimB.push_back(mb.add({kWheelHalf, kWheelR * n.y, kWheelR * n.z}, n, 0.04f, 0.04f));
    }
    for (int i = 0; i < segments; ++i) {
        mb.triangle(rimA[i], rimB[i], rimB[i + 1]);
        mb.triangle(rimA[i], rimB[i + 1], rimA[i + 1]);
    }
    for (int side = -1; side <= 1; side += 2) {
        const V3 n = {float(side), 0, 0};
        const float x = float(side) * kWheelHalf;
        const std::uint16_t centre = mb.add({x, 0, 0}, n, 0.5f, 0.5f);
        std::vector<std::uint16_t> ring;
        for (int i = 0; i <= segments; ++i) {
            const float a = 2 * kPi * float(i) / float(segments);
            const float cy = std::cos(a), sz = std::sin(a);
            // The face seen from outside: u along z (mirrored on the inner side), v along y.
            ring.push_back(mb.add({x, kWheelR * cy, kWheelR * sz}, n,
                                  0.5f + 0.5f * sz * float(side), 0.5f + 0.5f * cy));
        }
        for (int i = 0; i < segments; ++i) {
            mb.triangle(centre, ring[i], ring[i + 1]);
        }
    }
    return mb.mesh;
}

PodMesh quadY(float hx, float hz, float y, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    MeshBuilder mb;
    const V3 up = {0, 1, 0};
    const auto a = mb.add({-hx, y, -hz}, up, u0, v0);
    const auto b = mb.add({hx, y, -hz}, up, u1, v0);
    const auto c = mb.add({hx, y, hz}, up, u1, v1);
    const auto d = mb.add({-hx, y, hz}, up, u0, v1);
    mb.triangle(a, b, c);
    mb.triangle(a, c, d);
    return mb.mesh;
}

PodMaterial material(const std::string& name, float r, float g, float b, int texture = -1,
                     float opacity = 1.0f) {
    PodMaterial m;
    m.name = name;
    m.ambient[0] = m.diffuse[0] = r;
    m.ambient[1] = m.diffuse[1] = g;
    m.ambient[2] = m.diffuse[2] = b;
    m.diffuseTexture = texture;
    m.opacity = opacity;
    return m;
}

int textureIndex(PodScene& s, const std::string& name) {
    for (std::size_t i = 0; i < s.textures.size(); ++i) {
        if (s.textures[i] == name) {
            return int(i);
        }
    }
    s.textures.push_back(name);
    return int(s.textures.size() - 1);
}

int addMaterial(PodScene& s, PodMaterial m) {
    s.materials.push_back(std::move(m));
    return int(s.materials.size() - 1);
}

int addMesh(PodScene& s, PodMesh m) {
    s.meshes.push_back(std::move(m));
    return int(s.meshes.size() - 1);
}

int addNode(PodScene& s, const std::string& name, int mesh, int mat, int parent, V3 p) {
    PodNode n{name, PodNodeKind::Mesh, mesh, mat, parent};
    n.position[0] = p.x;
    n.position[1] = p.y;
    n.position[2] = p.z;
    s.nodes.push_back(n);
    return int(s.nodes.size() - 1);
}

// Pixel helpers for the pictures; (u, v) of a texel centre with v = 0 at the bottom row, the
// way the engine maps pictures.
void setPixel(platform::Image& im, int x, int y, float r, float g, float b, float a = 1) {
    std::uint8_t* p = im.at(x, y);
    p[0] = std::uint8_t(std::clamp(r, 0.0f, 1.0f) * 255 + 0.5f);
    p[1] = std::uint8_t(std::clamp(g, 0.0f, 1.0f) * 255 + 0.5f);
    p[2] = std::uint8_t(std::clamp(b, 0.0f, 1.0f) * 255 + 0.5f);
    p[3] = std::uint8_t(std::clamp(a, 0.0f, 1.0f) * 255 + 0.5f);
}

template <class F>
platform::Image paint(int w, int h, F f) {
    platform::Image im(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w);
            const float v = 1 - (float(y) + 0.5f) / float(h);
            const std::array<float, 4> c = f(u, v);
            setPixel(im, x, y, c[0], c[1], c[2], c[3]);
        }
    }
    return im;
}

const std::vector<PaintInfo> kPaints = {
    {"arctic", 0.92f, 0.93f, 0.95f},  {"red", 0.82f, 0.08f, 0.07f},
    {"graphite", 0.3f, 0.31f, 0.34f}, {"yellow", 0.98f, 0.8f, 0.05f},
    {"blue", 0.07f, 0.3f, 0.78f},     {"lime", 0.45f, 0.8f, 0.12f},
    {"violet", 0.45f, 0.2f, 0.68f},   {"orange", 0.98f, 0.45f, 0.05f},
    {"black", 0.06f, 0.06f, 0.07f}};

}  // namespace

const std::vector<PaintInfo>& carPaints() {
    return kPaints;
}

std::string paintPictureName(int paint) {
    return std::string("j5_") + kPaints[std::size_t(paint)].word + "_512.png";
}

std::string wheelPictureName(int rim) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "wheel_%03d.png", rim + 1);
    return buf;
}

platform::Image paintPicture(int index) {
    const PaintInfo& p = kPaints[std::size_t(index)];
    return paint(512, 512, [&](float u, float v) -> std::array<float, 4> {
        if (v < 0.5f) {
            // Body: the paint, a door seam on the sides, a darker sill stripe low on the sides.
            const float s = v * 2;  // 0..1 across the width
            const bool side = s < 0.16f || s > 0.84f;
            const float z = u * 4.2f - 2.05f;
            if (side && (std::fabs(z - 0.72f) < 0.012f || std::fabs(z + 0.85f) < 0.012f)) {
                return {p.r * 0.45f, p.g * 0.45f, p.b * 0.45f, 1};
            }
            return {p.r, p.g, p.b, 1};
        }
        // Roof: glass in front, behind and on the sides; paint on the pillars and the roof.
        const float s = (v - 0.5f) * 2;
        const bool side = s < 0.14f || s > 0.86f;
        const bool screen = (u > 0.27f && u < 0.44f) || (u > 0.77f && u < 0.98f);
        const bool pillar = (u > 0.43f && u < 0.47f) || (u > 0.73f && u < 0.78f) || u < 0.27f;
        const bool glass = (screen && !side) || (side && !pillar && u < 0.97f);
        if (glass) {
            const float shine = 0.1f * std::max(0.0f, 1 - std::fabs(u - 0.35f) * 8);
            return {0.12f + shine, 0.16f + shine, 0.22f + shine, 1};
        }
        return {p.r, p.g, p.b, 1};
    });
}

platform::Image wheelPicture(int rim) {
    return paint(256, 256, [&](float u, float v) -> std::array<float, 4> {
        const float x = u * 2 - 1, y = v * 2 - 1;
        const float r = std::sqrt(x * x + y * y);
        const float a = std::atan2(y, x);
        const std::array<float, 4> tyre = {0.1f, 0.1f, 0.11f, 1};
        if (r > 0.98f) {
            return tyre;
        }
        if (r > 0.66f) {
            const float wall = 0.13f + 0.03f * std::cos(r * 60);
            return {wall, wall, wall + 0.01f, 1};
        }
        const std::array<float, 4> metal = {0.78f, 0.8f, 0.83f, 1};
        const std::array<float, 4> dark = {0.16f, 0.17f, 0.19f, 1};
        if (r > 0.6f || r < 0.14f) {
            return r < 0.06f ? dark : metal;
        }
        bool spoke = false;
        switch (rim) {
            case 0:  // five broad spokes
                spoke = std::cos(5 * a) > 0.35f;
                break;
            case 1:  // ten thin spokes
                spoke = std::cos(10 * a) > 0.6f;
                break;
            case 2:  // curved turbine vanes
                spoke = std::cos(8 * (a + r * 2.5f)) > 0.2f;
                break;
            case 3:  // three-arm star, widening outwards
                spoke = std::cos(3 * a) > 0.8f - r;
                break;
            default:  // mesh
                spoke = std::fabs(std::sin(18 * x)) < 0.35f || std::fabs(std::sin(18 * y)) < 0.35f;
                break;
        }
        return spoke ? metal : dark;
    });
}

void addCar(PodScene& s, float x, float z) {
    const int paintTex = textureIndex(s, paintPictureName(1));
    const int wheelTex = textureIndex(s, wheelPictureName(0));
    const int lampTex = textureIndex(s, "j5_brake_light_off.png");
    const int upperTex = textureIndex(s, "j5_upper_brake_light_off.png");
    const int shadowTex = textureIndex(s, "j5_shadow.png");

    const int body = addNode(s, "j5body", addMesh(s, bodyMesh()),
                             addMaterial(s, material("carbody", 1, 1, 1, paintTex)), -1, {x, 0, z});
    const int wheelMesh_ = addMesh(s, wheelMesh());
    const int wheelMat = addMaterial(s, material("carrim", 1, 1, 1, wheelTex));
    addNode(s, "Rightfrontwheel", wheelMesh_, wheelMat, body, {-kWheelX, kWheelR, kAxleZ});
    addNode(s, "Leftfrontwheel", wheelMesh_, wheelMat, body, {kWheelX, kWheelR, kAxleZ});
    addNode(s, "Rightbackwheel", wheelMesh_, wheelMat, body, {-kWheelX, kWheelR, -kAxleZ});
    addNode(s, "Leftbackwheel", wheelMesh_, wheelMat, body, {kWheelX, kWheelR, -kAxleZ});
    addNode(s, "objHood", addMesh(s, roofMesh()),
            addMaterial(s, material("carroof", 1, 1, 1, paintTex)), body, {0, 0, 0});

    // The rear-view mirror hangs from the roof and goes with it; the door mirrors stay.
    MeshBuilder mirror;
    addBox(mirror, {0, 1.42f, 0.22f}, {0.12f, 0.035f, 0.02f});
    addNode(s, "sideandbackmirror", addMesh(s, mirror.mesh),
            addMaterial(s, material("mirror", 0.15f, 0.15f, 0.17f)), body, {0, 0, 0});
    MeshBuilder sides;
    addBox(sides, {0.82f, 1.05f, 0.7f}, {0.07f, 0.05f, 0.03f});
    addBox(sides, {-0.82f, 1.05f, 0.7f}, {0.07f, 0.05f, 0.03f});
    addNode(s, "objdefault", addMesh(s, sides.mesh),
            addMaterial(s, material("sidemirror", 0.2f, 0.2f, 0.22f)), body, {0, 0, 0});

    // Rear lamps: the red brake lens on the outer part, the reversing lens inboard; the picture
    // maps u from the car's side inwards on both lamps.
    MeshBuilder lamps;
    addBox(lamps, {0.58f, 0.82f, -2.03f}, {0.2f, 0.07f, 0.03f}, 1, 0, 0, 1);
    addBox(lamps, {-0.58f, 0.82f, -2.03f}, {0.2f, 0.07f, 0.03f}, 0, 0, 1, 1);
    addNode(s, "objpolySurface42", addMesh(s, lamps.mesh),
            addMaterial(s, material("rearlamps", 1, 1, 1, lampTex)), body, {0, 0, 0});
    MeshBuilder upper;
    addBox(upper, {0, 0.99f, -1.78f}, {0.25f, 0.025f, 0.03f});  // on the boot lid
    addNode(s, "objpolySurface1", addMesh(s, upper.mesh),
            addMaterial(s, material("upperlamp", 1, 1, 1, upperTex)), body, {0, 0, 0});
    MeshBuilder heads;
    addBox(heads, {0.55f, 0.68f, 2.08f}, {0.18f, 0.06f, 0.04f});
    addBox(heads, {-0.55f, 0.68f, 2.08f}, {0.18f, 0.06f, 0.04f});
    addNode(s, "objHeadlamps", addMesh(s, heads.mesh),
            addMaterial(s, material("headlamps", 1, 0.97f, 0.85f)), body, {0, 0, 0});

    addNode(s, "Plane02", addMesh(s, quadY(1.15f, 2.45f, 0.02f)),
            addMaterial(s, material("carshadow", 1, 1, 1, shadowTex, 0.6f)), body, {0, 0, 0});
    addNode(s, "Plane01", addMesh(s, quadY(0.1f, 0.1f, 0.01f)),
            addMaterial(s, material("startmarker", 0.2f, 0.2f, 0.2f)), body, {0, 0, 0});
}

PodScene drivingScene() {
    PodScene s;
    s.background[0] = s.background[1] = s.background[2] = 1;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.15f;
    addCar(s, 0, 0);
    // Half extents of the floor: 50 x 100 units, so that a tyre track (0.64 units) is more
    // than 6 pixels wide in the saved 512 x 1024 picture.
    const float ex = 25, ez = 50;
    const int groundTex = textureIndex(s, "ground_floor.png");
    // v runs from +z (0) to -z (1): the capture camera looks down with -z at the top of its
    // picture, whose bottom row is the texture's v = 0.
    // The game draws the painted floor unlit: it shows its texture as it stands.
    addNode(s, "Ground", addMesh(s, quadY(ex, ez, 0, 0, 1, 1, 0)),
            addMaterial(s, material("ground", 1, 1, 1, groundTex)), -1, {0, 0, 0});
    addNode(s, "Ground01", addMesh(s, quadY(ex - 5, ez - 5, -0.05f)),
            addMaterial(s, material("drivable", 0.9f, 0.9f, 0.9f)), -1, {0, 0, 0});
    // Low kerb walls round the floor.
    const int wallTex = textureIndex(s, "wall_kerb.png");
    const int wallMat = addMaterial(s, material("kerb", 1, 1, 1, wallTex));
    MeshBuilder walls;
    addBox(walls, {0, 0.6f, ez + 0.5f}, {ex + 1, 0.6f, 0.5f}, 0, 0, 40, 1);
    addBox(walls, {0, 0.6f, -ez - 0.5f}, {ex + 1, 0.6f, 0.5f}, 0, 0, 40, 1);
    addBox(walls, {ex + 0.5f, 0.6f, 0}, {0.5f, 0.6f, ez}, 0, 0, 80, 1);
    addBox(walls, {-ex - 0.5f, 0.6f, 0}, {0.5f, 0.6f, ez}, 0, 0, 80, 1);
    addNode(s, "Walls", addMesh(s, walls.mesh), wallMat, -1, {0, 0, 0});
    // The sky, and land beyond the kerbs for the views from high up.
    addSky(s, 2 * std::hypot(ex, ez));
    addSurround(s, -ex, ex, -ez, ez);
    // Hidden gallery canvases, 1:2, under the floor.
    const int canvasTex = textureIndex(s, "canvas_default.png");
    addNode(s, "Canvas01", addMesh(s, quadY(5, 10, 0)),
            addMaterial(s, material("canvas", 1, 1, 1, canvasTex)), -1, {0, -10, 0});
    addNode(s, "Canvas02", addMesh(s, quadY(5, 10, 0)),
            addMaterial(s, material("18 - Default", 1, 1, 1, canvasTex)), -1, {0, -12, 0});
    s.lights.push_back({});
    PodNode sun{"Sun", PodNodeKind::Light, 0, -1, -1};
    sun.position[0] = 40;
    sun.position[1] = 100;
    sun.position[2] = 30;
    s.nodes.push_back(sun);
    s.nodes.push_back(PodNode{"SunTarget", PodNodeKind::Other, -1, -1, -1});
    return s;
}

PodScene configuratorScene() {
    PodScene s;
    // Near white: the screen's grey link and messages stand on it.
    s.background[0] = 0.95f;
    s.background[1] = 0.96f;
    s.background[2] = 0.97f;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.2f;
    addCar(s, 0, 0);
    int body = 0;
    while (s.nodes[std::size_t(body)].name != "j5body") {
        ++body;
    }
    // Two seats with backrests inside the cabin: under the closed roof, seen with it open.
    MeshBuilder seats;
    for (float x : {0.36f, -0.36f}) {
        addBox(seats, {x, 0.99f, -0.25f}, {0.24f, 0.06f, 0.26f});
        addBox(seats, {x, 1.17f, -0.52f}, {0.22f, 0.21f, 0.06f});
    }
    addNode(s, "objSeats", addMesh(s, seats.mesh),
            addMaterial(s, material("seats", 0.16f, 0.15f, 0.15f)), body, {0, 0, 0});
    // The turntable turns with the body; its rings and spokes show the turn.
    const int tableTex = textureIndex(s, "j5_turntable.png");
    MeshBuilder disc;
    {
        const V3 up = {0, 1, 0};
        // Just round the car: the car's name is written at the bottom left, beside it.
        const float radius = 2.7f;
        const std::uint16_t centre = disc.add({0, 0, 0}, up, 0.5f, 0.5f);
        std::vector<std::uint16_t> ring;
        for (int i = 0; i <= 72; ++i) {
            const float a = 2 * kPi * float(i) / 72.0f;
            ring.push_back(disc.add({radius * std::cos(a), 0, radius * std::sin(a)}, up,
                                    0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
        }
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            disc.triangle(centre, ring[i], ring[i + 1]);
        }
    }
    addNode(s, "objTurntable", addMesh(s, disc.mesh),
            addMaterial(s, material("turntable", 1, 1, 1, tableTex)), body, {0, 0.005f, 0});
    s.lights.push_back({});
    PodNode sun{"Sun", PodNodeKind::Light, 0, -1, -1};
    sun.position[0] = -30;
    sun.position[1] = 60;
    sun.position[2] = 50;
    s.nodes.push_back(sun);
    s.nodes.push_back(PodNode{"SunTarget", PodNodeKind::Other, -1, -1, -1});
    return s;
}

platform::Image turntablePicture() {
    return paint(512, 512, [](float u, float v) -> std::array<float, 4> {
        const float x = u * 2 - 1, y = v * 2 - 1;
        const float r = std::sqrt(x * x + y * y);
        const float a = std::atan2(y, x);
        const bool ring = std::fabs(r - 0.93f) < 0.012f || std::fabs(r - 0.55f) < 0.008f;
        const bool spoke = r > 0.55f && std::fabs(std::sin(a * 6)) < 0.03f;
        float c = 0.52f + 0.05f * r;
        if (ring || spoke) {
            c = 0.7f;
        }
        if (r > 0.985f) {
            c = 0.4f;  // the dark rim
        }
        return {c, c, c * 1.03f, 1};
    });
}

std::vector<NamedPicture> carAndFloorPictures() {
    std::vector<NamedPicture> out;
    for (int i = 0; i < int(kPaints.size()); ++i) {
        out.push_back({paintPictureName(i), paintPicture(i)});
    }
    for (int i = 0; i < 5; ++i) {
        out.push_back({wheelPictureName(i), wheelPicture(i)});
    }
    // Rear lamps: u 0..0.62 the red lens, the rest the reversing lens.
    auto lamp = [](float brake, float reverse) {
        return paint(64, 32, [=](float u, float v) -> std::array<float, 4> {
            const float rim = (u < 0.04f || u > 0.96f || v < 0.08f || v > 0.92f) ? 0.5f : 1.0f;
            if (u < 0.62f) {
                const float b = 0.35f + 0.65f * brake;
                return {b * rim, 0.05f + 0.25f * brake * rim, 0.05f, 1};
            }
            const float w = 0.45f + 0.55f * reverse;
            return {w * rim, w * rim, w * rim * (0.95f + 0.05f * reverse), 1};
        });
    };
    out.push_back({"j5_brake_light_off.png", lamp(0, 0)});
    out.push_back({"j5_brake_light_on.png", lamp(1, 0)});
    out.push_back({"j5_reverse_light_on.png", lamp(0, 1)});
    auto upper = [](float on) {
        return paint(64, 16, [=](float, float) -> std::array<float, 4> {
            return {0.3f + 0.7f * on, 0.04f + 0.2f * on, 0.04f, 1};
        });
    };
    out.push_back({"j5_upper_brake_light_off.png", upper(0)});
    out.push_back({"j5_upper_brake_light_on.png", upper(1)});
    out.push_back({"j5_shadow.png", paint(64, 128, [](float u, float v) -> std::array<float, 4> {
                       const float x = (u - 0.5f) * 2, y = (v - 0.5f) * 2;
                       const float d = std::max(std::fabs(x), std::fabs(y));
                       return {0, 0, 0, 0.7f * (1 - smoothstep(0.55f, 1.0f, d))};
                   })});
    // The colour world's floor: a light paper-white canvas with a faint grid.
    out.push_back(
        {"colour_floor.png", paint(512, 1024, [](float u, float v) -> std::array<float, 4> {
             const float gx = u * 20, gz = v * 40;
             const bool line =
                 std::fabs(gx - std::round(gx)) < 0.02f || std::fabs(gz - std::round(gz)) < 0.02f;
             const float c = line ? 0.8f : 0.95f;
             return {c, c, c * 0.98f, 1};
         })});
    // The driving floor: a light paved square, a canvas for paint: pale slabs of 2.5 units with
    // fine joints, a faint grain, and a slightly warmer pavement band along the kerbs.
    out.push_back(
        {"ground_floor.png", paint(512, 1024, [](float u, float v) -> std::array<float, 4> {
             const float gx = u * 20, gz = v * 40;
             const bool joint =
                 std::fabs(gx - std::round(gx)) < 0.025f || std::fabs(gz - std::round(gz)) < 0.0125f;
             const float edge = std::min({u, 1 - u, (v) * 2, (1 - v) * 2});
             const bool band = edge < 0.1f;
             const unsigned h = unsigned(u * 512) * 73856093u ^ unsigned(v * 1024) * 19349663u;
             const float grain = float(h % 1000u) / 1000.0f * 0.025f;
             // Shown as they stand (the floor is drawn unlit): slabs near white.
             float c = (joint ? 0.72f : 0.83f) - grain;
             if (band) {
                 return {c * 0.96f, c * 0.93f, c * 0.88f, 1};
             }
             return {c, c, c * 0.98f, 1};
         })});
    // Kerb blocks, grey and white: clearly apart from any paint colour.
    out.push_back({"wall_kerb.png", paint(64, 16, [](float u, float) -> std::array<float, 4> {
                       return u < 0.5f ? std::array<float, 4>{0.45f, 0.47f, 0.5f, 1}
                                       : std::array<float, 4>{0.96f, 0.96f, 0.96f, 1};
                   })});
    out.push_back({"sky_ring.png", skyRingPicture()});
    out.push_back({"surround_grass.png", surroundPicture()});
    out.push_back({"BG.png", paint(8, 8, [](float, float) -> std::array<float, 4> {
                       return {0.6f, 0.6f, 0.6f, 1};
                   })});
    // Paint: white pictures the painters tint with their vertex colours. The tyre track is a
    // 5 x 5 atlas of tread cells (v across the track, u along it), the splash sprite a 5 x 5
    // atlas of round drops, the ink splatter one large blot.
    out.push_back({"tire256.png", paint(256, 256, [](float u, float v) -> std::array<float, 4> {
                       const float cu = u * 5 - std::floor(u * 5), cv = v * 5 - std::floor(v * 5);
                       const int cell = int(u * 5) + 5 * int(v * 5);
                       // Cells join seamlessly along the ribbon: no transparent borders.
                       const float tread =
                           std::fabs(std::sin((cu + cv + 0.13f * float(cell)) * 6.2832f * 3));
                       // The sides fade out, so the track's edge stays smooth when it is baked
                       // into the floor's texture at a tenth of the screen's resolution.
                       const float side = smoothstep(0.0f, 0.15f, std::min(cv, 1 - cv));
                       return {1, 1, 1, (0.82f + 0.18f * tread) * side};
                   })});
    auto drop = [](float x, float y, float seed) {
        const float r = std::sqrt(x * x + y * y);
        const float angle = std::atan2(y, x);
        const float rim = 0.34f + 0.06f * std::sin(angle * 5 + seed) + 0.03f * std::sin(angle * 9 + 2 * seed);
        return r < rim ? 1.0f : r < rim + 0.05f ? (rim + 0.05f - r) / 0.05f : 0.0f;
    };
    out.push_back({"sprite128v2.png", paint(128, 128, [drop](float u, float v) -> std::array<float, 4> {
                       const float cu = u * 5 - std::floor(u * 5), cv = v * 5 - std::floor(v * 5);
                       const float seed = float(int(u * 5) + 5 * int(v * 5));
                       return {1, 1, 1, drop(cu - 0.5f, cv - 0.5f, seed)};
                   })});
    out.push_back({"bust_white_02.png", paint(128, 128, [drop](float u, float v) -> std::array<float, 4> {
                       const float a = drop((u - 0.5f) * 0.8f, (v - 0.5f) * 0.8f, 1.0f);
                       const float spots = drop((u - 0.15f) * 3, (v - 0.8f) * 3, 2.0f) +
                                           drop((u - 0.85f) * 3.5f, (v - 0.25f) * 3.5f, 4.0f);
                       return {1, 1, 1, std::min(1.0f, a + spots)};
                   })});
    return out;
}

}  // namespace bundle
