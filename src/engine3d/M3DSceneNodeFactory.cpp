#include "engine3d/M3DSceneNodeFactory.h"

#include <cstring>
#include <memory>

#include "engine3d/A3IQuaternion.h"
#include "engine3d/M3DBillBoardNode.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DCPODScene.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DEffectMaterialNode.h"
#include "engine3d/M3DLightNode.h"
#include "engine3d/M3DMarkerNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DPODFileLoader.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DResourceManager.h"
#include "engine3d/M3DResourceMesh.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "engine3d/M3DSkyMeshNode.h"
#include "engine3d/M3DTextureNode.h"
#include "kit/GCDebugLog.h"

namespace {

bool startsWith(const std::string& name, const char* prefix) {
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string nodeName(const SPODNode& node) {
    return node.pszName ? std::string(node.pszName) : std::string();
}

M3DCPODScene* sceneOf(const std::string& file) {
    return M3DResourceManager::Instance()->getFileLoader()->loadScene(file);
}

void refused(const std::string& what, const std::string& file, const std::string& name) {
    debuglog("M3DSceneNodeFactory: " + what + " not in " + file + ": " + name);
}

}  // namespace

M3DNode* M3DSceneNodeFactory::createAllNodesFromFile(std::string file, bool) {
    m_markers.clear();
    m_cameras.clear();
    M3DCPODScene* scene = sceneOf(file);
    M3DNode* root = createNode("root");
    if (!scene) {
        debuglog("M3DSceneNodeFactory: no model in " + file);
        return root;
    }
    const int nodeCount = static_cast<int>(scene->nNumNode);
    const int meshNodes = static_cast<int>(scene->nNumMeshNode);
    const int lights = static_cast<int>(scene->nNumLight);
    std::unique_ptr<bool[]> doneFlags(new bool[std::size_t(nodeCount) + 1]());
    bool* done = doneFlags.get();

    // Cameras follow the mesh and light nodes; the walk stops at the end of the node array.
    int camerasMade = 0;
    for (int i = meshNodes + lights; i < nodeCount && camerasMade < int(scene->nNumCamera); ++i) {
        if (done[i]) {
            continue;
        }
        done[i] = true;
        const SPODNode& node = scene->pNode[i];
        if (node.nIdx >= 0 && node.nIdx < int(scene->nNumCamera)) {
            const int target = scene->pCamera[node.nIdx].nIdxTarget;
            if (target >= 0 && target < nodeCount) {
                done[target] = true;
            }
        }
        ++camerasMade;
        M3DCameraNode* camera = createCameraNode(file, nodeName(node), i, node.nIdx, root);
        if (camera) {
            root->addChild(camera);
            m_cameras.push_back(camera);
        }
    }

    for (int i = meshNodes; i < meshNodes + lights && i < nodeCount; ++i) {
        if (done[i]) {
            continue;
        }
        done[i] = true;
        const SPODNode& node = scene->pNode[i];
        M3DLightNode* light = createLightNode(file, nodeName(node), i, node.nIdx);
        if (!light) {
            continue;
        }
        const int target = light->getTargetIdx();
        if (target >= 0 && target < nodeCount) {
            done[target] = true;
        }
        root->addChild(light);
    }

    for (int i = 0; i < nodeCount; ++i) {
        const SPODNode& node = scene->pNode[i];
        if (done[i] || node.nIdxParent != -1) {
            continue;
        }
        done[i] = true;
        M3DNode* made = nullptr;
        if (i < meshNodes) {
            made = buildMeshTypeNode(file, nodeName(node), i, node.nIdx, true);
        } else if (node.nIdx < 0) {
            made = createNode(nodeName(node));
        }
        if (made) {
            root->addChild(made);
            findChildNode(file, scene->pNode, done, nodeCount, i, made);
        }
    }
    return root;
}

M3DNode* M3DSceneNodeFactory::createAllNodesFromFile(std::string file,
                                                     std::vector<M3DCameraNode*>& cameras,
                                                     bool unused) {
    M3DNode* root = createAllNodesFromFile(std::move(file), unused);
    cameras = m_cameras;
    return root;
}

M3DNode* M3DSceneNodeFactory::createAllNodesFromFile(std::string file,
                                                     std::vector<M3DCameraNode*>& cameras,
                                                     std::vector<M3DMarkerNode*>& markers,
                                                     bool unused) {
    M3DNode* root = createAllNodesFromFile(std::move(file), cameras, unused);
    markers = m_markers;
    return root;
}

M3DNode* M3DSceneNodeFactory::buildMeshTypeNode(std::string file, std::string name, int nodeIndex,
                                                int meshIndex, bool withMaterial) {
    if (startsWith(name, "BILLBOARD")) {
        return createBillboardNode(file, name, nodeIndex, meshIndex, withMaterial);
    }
    if (startsWith(name, "MARKER")) {
        M3DMarkerNode* marker = createMarkerNode(file, name, nodeIndex);
        if (marker) {
            m_markers.push_back(marker);
        }
        return marker;
    }
    if (startsWith(name, "SKYBOX")) {
        return createSkyMeshNode(file, name, nodeIndex, meshIndex, withMaterial);
    }
    if (startsWith(name, "COLLISIONBOX") || startsWith(name, "CARCOLLISIONBOX")) {
        return createBoxColliderNode(file, name, nodeIndex, meshIndex);
    }
    if (startsWith(name, "COLLISIONSPHERE")) {
        return nullptr;
    }
    return createMeshNode(file, name, nodeIndex, meshIndex, withMaterial, false);
}

void M3DSceneNodeFactory::findChildNode(std::string file, SPODNode* nodes, bool* done,
                                        int nodeCount, int parentIndex, M3DNode* parent) {
    for (int i = 0; i < nodeCount; ++i) {
        if (done[i] || nodes[i].nIdxParent != parentIndex) {
            continue;
        }
        done[i] = true;
        M3DNode* made = nodes[i].nIdx < 0
                            ? createNode(nodeName(nodes[i]))
                            : buildMeshTypeNode(file, nodeName(nodes[i]), i, nodes[i].nIdx, true);
        if (made) {
            parent->addChild(made);
            findChildNode(file, nodes, done, nodeCount, i, made);
        }
    }
}

void M3DSceneNodeFactory::findColliderNode(std::string file, M3DNode* parent, int parentIndex) {
    M3DCPODScene* scene = sceneOf(file);
    if (!scene || parentIndex < 0) {
        return;
    }
    for (unsigned i = 0; i < scene->nNumNode; ++i) {
        const SPODNode& node = scene->pNode[i];
        if (node.nIdxParent != parentIndex || !startsWith(nodeName(node), "COLLISIONBOX")) {
            continue;
        }
        if (M3DBoxColliderNode* collider =
                createBoxColliderNode(file, nodeName(node), static_cast<int>(i), node.nIdx)) {
            parent->addChild(collider);
        }
    }
}

void M3DSceneNodeFactory::setNodeTransform(M3DNode* node, std::string file, int nodeIndex) {
    M3DCPODScene* scene = sceneOf(file);
    if (!scene || nodeIndex < 0 || nodeIndex >= int(scene->nNumNode)) {
        return;
    }
    const SPODNode& n = scene->pNode[nodeIndex];
    node->_createSRTFromSceneNodeFactory(
        A3IVector3(n.pfScale[0], n.pfScale[1], n.pfScale[2]),
        A3IQuaternion(n.pfRotation[0], n.pfRotation[1], n.pfRotation[2], n.pfRotation[3]),
        A3IVector3(n.pfPosition[0], n.pfPosition[1], n.pfPosition[2]));
}

M3DMeshNode* M3DSceneNodeFactory::createMeshNode(std::string file, std::string name, int nodeIndex,
                                                 int meshIndex, bool withMaterial,
                                                 bool withColliders) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMesh(file, nodeIndex, meshIndex);
    if (id < 0) {
        refused("mesh", file, name);
        return nullptr;
    }
    return createMeshNode_process(manager, new M3DMeshNode(M3DNODE_MESH, id), file, name,
                                  withMaterial, withColliders);
}

