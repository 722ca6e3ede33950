/*
 * Builds the colour-mode content of the bundle from code: two POD scenes (the painting world with
 * the car, floor, kerbs, canvases, eleven ball frames, ring sign and sun, and a set of burst
 * billboards), the pictures they name, two synthesized splash sounds, and the matching manifest
 * entries. Meshes are assembled through the small Mesh helper and placed with the texture,
 * material and node helpers, which append to a PodScene and hand back indices. makeColourWorld
 * writes the scenes, then the pictures, then the sounds, and stops at the first failed write.
 * addColourWorldToManifest rebuilds the same file and node names independently, so any naming
 * change in the scene or picture code must be repeated there.
 */
#include "ColorWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Scenery.h"

namespace bundle {

namespace {

constexpr float kPi = 3.14159265f;

// Wraps a PodMesh with exactly one UV set; indices are 16-bit, so a single mesh can address at
// most 65536 vertices before indices wrap.
struct Mesh {
    PodMesh m;
    Mesh() { m.uvSets.resize(1); }
    std::uint16_t add(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
        m.positions.insert(m.positions.end(), {x, y, z});
        m.normals.insert(m.normals.end(), {nx, ny, nz});
        m.uvSets[0].insert(m.uvSets[0].end(), {u, v});
        // Positions hold three floats per vertex, so the new vertex's index is the vertex count
        // minus one.
        return std::uint16_t(m.positions.size() / 3 - 1);
    }
    void tri(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        m.indices.insert(m.indices.end(), {a, b, c});
    }
};

// Flat upward-facing quad at height y spanning ±hx by ±hz; u runs 0 to 1 along +x and v runs from
// 1 at -z to 0 at +z.
PodMesh groundQuad(float hx, float hz, float y) {
    Mesh q;
    const auto a = q.add(-hx, y, -hz, 0, 1, 0, 0, 1);
    const auto b = q.add(hx, y, -hz, 0, 1, 0, 1, 1);
    const auto c = q.add(hx, y, hz, 0, 1, 0, 1, 0);
    const auto d = q.add(-hx, y, hz, 0, 1, 0, 0, 0);
    q.tri(a, c, b);
    q.tri(a, d, c);
    return q.m;
}

// Appends an axis-aligned box centred at (cx, cy, cz) with half extents hx, hy, hz: four vertices
// per face carrying the face normal, with uv 0..1 across the face.
void box(Mesh& mb, float cx, float cy, float cz, float hx, float hy, float hz) {
    const float s[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : s) {
        // Two axes across the face.
        const float ux = n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, uz = n[0] != 0 ? 1.0f : 0.0f;
        const float vx = 0, vy = n[1] == 0 ? 1.0f : 0.0f, vz = n[1] != 0 ? 1.0f : 0.0f;
        std::uint16_t idx[4];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            const float a = corners[k][0], b = corners[k][1];
            // n pushes the corner out to the face plane, and a and b spread it across the face; y
            // only takes the b term because no face has its u axis along y.
            const float x = cx + hx * (n[0] + a * ux + b * vx);
            const float y = cy + hy * (n[1] + b * vy);
            const float z = cz + hz * (n[2] + a * uz + b * vz);
            idx[k] = mb.add(x, y, z, n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2);
        }
        mb.tri(idx[0], idx[1], idx[2]);
        mb.tri(idx[0], idx[2], idx[3]);
        mb.tri(idx[0], idx[2], idx[1]);  // both windings: the kerb is seen from either side
        mb.tri(idx[0], idx[3], idx[2]);
    }
}

}  // namespace

