#include "engine3d/M3DPODFileLoader.h"

#include <cstring>

#include "engine3d/M3DCPODScene.h"
#include "engine3d/M3DResourceAnimation.h"
#include "engine3d/M3DResourceCamera.h"
#include "engine3d/M3DResourceLight.h"
#include "engine3d/M3DResourceMaterial.h"
#include "engine3d/M3DResourceMesh.h"
#include "kit/GCDebugLog.h"

namespace {

bool inRange(int index, unsigned count) {
    return index >= 0 && static_cast<unsigned>(index) < count;
}

bool sameName(const char* a, const std::string& b) {
    return (a ? std::string(a) : std::string()) == b;
}

// A copy of nNumVertex x nStride bytes of a stream (none when it has no data).
CPODData copyStream(const CPODData& from, std::size_t bytes) {
    CPODData to;
    to.eType = from.eType;
    to.n = from.n;
    to.nStride = from.nStride;
    if (from.pData && bytes > 0) {
        to.pData = new unsigned char[bytes];
        std::memcpy(to.pData, from.pData, bytes);
    }
    return to;
}

bool refuse(const std::string& file, const std::string& what) {
    debuglog("M3DPODFileLoader: " + file + ": " + what);
    return false;
}

}  // namespace

M3DPODFileLoader::M3DPODFileLoader() : M3DFileLoader(1) {}

M3DPODFileLoader::~M3DPODFileLoader() = default;

M3DCPODScene* M3DPODFileLoader::loadScene(std::string file) {
    if (file.empty()) {
        return nullptr;
    }
    auto found = m_scenes.find(file);
    if (found != m_scenes.end()) {
        return found->second.get();  // null for a file refused before
    }
    auto scene = std::make_unique<M3DCPODScene>();
    ++m_nParses;
    if (!scene->ReadFromFile(file.c_str())) {
        debuglog("M3DPODFileLoader: model " + file + " refused: " + scene->GetError());
        m_scenes.emplace(file, nullptr);
        return nullptr;
    }
    M3DCPODScene* kept = scene.get();
    m_scenes.emplace(file, std::move(scene));
    return kept;
}

M3DCPODScene* M3DPODFileLoader::getNodeListIDs(std::string file, std::string nodeName,
                                               int& objectIndex, int& nodeIndex) {
    objectIndex = -1;
    nodeIndex = -1;
    M3DCPODScene* scene = loadScene(file);
    if (!scene) {
        return nullptr;
    }
    for (unsigned i = 0; i < scene->nNumNode; ++i) {
        if (sameName(scene->pNode[i].pszName, nodeName)) {
            objectIndex = scene->pNode[i].nIdx;
            nodeIndex = static_cast<int>(i);
            break;
        }
    }
    return scene;
}

void M3DPODFileLoader::getIDs(std::string file, std::string nodeName, int& objectIndex,
                              int& nodeIndex) {
    getNodeListIDs(std::move(file), std::move(nodeName), objectIndex, nodeIndex);
}

M3DCPODScene* M3DPODFileLoader::getMaterialListID(std::string file, std::string materialName,
                                                  int& materialIndex) {
    materialIndex = -1;
    M3DCPODScene* scene = loadScene(file);
    if (!scene) {
        return nullptr;
    }
    for (unsigned i = 0; i < scene->nNumMaterial; ++i) {
        if (sameName(scene->pMaterial[i].pszName, materialName)) {
            materialIndex = static_cast<int>(i);
            break;
        }
    }
    return scene;
}

void M3DPODFileLoader::getMaterialID(std::string file, std::string materialName,
                                     int& materialIndex) {
    getMaterialListID(std::move(file), std::move(materialName), materialIndex);
}

bool M3DPODFileLoader::cameraLoader(std::string file, std::string nodeName,
                                    M3DResourceCamera* camera) {
    int object = -1, node = -1;
    getNodeListIDs(file, nodeName, object, node);
    return object != -1 && cameraLoader(file, node, object, camera);
}