M3DMeshNode* M3DSceneNodeFactory::createMeshNode(std::string file, std::string name,
                                                 bool withMaterial, bool withColliders) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMesh(file, name);
    if (id < 0) {
        refused("mesh", file, name);
        return nullptr;
    }
    return createMeshNode_process(manager, new M3DMeshNode(M3DNODE_MESH, id), file, name,
                                  withMaterial, withColliders);
}

M3DBillBoardNode* M3DSceneNodeFactory::createBillboardNode(std::string file, std::string name,
                                                           int nodeIndex, int meshIndex,
                                                           bool withMaterial) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMesh(file, nodeIndex, meshIndex);
    if (id < 0) {
        refused("billboard", file, name);
        return nullptr;
    }
    auto* node = new M3DBillBoardNode(id);
    createMeshNode_process(manager, node, file, name, withMaterial, false);
    return node;
}

M3DBillBoardNode* M3DSceneNodeFactory::createBillboardNode(std::string file, std::string name,
                                                           bool withMaterial) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMesh(file, name);
    if (id < 0) {
        refused("billboard", file, name);
        return nullptr;
    }
    auto* node = new M3DBillBoardNode(id);
    createMeshNode_process(manager, node, file, name, withMaterial, false);
    return node;
}

M3DSkyMeshNode* M3DSceneNodeFactory::createSkyMeshNode(std::string file, std::string name,
                                                       int nodeIndex, int meshIndex,
                                                       bool withMaterial) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMesh(file, nodeIndex, meshIndex);
    if (id < 0) {
        refused("sky mesh", file, name);
        return nullptr;
    }
    auto* node = new M3DSkyMeshNode(id);
    createMeshNode_process(manager, node, file, name, withMaterial, false);
    return node;
}