// A ball of radius r resting on the ground (y from 0 up to 2r), 13 rings of 21 vertices with the
// seam duplicated so u reaches 1. The phase p in 0..1 sets the frame: squash = 0.12·sin(2πp), so p
// = 0.25 gives height ×0.88 and width ×1.06, and a three-lobe 5% wobble turns with p. Normals stay
// those of the undeformed sphere.
PodMesh blobFrame(float r, float p) {
    Mesh mb;
    const int rings = 12, segs = 20;
    const float squash = 0.12f * std::sin(2 * kPi * p);
    for (int i = 0; i <= rings; ++i) {
        const float th = kPi * float(i) / rings;  // from the top
        for (int j = 0; j <= segs; ++j) {
            const float ph = 2 * kPi * float(j) / segs;
            const float nx = std::sin(th) * std::cos(ph), ny = std::cos(th),
                        nz = std::sin(th) * std::sin(ph);
            const float wob = 1 + 0.05f * std::sin(3 * ph + 2 * kPi * p) * std::sin(th);
            const float sx = (1 + squash * 0.5f) * wob, sy = 1 - squash;
            // Adding 1 to ny lifts the bottom pole to y = 0; v is 1 on the top ring and 0 at the
            // bottom.
            mb.add(r * sx * nx, r * sy * (ny + 1), r * sx * nz, nx, ny, nz, float(j) / segs,
                   1 - float(i) / rings);
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segs; ++j) {
            // a is vertex (ring i, column j) and b the same column on the next ring down, since
            // each ring holds segs + 1 vertices.
            const auto a = std::uint16_t(i * (segs + 1) + j), b = std::uint16_t(a + segs + 1);
            mb.tri(a, std::uint16_t(a + 1), b);
            mb.tri(std::uint16_t(a + 1), std::uint16_t(b + 1), b);
        }
    }
    return mb.m;
}

namespace {

// A flat ring on the ground round the ball.
PodMesh ringSign(float inner, float outer) {
    // 33 inner/outer vertex pairs at y 0.03, just above the floor at 0; u runs around the ring and
    // v goes from 0 inside to 1 outside.
    Mesh mb;
    const int segs = 32;
    for (int j = 0; j <= segs; ++j) {
        const float a = 2 * kPi * float(j) / segs;
        const float c = std::cos(a), s = std::sin(a);
        mb.add(inner * c, 0.03f, inner * s, 0, 1, 0, float(j) / segs, 0);
        mb.add(outer * c, 0.03f, outer * s, 0, 1, 0, float(j) / segs, 1);
    }
    for (int j = 0; j < segs; ++j) {
        const auto a = std::uint16_t(2 * j);
        mb.tri(a, std::uint16_t(a + 1), std::uint16_t(a + 2));
        mb.tri(std::uint16_t(a + 1), std::uint16_t(a + 3), std::uint16_t(a + 2));
    }
    return mb.m;
}

// Returns the slot of an existing texture name, or appends it, so repeated names such as the
// canvas picture share one slot.
int texture(PodScene& s, const std::string& name) {
    for (std::size_t i = 0; i < s.textures.size(); ++i) {
        if (s.textures[i] == name) {
            return int(i);
        }
    }
    s.textures.push_back(name);
    return int(s.textures.size() - 1);
}

// Always appends a new material, even when the name repeats; ambient and diffuse both take the
// colour. The default tex -1 is what untextured callers pass.
int material(PodScene& s, const std::string& name, float r, float g, float b, int tex = -1,
             float opacity = 1) {
    PodMaterial m;
    m.name = name;
    m.ambient[0] = m.diffuse[0] = r;
    m.ambient[1] = m.diffuse[1] = g;
    m.ambient[2] = m.diffuse[2] = b;
    m.diffuseTexture = tex;
    m.opacity = opacity;
    s.materials.push_back(m);
    return int(s.materials.size() - 1);
}

// Moves the mesh into the scene and adds a Mesh node pointing at that mesh and at material mat;
// returns the node's index.
int node(PodScene& s, const std::string& name, PodMesh mesh, int mat, float x, float y, float z) {
    s.meshes.push_back(std::move(mesh));
    PodNode n{name, PodNodeKind::Mesh, int(s.meshes.size() - 1), mat, -1};
    n.position[0] = x;
    n.position[1] = y;
    n.position[2] = z;
    s.nodes.push_back(n);
    return int(s.nodes.size() - 1);
}

// Clamps to 0..1, scales to 255 and rounds, e.g. 0.5 → 128.
std::uint8_t byte(float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
}

// Calls f at each pixel centre with u across and v down the rows (for w = 4, column 0 gives u =
// 0.125) and stores the returned RGBA, given in 0..1, as bytes.
template <class F>
platform::Image picture(int w, int h, F f) {
    platform::Image im(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
            const std::array<float, 4> c = f(u, v);
            std::uint8_t* p = im.at(x, y);
            for (int k = 0; k < 4; ++k) {
                p[k] = byte(c[k]);
            }
        }
    }
    return im;
}

