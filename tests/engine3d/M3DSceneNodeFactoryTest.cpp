#include <gtest/gtest.h>

#include <list>

#include "Engine3dTestSupport.h"
#include "PODWriter.h"
#include "TempDir.h"
#include "engine3d/M3DBillBoardNode.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DMarkerNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourceMesh.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "engine3d/M3DSkyMeshNode.h"
#include "engine3d/M3DTextureNode.h"
#include "platform/Files.h"

using bundle::PodNode;
using bundle::PodNodeKind;

namespace {

std::vector<M3DNode*> childrenOf(M3DNode* node) {
    std::list<M3DNode*> list;
    node->getChildList(list);
    return {list.begin(), list.end()};
}

class M3DSceneNodeFactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        M3DResourceManager::DestroyInstance();
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        bundle::PodScene s;
        bundle::PodMesh box;
        box.positions = {-1, 0, -2, 3, 2, 2, 0, 1, 0};
        box.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        box.indices = {0, 1, 2};
        s.meshes = {box, box};
        s.textures = {"missing.png"};
        bundle::PodMaterial plain, textured;
        plain.name = "Plain";
        textured.name = "Textured";
        textured.diffuseTexture = 0;
        s.materials = {plain, textured};
        s.lights.resize(2);
        s.cameras.resize(1);
        PodNode marker{"MARKER", PodNodeKind::Mesh, 0, 0};
        marker.position[0] = 4;
        marker.scale[0] = marker.scale[1] = marker.scale[2] = 2;
        marker.rotation[1] = 0.70710677f;  // 90 degrees about y
        marker.rotation[3] = 0.70710677f;
        s.nodes = {
            {"BILLBOARDtree", PodNodeKind::Mesh, 0, 0},
            marker,
            {"SKYBOXdome", PodNodeKind::Mesh, 0, 0},
            {"COLLISIONBOX1", PodNodeKind::Mesh, 0, 0},
            {"CARCOLLISIONBOX", PodNodeKind::Mesh, 0, 0},
            {"COLLISIONSPHERE1", PodNodeKind::Mesh, 0, 0},
            {"billboard", PodNodeKind::Mesh, 0, 0},
            {"car", PodNodeKind::Mesh, 1, 1},
            {"wheel", PodNodeKind::Mesh, 1, 1, 7},        // child of "car"
            {"underSphere", PodNodeKind::Mesh, 0, 0, 5},  // lost with its parent
            {"Sun", PodNodeKind::Light, 0},
            {"Lamp", PodNodeKind::Light, 1},
            {"Cam", PodNodeKind::Camera, 0, -1, 7},  // parent "car" in the file
            {"group", PodNodeKind::Other},
            {"SunTarget", PodNodeKind::Other},  // makes "Sun" directional; never built
        };
        std::string error;
        ASSERT_TRUE(bundle::writePodFile(s, file, &error)) << error;
    }
    void TearDown() override {
        M3DResourceManager::DestroyInstance();
        platform::setBundleDir(m_oldBundle);
    }

    TempDir dir;
    std::string file = dir.file("scene.pod");
    std::string m_oldBundle;
    M3DSceneNodeFactory factory;
};

}  // namespace

