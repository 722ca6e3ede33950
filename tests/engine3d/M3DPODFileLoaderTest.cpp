#include <gtest/gtest.h>

#include <cstring>

#include "Engine3dTestSupport.h"
#include "ExporterFixtures.h"
#include "PODWriter.h"
#include "TempDir.h"
#include "engine3d/M3DCPODScene.h"
#include "engine3d/M3DPODFileLoader.h"
#include "engine3d/M3DResourceAnimation.h"
#include "engine3d/M3DResourceCamera.h"
#include "engine3d/M3DResourceLight.h"
#include "engine3d/M3DResourceMaterial.h"
#include "engine3d/M3DResourceMesh.h"
#include "platform/Files.h"

using bundle::PodNode;
using bundle::PodNodeKind;

namespace {

class M3DPODFileLoaderTest : public ::testing::Test {
  protected:
    TempDir dir;
    M3DPODFileLoader loader;

    std::string write(const bundle::PodScene& scene, const std::string& name = "model.pod") {
        std::string error;
        EXPECT_TRUE(bundle::writePodFile(scene, dir.file(name), &error)) << error;
        return dir.file(name);
    }

    // Lights named as given, at the given heights, then other nodes.
    static bundle::PodScene lights(std::vector<std::pair<std::string, float>> lightNodes,
                                   std::vector<std::pair<std::string, float>> others) {
        bundle::PodScene s;
        for (std::size_t i = 0; i < lightNodes.size(); ++i) {
            s.lights.push_back({});
            PodNode n{lightNodes[i].first, PodNodeKind::Light, static_cast<int>(i)};
            n.position[2] = lightNodes[i].second;
            s.nodes.push_back(n);
        }
        for (const auto& [name, z] : others) {
            PodNode n{name, PodNodeKind::Other};
            n.position[2] = z;
            s.nodes.push_back(n);
        }
        return s;
    }
};

}  // namespace

TEST_F(M3DPODFileLoaderTest, ScenesAreParsedOncePerNameAndEmptyNamesGiveNone) {
    const std::string file = write(lights({{"Sun", 0}}, {}));
    EXPECT_EQ(loader.loadScene(""), nullptr);
    M3DResourceLight light(0, "");
    EXPECT_FALSE(loader.lightLoader("", 0, 0, &light));
    M3DCPODScene* first = loader.loadScene(file);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(loader.loadScene(file), first);
    EXPECT_EQ(loader.parseCount(), 1);
}

TEST_F(M3DPODFileLoaderTest, RefusedFilesAreLoggedOnceAndRemembered) {
    platform::writeFileAtomically(dir.file("bad.pod"), "not a model");
    LogCapture log;
    EXPECT_EQ(loader.loadScene(dir.file("bad.pod")), nullptr);
    EXPECT_EQ(loader.loadScene(dir.file("bad.pod")), nullptr);
    M3DResourceMesh mesh(0, dir.file("bad.pod"));
    EXPECT_FALSE(loader.meshLoader(dir.file("bad.pod"), 0, 0, &mesh));
    EXPECT_EQ(loader.parseCount(), 1);
    EXPECT_EQ(log.count("bad.pod refused: block"), 1);
    int object = 5, node = 5;
    loader.getIDs(dir.file("bad.pod"), "Sun", object, node);
    EXPECT_EQ(object, -1);
    EXPECT_EQ(node, -1);
}

TEST_F(M3DPODFileLoaderTest, ALaterTargetNodeMakesALightDirectional) {
    struct Case {
        const char* what;
        bundle::PodScene scene;
        int light;  // node and light index
        int kind;
        A3IVector3 direction;
        int target;
    } cases[] = {
        {"target 10 below", lights({{"Sun", 10}}, {{"SunTarget", 0}}), 0, 1, {0, 0, -1}, 1},
        {"other letter case", lights({{"Sun", 10}}, {{"SunTARGET", 0}}), 0, 0, {}, -1},
        // Node 0 is named as the target of the light at node 1: earlier nodes do not count.
        {"target before the light", lights({{"BTarget", 0}, {"B", 10}}, {}), 1, 0, {}, -1},
    };
    for (Case& c : cases) {
        const std::string file = write(c.scene, std::string(c.what) + ".pod");
        M3DResourceLight light(0, file);
        ASSERT_TRUE(loader.lightLoader(file, c.light, c.light, &light)) << c.what;
        EXPECT_EQ(light.kind, c.kind) << c.what;
        EXPECT_FLOAT_EQ(light.direction.z, c.direction.z) << c.what;
        EXPECT_FLOAT_EQ(light.direction.x, 0.0f) << c.what;
        EXPECT_EQ(light.targetNodeIndex, c.target) << c.what;
        EXPECT_FLOAT_EQ(light.position[2], c.scene.nodes[c.light].position[2]) << c.what;
    }
}