M3DBoxColliderNode* M3DSceneNodeFactory::createBoxColliderNode(std::string file, std::string name,
                                                               int nodeIndex, int meshIndex) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMesh(file, nodeIndex, meshIndex);
    if (id < 0) {
        refused("collider", file, name);
        return nullptr;
    }
    auto* node = new M3DBoxColliderNode(id);
    createMeshNode_process(manager, node, file, name, false, false);
    return node;
}

M3DMeshNode* M3DSceneNodeFactory::createMeshNode_process(M3DResourceManager* manager,
                                                         M3DMeshNode* node, std::string file,
                                                         std::string name, bool withMaterial,
                                                         bool withColliders) {
    node->setName(name);
    int objectIndex = -1;
    int nodeIndex = -1;
    manager->getFileLoader()->getIDs(file, name, objectIndex, nodeIndex);
    setNodeTransform(node, file, nodeIndex);
    auto* mesh = dynamic_cast<M3DResourceMesh*>(
        manager->getResource(M3DResourceType_Mesh, node->getResourceID()));
    if (mesh) {
        mesh->addRefNodeList(node);
        if (withMaterial && !mesh->getMaterialName().empty()) {
            node->setMaterialNode(createMaterialNode(file, mesh->getMaterialName(), true));
        }
    }
    if (withColliders) {
        findColliderNode(file, node, nodeIndex);
    }
    return node;
}

M3DMarkerNode* M3DSceneNodeFactory::createMarkerNode(std::string file, std::string name,
                                                     int nodeIndex) {
    auto* marker = new M3DMarkerNode();
    marker->setName(name);
    setNodeTransform(marker, file, nodeIndex);
    marker->_createSRTFromSceneNodeFactory(
        A3IVector3(1, 1, 1), A3IQuaternion(marker->getRotation()), marker->getTranslation());
    return marker;
}

M3DLightNode* M3DSceneNodeFactory::createLightNode(std::string file, std::string name,
                                                   int nodeIndex, int lightIndex) {
    const int id = M3DResourceManager::Instance()->createResourceLight(file, nodeIndex, lightIndex);
    if (id < 0) {
        refused("light", file, name);
        return nullptr;
    }
    auto* light = new M3DLightNode(id, m_nLightCounter);
    light->setName(name);
    setNodeTransform(light, file, nodeIndex);
    ++m_nLightCounter;
    return light;
}

M3DCameraNode* M3DSceneNodeFactory::createCameraNode(std::string file, std::string name,
                                                     int nodeIndex, int cameraIndex,
                                                     M3DNode* node) {
    M3DCPODScene* scene = sceneOf(file);
    const int id =
        M3DResourceManager::Instance()->createResourceCamera(file, nodeIndex, cameraIndex);
    if (id < 0 || !scene || nodeIndex < 0 || nodeIndex >= int(scene->nNumNode)) {
        if (id >= 0) {
            M3DResourceManager::Instance()->deleteResource(M3DResourceType_Camera, id, nullptr);
        }
        refused("camera", file, name);
        return nullptr;
    }
    auto* camera = new M3DCameraNode(node, id);
    camera->setName(name);
    setNodeTransform(camera, file, nodeIndex);
    // File cameras look down their -Y axis; turn them to look down -Z.
    MATRIXf r;
    MatrixRotationXF(r, -1.57f);
    const float* q = scene->pNode[nodeIndex].pfRotation;
    const MATRIXf rotation = A3IQuaternion(q[0], q[1], q[2], q[3]).ToMatrix();
    MATRIXf m;
    MatrixMultiplyF(m, r, rotation);
    camera->_createSRTFromSceneNodeFactory(camera->getScale(), A3IQuaternion(m),
                                           camera->getTranslation());
    return camera;
}