TEST_F(M3DSceneNodeFactoryTest, WholeFileKindsFollowNamePrefixes) {
    LogCapture log;
    std::vector<M3DCameraNode*> cameras;
    std::vector<M3DMarkerNode*> markers;
    std::unique_ptr<M3DNode> root(factory.createAllNodesFromFile(file, cameras, markers, false));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "root");

    const std::vector<M3DNode*> top = childrenOf(root.get());
    // Camera, two lights, then the top-level nodes in file order.
    std::vector<std::string> names;
    std::vector<int> types;
    for (M3DNode* n : top) {
        names.push_back(n->getName());
        types.push_back(n->getIDType());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cam", "Sun", "Lamp", "BILLBOARDtree", "MARKER",
                                               "SKYBOXdome", "COLLISIONBOX1", "CARCOLLISIONBOX",
                                               "billboard", "car", "group"}));
    EXPECT_EQ(types,
              (std::vector<int>{M3DNODE_CAMERA, M3DNODE_LIGHT, M3DNODE_LIGHT, M3DNODE_BILLBOARD,
                                M3DNODE_MARKER, M3DNODE_SKY, M3DNODE_BOXCOLLIDER,
                                M3DNODE_BOXCOLLIDER, M3DNODE_MESH, M3DNODE_MESH, M3DNODE_GROUP}));
    EXPECT_NE(dynamic_cast<M3DBillBoardNode*>(top[3]), nullptr);
    EXPECT_NE(dynamic_cast<M3DSkyMeshNode*>(top[5]), nullptr);
    EXPECT_NE(dynamic_cast<M3DBoxColliderNode*>(top[6]), nullptr);
    EXPECT_FALSE(top[6]->getVisible());
    EXPECT_EQ(static_cast<M3DMeshNode*>(top[6])->getMaterialNode(), nullptr);

    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0], top[0]);
    // A file camera is turned by -1.57 about x (unrotated in the file here).
    MATRIXf corrected;
    MatrixRotationXF(corrected, -1.57f);
    EXPECT_TRUE(MatrixNear(cameras[0]->getRotation(), corrected, 1e-5f));
    EXPECT_EQ(static_cast<M3DLightNode*>(top[1])->getLightType(), 1);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0], top[4]);
    // The marker keeps position and rotation, but not its scale of 2.
    EXPECT_TRUE(VectorNear(markers[0]->getScale(), A3IVector3(1, 1, 1)));
    EXPECT_TRUE(VectorNear(markers[0]->getTranslation(), A3IVector3(4, 0, 0)));
    MATRIXf turned;
    MatrixRotationYF(turned, 1.5707964f);
    A3IVector3 x;
    MatrixVec3TransposeMultipleF(x, A3IVector3(1, 0, 0), markers[0]->getRotation());
    A3IVector3 expectedX;
    MatrixVec3TransposeMultipleF(expectedX, A3IVector3(1, 0, 0), turned);
    EXPECT_TRUE(VectorNear(x, expectedX, 1e-4f));

    // The light indices count on.
    EXPECT_EQ(static_cast<M3DLightNode*>(top[1])->getLightIndex(), 0);
    EXPECT_EQ(static_cast<M3DLightNode*>(top[2])->getLightIndex(), 1);

    // "wheel" hangs under "car"; nothing under the sphere survives.
    const std::vector<M3DNode*> carChildren = childrenOf(top[9]);
    ASSERT_EQ(carChildren.size(), 1u);
    EXPECT_EQ(carChildren[0]->getName(), "wheel");

    // Instances of one mesh resource: each has a material node, over one material resource.
    auto* car = static_cast<M3DMeshNode*>(top[9]);
    auto* wheel = static_cast<M3DMeshNode*>(carChildren[0]);
    ASSERT_NE(car->getMaterialNode(), nullptr);
    ASSERT_NE(wheel->getMaterialNode(), nullptr);
    EXPECT_NE(car->getMaterialNode(), wheel->getMaterialNode());
    EXPECT_EQ(car->getMaterialNode()->getResourceID(), wheel->getMaterialNode()->getResourceID());
    EXPECT_EQ(car->getResourceID(), wheel->getResourceID());

    // The resource lists the nodes made from it.
    auto* resource = static_cast<M3DResourceMesh*>(
        M3DResourceManager::Instance()->getResource(M3DResourceType_Mesh, car->getResourceID()));
    ASSERT_NE(resource, nullptr);
    const std::list<M3DNode*> refs = resource->getRefNodeList();
    EXPECT_EQ(std::count(refs.begin(), refs.end(), car), 1);

    // The missing texture: a warning and an untextured material.
    EXPECT_EQ(car->getMaterialNode()->getTextureNode(0), nullptr);
    EXPECT_EQ(log.count("WARNING: M3DSceneNodeFactory::createMaterialNode - texture node=null, "
                        "texture name=missing.png"),
              2);

    // A second file without clean continues the light count; clean resets it and the lists.
    std::unique_ptr<M3DNode> again(factory.createAllNodesFromFile(file, false));
    EXPECT_EQ(static_cast<M3DLightNode*>(childrenOf(again.get())[1])->getLightIndex(), 2);
    factory.clean();
    EXPECT_EQ(factory.getLightCounter(), 0);
    EXPECT_TRUE(factory.getMarkerList().empty());
    EXPECT_TRUE(factory.getCameraList().empty());
}

