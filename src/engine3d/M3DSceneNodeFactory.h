#pragma once

#include <string>
#include <vector>

class M3DBillBoardNode;
class M3DBoxColliderNode;
class M3DCameraNode;
class M3DEffectMaterialNode;
class M3DLightNode;
class M3DMarkerNode;
class M3DMaterialNode;
class M3DMeshNode;
class M3DNode;
class M3DPlaneListNode;
class M3DResourceManager;
class M3DSkidMarksNode;
class M3DSkyMeshNode;
class M3DTextureNode;
struct SPODNode;

// Turns model files into node trees under a "root" group, and makes single nodes on request.
// Every node it returns belongs to the caller. A name or index the file does not have gives no
// node (null) and a console line.
class M3DSceneNodeFactory {
  public:
    M3DSceneNodeFactory() = default;

    // Whole files; the last argument is accepted and ignored.
    M3DNode* createAllNodesFromFile(std::string file, bool unused);
    M3DNode* createAllNodesFromFile(std::string file, std::vector<M3DCameraNode*>& cameras,
                                    bool unused);
    M3DNode* createAllNodesFromFile(std::string file, std::vector<M3DCameraNode*>& cameras,
                                    std::vector<M3DMarkerNode*>& markers, bool unused);

    M3DNode* buildMeshTypeNode(std::string file, std::string name, int nodeIndex, int meshIndex,
                               bool withMaterial);
    void findChildNode(std::string file, SPODNode* nodes, bool* done, int nodeCount,
                       int parentIndex, M3DNode* parent);
    void findColliderNode(std::string file, M3DNode* parent, int parentIndex);
    void setNodeTransform(M3DNode* node, std::string file, int nodeIndex);

    M3DMeshNode* createMeshNode(std::string file, std::string name, int nodeIndex, int meshIndex,
                                bool withMaterial, bool withColliders);
    M3DMeshNode* createMeshNode(std::string file, std::string name, bool withMaterial,
                                bool withColliders);
    M3DBillBoardNode* createBillboardNode(std::string file, std::string name, int nodeIndex,
                                          int meshIndex, bool withMaterial);
    M3DBillBoardNode* createBillboardNode(std::string file, std::string name, bool withMaterial);
    M3DSkyMeshNode* createSkyMeshNode(std::string file, std::string name, int nodeIndex,
                                      int meshIndex, bool withMaterial);
    M3DBoxColliderNode* createBoxColliderNode(std::string file, std::string name, int nodeIndex,
                                              int meshIndex);
    M3DMeshNode* createMeshNode_process(M3DResourceManager* manager, M3DMeshNode* node,
                                        std::string file, std::string name, bool withMaterial,
                                        bool withColliders);

    M3DMarkerNode* createMarkerNode(std::string file, std::string name, int nodeIndex);
    M3DLightNode* createLightNode(std::string file, std::string name, int nodeIndex,
                                  int lightIndex);
    M3DCameraNode* createCameraNode(std::string file, std::string name, int nodeIndex,
                                    int cameraIndex, M3DNode* node);
    M3DMaterialNode* createMaterialNode(std::string file, std::string materialName,
                                        bool withTexture);

    M3DNode* createNode(std::string name);
    M3DCameraNode* createCameraNode(std::string name, M3DNode* node);
    M3DTextureNode* createTextureNode(std::string textureFile);
    M3DMaterialNode* createMaterialNode(std::string name, std::string textureFile, float opacity,
                                        float* ambient, float* diffuse, float* specular,
                                        float shininess);
    M3DEffectMaterialNode* createEffectMaterialNode(std::string name, std::string textureFile,
                                                    float a, float b, float c);

    // Tyre-mark and splash-plane meshes: named, optionally with a textured default material.
    M3DSkidMarksNode* createSkidMarksNode(std::string name, int capacity);
    M3DSkidMarksNode* createSkidMarksNode(std::string name, std::string textureFile, int capacity);
    M3DPlaneListNode* createPlaneListNode(std::string name, int capacity);
    M3DPlaneListNode* createPlaneListNode(std::string name, std::string textureFile, int capacity);

    // Light counter back to 0; the marker and camera lists emptied (they point into the last
    // tree built, which the caller is deleting).
    void clean();

    int getLightCounter() const { return m_nLightCounter; }
    const std::vector<M3DMarkerNode*>& getMarkerList() const { return m_markers; }
    const std::vector<M3DCameraNode*>& getCameraList() const { return m_cameras; }

  private:
    void withTexturedMaterial(M3DMeshNode* node, const std::string& name,
                              const std::string& textureFile);

    int m_nLightCounter = 0;
    std::vector<M3DMarkerNode*> m_markers;
    std::vector<M3DCameraNode*> m_cameras;
};
