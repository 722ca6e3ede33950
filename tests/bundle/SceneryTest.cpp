// The sky and the land of the models the car drives in (the driving floor, the five cone
// courses, the colour world): a view from inside the sky in any direction ends on it, within
// the shortest far plane; the land covers all round the floor without lying over it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "CarModel.h"
#include "ColorWorld.h"
#include "ConeLevels.h"

namespace {

using V = std::array<float, 3>;

struct Model {
    std::string name;
    bundle::PodScene scene;
};

std::vector<Model> drivingModels() {
    std::vector<Model> out = {{"driving", bundle::drivingScene()},
                              {"colour", bundle::colourWorldScene()}};
    for (const auto& course : bundle::coneCourses())
        out.push_back({"cone " + std::to_string(course.level), bundle::coneLevelScene(course)});
    return out;
}

const bundle::PodNode* node(const bundle::PodScene& s, const std::string& name) {
    for (const auto& n : s.nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

V sub(V a, V b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V cross(V a, V b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(V a, V b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Distance along the ray to the nearest triangle of the node's mesh (placed at its node's
// position), or -1; a ray along an edge between two triangles counts as a hit.
float hit(const bundle::PodScene& s, const bundle::PodNode& n, V from, V dir) {
    const bundle::PodMesh& m = s.meshes[std::size_t(n.object)];
    auto at = [&](std::uint16_t i) {
        return V{m.positions[i * 3u] + n.position[0], m.positions[i * 3u + 1] + n.position[1],
                 m.positions[i * 3u + 2] + n.position[2]};
    };
    float best = -1;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const V a = at(m.indices[t]), e1 = sub(at(m.indices[t + 1]), a),
                e2 = sub(at(m.indices[t + 2]), a);
        const V p = cross(dir, e2);
        const float det = dot(e1, p);
        if (std::fabs(det) < 1e-9f)
            continue;
        const V q = sub(from, a);
        const float u = dot(q, p) / det;
        const V r = cross(q, e1);
        const float v = dot(dir, r) / det;
        const float d = dot(e2, r) / det;
        if (u >= -1e-4f && v >= -1e-4f && u + v <= 1 + 1e-4f && d > 0 && (best < 0 || d < best))
            best = d;
    }
    return best;
}

TEST(Scenery, EveryViewFromInsideTheSkyEndsOnItWithinTheFarPlane) {
    for (const Model& model : drivingModels()) {
        SCOPED_TRACE(model.name);
        const bundle::PodNode* sky = node(model.scene, "SKYBOXDome");
        ASSERT_TRUE(sky);
        // Eye heights of the driver, the chase camera and the top camera; the engine keeps the
        // sky under the camera.
        for (float eye : {1.5f, 3.0f, 100.0f, 200.0f})
            for (int up = -6; up <= 6; ++up)
                for (int round = 0; round < 16; ++round) {
                    const float pitch = float(up) * 3.14159265f / 12.0f;
                    const float yaw = float(round) * 3.14159265f / 8.0f + 0.1f;
                    const V dir = {std::cos(pitch) * std::cos(yaw), std::sin(pitch),
                                   std::cos(pitch) * std::sin(yaw)};
                    const float d = hit(model.scene, *sky, {0, eye, 0}, dir);
                    EXPECT_GT(d, 0) << "eye " << eye << " pitch " << up << " yaw " << round;
                    EXPECT_LT(d, 1000) << "eye " << eye << " pitch " << up << " yaw " << round;
                }
    }
}

TEST(Scenery, LandLiesAllRoundTheFloorAndNeverOverIt) {
    for (const Model& model : drivingModels()) {
        SCOPED_TRACE(model.name);
        const bundle::PodNode* land = node(model.scene, "Surround");
        const bundle::PodNode* ground = node(model.scene, "Ground");
        ASSERT_TRUE(land && ground);
        // The floor's rectangle in the world.
        const auto& g = model.scene.meshes[std::size_t(ground->object)].positions;
        float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (std::size_t i = 0; i < g.size(); i += 3) {
            x0 = std::min(x0, g[i] + ground->position[0]);
            x1 = std::max(x1, g[i] + ground->position[0]);
            z0 = std::min(z0, g[i + 2] + ground->position[2]);
            z1 = std::max(z1, g[i + 2] + ground->position[2]);
        }
        const V down = {0, -1, 0};
        // Beside each side and corner, just inside the floor's edge: no land; just beyond it
        // and far out: land, a little below the floor.
        for (float out : {-0.3f, 0.2f, 3.0f, 40.0f, 300.0f})
            for (const auto& [sx, sz] :
                 {std::pair{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}) {
                const float x = sx > 0 ? x1 + out : sx < 0 ? x0 - out : (x0 + x1) / 2;
                const float z = sz > 0 ? z1 + out : sz < 0 ? z0 - out : (z0 + z1) / 2;
                const float d = hit(model.scene, *land, {x, 10, z}, down);
                if (out < 0) {
                    EXPECT_LT(d, 0) << "land under the floor at " << x << ", " << z;
                    continue;
                }
                EXPECT_GT(d, 10) << "no land at " << x << ", " << z;
                EXPECT_LT(d, 11) << "land far below the floor at " << x << ", " << z;
            }
        // Nor anywhere else under the floor.
        for (int i = 1; i < 10; ++i)
            for (int k = 1; k < 10; ++k) {
                const float x = x0 + (x1 - x0) * float(i) / 10, z = z0 + (z1 - z0) * float(k) / 10;
                EXPECT_LT(hit(model.scene, *land, {x, 10, z}, down), 0)
                    << "land under the floor at " << x << ", " << z;
            }
    }
}

}  // namespace