M3DMaterialNode* M3DSceneNodeFactory::createMaterialNode(std::string file, std::string materialName,
                                                         bool withTexture) {
    M3DResourceManager* manager = M3DResourceManager::Instance();
    const int id = manager->createResourceMaterial(file, materialName);
    if (id < 0) {
        refused("material", file, materialName);
        return nullptr;
    }
    auto* material = new M3DMaterialNode(id);
    material->setName(materialName);
    if (!withTexture) {
        return material;
    }
    // The diffuse texture's name, from the material record of the file.
    std::string textureName;
    int materialIndex = -1;
    M3DCPODScene* scene =
        manager->getFileLoader()->getMaterialListID(file, materialName, materialIndex);
    if (scene && materialIndex >= 0) {
        const int t = scene->pMaterial[materialIndex].nIdxTexDiffuse;
        if (t >= 0 && t < int(scene->nNumTexture) && scene->pTexture[t].pszName) {
            textureName = scene->pTexture[t].pszName;
        }
    }
    if (!textureName.empty()) {
        if (M3DTextureNode* texture = createTextureNode(textureName)) {
            material->setTextureNode(texture);
        } else {
            debuglog(
                "WARNING: M3DSceneNodeFactory::createMaterialNode - texture node=null, "
                "texture name=" +
                textureName + "\n");
        }
    }
    return material;
}

M3DNode* M3DSceneNodeFactory::createNode(std::string name) {
    return new M3DNode(std::move(name));
}

M3DCameraNode* M3DSceneNodeFactory::createCameraNode(std::string name, M3DNode* node) {
    auto* camera = new M3DCameraNode(node);
    camera->setName(std::move(name));
    return camera;
}

M3DTextureNode* M3DSceneNodeFactory::createTextureNode(std::string textureFile) {
    const int id = M3DResourceManager::Instance()->createResourceTexture(textureFile);
    if (id < 0) {
        return nullptr;
    }
    auto* texture = new M3DTextureNode(id);
    texture->setName(textureFile);
    return texture;
}

M3DMaterialNode* M3DSceneNodeFactory::createMaterialNode(std::string name, std::string textureFile,
                                                         float opacity, float* ambient,
                                                         float* diffuse, float* specular,
                                                         float shininess) {
    auto* material = new M3DMaterialNode(opacity, ambient, diffuse, specular, shininess,
                                         0x0408 /* GL_FRONT_AND_BACK */);
    material->setName(std::move(name));
    if (!textureFile.empty()) {
        material->setTextureNode(createTextureNode(textureFile));
    }
    return material;
}

M3DEffectMaterialNode* M3DSceneNodeFactory::createEffectMaterialNode(std::string name,
                                                                     std::string textureFile,
                                                                     float a, float b, float c) {
    auto* effect = new M3DEffectMaterialNode(a, b, c);
    effect->setName(std::move(name));
    if (!textureFile.empty()) {
        effect->setTextureNode(createTextureNode(textureFile));
    }
    return effect;
}

void M3DSceneNodeFactory::withTexturedMaterial(M3DMeshNode* node, const std::string& name,
                                               const std::string& textureFile) {
    node->setName(name);
    if (!textureFile.empty()) {
        auto* material = new M3DMaterialNode();
        material->setTextureNode(createTextureNode(textureFile));
        node->setMaterialNode(material);
    }
}

M3DSkidMarksNode* M3DSceneNodeFactory::createSkidMarksNode(std::string name, int capacity) {
    return createSkidMarksNode(std::move(name), std::string(), capacity);
}

M3DSkidMarksNode* M3DSceneNodeFactory::createSkidMarksNode(std::string name,
                                                           std::string textureFile, int capacity) {
    auto* node = new M3DSkidMarksNode(capacity);
    withTexturedMaterial(node, name, textureFile);
    return node;
}

M3DPlaneListNode* M3DSceneNodeFactory::createPlaneListNode(std::string name, int capacity) {
    return createPlaneListNode(std::move(name), std::string(), capacity);
}

M3DPlaneListNode* M3DSceneNodeFactory::createPlaneListNode(std::string name,
                                                           std::string textureFile, int capacity) {
    auto* node = new M3DPlaneListNode(capacity);
    withTexturedMaterial(node, name, textureFile);
    return node;
}

void M3DSceneNodeFactory::clean() {
    m_nLightCounter = 0;
    m_markers.clear();
    m_cameras.clear();
}
