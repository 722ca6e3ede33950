/*
 * Generates the cone-driving levels: it builds small meshes (boxes, cones, rings, arrows, ground
 * quads), assembles each course into a PodScene with the car, ground, walls, kerbs, cones, ground
 * marks, parking bay and sun, and writes an XML list of each course's cones. Courses come from
 * makeCourses, where a Builder places each cone and appends the points of the driving line past
 * it. coneCourses builds that list once and keeps it for every later call. coneMeshName and
 * coneBoxName give the same names to the scene's nodes and the XML's entries, which is how the two
 * outputs refer to each other. The file also paints the ground, kerb and parking-bay pictures and
 * mixes three short sounds from sine tones.
 */
#include "ConeLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "CarModel.h"
#include "Scenery.h"
#include "SoundWriter.h"

namespace bundle {

namespace {

constexpr float kPi = 3.14159265358979f;

// Accumulates one PodMesh; every vertex carries a position, a normal and one UV pair, so the three
// arrays stay in step.
struct Mesh {
    PodMesh m;
    std::uint16_t vertex(float x, float y, float z, float nx, float ny, float nz, float u,
                         float v) {
        m.positions.insert(m.positions.end(), {x, y, z});
        m.normals.insert(m.normals.end(), {nx, ny, nz});
        // UV set 0 is created on the first vertex, so a mesh built here always has exactly one UV
        // set.
        if (m.uvSets.empty()) {
            m.uvSets.emplace_back();
        }
        m.uvSets[0].insert(m.uvSets[0].end(), {u, v});
        // Indices are 16-bit, so a mesh must stay under 65536 vertices.
        return std::uint16_t(m.positions.size() / 3 - 1);
    }
    void tri(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // Splits into (a, b, c) and (a, c, d), so the corners must be given in order round the face.
    void quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
};

// A box from y0 to y1 with half sizes hx, hz; its first four vertices are the footprint's
// corners, which the wall bounce reads. uScale repeats the texture along the long side.
PodMesh boxMesh(float hx, float hz, float y0, float y1, float uScale = 1.0f) {
    // Each face gets its own four vertices (24 in all) so every face keeps a flat normal.
    Mesh b;
    const std::uint16_t f0 = b.vertex(-hx, y0, -hz, 0, -1, 0, 0, 0);
    const std::uint16_t f1 = b.vertex(hx, y0, -hz, 0, -1, 0, 1, 0);
    const std::uint16_t f2 = b.vertex(hx, y0, hz, 0, -1, 0, 1, 1);
    const std::uint16_t f3 = b.vertex(-hx, y0, hz, 0, -1, 0, 0, 1);
    b.quad(f0, f1, f2, f3);
    const std::uint16_t t0 = b.vertex(-hx, y1, -hz, 0, 1, 0, 0, 0);
    const std::uint16_t t1 = b.vertex(-hx, y1, hz, 0, 1, 0, 0, 1);
    const std::uint16_t t2 = b.vertex(hx, y1, hz, 0, 1, 0, 1, 1);
    const std::uint16_t t3 = b.vertex(hx, y1, -hz, 0, 1, 0, 1, 0);
    b.quad(t0, t1, t2, t3);
    // Scales the short sides' u so a texel keeps its size round the box: with hx 2, hz 0.5 and
    // uScale 1, the long sides span u 0..1 and the short ones 0..0.25.
    const float ux = uScale * (hx >= hz ? 1.0f : hx / std::max(hz, 0.01f));
    const float uz = uScale * (hz >= hx ? 1.0f : hz / std::max(hx, 0.01f));
    struct Side {
        float ax, az, bx, bz, nx, nz, u;
    };
    // Each Side runs along one footprint edge from (ax, az) to (bx, bz), with its outward normal
    // and its u span.
    for (const Side& s : {Side{-hx, hz, hx, hz, 0, 1, ux}, Side{hx, -hz, -hx, -hz, 0, -1, ux},
                          Side{hx, hz, hx, -hz, 1, 0, uz}, Side{-hx, -hz, -hx, hz, -1, 0, uz}}) {
        const std::uint16_t a = b.vertex(s.ax, y0, s.az, s.nx, 0, s.nz, 0, 0);
        const std::uint16_t c = b.vertex(s.bx, y0, s.bz, s.nx, 0, s.nz, s.u, 0);
        const std::uint16_t d = b.vertex(s.bx, y1, s.bz, s.nx, 0, s.nz, s.u, 1);
        const std::uint16_t e = b.vertex(s.ax, y1, s.az, s.nx, 0, s.nz, 0, 1);
        b.quad(a, c, d, e);
    }
    return b.m;
}

}  // namespace

PodMesh coneMesh(float r, float h) {
    Mesh c;
    // An upward square of half size 1.25 r at y 0.06 lies under the cone, textured 0..1.
    const float p = r * 1.25f, base = 0.06f;
    const std::uint16_t a = c.vertex(-p, base, -p, 0, 1, 0, 0, 0);
    const std::uint16_t b = c.vertex(-p, base, p, 0, 1, 0, 0, 1);
    const std::uint16_t d = c.vertex(p, base, p, 0, 1, 0, 1, 1);
    const std::uint16_t e = c.vertex(p, base, -p, 0, 1, 0, 1, 0);
    c.quad(a, b, d, e);
    // Twelve side triangles with no bottom cap; each has its own three vertices, giving 4 + 36
    // vertices.
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const float a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
        // The outward normal of a cone wall is (sin, r/h, cos) normalised: for r 0.35 and h 0.9,
        // slope is about 0.389 and the normal's y about 0.362.
        const float slope = r / h;
        auto nrm = [&](float ang) {
            const float l = std::sqrt(1 + slope * slope);
            return std::array<float, 3>{std::sin(ang) / l, slope / l, std::cos(ang) / l};
        };
        const auto n0 = nrm(a0), n1 = nrm(a1), nm = nrm((a0 + a1) / 2);
        const std::uint16_t q0 =
            c.vertex(r * std::sin(a0), base, r * std::cos(a0), n0[0], n0[1], n0[2], 0, 0);
        const std::uint16_t q1 =
            c.vertex(r * std::sin(a1), base, r * std::cos(a1), n1[0], n1[1], n1[2], 1, 0);
        // The tip is repeated per triangle with the normal of the triangle's middle angle, since
        // the apex has no single normal.
        const std::uint16_t top = c.vertex(0, base + h, 0, nm[0], nm[1], nm[2], 0.5f, 1);
        c.tri(q0, q1, top);
    }
    return c.m;
}

namespace {

// A flat ring on the ground between radii r0 and r1.
PodMesh ringMesh(float r0, float r1) {
    Mesh m;
    // Forty-eight segments; vertices sit at y 0.02, just above the ground plane at y 0.
    const int n = 48;
    for (int i = 0; i < n; ++i) {
        const float a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
        const std::uint16_t a =
            m.vertex(r0 * std::sin(a0), 0.02f, r0 * std::cos(a0), 0, 1, 0, 0, 0);
        const std::uint16_t b =
            m.vertex(r1 * std::sin(a0), 0.02f, r1 * std::cos(a0), 0, 1, 0, 0, 1);
        const std::uint16_t c =
            m.vertex(r1 * std::sin(a1), 0.02f, r1 * std::cos(a1), 0, 1, 0, 1, 1);
        const std::uint16_t d =
            m.vertex(r0 * std::sin(a1), 0.02f, r0 * std::cos(a1), 0, 1, 0, 1, 0);
        m.quad(a, b, c, d);
    }
    return m.m;
}

// A flat arrow on the ground pointing along +z, length l.
PodMesh arrowMesh(float l, float w) {
    Mesh m;
    const float y = 0.02f;
    // The shaft runs from -l/2 to 0.1 l and is w/2 wide; with l 2.4 and w 1.2 that is z -1.2..0.24
    // and x -0.3..0.3.
    const std::uint16_t a = m.vertex(-w * 0.25f, y, -l / 2, 0, 1, 0, 0, 0);
    const std::uint16_t b = m.vertex(w * 0.25f, y, -l / 2, 0, 1, 0, 1, 0);
    const std::uint16_t c = m.vertex(w * 0.25f, y, l * 0.1f, 0, 1, 0, 1, 0.6f);
    const std::uint16_t d = m.vertex(-w * 0.25f, y, l * 0.1f, 0, 1, 0, 0, 0.6f);
    // Corners are listed in the same turning order as groundQuad's, so all flat marks face the
    // same way.
    m.quad(a, d, c, b);
    const std::uint16_t e = m.vertex(-w / 2, y, l * 0.1f, 0, 1, 0, 0, 0.6f);
    const std::uint16_t f = m.vertex(w / 2, y, l * 0.1f, 0, 1, 0, 1, 0.6f);
    // The head's base is the full width w at 0.1 l and its tip at l/2.
    const std::uint16_t g = m.vertex(0, y, l / 2, 0, 1, 0, 0.5f, 1);
    m.tri(e, g, f);
    return m.m;
}

// A flat rectangle on the ground.
PodMesh groundQuad(float hx, float hz, float y, float u, float v) {
    // u and v are repeat counts across the quad; v runs from v at -z down to 0 at +z.
    Mesh m;
    const std::uint16_t a = m.vertex(-hx, y, -hz, 0, 1, 0, 0, v);
    const std::uint16_t b = m.vertex(-hx, y, hz, 0, 1, 0, 0, 0);
    const std::uint16_t c = m.vertex(hx, y, hz, 0, 1, 0, u, 0);
    const std::uint16_t d = m.vertex(hx, y, -hz, 0, 1, 0, u, v);
    m.quad(a, b, c, d);
    return m.m;
}

PodMaterial material(const std::string& name, float r, float g, float b, int texture = -1) {
    // Ambient is 60 % of the diffuse colour; texture stays at its -1 default when none is given.
    PodMaterial m;
    m.name = name;
    m.ambient[0] = r * 0.6f, m.ambient[1] = g * 0.6f, m.ambient[2] = b * 0.6f;
    m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
    m.diffuseTexture = texture;
    return m;
}

// Returns the new mesh's index, which node() takes as meshIndex.
int mesh(PodScene& s, PodMesh m) {
    s.meshes.push_back(std::move(m));
    return int(s.meshes.size() - 1);
}

int addMaterial(PodScene& s, PodMaterial m) {
    s.materials.push_back(std::move(m));
    return int(s.materials.size() - 1);
}

// Returns the node's index, which later calls can pass as parent.
int node(PodScene& s, const std::string& name, int meshIndex, int mat, float x, float z,
         float yawDeg = 0.0f, int parent = -1, float y = 0.0f) {
    PodNode n{name, PodNodeKind::Mesh, meshIndex, mat, parent};
    n.position[0] = x;
    n.position[1] = y;
    n.position[2] = z;
    // A yaw about y as a quaternion (0, sin h, 0, cos h) with h half the angle: 90 degrees gives
    // sin h = cos h ≈ 0.7071. Only components 1 and 3 are written.
    const float h = yawDeg * kPi / 180.0f / 2.0f;
    n.rotation[1] = std::sin(h);
    n.rotation[3] = std::cos(h);
    s.nodes.push_back(n);
    return int(s.nodes.size() - 1);
}

// Degrees to turn +z onto (x, z).
float yawOf(float x, float z) {
    // Front (1, 0) gives 90, (0, -1) gives 180 and (-1, 0) gives -90.
    return std::atan2(x, z) * 180.0f / kPi;
}

ConeSpot slalom(bool right, float x, float z, float fx, float fz, float radius = 5.0f) {
    // ConeSpot fields are set in order kind, x, z, front x, front z, radius, laps.
    return ConeSpot{right ? ConeSpot::SlalomRight : ConeSpot::SlalomLeft, x, z, fx, fz, radius, 0};
}
ConeSpot donut(bool right, float x, float z, float fx, float fz, float radius, int laps = 1) {
    return ConeSpot{right ? ConeSpot::DonutRight : ConeSpot::DonutLeft, x, z, fx, fz, radius, laps};
}
ConeSpot hitting(float x, float z) {
    // A hitting cone always gets front (1, 0), radius 0 and laps 0.
    return ConeSpot{ConeSpot::Hitting, x, z, 1, 0, 0, 0};
}

std::vector<ConeCourse> makeCourses();

}  // namespace

const std::vector<ConeCourse>& coneCourses() {
    // A function-local static: built on the first call, then the same vector is returned for the
    // rest of the run.
    static const std::vector<ConeCourse> courses = makeCourses();
    return courses;
}

std::string coneMeshName(const ConeCourse&, int index) {
    // The course is not read; the name is the cone's position counted from 1, at least two digits:
    // index 0 gives "cone01", index 99 "cone100".
    char buf[32];
    std::snprintf(buf, sizeof buf, "cone%02d", index + 1);
    return buf;
}

std::string coneBoxName(const ConeCourse& course, int index) {
    // Cone collision boxes are "COLLISIONBOXcone01" and so on, which never clash with the walls'
    // numeric names.
    return "COLLISIONBOX" + coneMeshName(course, index);
}

PodScene coneLevelScene(const ConeCourse& course) {
    PodScene s;
    s.background[0] = s.background[1] = s.background[2] = 1;
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.25f;
    // The car rig at its start; in levels 1 and 2 the body faces -x in the file.
    const std::size_t carFirst = s.nodes.size();
    // The body is taken to be the first node addCar appends, since carFirst is the count before
    // the call.
    addCar(s, course.startX, course.startZ);
    if (course.level <= 2) {
        // Overwrites the body's yaw with -90 degrees: (0, -0.7071, 0, 0.7071).
        s.nodes[carFirst].rotation[1] = -std::sqrt(0.5f);
        s.nodes[carFirst].rotation[3] = std::sqrt(0.5f);
    }
    const int body = int(carFirst);
    // The car's collision box is parented to the body so it moves with it; it is 1.9 wide, 4.3
    // long and 1.4 high.
    node(s, "CARCOLLISIONBOX", mesh(s, boxMesh(0.95f, 2.15f, 0.0f, 1.4f)), -1, 0, 0, 0, body);

    // Ground and the outer walls.
    const float cx = (course.minX + course.maxX) / 2, cz = (course.minZ + course.maxZ) / 2;
    // Level 1 (x -100..62, z -8..52) gives centre (-19, 22) and half sizes 81 and 30.
    const float hx = (course.maxX - course.minX) / 2, hz = (course.maxZ - course.minZ) / 2;
    const int groundMat =
        addMaterial(s, material("asphalt", 1, 1, 1, podTexture(s, "cone_ground.png")));
    // The ground reaches 12 past each edge; for level 1 its half sizes are 93 and 42, and u
    // repeats 93 / 8 = 11.625 times across the 186-unit width.
    node(s, "Ground", mesh(s, groundQuad(hx + 12, hz + 12, 0, (hx + 12) / 8, (hz + 12) / 8)),
         groundMat, cx, cz);
    // The sky's size is twice the ground's half diagonal: about 204 for level 1.
    addSky(s, 2 * std::hypot(hx + 12, hz + 12));
    addSurround(s, cx - hx - 12, cx + hx + 12, cz - hz - 12, cz + hz + 12);
    // Four outer walls sit 1 outside the bounds; the z walls are 2 longer per side so they cover
    // the corners. The course's own walls are appended after them.
    std::vector<WallSpot> walls = {
        {cx, course.maxZ + 1, hx + 2, 1},
        {cx, course.minZ - 1, hx + 2, 1},
        {course.maxX + 1, cz, 1, hz},
        {course.minX - 1, cz, 1, hz},
    };
    walls.insert(walls.end(), course.walls.begin(), course.walls.end());
    const int kerbMat = addMaterial(s, material("kerb", 1, 1, 1, podTexture(s, "cone_kerb.png")));
    for (std::size_t i = 0; i < walls.size(); ++i) {
        const WallSpot& w = walls[i];
        char name[32];
        // Only the first wall takes the fixed name COLLISIONBOX401; the others use their index
        // from 01, so no wall is named COLLISIONBOX00.
        if (i == 0) {
            std::snprintf(name, sizeof name, "COLLISIONBOX401");
        } else {
            std::snprintf(name, sizeof name, "COLLISIONBOX%02d", int(i));
        }
        // The collision box is 1.5 high with no material; the kerb drawn at the same spot is 0.9
        // high.
        node(s, name, mesh(s, boxMesh(w.hx, w.hz, 0.0f, 1.5f)), -1, w.x, w.z, w.yaw);
        std::snprintf(name, sizeof name, "kerb%02d", int(i));
        // uScale of the longer half size / 2 gives one red-and-white pair every 4 units along the
        // long side: the 83-unit half length of level 1's first wall gives 41.5 repeats.
        node(s, name, mesh(s, boxMesh(w.hx, w.hz, 0.0f, 0.9f, std::max(w.hx, w.hz) / 2.0f)),
             kerbMat, w.x, w.z, w.yaw);
    }

    // Cones with their boxes and ground marks.
    const int slalomMat = addMaterial(s, material("cone_orange", 1.0f, 0.45f, 0.05f));
    const int donutMat = addMaterial(s, material("cone_red", 0.85f, 0.08f, 0.1f));
    const int hitMat = addMaterial(s, material("cone_green", 0.15f, 0.75f, 0.2f));
    const int arrowMat = addMaterial(s, material("mark_arrow", 1.0f, 0.85f, 0.1f));
    const int ringMat = addMaterial(s, material("mark_ring", 0.95f, 0.95f, 0.95f));
    // Small cones are for slalom; donut and hitting cones use the bigger shape. Each box is a
    // little narrower than its cone's base radius.
    const int coneShape = mesh(s, coneMesh(0.35f, 0.9f));
    const int bigCone = mesh(s, coneMesh(0.5f, 1.3f));
    const int coneBox = mesh(s, boxMesh(0.3f, 0.3f, 0.0f, 0.9f));
    const int bigBox = mesh(s, boxMesh(0.45f, 0.45f, 0.0f, 1.3f));
    const int arrow = mesh(s, arrowMesh(2.4f, 1.2f));
    // Shape meshes are shared by index between nodes; only the ring marks are built per cone,
    // because their radius varies.
    for (std::size_t i = 0; i < course.cones.size(); ++i) {
        const ConeSpot& c = course.cones[i];
        const bool isDonut = c.kind == ConeSpot::DonutLeft || c.kind == ConeSpot::DonutRight;
        const int mat = c.kind == ConeSpot::Hitting ? hitMat : isDonut ? donutMat : slalomMat;
        const bool big = c.kind == ConeSpot::Hitting || isDonut;
        node(s, coneMeshName(course, int(i)), big ? bigCone : coneShape, mat, c.x, c.z);
        node(s, coneBoxName(course, int(i)), big ? bigBox : coneBox, -1, c.x, c.z);
        char name[32];
        if (c.kind == ConeSpot::SlalomLeft || c.kind == ConeSpot::SlalomRight) {
            // The arrow lies on the side to pass, pointing the way to go: "Right" is the
            // front turned by +90 degrees ((0, 0, 1) -> (-1, 0, 0)), "Left" the other side.
            const float l = std::sqrt(c.frontX * c.frontX + c.frontZ * c.frontZ);
            const float fx = c.frontX / l, fz = c.frontZ / l;
            const float side = c.kind == ConeSpot::SlalomRight ? 1.0f : -1.0f;
            // For front (1, 0), "Right" puts the arrow 2.6 toward +z and "Left" 2.6 toward -z,
            // between the cone and the 3.3 line offset Builder::gate uses.
            const float ax = c.x - side * fz * 2.6f, az = c.z + side * fx * 2.6f;
            // Marks take the cone's number, so hitting cones leave gaps in the mark numbers.
            std::snprintf(name, sizeof name, "mark%02d", int(i) + 1);
            node(s, name, arrow, arrowMat, ax, az, yawOf(fx, fz));
        } else if (isDonut) {
            std::snprintf(name, sizeof name, "mark%02d", int(i) + 1);
            // A 0.35-wide ring on the inside edge of the judging radius: radius 10 gives 9.65..10.
            node(s, name, mesh(s, ringMesh(c.radius - 0.35f, c.radius)), ringMat, c.x, c.z);
        }
    }
    // The parking bay.
    const int parkMat =
        addMaterial(s, material("parkbay", 1, 1, 1, podTexture(s, "cone_park.png")));
    // A 4 by 6.8 bay at y 0.015, just under the marks' 0.02, turned by parkYaw.
    node(s, "Park01", mesh(s, groundQuad(2.0f, 3.4f, 0.015f, 1, 1)), parkMat, course.parkX,
         course.parkZ, course.parkYaw);

    // The sun sits 30 in from the low-x edge, 100 up and 20 beyond the high-z edge; SunTarget is
    // an Other node at the course centre on the ground.
    s.lights.push_back({});
    PodNode sun{"Sun", PodNodeKind::Light, 0, -1, -1};
    sun.position[0] = course.minX + 30;
    sun.position[1] = 100;
    sun.position[2] = course.maxZ + 20;
    s.nodes.push_back(sun);
    PodNode target{"SunTarget", PodNodeKind::Other, -1, -1, -1};
    target.position[0] = cx;
    target.position[2] = cz;
    s.nodes.push_back(target);
    return s;
}

std::string coneLevelXml(const ConeCourse& course) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Cone>\n";
    // Each XML kind numbers its entries from 0, while MeshName keeps the cone's place in the whole
    // course.
    int counts[3] = {0, 0, 0};
    // Three passes group cones by kind in the output: all slalom, then donut, then hitting.
    for (int kind = 0; kind < 3; ++kind) {
        for (std::size_t i = 0; i < course.cones.size(); ++i) {
            const ConeSpot& c = course.cones[i];
            // Relies on the kinds' enum order: both slalom kinds first, then both donut kinds,
            // then Hitting.
            const int k = c.kind <= ConeSpot::SlalomRight  ? 0
                          : c.kind <= ConeSpot::DonutRight ? 1
                                                           : 2;
            if (k != kind) {
                continue;
            }
            // In level 2, cone01..cone05 and cone08..cone10 become SlalomCone 0..7, cone06
            // DonutCone 0, and cone07 and cone11 HittingCone 0 and 1.
            const char* element = kind == 0   ? "SlalomCone"
                                  : kind == 1 ? "DonutCone"
                                              : "HittingCone";
            char buf[512];
            // The element's own text (the indentation) keeps it in the dotted-key reader.
            std::snprintf(buf, sizeof buf,
                          "  <%s index=\"%d\">\n    <MeshName>%s</MeshName>\n"
                          "    <ColliderName>%s</ColliderName>\n",
                          element, counts[kind]++, coneMeshName(course, int(i)).c_str(),
                          coneBoxName(course, int(i)).c_str());
            out += buf;
            if (kind < 2) {
                // Slalom radius 6.5 is written "6.50"; hitting cones get no radius or type.
                std::snprintf(buf, sizeof buf, "    <Radius>%.2f</Radius>\n", c.radius);
                out += buf;
                const bool right =
                    c.kind == ConeSpot::SlalomRight || c.kind == ConeSpot::DonutRight;
                out += std::string("    <") + (kind == 0 ? "SlalomType" : "DonutType") + ">" +
                       (right ? "Right" : "Left") + "</" +
                       (kind == 0 ? "SlalomType" : "DonutType") + ">\n";
            }
            if (kind == 1) {
                std::snprintf(buf, sizeof buf, "    <Cycle>%d</Cycle>\n", c.laps);
                out += buf;
            }
            // %g writes front (-1, 0) as "-1,0,0" and (0, -1) as "0,0,-1"; hitting cones always
            // write "1,0,0".
            std::snprintf(buf, sizeof buf,
                          "    <InitFrontDirection>%g,0,%g</InitFrontDirection>\n  </%s>\n",
                          c.frontX, c.frontZ, element);
            out += buf;
        }
    }
    out += "</Cone>\n";
    return out;
}