// Smoothstep: 0 at or below e0, 1 at or above e1, and a cubic ease in between; e0 and e1 must
// differ.
float smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// An ink splat: a round body with a few lobes and droplets, coverage 0..1 at (u, v).
float splat(float u, float v, float size, float lobes, unsigned seed) {
    // Maps uv onto -1..1 and takes polar distance d and angle a from the centre.
    const float x = (u - 0.5f) * 2, y = (v - 0.5f) * 2;
    const float d = std::sqrt(x * x + y * y), a = std::atan2(y, x);
    // The body's edge radius wobbles with angle around 0.78·size through two sine lobes, and seed
    // shifts their phase so each splat differs.
    const float edge = size * (0.78f + 0.14f * std::sin(lobes * a + float(seed)) +
                               0.06f * std::sin((lobes * 2 + 1) * a + float(seed) * 0.7f));
    // Coverage is 1 inside the edge and fades across a soft band from edge - 0.04 to edge + 0.02.
    float c = 1 - smooth(edge - 0.04f, edge + 0.02f, d);
    // Six droplets about 60° apart, placed just past the body at 1.02, 1.10 or 1.18 × size, with
    // radius 0.07 or 0.10 × size; taking the max merges them with the body.
    for (unsigned k = 0; k < 6; ++k) {
        const float da = float(k) * 1.05f + float(seed) * 0.37f;
        const float dr = size * (1.02f + 0.08f * float((k + seed) % 3));
        const float dx = x - dr * std::cos(da), dy = y - dr * std::sin(da);
        const float rr = size * (0.07f + 0.03f * float(k % 2));
        c = std::max(c, 1 - smooth(rr - 0.02f, rr + 0.02f, std::sqrt(dx * dx + dy * dy)));
    }
    return c;
}

// word carries its own trailing underscore so black, with "", yields "bust_01.png"…"bust_04.png",
// the very names the burst scene textures use; drop names "paint_<drop>.png".
struct Ink {
    const char* word;  // burst infix, "" for black
    const char* drop;  // drop picture word
    float r, g, b;
};
// The order of this array feeds the burst seeds in colourPictures, so reordering it changes every
// splat's shape.
const std::array<Ink, 6> kInks = {{{"blue_", "blue", 0.05f, 0.09f, 0.89f},
                                   {"brown_", "brown", 0.45f, 0.24f, 0.0f},
                                   {"green_", "green", 0.4f, 0.83f, 0.36f},
                                   {"red_", "red", 0.88f, 0.04f, 0.07f},
                                   {"yellow_", "yellow", 0.98f, 0.89f, 0.01f},
                                   {"", "black", 0.08f, 0.08f, 0.09f}}};

}  // namespace