TEST_F(M3DPODFileLoaderTest, MeshesMaterialsAndCamerasAreCopied) {
    bundle::PodScene s;
    bundle::PodMesh mesh;
    for (int v = 0; v < 100; ++v) {
        mesh.positions.insert(mesh.positions.end(), {float(v), 0, 0});
    }
    mesh.uvSets.assign(2, std::vector<float>(200));
    mesh.uvSets[1][199] = 7.0f;
    mesh.indices = {0, 1, 2, 97, 98, 99};
    s.meshes.push_back(mesh);
    s.textures = {"a.png", "b.png"};
    bundle::PodMaterial none;
    none.name = "Plain";
    bundle::PodMaterial textured;
    textured.name = "Textured";
    textured.diffuseTexture = 1;
    textured.shininess = 0.5f;
    s.materials = {none, textured};
    s.cameras.push_back({0.9f, 300, 3});
    s.nodes.push_back({"Bare", PodNodeKind::Mesh, 0, -1});
    s.nodes.push_back({"Dressed", PodNodeKind::Mesh, 0, 1});
    PodNode camera{"Camera", PodNodeKind::Camera, 0};
    camera.position[1] = 4;
    s.nodes.push_back(camera);
    const std::string file = write(s);

    M3DResourceMesh bare(0, file), dressed(1, file);
    ASSERT_TRUE(loader.meshLoader(file, "Bare", &bare));
    ASSERT_TRUE(loader.meshLoader(file, 1, 0, &dressed));
    EXPECT_EQ(bare.getMaterialName(), "");
    EXPECT_EQ(dressed.getMaterialName(), "Textured");
    EXPECT_EQ(bare.getnNumVertex(), 100);
    EXPECT_EQ(bare.getnNumFaces(), 2);
    ASSERT_EQ(bare.getnNumUVW(), 2);
    EXPECT_EQ(bare.getpsUVW()[1].nStride, 8u);
    float last;
    std::memcpy(&last, bare.getpsUVW()[1].pData + 796, 4);  // the 800th byte's float
    EXPECT_FLOAT_EQ(last, 7.0f);
    std::uint16_t faces[6];
    std::memcpy(faces, bare.getsFaces().pData, sizeof faces);
    EXPECT_EQ(faces[5], 99);
    EXPECT_EQ(bare.getsNormals().pData, nullptr);

    M3DResourceMaterial plain(0, file), textured2(1, file);
    ASSERT_TRUE(loader.materialLoader(file, "Plain", &plain));
    ASSERT_TRUE(loader.materialLoader(file, 1, &textured2));
    EXPECT_EQ(plain.textureFileName, "");
    EXPECT_EQ(textured2.textureFileName, "b.png");
    EXPECT_FLOAT_EQ(textured2.shininess, 0.5f);
    EXPECT_FALSE(loader.materialLoader(file, "Missing", &plain));

    M3DResourceCamera cam(0, file);
    ASSERT_TRUE(loader.cameraLoader(file, "Camera", &cam));
    EXPECT_FLOAT_EQ(cam.fov, 0.9f);
    EXPECT_FLOAT_EQ(cam.fFar, 300.0f);
    EXPECT_FLOAT_EQ(cam.position[1], 4.0f);
    EXPECT_FLOAT_EQ(cam.target[0], 0.0f);
    EXPECT_FLOAT_EQ(cam.up[1], 1.0f);
}

TEST_F(M3DPODFileLoaderTest, IndicesOutsideTheSceneAreRefused) {
    const std::string file = write(lights({{"Sun", 0}}, {}));
    LogCapture log;
    M3DResourceLight light(0, file);
    M3DResourceMesh mesh(0, file);
    M3DResourceCamera camera(0, file);
    M3DResourceMaterial material(0, file);
    EXPECT_FALSE(loader.lightLoader(file, 0, 1, &light));
    EXPECT_FALSE(loader.lightLoader(file, -1, 0, &light));
    EXPECT_FALSE(loader.meshLoader(file, 0, 0, &mesh));
    EXPECT_FALSE(loader.cameraLoader(file, 5, 0, &camera));
    EXPECT_FALSE(loader.materialLoader(file, 0, &material));
    EXPECT_EQ(log.count("model.pod: no "), 5);
    EXPECT_EQ(light.kind, 0);
}

