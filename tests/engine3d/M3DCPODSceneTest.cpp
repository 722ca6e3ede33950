#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ExporterFixtures.h"
#include "PODWriter.h"
#include "PodBytes.h"
#include "engine3d/CSourceStream.h"
#include "engine3d/M3DCPODScene.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

int read(M3DCPODScene& scene, const PodBytes& pod) {
    return scene.ReadFromMemory(pod.bytes.data(), pod.bytes.size());
}

// Version, then a scene of one camera node.
PodBytes oneCameraScene(const std::string& version = "AB.POD.2.0") {
    PodBytes pod;
    pod.text(1000, version);
    pod.open(1001).counts(1, 0, 0, 1, 0);
    pod.open(2010).i32(8000, -1).floats(8001, {0.5f}).floats(8002, {100}).floats(8003, {1});
    pod.close(2010);
    pod.node("Camera", 0, -1).close(1001);
    return pod;
}

bundle::PodScene writerScene() {
    bundle::PodScene s;
    s.background[0] = 0.25f;
    s.ambient[2] = 0.5f;
    s.cameras.push_back({0.8f, 500.0f, 2.0f});
    s.lights.push_back({{0.5f, 0.25f, 1.0f}, 0});
    bundle::PodMesh quad;
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    quad.uvSets = {{0, 0, 1, 0, 1, 1, 0, 1}, {0, 0, 2, 0, 2, 2, 0, 2}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    s.meshes.push_back(quad);
    s.textures = {"road.png"};
    bundle::PodMaterial road;
    road.name = "Road";
    road.diffuseTexture = 0;
    road.opacity = 0.5f;
    road.diffuse[1] = 0.75f;
    road.shininess = 0.25f;
    s.materials.push_back(road);
    // Given out of the engine's order on purpose: the writer sorts them.
    bundle::PodNode group{"Group", bundle::PodNodeKind::Other};
    group.position[0] = 10;
    bundle::PodNode light{"Sun", bundle::PodNodeKind::Light, 0};
    light.position[2] = 10;
    bundle::PodNode target{"SunTarget", bundle::PodNodeKind::Other};
    bundle::PodNode camera{"Camera", bundle::PodNodeKind::Camera, 0};
    bundle::PodNode mesh{"Quad", bundle::PodNodeKind::Mesh, 0, 0, 0};
    // A quarter turn about z, written the usual way.
    mesh.rotation[2] = std::sin(0.7853982f);
    mesh.rotation[3] = std::cos(0.7853982f);
    mesh.scale[0] = 2;
    s.nodes = {group, light, target, camera, mesh};
    return s;
}

}  // namespace