PodScene colourWorldScene() {
    PodScene s;
    // White background and a 0.2 grey ambient.
    s.background[0] = s.background[1] = s.background[2] = 1;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.2f;
    addCar(s, 0, 0);
    // Floor half extents 25 × 50, so the floor is 50 × 100.
    const float hx = 25, hz = 50;  // 1:2, as the floor capture frames it
    node(s, "Ground", groundQuad(hx, hz, 0), material(s, "ground", 1, 1, 1, texture(s, "colour_floor.png")),
         0, 0, 0);
    // Second floor one unit smaller on each side and 0.05 below the textured one.
    node(s, "Ground01", groundQuad(hx - 1, hz - 1, -0.05f), material(s, "playarea", 0.9f, 0.9f, 0.9f),
         0, 0, 0);
    Mesh kerbs;
    // Four kerbs 0.8 tall and 1 thick just outside the floor edges; the two z-end kerbs reach hx +
    // 1 so they cover the corners.
    box(kerbs, 0, 0.4f, hz + 0.5f, hx + 1, 0.4f, 0.5f);
    box(kerbs, 0, 0.4f, -hz - 0.5f, hx + 1, 0.4f, 0.5f);
    box(kerbs, hx + 0.5f, 0.4f, 0, 0.5f, 0.4f, hz);
    box(kerbs, -hx - 0.5f, 0.4f, 0, 0.5f, 0.4f, hz);
    node(s, "Walls", kerbs.m, material(s, "kerb", 1, 1, 1, texture(s, "wall_kerb.png")), 0, 0, 0);
    // hypot(25, 50) ≈ 55.9, so the sky gets about 111.8, the floor's full diagonal.
    addSky(s, 2 * std::hypot(hx, hz));
    addSurround(s, -hx, hx, -hz, hz);
    // Both canvases share one texture slot but get separate materials, one of them named "18 -
    // Default"; they sit 10 and 12 below the floor.
    const int canvasTex = texture(s, "canvas_default.png");
    node(s, "Canvas01", groundQuad(5, 10, 0), material(s, "canvas", 1, 1, 1, canvasTex), 0, -10, 0);
    node(s, "Canvas02", groundQuad(5, 10, 0), material(s, "18 - Default", 1, 1, 1, canvasTex), 0,
         -12, 0);
    // Ball templates at the origin (the scene takes them off the world).
    const int blobMat = material(s, "blob", 0.45f, 0.45f, 0.5f, texture(s, "blobblack_256.png"));
    // Phases run 0, 1/11 … 10/11 and never reach 1, so stepping from blob011 back to blob001
    // continues the cycle evenly.
    for (int i = 1; i <= 11; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "blob%03d", i);
        node(s, name, blobFrame(1.6f, float(i - 1) / 11.0f), blobMat, 0, 0, 0);
    }
    // A ring from radius 1.9 to 2.3 around the 1.6-radius ball, untextured at opacity 0.8.
    node(s, "objloftedSurface1", ringSign(1.9f, 2.3f),
         material(s, "sign", 0.15f, 0.15f, 0.17f, -1, 0.8f), 0, 0, 0);
    // The Sun node's third field, 0, matches the single light entry pushed here.
    s.lights.push_back({});
    PodNode sun{"Sun", PodNodeKind::Light, 0, -1, -1};
    sun.position[0] = 20;
    sun.position[1] = 60;
    sun.position[2] = 15;
    s.nodes.push_back(sun);
    // A plain node with no mesh and no material.
    s.nodes.push_back(PodNode{"SunTarget", PodNodeKind::Other, -1, -1, -1});
    return s;
}

// Four upright 4 × 4 quads facing +z with their base at y 0, each with opacity 0.9 and one of the
// black-ink burst pictures.
PodScene colourBurstScene() {
    PodScene s;
    for (int k = 1; k <= 4; ++k) {
        Mesh q;
        const auto a = q.add(-2, 0, 0, 0, 0, 1, 0, 0);
        const auto b = q.add(2, 0, 0, 0, 0, 1, 1, 0);
        const auto c = q.add(2, 4, 0, 0, 0, 1, 1, 1);
        const auto d = q.add(-2, 4, 0, 0, 0, 1, 0, 1);
        q.tri(a, b, c);
        q.tri(a, c, d);
        const int tex = texture(s, "bust_0" + std::to_string(k) + ".png");
        node(s, "BILLBOARDburst00" + std::to_string(k), q.m,
             material(s, "burst" + std::to_string(k), 1, 1, 1, tex, 0.9f), 0, 0, 0);
    }
    return s;
}