std::vector<ConeNamedPicture> coneLevelPictures() {
    std::vector<ConeNamedPicture> out;
    // Calls f with u = x / w and v = y / h in 0..1 plus the pixel coordinates; each channel is
    // clamped to 0..1 and rounded to a byte, and alpha is always 255.
    auto make = [](int w, int h, auto f) {
        platform::Image im(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::array<float, 3> c = f(float(x) / w, float(y) / h, x, y);
                std::uint8_t* p = im.at(x, y);
                for (int k = 0; k < 3; ++k) {
                    p[k] = std::uint8_t(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
                }
                p[3] = 255;
            }
        }
        return im;
    };
    // Asphalt: grey with a fine grain and a faint 8-unit tile seam.
    out.push_back({"cone_ground.png", make(128, 128, [](float u, float v, int x, int y) {
                       // A hash of the pixel coordinates, so the grain is the same on every run.
                       unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
                       h = (h ^ (h >> 13)) * 1274126177u;
                       const float grain = float(h & 255u) / 255.0f * 0.08f;
                       // At 128 pixels, u < 0.01 holds for columns 0 and 1 (1 / 128 ≈ 0.0078), so
                       // the seam is two pixels wide on each axis.
                       const bool seam = u < 0.01f || v < 0.01f;
                       // Grey ranges 0.55..0.63, or 0.48..0.56 on the seam; blue is 2 % higher.
                       const float g = (seam ? 0.48f : 0.55f) + grain;
                       return std::array<float, 3>{g, g, g * 1.02f};
                   })});
    // Kerb: red and white blocks.
    out.push_back({"cone_kerb.png", make(64, 16, [](float u, float, int, int) {
                       // The left 32 columns are red and the right 32 white.
                       return u < 0.5f ? std::array<float, 3>{0.85f, 0.1f, 0.1f}
                                       : std::array<float, 3>{0.97f, 0.97f, 0.97f};
                   })});
    // Parking bay: a white frame with a blue field.
    out.push_back({"cone_park.png", make(64, 128, [](float u, float v, int, int) {
                       // At 64 by 128 the frame covers columns 0..5 and 59..63 and rows 0..6 and
                       // 122..127.
                       const bool frame = u < 0.08f || u > 0.92f || v < 0.05f || v > 0.95f;
                       return frame ? std::array<float, 3>{1, 1, 1}
                                    : std::array<float, 3>{0.15f, 0.35f, 0.8f};
                   })});
    return out;
}