bool M3DPODFileLoader::cameraLoader(std::string file, int nodeIndex, int cameraIndex,
                                    M3DResourceCamera* camera) {
    M3DCPODScene* scene = loadScene(file);
    if (!scene || !camera) {
        return false;
    }
    if (!inRange(nodeIndex, scene->nNumNode) || !inRange(cameraIndex, scene->nNumCamera)) {
        return refuse(file, "no camera " + std::to_string(cameraIndex) + " at node " +
                                std::to_string(nodeIndex));
    }
    const SPODNode& n = scene->pNode[nodeIndex];
    const SPODCamera& c = scene->pCamera[cameraIndex];
    camera->setNodeIndex(nodeIndex);
    camera->setObjectId(cameraIndex);
    camera->fov = c.fFOV;
    camera->fFar = c.fFar;
    camera->fNear = c.fNear;
    camera->up[0] = 0;
    camera->up[1] = 1;
    camera->up[2] = 0;
    std::memcpy(camera->position, n.pfPosition, sizeof camera->position);
    if (c.nIdxTarget >= 0) {
        std::memcpy(camera->target, scene->pNode[c.nIdxTarget].pfPosition, sizeof camera->target);
    }
    return true;
}

bool M3DPODFileLoader::lightLoader(std::string file, std::string nodeName,
                                   M3DResourceLight* light) {
    int object = -1, node = -1;
    getNodeListIDs(file, nodeName, object, node);
    return object != -1 && lightLoader(file, node, object, light);
}

bool M3DPODFileLoader::lightLoader(std::string file, int nodeIndex, int lightIndex,
                                   M3DResourceLight* light) {
    M3DCPODScene* scene = loadScene(file);
    if (!scene || !light) {
        return false;
    }
    if (!inRange(nodeIndex, scene->nNumNode) || !inRange(lightIndex, scene->nNumLight)) {
        return refuse(file, "no light " + std::to_string(lightIndex) + " at node " +
                                std::to_string(nodeIndex));
    }
    const SPODNode& n = scene->pNode[nodeIndex];
    const SPODLight& l = scene->pLight[lightIndex];
    light->setNodeIndex(nodeIndex);
    light->setObjectId(lightIndex);
    light->kind = l.eType;
    std::memcpy(light->colour, l.pfColour, sizeof light->colour);
    std::memcpy(light->position, n.pfPosition, sizeof light->position);
    const std::string targetName = (n.pszName ? std::string(n.pszName) : std::string()) + "Target";
    for (unsigned i = static_cast<unsigned>(nodeIndex) + 1; i < scene->nNumNode; ++i) {
        const SPODNode& t = scene->pNode[i];
        if (sameName(t.pszName, targetName)) {
            light->kind = 1;
            light->targetNodeIndex = static_cast<int>(i);
            light->direction =
                A3IVector3(t.pfPosition[0] - n.pfPosition[0], t.pfPosition[1] - n.pfPosition[1],
                           t.pfPosition[2] - n.pfPosition[2])
                    .Normalize();
            break;
        }
    }
    return true;
}

bool M3DPODFileLoader::materialLoader(std::string file, std::string materialName,
                                      M3DResourceMaterial* material) {
    int index = -1;
    getMaterialListID(file, materialName, index);
    return index != -1 && materialLoader(file, index, material);
}

bool M3DPODFileLoader::materialLoader(std::string file, int materialIndex,
                                      M3DResourceMaterial* material) {
    M3DCPODScene* scene = loadScene(file);
    if (!scene || !material) {
        return false;
    }
    if (!inRange(materialIndex, scene->nNumMaterial)) {
        return refuse(file, "no material " + std::to_string(materialIndex));
    }
    const SPODMaterial& m = scene->pMaterial[materialIndex];
    material->setObjectId(materialIndex);
    material->opacity = m.fMatOpacity;
    std::memcpy(material->ambient, m.pfMatAmbient, sizeof material->ambient);
    std::memcpy(material->diffuse, m.pfMatDiffuse, sizeof material->diffuse);
    std::memcpy(material->specular, m.pfMatSpecular, sizeof material->specular);
    material->shininess = m.fMatShininess;
    material->textureFileName.clear();
    if (scene->nNumTexture > 0 && m.nIdxTexDiffuse >= 0) {
        const char* name = scene->pTexture[m.nIdxTexDiffuse].pszName;
        material->textureFileName = name ? name : "";
    }
    return true;
}