// A file laid out as other exporters write them: export options, interleaved vertex data,
// effect names, a camera parented to the mesh node.
TEST_F(M3DPODFileLoaderTest, InterleavedFilesOfOtherExportersLoad) {
    const std::string file = std::string(QORJ5_TEST_DATA) + "/engine3d/interleaved.pod";
    M3DResourceMesh mesh(0, file);
    ASSERT_TRUE(loader.meshLoader(file, "Tri", &mesh));
    EXPECT_EQ(mesh.getnNumVertex(), 3);
    EXPECT_EQ(mesh.getsVertex().nStride, 12u);
    EXPECT_EQ(mesh.getMaterialName(), "Tri");
    float p[9];
    std::memcpy(p, mesh.getsVertex().pData, sizeof p);
    EXPECT_FLOAT_EQ(p[6], 2.0f);
    EXPECT_FLOAT_EQ(p[7], 2.5f);
    float uv[6];
    std::memcpy(uv, mesh.getpsUVW()[0].pData, sizeof uv);
    EXPECT_FLOAT_EQ(uv[2], 0.25f);
    M3DResourceCamera camera(0, file);
    ASSERT_TRUE(loader.cameraLoader(file, 1, 0, &camera));
    EXPECT_FLOAT_EQ(camera.position[1], 5.0f);
    M3DResourceMaterial material(0, file);
    ASSERT_TRUE(loader.materialLoader(file, 0, &material));
    EXPECT_EQ(material.textureFileName, "tri.png");

    // Only the export options, when asked for them.
    M3DCPODScene scene;
    char options[5] = {};
    ASSERT_EQ(scene.ReadFromFile(file.c_str(), options, 4), 1);
    EXPECT_STREQ(options, "-opt");
    EXPECT_EQ(scene.nNumNode, 0u);
}

// Files laid out as common exporters write them load into resources as the plain layout does.
TEST_F(M3DPODFileLoaderTest, ExporterLayoutFilesFillTheResources) {
    const std::string strip = write(exporter::litStrip(), "strip.pod");
    M3DResourceMesh mesh(0, strip);
    ASSERT_TRUE(loader.meshLoader(strip, "Strip", &mesh));
    EXPECT_EQ(mesh.getnNumVertex(), 4);
    EXPECT_EQ(mesh.getnNumFaces(), 2);
    ASSERT_EQ(mesh.getnNumUVW(), 1);
    EXPECT_EQ(mesh.getMaterialName(), "Red");
    EXPECT_EQ(mesh.getsNormals().nStride, 12u);
    float uv[8], normal[12];
    std::memcpy(uv, mesh.getpsUVW()[0].pData, sizeof uv);
    std::memcpy(normal, mesh.getsNormals().pData, sizeof normal);
    EXPECT_FLOAT_EQ(uv[5], 1.0f);
    EXPECT_FLOAT_EQ(normal[11], 1.0f);
    M3DResourceCamera camera(0, strip);
    ASSERT_TRUE(loader.cameraLoader(strip, "Cam", &camera));
    EXPECT_FLOAT_EQ(camera.fov, 0.8f);
    EXPECT_FLOAT_EQ(camera.position[2], 10.0f);
    M3DResourceLight sun(0, strip);
    ASSERT_TRUE(loader.lightLoader(strip, "Sun", &sun));
    EXPECT_EQ(sun.kind, 1);
    EXPECT_FLOAT_EQ(sun.direction.z, -1.0f);

    // No materials: the mesh has none, whatever index its node gives; the light whose record
    // targets a missing node keeps its own kind and position.
    const std::string bare = write(exporter::bareTriangle(), "bare.pod");
    M3DResourceMesh tri(0, bare);
    ASSERT_TRUE(loader.meshLoader(bare, "Tri", &tri));
    EXPECT_EQ(tri.getnNumVertex(), 3);
    EXPECT_EQ(tri.getnNumFaces(), 1);
    EXPECT_EQ(tri.getnNumUVW(), 0);
    EXPECT_EQ(tri.getMaterialName(), "");
    EXPECT_EQ(tri.getsNormals().pData, nullptr);
    M3DResourceLight lamp(0, bare);
    ASSERT_TRUE(loader.lightLoader(bare, "Lamp", &lamp));
    EXPECT_EQ(lamp.kind, 2);
    EXPECT_EQ(lamp.targetNodeIndex, -1);
    EXPECT_FLOAT_EQ(lamp.position[1], 5.0f);
    EXPECT_EQ(loader.parseCount(), 2);
}

TEST_F(M3DPODFileLoaderTest, AnimationCopiesTheNodesAndTheirTracks) {
    M3DResourceAnimation animation;
    const std::string fixed = std::string(QORJ5_TEST_DATA) + "/engine3d/fixed_track.pod";
    ASSERT_TRUE(loader.animationLoader(fixed, "LampTarget", &animation));
    EXPECT_EQ(animation.nodeIndex, 1);
    EXPECT_EQ(animation.nodeCount, 2);
    EXPECT_EQ(animation.frameCount, 2);
    ASSERT_EQ(animation.nodes.size(), 2u);
    EXPECT_STREQ(animation.nodes[0].pszName, "Lamp");
    ASSERT_NE(animation.nodes[0].pfAnimPosition, nullptr);
    EXPECT_NE(animation.nodes[0].pfAnimPosition, loader.loadScene(fixed)->pNode[0].pfAnimPosition);
    // The fixed-point track became floats: frame 1 is (1, 1, 1).
    EXPECT_FLOAT_EQ(animation.nodes[0].pfAnimPosition[3], 1.0f);
    EXPECT_FALSE(loader.animationLoader("", "", &animation));
}