std::vector<NamedBytes> coneSounds() {
    // Offsets in at are seconds, converted with out's own sampleRate; the parts' samples are added
    // unchanged and their rates are not read. at needs an entry for each part.
    auto mix = [](std::vector<PcmSound> parts, std::vector<double> at) {
        PcmSound out;
        std::size_t frames = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The length is the furthest end of any part: its offset in frames plus its frame
            // count.
            frames = std::max(frames, std::size_t(at[i] * out.sampleRate) + parts[i].frames());
        }
        // Sums in int so overlapping parts do not wrap before the clamp.
        std::vector<int> acc(frames, 0);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::size_t o = std::size_t(at[i] * out.sampleRate);
            for (std::size_t k = 0; k < parts[i].frames(); ++k) {
                // Samples are indexed by frame, so each part is treated as one channel.
                acc[o + k] += parts[i].samples[k];
            }
        }
        out.samples.resize(frames);
        for (std::size_t k = 0; k < frames; ++k) {
            // Clamps to ±32767, so -32768 never appears.
            out.samples[k] = std::int16_t(std::clamp(acc[k], -32767, 32767));
        }
        return out;
    };
    std::vector<NamedBytes> out;
    // A bright rising two-note chime.
    out.push_back({"cone_pass.wav", encodeWav(mix({sineTone(880, 0.12, 22050, 1, 0.35),
                                                   sineTone(1318.5, 0.2, 22050, 1, 0.35)},
                                                  {0.0, 0.1}))});
    // A quick three-note fanfare.
    out.push_back({"hit_cone_correct.wav", encodeWav(mix({sineTone(660, 0.08, 22050, 1, 0.35),
                                                          sineTone(880, 0.08, 22050, 1, 0.35),
                                                          sineTone(1320, 0.18, 22050, 1, 0.35)},
                                                         {0.0, 0.08, 0.16}))});
    // A low falling thud.
    out.push_back({"hit_cone.wav", encodeWav(mix({sineTone(220, 0.12, 22050, 1, 0.5),
                                                  sineTone(147, 0.22, 22050, 1, 0.5)},
                                                 {0.0, 0.1}))});
    return out;
}