bool M3DPODFileLoader::meshLoader(std::string file, std::string nodeName, M3DResourceMesh* mesh) {
    int object = -1, node = -1;
    getNodeListIDs(file, nodeName, object, node);
    return object != -1 && meshLoader(file, node, object, mesh);
}

bool M3DPODFileLoader::meshLoader(std::string file, int nodeIndex, int meshIndex,
                                  M3DResourceMesh* mesh) {
    M3DCPODScene* scene = loadScene(file);
    if (!scene || !mesh) {
        return false;
    }
    if (!inRange(nodeIndex, scene->nNumNode) || !inRange(meshIndex, scene->nNumMesh)) {
        return refuse(
            file, "no mesh " + std::to_string(meshIndex) + " at node " + std::to_string(nodeIndex));
    }
    const SPODNode& n = scene->pNode[nodeIndex];
    const SPODMesh& o = scene->pMesh[meshIndex];
    mesh->setNodeIndex(nodeIndex);
    mesh->setObjectId(meshIndex);
    mesh->materialName.clear();
    if (scene->nNumMaterial > 0 && n.nIdxMaterial >= 0) {
        const char* name = scene->pMaterial[n.nIdxMaterial].pszName;
        mesh->materialName = name ? name : "";
    }
    // The reader has checked every stream against these counts.
    const std::size_t vertices = o.nNumVertex;
    mesh->nNumVertex = static_cast<int>(o.nNumVertex);
    mesh->nNumFaces = static_cast<int>(o.nNumFaces);
    mesh->nNumUVW = static_cast<int>(o.nNumUVW);
    mesh->sVertex = copyStream(o.sVertex, o.sVertex.nStride * vertices);
    mesh->sNormals = copyStream(o.sNormals, o.sNormals.nStride * vertices);
    mesh->sFaces = copyStream(o.sFaces, std::size_t{o.nNumFaces} * 6);
    if (o.nNumUVW > 0) {
        mesh->psUVW = new CPODData[o.nNumUVW];
        for (unsigned i = 0; i < o.nNumUVW; ++i) {
            mesh->psUVW[i] = copyStream(o.psUVW[i], o.psUVW[i].nStride * vertices);
        }
    }
    mesh->sBoneIdx = copyStream(o.sBoneIdx, o.sBoneIdx.nStride * vertices);
    mesh->sBoneWeight = copyStream(o.sBoneWeight, o.sBoneWeight.nStride * vertices);
    mesh->nBatchBoneMax = o.nBatchBoneMax;
    mesh->nNumBatches = o.nNumBatches;
    if (o.pnBatchBoneCnt) {
        mesh->nFirstBatchBoneCount = o.pnBatchBoneCnt[0];
        if (mesh->nFirstBatchBoneCount > 0 && o.pnBatchBoneList) {
            mesh->pnFirstBatchBones = new int[mesh->nFirstBatchBoneCount];
            std::memcpy(mesh->pnFirstBatchBones, o.pnBatchBoneList,
                        std::size_t(mesh->nFirstBatchBoneCount) * sizeof(int));
        }
    }
    return true;
}

bool M3DPODFileLoader::animationLoader(std::string file, std::string nodeName,
                                       M3DResourceAnimation* animation) {
    int object = -1, node = -1;
    M3DCPODScene* scene =
        nodeName.empty() ? loadScene(file) : getNodeListIDs(file, nodeName, object, node);
    if (!scene || !animation) {
        return false;
    }
    animation->copyFrom(*scene, node);
    return true;
}