TEST(M3DCPODSceneTest, WriterFilesReadBackWhole) {
    std::string error;
    const std::vector<std::uint8_t> bytes = bundle::writePod(writerScene(), &error);
    ASSERT_FALSE(bytes.empty()) << error;
    M3DCPODScene scene;
    ASSERT_EQ(scene.ReadFromMemory(bytes.data(), bytes.size()), 1) << scene.GetError();

    EXPECT_EQ(scene.nNumCamera, 1u);
    EXPECT_EQ(scene.nNumLight, 1u);
    EXPECT_EQ(scene.nNumMesh, 1u);
    EXPECT_EQ(scene.nNumNode, 5u);
    EXPECT_EQ(scene.nNumMeshNode, 1u);
    EXPECT_EQ(scene.nNumTexture, 1u);
    EXPECT_EQ(scene.nNumMaterial, 1u);
    EXPECT_FLOAT_EQ(scene.pfColourBackground[0], 0.25f);
    EXPECT_FLOAT_EQ(scene.pfColourAmbient[2], 0.5f);

    // Mesh nodes, then lights, cameras and the rest, parents following their nodes.
    const char* order[] = {"Quad", "Sun", "Camera", "Group", "SunTarget"};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_STREQ(scene.pNode[i].pszName, order[i]);
    }
    EXPECT_EQ(scene.pNode[0].nIdxParent, 3);
    EXPECT_EQ(scene.pNode[0].nIdxMaterial, 0);
    EXPECT_EQ(scene.pNode[3].nIdx, -1);
    EXPECT_FLOAT_EQ(scene.pNode[1].pfPosition[2], 10.0f);

    // The conjugate is stored; the engine's quaternion matrix turns it back into +90 degrees.
    EXPECT_FLOAT_EQ(scene.pNode[0].pfRotation[2], -std::sin(0.7853982f));
    MATRIXf world;
    scene.GetWorldMatrixNoCache(world, scene.pNode[0]);
    A3IVector3 p;
    MatrixVec3TransposeMultipleF(p, A3IVector3(1, 0, 0), world);
    // Scale 2 along x, a quarter turn to +y, then the group's move by 10 along x.
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_TRUE(scene.HasCache());
    EXPECT_NEAR(scene.GetFrameZeroWorldMatrix(0).f[12], 10.0f, 1e-6f);

    const SPODMesh& mesh = scene.pMesh[0];
    EXPECT_EQ(mesh.nNumVertex, 4u);
    EXPECT_EQ(mesh.nNumFaces, 2u);
    ASSERT_EQ(mesh.nNumUVW, 2u);
    EXPECT_EQ(mesh.sVertex.nStride, 12u);
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(mesh.sVertex.pData, positions, sizeof positions), 0);
    const std::uint16_t faces[] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(std::memcmp(mesh.sFaces.pData, faces, sizeof faces), 0);
    float uv[8];
    std::memcpy(uv, mesh.psUVW[1].pData, sizeof uv);
    EXPECT_FLOAT_EQ(uv[4], 2.0f);
    EXPECT_EQ(mesh.sNormals.n, 3u);

    EXPECT_STREQ(scene.pTexture[0].pszName, "road.png");
    EXPECT_STREQ(scene.pMaterial[0].pszName, "Road");
    EXPECT_EQ(scene.pMaterial[0].nIdxTexDiffuse, 0);
    EXPECT_FLOAT_EQ(scene.pMaterial[0].fMatOpacity, 0.5f);
    EXPECT_FLOAT_EQ(scene.pMaterial[0].pfMatDiffuse[1], 0.75f);
    EXPECT_FLOAT_EQ(scene.pMaterial[0].fMatShininess, 0.25f);
    EXPECT_FLOAT_EQ(scene.pCamera[0].fFOV, 0.8f);
    EXPECT_EQ(scene.pCamera[0].nIdxTarget, -1);
    EXPECT_FLOAT_EQ(scene.pLight[0].pfColour[1], 0.25f);
}