namespace {

// Course building: each cone is placed with the line through it.
struct Builder {
    // The course being built; the cones and the driving line grow in the order the calls are made.
    ConeCourse k{};
    // Each line point carries the speed for that point; park adds one at speed 0.
    void go(float x, float z, float speed) { k.line.push_back({x, z, speed}); }
    // A slalom cone; the line passes 3.3 units off it on the side to pass.
    void gate(bool right, float x, float z, float fx, float fz, float speed) {
        const float l = std::sqrt(fx * fx + fz * fz);
        fx /= l, fz /= l;
        k.cones.push_back(slalom(right, x, z, fx, fz, 6.5f));
        // The side to pass: for right it is the front turned to (-fz, fx). Level 1's first gate at
        // (-62, 37), front (1, 0), puts its line point at (-62, 40.3).
        const float sx = right ? -fz : fz, sz = right ? fx : -fx;
        go(x + sx * 3.3f, z + sz * 3.3f, speed);
    }
    // A cone to hit, on a straight piece of line through it.
    void hit(float x, float z, float speed) {
        k.cones.push_back(hitting(x, z));
        // The straight starts from the last line point, or the course start if there is none yet.
        const float px = k.line.empty() ? k.startX : k.line.back().x;
        const float pz = k.line.empty() ? k.startZ : k.line.back().z;
        // The floor of 0.01 avoids dividing by zero when the cone sits on the previous point.
        const float l = std::max(0.01f, std::hypot(x - px, z - pz));
        go(x, z, speed);
        // Level 1's first hit at (0, 37) follows the gate point (-20, 33.7): the direction (20,
        // 3.3) has length about 20.27, so the extra point lands near (3.95, 37.65).
        go(x + (x - px) / l * 4.0f, z + (z - pz) / l * 4.0f, speed);
    }
    // A donut cone circled on a ring of radius 6.5 inside its judging circle of 10, entered
    // from behind on the side named and left ahead on that side.
    void ring(bool right, float x, float z, float fx, float fz, int laps, float speed) {
        const float l = std::sqrt(fx * fx + fz * fz);
        fx /= l, fz /= l;
        k.cones.push_back(donut(right, x, z, fx, fz, 10.0f, laps));
        const float sign = right ? -1.0f : 1.0f;
        // One lap runs from -120 to 285 degrees, and each further lap adds 585 more.
        const float last = 225.0f + 585.0f * float(laps - 1) + 60.0f;
        // Points every 40 degrees: one lap gives 11 points (-120..280) and two laps 25
        // (-120..840).
        for (float a = -120.0f; a <= last; a += 40.0f) {
            // Angle 0 is straight ahead of the cone; for right the sign is -1, so with front (1,
            // 0) the first point at -120 lies behind the cone toward +z.
            const float r = sign * a * kPi / 180.0f;
            const float dx = fx * std::cos(r) - fz * std::sin(r);
            const float dz = fx * std::sin(r) + fz * std::cos(r);
            go(x + dx * 6.5f, z + dz * 6.5f, speed);
        }
    }
    void park(float x, float z, float yaw) {
        // The bay's centre is the line's last point.
        k.parkX = x, k.parkZ = z, k.parkYaw = yaw;
        go(x, z, 0.0f);
    }
};

std::vector<ConeCourse> makeCourses() {
    std::vector<ConeCourse> out;
    {
        // Level 1: a weave east, a wide turn, two cones to hit and one gate back west, park.
        Builder b;
        // Course fields after the bounds start empty or zero; Builder fills the cones, line and
        // bay.
        b.k = ConeCourse{1, -86, 37, 1, 0, -100, 62, -8, 52, {}, {}, 0, 0, 0, {}};
        b.gate(true, -62, 37, 1, 0, 70);
        b.gate(false, -48, 37, 1, 0, 70);
        b.gate(true, -34, 37, 1, 0, 70);
        b.gate(false, -20, 37, 1, 0, 70);
        b.hit(0, 37, 90);
        b.hit(16, 38, 90);
        b.go(36, 36, 70);
        b.go(47, 28, 55);
        b.go(48, 16, 55);
        b.go(38, 7, 60);
        b.hit(20, 5, 80);
        b.gate(true, 0, 5, -1, 0, 70);
        b.gate(false, -15, 5, -1, 0, 70);
        b.hit(-35, 5, 70);
        b.go(-55, 5, 45);
        b.park(-72, 5, 90);
        out.push_back(b.k);
    }
    {
        // Level 2: a tighter weave south, a donut, then east with hits and gates.
        Builder b;
        b.k = ConeCourse{2, -93, 60, 0, -1, -118, 48, -72, 72, {}, {}, 0, 0, 0, {}};
        b.gate(true, -93, 42, 0, -1, 50);
        b.gate(false, -93, 30, 0, -1, 50);
        b.gate(true, -93, 18, 0, -1, 50);
        b.gate(false, -93, 6, 0, -1, 50);
        b.gate(true, -93, -6, 0, -1, 50);
        b.go(-97, -20, 50);
        b.ring(false, -93, -33, 0, -1, 1, 45);
        b.go(-92, -52, 55);
        b.go(-80, -58, 50);
        b.hit(-62, -58, 80);
        b.gate(false, -45, -58, 1, 0, 50);
        b.gate(true, -33, -58, 1, 0, 50);
        b.gate(false, -21, -58, 1, 0, 50);
        b.hit(-2, -58, 70);
        b.go(18, -58, 40);
        b.park(32, -58, 90);
        out.push_back(b.k);
    }
    {
        // Level 3: east along a dividing wall with a weave and a donut, round its end, back
        // west with a second weave and donut, park.
        Builder b;
        // Level 3's extra wall at (-22, 29) with half length 42 and half width 0.6 spans x
        // -64..20.
        b.k = ConeCourse{3, -97, 42, 1, 0, -112, 58, 0, 62, {}, {{-22, 29, 42, 0.6f}}, 0, 0, 0, {}};
        b.gate(true, -80, 42, 1, 0, 50);
        b.gate(false, -68, 42, 1, 0, 50);
        b.gate(true, -56, 42, 1, 0, 50);
        b.gate(false, -44, 42, 1, 0, 50);
        b.go(-30, 38, 50);
        b.ring(true, -18, 42, 1, 0, 1, 45);
        b.hit(8, 47, 75);
        b.go(30, 46, 65);
        b.go(42, 38, 50);
        b.go(43, 25, 50);
        b.go(32, 15, 60);
        b.gate(true, 14, 16, -1, 0, 50);
        b.gate(false, 2, 16, -1, 0, 50);
        b.gate(true, -10, 16, -1, 0, 50);
        b.gate(false, -22, 16, -1, 0, 50);
        b.hit(-38, 18, 60);
        b.go(-50, 12, 45);
        b.ring(false, -62, 16, -1, 0, 1, 45);
        b.go(-85, 22, 40);
        b.park(-97, 22, 90);
        out.push_back(b.k);
    }
    {
        // Level 4: three lanes between two walls; a two-lap donut at the far end.
        Builder b;
        b.k = ConeCourse{
            4, -90, -8, 1, 0, -106, 70, -40, 56, {}, {{-16, 6, 52, 0.6f}, {-2, 30, 52, 0.6f}},
            0, 0,   0,  {}};
        // Gates 0, 2 and 4 are passed on the right, at x -72, -60, -48, -36 and -24.
        for (int i = 0; i < 5; ++i) {
            b.gate(i % 2 == 0, -72.0f + 12.0f * i, -8, 1, 0, 55);
        }
        b.hit(-5, -6, 70);
        b.go(15, -10, 50);
        b.ring(false, 30, -8, 1, 0, 1, 42);
        b.go(52, -6, 55);
        b.go(58, 6, 50);
        b.go(50, 17, 55);
        for (int i = 0; i < 5; ++i) {
            b.gate(i % 2 == 0, 32.0f - 12.0f * i, 18, -1, 0, 55);
        }
        b.hit(-34, 17, 65);
        b.go(-60, 17, 55);
        b.go(-68, 20, 45);
        b.go(-70, 30, 45);
        b.go(-62, 42, 50);
        b.hit(-45, 43, 70);
        b.go(-30, 46, 45);
        // A two-lap donut, so its line point count and the XML's Cycle are both driven by laps 2.
        b.ring(true, -15, 43, 1, 0, 2, 42);
        b.gate(false, 12, 43, 1, 0, 60);
        b.gate(true, 24, 43, 1, 0, 60);
        b.go(40, 43, 40);
        b.park(55, 43, 90);
        out.push_back(b.k);
    }
    {
        // Level 5: on a slippery floor, a long weave, two donuts and a narrow finish lane.
        Builder b;
        b.k = ConeCourse{
            5, -151, 74, 1, 0, -166, 10, 0, 90, {}, {{-78, 58, 62, 0.6f}, {-72, 30, 62, 0.6f}},
            0, 0,    0,  {}};
        for (int i = 0; i < 5; ++i) {
            b.gate(i % 2 == 0, -130.0f + 16.0f * i, 74, 1, 0, 40);
        }
        b.hit(-50, 76, 60);
        b.go(-42, 79, 40);
        b.ring(true, -30, 74, 1, 0, 1, 40);
        b.go(-10, 78, 50);
        b.go(0, 68, 45);
        b.go(-3, 52, 45);
        b.go(-15, 45, 50);
        for (int i = 0; i < 4; ++i) {
            // This weave starts on the left, as i % 2 == 1 is false for i 0.
            b.gate(i % 2 == 1, -30.0f - 16.0f * i, 44, -1, 0, 40);
        }
        b.hit(-104, 45, 60);
        b.go(-125, 44, 45);
        b.ring(false, -140, 44, -1, 0, 1, 40);
        b.go(-158, 36, 45);
        b.go(-156, 20, 45);
        b.go(-145, 15, 50);
        b.hit(-120, 15, 65);
        b.gate(false, -102, 15, 1, 0, 40);
        b.gate(true, -86, 15, 1, 0, 40);
        b.gate(false, -70, 15, 1, 0, 40);
        b.hit(-55, 15, 60);
        b.go(-30, 15, 40);
        b.park(-15, 15, 90);
        out.push_back(b.k);
    }
    return out;
}

}  // namespace

}  // namespace bundle