TEST_F(M3DSceneNodeFactoryTest, SingleNodes) {
    LogCapture log;
    std::unique_ptr<M3DMeshNode> car(factory.createMeshNode(file, "car", true, true));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->getIDType(), M3DNODE_MESH);
    EXPECT_EQ(factory.createMeshNode(file, "nothing", true, false), nullptr);
    EXPECT_EQ(log.count("nothing"), 1);
    EXPECT_EQ(factory.createTextureNode("missing.png"), nullptr);

    std::unique_ptr<M3DMaterialNode> material(
        factory.createMaterialNode("m", "missing.png", 0.5f, nullptr, nullptr, nullptr, 0.1f));
    EXPECT_EQ(material->getTextureCount(), 1u);  // one empty entry
    EXPECT_EQ(material->getTextureNode(0), nullptr);
    EXPECT_FLOAT_EQ(material->getOpacity(), 0.5f);

    std::unique_ptr<M3DNode> group(factory.createNode("g"));
    EXPECT_EQ(group->getIDType(), M3DNODE_GROUP);

    // Tyre-mark and splash meshes: named mesh nodes of their own class; a texture file gives
    // them a default material holding its texture node (none here: the file is missing).
    std::unique_ptr<M3DSkidMarksNode> marks(factory.createSkidMarksNode("marks", 10));
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->getName(), "marks");
    EXPECT_EQ(marks->getIDType(), M3DNODE_MESH);
    EXPECT_EQ(marks->getMaterialNode(), nullptr);
    std::unique_ptr<M3DPlaneListNode> splashes(
        factory.createPlaneListNode("splash", "missing.png", 8));
    ASSERT_NE(splashes, nullptr);
    EXPECT_EQ(splashes->getName(), "splash");
    ASSERT_NE(splashes->getMaterialNode(), nullptr);
    EXPECT_EQ(splashes->getMaterialNode()->getTextureNode(0), nullptr);
}

TEST_F(M3DSceneNodeFactoryTest, CollidersOfAMeshAndMissingFiles) {
    bundle::PodScene s;
    bundle::PodMesh m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.indices = {0, 1, 2};
    s.meshes = {m};
    s.nodes = {{"body", PodNodeKind::Mesh, 0},
               {"COLLISIONBOXfront", PodNodeKind::Mesh, 0, -1, 0},
               {"COLLISIONSPHEREback", PodNodeKind::Mesh, 0, -1, 0},
               {"CARCOLLISIONBOXside", PodNodeKind::Mesh, 0, -1, 0}};
    const std::string path = dir.file("body.pod");
    ASSERT_TRUE(bundle::writePodFile(s, path));
    std::unique_ptr<M3DMeshNode> body(factory.createMeshNode(path, "body", true, true));
    ASSERT_NE(body, nullptr);
    const std::vector<M3DNode*> children = childrenOf(body.get());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->getName(), "COLLISIONBOXfront");
    EXPECT_EQ(children[0]->getIDType(), M3DNODE_BOXCOLLIDER);

    LogCapture log;
    std::unique_ptr<M3DNode> empty(factory.createAllNodesFromFile(dir.file("none.pod"), false));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(childrenOf(empty.get()).empty());
}

// A camera refused after its resource was taken gives that reference back: a missing file (whose
// resource is made empty) leaves no camera resource, and a node index outside a known file leaves
// the shared resource with the references it had.
TEST_F(M3DSceneNodeFactoryTest, RefusedCamerasGiveTheirResourceBack) {
    LogCapture log;
    M3DResourceManager* manager = M3DResourceManager::Instance();
    EXPECT_EQ(factory.createCameraNode(dir.file("none.pod"), "Cam", 0, 0, nullptr), nullptr);
    EXPECT_EQ(manager->getResourceID(M3DResourceType_Camera, dir.file("none.pod"), 0), -1);

    std::unique_ptr<M3DCameraNode> camera(factory.createCameraNode(file, "Cam", 12, 0, nullptr));
    ASSERT_NE(camera, nullptr);
    M3DResourceBase* resource =
        manager->getResource(M3DResourceType_Camera, camera->getResourceID());
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->getRefCount(), 1);
    EXPECT_EQ(factory.createCameraNode(file, "Cam", 99, 0, nullptr), nullptr);
    EXPECT_EQ(resource->getRefCount(), 1);
    EXPECT_EQ(log.count("camera not in"), 2);
}