std::vector<NamedPicture> colourPictures() {
    std::vector<NamedPicture> out;
    // A glossy dark ball: a soft vertical shade with a cool rim.
    out.push_back({"blobblack_256.png", picture(256, 256, [](float, float v) -> std::array<float, 4> {
                       // Grey lifting from 0.10 at the bottom to 0.26 at the top, with 0.03 extra
                       // blue.
                       const float shade = 0.10f + 0.16f * (1 - v);
                       return {shade, shade, shade + 0.03f, 1};
                   })});
    // Highlight ramp added to the ball: the reflective map reads u 0.5 (away from the light,
    // nothing added) to 1.0 (full highlight) along a row; every row is the same.
    out.push_back({"LightMap03.png", picture(128, 128, [](float u, float) -> std::array<float, 4> {
                       // Zero for u ≤ 0.5, then a square-root rise to 1 at u = 1; u = 0.75 gives
                       // about 0.71.
                       const float g = std::sqrt(std::clamp((u - 0.5f) * 2.0f, 0.0f, 1.0f));
                       return {g, g, g, 1};
                   })});
    // Bursts: four frames of a splash opening and thinning out, per ink.
    for (std::size_t c = 0; c < kInks.size(); ++c) {
        const Ink& ink = kInks[c];
        for (int k = 1; k <= 4; ++k) {
            // Splat size 0.5, 0.65, 0.8, 0.95 for frames 1 to 4.
            const float size = 0.35f + 0.15f * float(k);
            const float alpha = k < 4 ? 1.0f : 0.6f;
            // c·4 + k gives each ink and frame its own seed, 1 to 24.
            const unsigned seed = unsigned(c * 4 + k);
            // These names must match those rebuilt in addColourWorldToManifest.
            out.push_back({std::string("bust_") + ink.word + "0" + std::to_string(k) + ".png",
                           picture(128, 128, [=](float u, float v) -> std::array<float, 4> {
                               const float cover = splat(u, v, size, 5, seed);
                               // Frames 3 and 4 fade out the middle: the factor is 0 at the centre
                               // and reaches 1 at uv distance 0.5.
                               const float ring = k >= 3 ? smooth(0.2f, 0.5f, std::hypot(u - 0.5f, v - 0.5f)) : 1.0f;
                               return {ink.r, ink.g, ink.b, cover * alpha * ring};
                           })});
        }
        // Drops: a small round bead with a light spot.
        {
            out.push_back({std::string("paint_") + ink.drop + ".png",
                           picture(32, 32, [=](float u, float v) -> std::array<float, 4> {
                               const float d = std::hypot(u - 0.5f, v - 0.5f);
                               // A Gaussian light spot near (0.4, 0.38) that mixes up to 60%
                               // toward white; alpha is opaque within radius 0.38 and clear beyond
                               // 0.48.
                               const float spot = std::exp(-(std::pow(u - 0.4f, 2.0f) + std::pow(v - 0.38f, 2.0f)) * 120.0f);
                               return {ink.r + (1 - ink.r) * spot * 0.6f, ink.g + (1 - ink.g) * spot * 0.6f,
                                       ink.b + (1 - ink.b) * spot * 0.6f, 1 - smooth(0.38f, 0.48f, d)};
                           })});
        }
    }
    // The objective popup's strip, repeated across the screen: an opaque light band with a thin
    // grey rule above and below, tall enough to hide the engine-start button drawn under it in
    // the colour mode (its shadow reaches 92 points above and below the screen's middle).
    constexpr int kStrip = 192;
    out.push_back({"objective_popup2.png", picture(32, kStrip, [](float, float v) -> std::array<float, 4> {
                       // With pixel centres, y < 3 picks rows 0 to 2 and y > 189 picks rows 189 to
                       // 191, so each grey rule is three rows.
                       const float y = v * kStrip;
                       if (y < 3 || y > kStrip - 3)
                           return {0.55f, 0.57f, 0.6f, 1};
                       return {0.93f, 0.93f, 0.93f, 1};
                   })});
    // The puddle stamps "sprite128v2.png" and "bust_white_02.png" come with the car's paint.
    return out;
}

// 0.45 s at 22050 Hz gives 9922 samples of muffled noise with a falling low thump.
PcmSound splashFail() {
    const int rate = 22050;
    PcmSound s;
    s.sampleRate = rate;
    const int n = int(0.45 * rate);
    std::uint32_t state = 0x2468aceu;
    double low = 0, lower = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // A fixed-seed linear congruential generator, so the sound comes out the same on every
        // run.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits are scaled onto -1..1.
        const double noise = double(state >> 8) / 8388607.5 - 1.0;
        // Two one-pole low-pass stages in series.
        low += 0.08 * (noise - low);  // muffled
        lower += 0.2 * (low - lower);
        // A sine whose frequency term falls as 90 - 60t, decaying with a 0.08 s time constant.
        const double thump = std::sin(2 * 3.14159265 * (90 - 60 * t) * t) * std::exp(-t / 0.08);
        // 3 ms linear attack, then a 0.12 s exponential decay.
        const double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.12);
        const double v = 0.7 * (lower * 6 * env) + 0.5 * thump;
        // Clamped, then scaled to 26000, under the int16 limit of 32767.
        s.samples.push_back(std::int16_t(std::clamp(v, -1.0, 1.0) * 26000));
    }
    return s;
}

