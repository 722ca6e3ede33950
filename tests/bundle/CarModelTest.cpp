// The car rig and driving floor: wheel layout of the car physics, size, floor proportions.

#include <gtest/gtest.h>

#include <cmath>

#include "CarModel.h"

namespace {

const bundle::PodNode* node(const bundle::PodScene& s, const std::string& name) {
    for (const auto& n : s.nodes) {
        if (n.name == name) {
            return &n;
        }
    }
    return nullptr;
}

// Model-space box of a mesh: min x, y, z, max x, y, z.
std::array<float, 6> box(const bundle::PodMesh& m) {
    std::array<float, 6> b{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
    for (std::size_t i = 0; i < m.positions.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            b[std::size_t(k)] = std::min(b[std::size_t(k)], m.positions[i + std::size_t(k)]);
            b[std::size_t(k + 3)] =
                std::max(b[std::size_t(k + 3)], m.positions[i + std::size_t(k)]);
        }
    }
    return b;
}

}  // namespace

TEST(CarModel, RigFollowsTheCarPhysics) {
    const bundle::PodScene s = bundle::drivingScene();
    const struct {
        const char* name;
        float x, y, z;
    } wheels[] = {{"Leftfrontwheel", 0.743f, 0.6f, 1.25f},
                  {"Rightfrontwheel", -0.743f, 0.6f, 1.25f},
                  {"Leftbackwheel", 0.743f, 0.6f, -1.25f},
                  {"Rightbackwheel", -0.743f, 0.6f, -1.25f}};
    for (const auto& w : wheels) {
        const bundle::PodNode* n = node(s, w.name);
        ASSERT_NE(n, nullptr) << w.name;
        EXPECT_FLOAT_EQ(n->position[0], w.x) << w.name;
        EXPECT_FLOAT_EQ(n->position[1], w.y) << w.name;
        EXPECT_FLOAT_EQ(n->position[2], w.z) << w.name;
        const auto b = box(s.meshes[std::size_t(n->object)]);
        EXPECT_NEAR(b[4], 0.6f, 1e-4f);  // radius 0.6: touches the ground
        EXPECT_NEAR(b[1], -0.6f, 1e-4f);
    }
    const bundle::PodNode* body = node(s, "j5body");
    ASSERT_NE(body, nullptr);
    const auto b = box(s.meshes[std::size_t(body->object)]);
    EXPECT_GT(b[5] - b[2], 3.8f);  // length along +z
    EXPECT_LT(b[3] - b[0], 2.0f);
    EXPECT_GT(b[1], 0.2f);  // clear of the ground
    int triangles = 0;
    for (const auto& n : s.nodes) {
        if (n.kind == bundle::PodNodeKind::Mesh && n.name != "Ground" && n.name != "Ground01" &&
            n.name.rfind("Canvas", 0) != 0 && n.name != "Walls") {
            triangles += int(s.meshes[std::size_t(n.object)].indices.size() / 3);
        }
    }
    EXPECT_GT(triangles, 300);
    EXPECT_LT(triangles, 6000);
}

TEST(CarModel, FloorIsOneToTwoAroundTheOrigin) {
    const bundle::PodScene s = bundle::drivingScene();
    const bundle::PodNode* ground = node(s, "Ground");
    const bundle::PodNode* drivable = node(s, "Ground01");
    ASSERT_TRUE(ground && drivable);
    const auto g = box(s.meshes[std::size_t(ground->object)]);
    EXPECT_FLOAT_EQ((g[5] - g[2]) / (g[3] - g[0]), 2.0f);
    EXPECT_FLOAT_EQ(g[0] + g[3], 0.0f);  // centred on its node
    EXPECT_FLOAT_EQ(g[2] + g[5], 0.0f);
    const auto d = box(s.meshes[std::size_t(drivable->object)]);
    EXPECT_LT(d[0], -3.0f);
    EXPECT_GT(d[3], 3.0f);
    EXPECT_LT(d[2], -3.0f);
    EXPECT_GT(d[5], 3.0f);
    // Floor UVs: u 0..1 along +x, v 0..1 along -z (the capture's picture rows).
    const auto& uv = s.meshes[std::size_t(ground->object)].uvSets[0];
    const auto& pos = s.meshes[std::size_t(ground->object)].positions;
    for (std::size_t v = 0; v < pos.size() / 3; ++v) {
        EXPECT_FLOAT_EQ(uv[2 * v], (pos[3 * v] - g[0]) / (g[3] - g[0]));
        EXPECT_FLOAT_EQ(uv[2 * v + 1], (g[5] - pos[3 * v + 2]) / (g[5] - g[2]));
    }
}

TEST(CarModel, PaintsShareTheLayoutWithGlassInTheRoofHalf) {
    ASSERT_EQ(bundle::carPaints().size(), 9u);
    EXPECT_EQ(bundle::paintPictureName(1), "j5_red_512.png");
    EXPECT_EQ(bundle::wheelPictureName(4), "wheel_005.png");
    for (int i = 0; i < 9; ++i) {
        const platform::Image p = bundle::paintPicture(i);
        ASSERT_EQ(p.width, 512);
        const auto& paint = bundle::carPaints()[std::size_t(i)];
        const std::uint8_t* body = p.at(256, 400);    // lower half: body
        const std::uint8_t* screen = p.at(180, 128);  // upper half, u 0.35: windscreen
        EXPECT_NEAR(body[0], paint.r * 255, 1.5);
        EXPECT_LT(screen[0] + screen[1] + screen[2], 3 * 80);
    }
}