TEST(M3DCPODSceneTest, WriterRefusesScenesTheEngineCannotUse) {
    struct Case {
        const char* what;
        void (*spoil)(bundle::PodScene&);
    } cases[] = {
        {"twice the same name", [](bundle::PodScene& s) { s.nodes[1].name = "Group"; }},
        {"index beyond vertices", [](bundle::PodScene& s) { s.meshes[0].indices[0] = 4; }},
        {"parent loop",
         [](bundle::PodScene& s) {
             s.nodes[0].parent = 4;
             s.nodes[4].parent = 0;
         }},
        {"texture with a folder", [](bundle::PodScene& s) { s.textures[0] = "a/road.png"; }},
        {"texture named .jpeg", [](bundle::PodScene& s) { s.textures[0] = "road.jpeg"; }},
        {"missing light", [](bundle::PodScene& s) { s.nodes[1].object = 1; }},
    };
    for (const Case& c : cases) {
        bundle::PodScene scene = writerScene();
        c.spoil(scene);
        std::string error;
        EXPECT_TRUE(bundle::writePod(scene, &error).empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(M3DCPODSceneTest, VersionBlockMustBeElevenBytesOfTheVersionText) {
    struct Case {
        std::string text;  // written with its zero
        int expected;
    } cases[] = {{"AB.POD.2.0", 1}, {"AB.POD.2.", 0}, {"AB.POD.2.01", 0}, {"AB.POD.1.0", 0}};
    for (const Case& c : cases) {
        M3DCPODScene scene;
        EXPECT_EQ(read(scene, oneCameraScene(c.text)), c.expected) << c.text;
    }
    // Eleven bytes without the closing zero.
    PodBytes pod;
    pod.raw(1000, "AB.POD.2.0x", 11).open(1001).counts(0, 0, 0, 0, 0).close(1001);
    M3DCPODScene scene;
    EXPECT_EQ(read(scene, pod), 0);
    EXPECT_NE(scene.GetError().find("version"), std::string::npos);
}

TEST(M3DCPODSceneTest, VersionAndSceneAreBothNeeded) {
    PodBytes noVersion;
    noVersion.open(1001).counts(0, 0, 0, 0, 0).close(1001);
    PodBytes onlyVersion;
    onlyVersion.version();
    M3DCPODScene scene;
    EXPECT_EQ(read(scene, noVersion), 0);
    EXPECT_EQ(scene.GetError(), "the file has no version block");
    EXPECT_EQ(read(scene, onlyVersion), 0);
    EXPECT_EQ(scene.GetError(), "the file has no scene");
    EXPECT_EQ(read(scene, PodBytes{}), 0);
}

TEST(M3DCPODSceneTest, UnknownBlocksAreSkippedAtEveryLevel) {
    const std::uint8_t junk[6] = {1, 2, 3, 4, 5, 6};
    PodBytes pod;
    pod.raw(77, junk, 6).version().raw(1002, junk, 6);
    pod.open(1001).raw(2999, junk, 6).counts(1, 1, 1, 3, 1);
    pod.open(2010).raw(8999, junk, 6).floats(8001, {0.5f}).close(2010);
    pod.open(2011).raw(7999, junk, 6).floats(7001, {1, 0, 0}).close(2011);
    pod.open(2012).raw(6999, junk, 3).u32(6000, 3).u32(6001, 1).u32(6002, 0);
    pod.open(6006).raw(9999, junk, 5).i32(9000, 1).u32(9001, 3).u32(9002, 12);
    pod.raw(9003, std::vector<float>(9, 1.0f).data(), 36).close(6006);
    pod.stream<std::uint16_t>(6003, 3, 1, 2, {0, 1, 2});
    pod.close(2012);
    pod.node("Mesh", 0, -1).node("Light", 0, -1);
    pod.open(2013).raw(5999, junk, 1).text(5001, "Camera").i32(5003, -1).close(2013);
    pod.close(1001).raw(78, junk, 2);
    M3DCPODScene scene;
    ASSERT_EQ(read(scene, pod), 1) << scene.GetError();
    EXPECT_FLOAT_EQ(scene.pCamera[0].fFOV, 0.5f);
    EXPECT_FLOAT_EQ(scene.pLight[0].pfColour[0], 1.0f);
    EXPECT_EQ(scene.pMesh[0].sVertex.nStride, 12u);
    EXPECT_STREQ(scene.pNode[2].pszName, "Camera");
}

TEST(M3DCPODSceneTest, RecordsMustMatchTheirCounts) {
    M3DCPODScene scene;
    // Three cameras counted, two present.
    PodBytes cameras;
    cameras.version().open(1001).counts(3, 0, 0, 0, 0);
    cameras.open(2010).close(2010).open(2010).close(2010).close(1001);
    EXPECT_EQ(read(scene, cameras), 0);
    EXPECT_EQ(scene.nNumCamera, 0u);
    EXPECT_EQ(scene.pCamera, nullptr);

    // One camera counted, two present: refused at the second.
    PodBytes extra;
    extra.version().open(1001).counts(1, 0, 0, 0, 0);
    extra.open(2010).close(2010).open(2010).close(2010).close(1001);
    EXPECT_EQ(read(scene, extra), 0);
    EXPECT_NE(scene.GetError().find("more camera records"), std::string::npos);

    // A record before its count.
    PodBytes early;
    early.version().open(1001).open(2014).text(4000, "a.png").close(2014);
    early.counts(0, 0, 0, 0, 0).u32(2007, 1).close(1001);
    EXPECT_EQ(read(scene, early), 0);

    // Two texture-coordinate sets counted, one present.
    PodBytes uv;
    uv.version().open(1001).counts(0, 0, 1, 0, 0);
    uv.open(2012).u32(6000, 1).u32(6002, 2).stream<float>(6006, 1, 3, 12, {0, 0, 0});
    uv.stream<float>(6010, 1, 2, 8, {0, 0}).close(2012).close(1001);
    EXPECT_EQ(read(scene, uv), 0);
    EXPECT_NE(scene.GetError().find("texture-coordinate"), std::string::npos);

    // A count far beyond what the file could hold is refused before anything is made.
    PodBytes huge;
    huge.version().open(1001).u32(2005, 0x40000000u).close(1001);
    EXPECT_EQ(read(scene, huge), 0);
}

TEST(M3DCPODSceneTest, FixedPointScenesBecomeFloats) {
    const std::vector<std::int32_t> vertexBits = {65536, 0, 0};
    PodBytes pod;
    pod.version().open(1001).counts(0, 1, 1, 2, 1).u32(2016, 1);
    pod.fixed(2000, {32768, 0, 65536});
    pod.open(2011).fixed(7001, {65536, 16384, 0}).close(2011);
    pod.open(2012).u32(6000, 1).stream(6006, 1, 3, 12, vertexBits).close(2012);
    pod.open(2013).i32(5000, 0).text(5001, "M").i32(5003, -1);
    pod.fixed(5004, {65536, -131072, 0})
        .fixed(5005, {0, 0, 0, 65536})
        .fixed(5006, {65536, 65536, 65536});
    pod.close(2013);
    pod.open(2013).i32(5000, 0).text(5001, "L").i32(5003, -1).close(2013);
    pod.close(1001);
    M3DCPODScene scene;
    ASSERT_EQ(read(scene, pod), 1) << scene.GetError();
    EXPECT_EQ(scene.nFlags & 1, 0u);
    EXPECT_FLOAT_EQ(scene.pNode[0].pfPosition[0], 1.0f);
    EXPECT_FLOAT_EQ(scene.pNode[0].pfPosition[1], -2.0f);
    EXPECT_FLOAT_EQ(scene.pNode[0].pfRotation[3], 1.0f);
    EXPECT_FLOAT_EQ(scene.pLight[0].pfColour[1], 0.25f);
    EXPECT_FLOAT_EQ(scene.pfColourBackground[0], 0.5f);
    // Streams keep their bytes.
    EXPECT_EQ(std::memcmp(scene.pMesh[0].sVertex.pData, vertexBits.data(), 12), 0);

    // The way back truncates toward zero and sets the bit again.
    M3DModelPODToggleFixedPoint(scene);
    EXPECT_EQ(scene.nFlags & 1, 1u);
    std::int32_t fixed;
    std::memcpy(&fixed, &scene.pNode[0].pfPosition[1], 4);
    EXPECT_EQ(fixed, -131072);
}

TEST(M3DCPODSceneTest, EveryCutOfAFileIsRefused) {
    const std::vector<std::uint8_t> bytes = bundle::writePod(writerScene());
    M3DCPODScene whole;
    ASSERT_EQ(whole.ReadFromMemory(bytes.data(), bytes.size()), 1);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        M3DCPODScene scene;
        ASSERT_EQ(scene.ReadFromMemory(bytes.data(), size), 0) << size;
        EXPECT_EQ(scene.nNumNode, 0u);
        EXPECT_EQ(scene.pNode, nullptr);
    }
}

TEST(M3DCPODSceneTest, BrokenReferencesAndStreamsAreRefused) {
    struct Case {
        const char* what;
        PodBytes pod;
    };
    std::vector<Case> cases;
    auto scene = [](unsigned nodes) {
        PodBytes p;
        p.version().open(1001).counts(0, 0, 0, nodes, 0);
        return p;
    };
    {
        PodBytes p = scene(2);
        p.node("A", -1, 1).node("B", -1, 0).close(1001);
        cases.push_back({"parent loop", p});
    }
    {
        PodBytes p = scene(1);
        p.node("A", -1, 0).close(1001);
        cases.push_back({"own parent", p});
    }
    {
        PodBytes p = scene(1);
        p.node("A", -1, 5).close(1001);
        cases.push_back({"missing parent", p});
    }
    {
        PodBytes p = scene(2);
        p.node("A", -1, 1).node("B", -1, 7).close(1001);
        cases.push_back({"missing parent of the parent", p});
    }
    // Counts of a scene of one node with the given materials and frames.
    auto framed = [](unsigned materials, unsigned frames) {
        PodBytes p;
        p.version().open(1001).u32(2002, 0).u32(2003, 0).u32(2004, 0).u32(2005, 1);
        p.u32(2006, 0).u32(2007, 0).u32(2008, materials).u32(2009, frames);
        for (unsigned i = 0; i < materials; ++i) {
            p.open(2015).text(3000, "M" + std::to_string(i)).close(2015);
        }
        return p;
    };
    {
        PodBytes p = framed(1, 0);
        p.open(2013).i32(5002, 1).i32(5003, -1).close(2013).close(1001);
        cases.push_back({"material past the materials", p});
    }
    {
        // More than one value but fewer than the frames: neither static nor animated.
        PodBytes p = framed(0, 30);
        p.open(2013).i32(5003, -1).floats(5007, {0, 0, 0, 1, 1, 1}).close(2013).close(1001);
        cases.push_back({"position track of 2 values in 30 frames", p});
    }
    {
        PodBytes p = framed(0, 0);
        p.open(2013).i32(5003, -1).floats(5008, {0, 0, 0, 1, 0, 0, 0, 1}).close(2013);
        cases.push_back({"rotation track of 2 values in 0 frames", p.close(1001)});
    }
    {
        PodBytes p = framed(0, 30);
        p.open(2013).i32(5003, -1).floats(5009, {1, 1, 1}).close(2013).close(1001);
        cases.push_back({"scale track shorter than one value", p});
    }
    {
        PodBytes p = scene(1);
        p.open(2013).i32(5003, -1).raw(5004, "\0\0\0\0\0\0\0\0", 8).close(2013).close(1001);
        cases.push_back({"position block of 8 bytes", p});
    }
    auto meshScene = [](unsigned vertices, unsigned faces) {
        PodBytes p;
        p.version().open(1001).counts(0, 0, 1, 1, 1);
        p.open(2012).u32(6000, vertices).u32(6001, faces);
        return p;
    };
    {
        PodBytes p = meshScene(2, 1);
        p.stream<float>(6006, 1, 3, 12, std::vector<float>(6))
            .stream<std::uint16_t>(6003, 3, 1, 2, {0, 1, 2});
        p.close(2012).node("M", 0, -1).close(1001);
        cases.push_back({"face beyond the vertices", p});
    }
    {
        PodBytes p = meshScene(3, 0);
        p.stream<float>(6006, 1, 3, 12, std::vector<float>(8))
            .close(2012)
            .node("M", 0, -1)
            .close(1001);
        cases.push_back({"positions shorter than the vertices", p});
    }
    {
        PodBytes p = meshScene(3, 1);
        p.stream<float>(6006, 1, 3, 12, std::vector<float>(9))
            .stream<std::uint16_t>(6003, 3, 1, 2, {0, 1});
        p.close(2012).node("M", 0, -1).close(1001);
        cases.push_back({"faces shorter than counted", p});
    }
    {
        PodBytes p = meshScene(1, 0);
        p.stream<float>(6006, 1, 3, 12, std::vector<float>(3))
            .close(2012)
            .node("M", 1, -1)
            .close(1001);
        cases.push_back({"mesh node of a missing mesh", p});
    }
    {
        PodBytes p = meshScene(1, 0);
        p.u32(6014, 0).offsetStream(6006, 1, 3, 12, 0).close(2012).node("M", 0, -1).close(1001);
        cases.push_back({"interleaved stream outside its block", p});
    }
    for (Case& c : cases) {
        M3DCPODScene s;
        EXPECT_EQ(read(s, c.pod), 0) << c.what;
        EXPECT_FALSE(s.GetError().empty()) << c.what;
        EXPECT_EQ(s.pNode, nullptr) << c.what;
    }
}

TEST(M3DCPODSceneTest, InterleavedMeshesAreCopiedApart) {
    // Another exporter's layout: position, normal and uv of a vertex side by side (32 bytes).
    std::vector<float> block;
    for (int v = 0; v < 3; ++v) {
        const float f = static_cast<float>(v);
        block.insert(block.end(), {f, f + 0.5f, 0, 0, 0, 1, f / 4, 1 - f / 4});
    }
    PodBytes pod;
    pod.version().open(1001).counts(0, 0, 1, 1, 1);
    pod.open(2012).u32(6000, 3).u32(6001, 1).u32(6002, 1);
    pod.stream<std::uint16_t>(6003, 3, 1, 2, {0, 1, 2});
    pod.raw(6014, block.data(), block.size() * 4);
    pod.offsetStream(6006, 1, 3, 32, 0).offsetStream(6007, 1, 3, 32, 12);
    pod.offsetStream(6010, 1, 2, 32, 24);
    pod.close(2012).node("Tri", 0, -1).close(1001);
    M3DCPODScene scene;
    ASSERT_EQ(read(scene, pod), 1) << scene.GetError();
    const SPODMesh& m = scene.pMesh[0];
    EXPECT_EQ(m.sVertex.nStride, 12u);
    EXPECT_EQ(m.psUVW[0].nStride, 8u);
    float p[9], n[9], uv[6];
    std::memcpy(p, m.sVertex.pData, sizeof p);
    std::memcpy(n, m.sNormals.pData, sizeof n);
    std::memcpy(uv, m.psUVW[0].pData, sizeof uv);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    EXPECT_FLOAT_EQ(p[7], 2.5f);
    EXPECT_FLOAT_EQ(n[8], 1.0f);
    EXPECT_FLOAT_EQ(uv[4], 0.5f);
    EXPECT_FLOAT_EQ(uv[5], 0.5f);
}

// What exporters write, read as the plain forms: one-value tracks are the static transform
// (also in a scene of 0 frames, and with no static blocks at all), empty streams of an
// interleaved mesh are absent, a material index means nothing without materials, and a light's
// target index to a missing node is none.
TEST(M3DCPODSceneTest, ExporterFormsAreReadAsThePlainOnes) {
    for (bundle::PodScene source : {exporter::litStrip(), exporter::bareTriangle()}) {
        const std::string what = source.nodes[0].name;
        const std::vector<std::uint8_t> bytes = bundle::writePod(source);
        M3DCPODScene scene;
        ASSERT_EQ(scene.ReadFromMemory(bytes.data(), bytes.size()), 1)
            << what << ": " << scene.GetError();
        EXPECT_EQ(scene.nNumFrame, source.frames) << what;
        ASSERT_EQ(scene.nNumNode, source.nodes.size()) << what;
        for (unsigned i = 0; i < scene.nNumNode; ++i) {
            const SPODNode& n = scene.pNode[i];
            const bundle::PodNode* from = nullptr;
            for (const bundle::PodNode& candidate : source.nodes) {
                if (candidate.name == n.pszName) {
                    from = &candidate;
                }
            }
            ASSERT_NE(from, nullptr) << n.pszName;
            const std::string which = what + " " + n.pszName;
            EXPECT_EQ(n.pfAnimPosition, nullptr) << which;
            EXPECT_EQ(n.pfAnimRotation, nullptr) << which;
            EXPECT_EQ(n.pfAnimScale, nullptr) << which;
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(n.pfPosition[k], from->position[k]) << which;
                EXPECT_FLOAT_EQ(n.pfScale[k], from->scale[k]) << which;
                EXPECT_FLOAT_EQ(n.pfRotation[k], -from->rotation[k]) << which;  // conjugate
            }
            EXPECT_FLOAT_EQ(n.pfRotation[3], from->rotation[3]) << which;
            EXPECT_EQ(n.nIdxMaterial, from->material) << which;
        }
        // Each world matrix is the node's static transform: the strip's first corner
        // (-1, -0.25, 0) scaled by 2, turned a quarter about z, moved by (3, 0, 0).
        if (what == "Strip") {
            MATRIXf world;
            scene.GetWorldMatrixNoCache(world, scene.pNode[0]);
            _VECTOR3f corner(-1, -0.25f, 0), moved;
            MatrixVec3TransposeMultipleF(moved, corner, world);
            EXPECT_NEAR(std::fabs(moved.x - 3), 0.5f, 1e-5) << what;
            EXPECT_NEAR(std::fabs(moved.y), 2.0f, 1e-5) << what;
            EXPECT_NEAR(moved.z, 0.0f, 1e-5) << what;
            EXPECT_FLOAT_EQ(scene.pCamera[0].fFOV, 0.8f);
            EXPECT_EQ(scene.pCamera[0].pfAnimFOV, nullptr);
        } else {
            EXPECT_EQ(scene.pLight[0].nIdxTarget, -1) << what;
        }
        const SPODMesh& m = scene.pMesh[0];
        const bundle::PodMesh& mesh = source.meshes[0];
        EXPECT_EQ(m.nNumVertex, mesh.positions.size() / 3) << what;
        EXPECT_EQ(m.nNumFaces, mesh.indices.size() / 3) << what;
        EXPECT_EQ(m.nNumUVW, mesh.uvSets.size()) << what;
        ASSERT_NE(m.sVertex.pData, nullptr) << what;
        EXPECT_EQ(0, std::memcmp(m.sVertex.pData, mesh.positions.data(), mesh.positions.size() * 4))
            << what;
        EXPECT_EQ(m.sNormals.pData != nullptr, !mesh.normals.empty()) << what;
        for (const CPODData* absent :
             {&m.sTangents, &m.sBinormals, &m.sVtxColours, &m.sBoneIdx, &m.sBoneWeight}) {
            EXPECT_EQ(absent->pData, nullptr) << what;
            EXPECT_EQ(absent->n, 0u) << what;
        }
    }
}

// The fuzzer's exporter-layout seeds are these fixtures as the writer makes them now.
TEST(M3DCPODSceneTest, ExporterFixturesSeedTheFuzzer) {
    const std::string corpus = std::string(QORJ5_TEST_DATA) + "/../../fuzz/corpus/fuzz_pod/";
    const std::pair<const char*, bundle::PodScene> seeds[] = {
        {"exporter_lit_strip.pod", exporter::litStrip()},
        {"exporter_bare_triangle.pod", exporter::bareTriangle()},
    };
    for (const auto& [name, source] : seeds) {
        const auto bytes = platform::readFile(corpus + name, platform::bounds::kBundleFile);
        ASSERT_TRUE(bytes.has_value()) << name;
        const std::vector<std::uint8_t> written = bundle::writePod(source);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes->begin(), bytes->end()))
            << name << " differs from its fixture: write it again";
    }
}

TEST(M3DCPODSceneTest, StreamReadsStopAtTheEnd) {
    const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    CSourceStream stream;
    ASSERT_TRUE(stream.InitFromMemory(bytes, sizeof bytes));
    std::uint8_t out[7] = {};
    ASSERT_TRUE(stream.Skip(2));
    EXPECT_FALSE(stream.Read(out, 5));
    EXPECT_EQ(stream.Position(), 2u);
    EXPECT_TRUE(stream.Read(out, 4));
    EXPECT_EQ(out[3], 6);
    EXPECT_FALSE(stream.Skip(1));
    EXPECT_FALSE(stream.Init("/no/such/file.pod"));
    EXPECT_EQ(stream.Remaining(), 0u);
}