// 0.6 s gives 13230 samples: a bright noise burst plus a two-note chime.
PcmSound splashSuccess() {
    const int rate = 22050;
    PcmSound s;
    s.sampleRate = rate;
    const int n = int(0.6 * rate);
    std::uint32_t state = 0x13579bdu;
    double hp = 0, last = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        state = state * 1664525u + 1013904223u;
        const double noise = double(state >> 8) / 8388607.5 - 1.0;
        // A leaky difference of successive noise values, which keeps the high frequencies.
        hp = 0.7 * (hp + noise - last);  // bright
        last = noise;
        const double splash = hp * std::min(1.0, t / 0.002) * std::exp(-t / 0.09);
        double chime = 0;
        for (double f : {1046.5, 1568.0}) {
            // The higher note enters 60 ms after the lower one.
            const double start = f > 1500 ? 0.06 : 0.0;
            if (t >= start) {
                chime += std::sin(2 * 3.14159265 * f * (t - start)) * std::exp(-(t - start) / 0.18);
            }
        }
        const double v = 0.55 * splash + 0.25 * chime;
        s.samples.push_back(std::int16_t(std::clamp(v, -1.0, 1.0) * 26000));
    }
    return s;
}

// The first parameter is unused; any failure returns false with error left to the failing call.
bool makeColourWorld(const std::string&, BundleOutput& out, std::string* error) {
    // Both scenes are built up front, before anything is written.
    for (const auto& [name, scene] : {std::pair{"j5_color_your_world.POD", colourWorldScene()},
                                      std::pair{"bubbleBurst_02.POD", colourBurstScene()}}) {
        const std::vector<std::uint8_t> pod = writePod(scene, error);
        // An empty writePod result counts as failure.
        if (pod.empty() || !out.put(name, pod, error)) {
            return false;
        }
    }
    for (const NamedPicture& p : colourPictures()) {
        if (!out.putPng(p.name, p.image, error)) {
            return false;
        }
    }
    // The && means the success sound is not written if the fail sound's write fails.
    return out.put("splash_fail.wav", encodeWav(splashFail()), error) &&
           out.put("splash_success.wav", encodeWav(splashSuccess()), error);
}

void addColourWorldToManifest(BundleManifest& m) {
    for (const char* f : {"color_ur_world.m4v", "j5_color_your_world.POD", "bubbleBurst_02.POD", "blobblack_256.png",
                          "LightMap03.png", "sprite128v2.png", "bust_white_02.png", "objective_popup2.png",
                          "splash_fail.wav", "splash_success.wav"}) {
        m.files.push_back(f);
    }
    // Rebuilds the burst and drop names with the same pattern as colourPictures; the two must stay
    // in step.
    for (const Ink& ink : kInks) {
        for (int k = 1; k <= 4; ++k) {
            m.files.push_back(std::string("bust_") + ink.word + "0" + std::to_string(k) + ".png");
        }
        m.files.push_back(std::string("paint_") + ink.drop + ".png");
    }
    // The blob frames and scenery nodes are appended to this entry's node and material-node lists
    // below.
    PodEntry world{"j5_color_your_world.POD",
                   {"j5body", "Rightfrontwheel", "Leftfrontwheel", "objpolySurface42",
                    "objpolySurface1", "Ground", "Ground01", "Canvas01", "Canvas02",
                    "objloftedSurface1"},
                   {"j5body", "objpolySurface42", "objpolySurface1", "Ground", "Canvas02"},
                   {"18 - Default"},
                   {{"Rightfrontwheel", "j5body"}, {"Leftfrontwheel", "j5body"}}};
    // The same blob%03d names that colourWorldScene gives the ball frames.
    for (int i = 1; i <= 11; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "blob%03d", i);
        world.nodes.push_back(name);
        world.nodesWithMaterial.push_back(name);
    }
    for (const std::string& name : sceneryNodes()) {
        world.nodes.push_back(name);
        world.nodesWithMaterial.push_back(name);
    }
    m.models.push_back(world);
    // Lists the four billboard names from colourBurstScene, each also among the nodes with
    // material.
    PodEntry burst{"bubbleBurst_02.POD", {}, {}, {}, {}};
    for (int k = 1; k <= 4; ++k) {
        burst.nodes.push_back("BILLBOARDburst00" + std::to_string(k));
        burst.nodesWithMaterial.push_back(burst.nodes.back());
    }
    m.models.push_back(burst);
    m.menus.push_back({"ingameTimeUpMenuColor.xml", {0, 0, 0, 0, 0, 0}});
}

}  // namespace bundle
