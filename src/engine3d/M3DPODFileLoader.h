#pragma once
// The POD model loader: parses each file once per manager life and copies its objects into
// resources. A file that cannot be read or is refused by the reader is logged once (with the
// reason) and remembered as refused, so nothing is built from it and it is not read again;
// indices outside the scene's arrays are refused.

#include <map>
#include <memory>
#include <string>

#include "engine3d/M3DFileLoader.h"

class M3DPODFileLoader : public M3DFileLoader {
  public:
    M3DPODFileLoader();
    ~M3DPODFileLoader() override;

    // The parsed scene of the file, or null (empty name, unreadable or refused file).
    M3DCPODScene* loadScene(std::string file) override;
    // First node of that exact name: its object index and node index; -1 and -1 when none.
    M3DCPODScene* getNodeListIDs(std::string file, std::string nodeName, int& objectIndex,
                                 int& nodeIndex);
    void getIDs(std::string file, std::string nodeName, int& objectIndex, int& nodeIndex) override;
    // First material of that exact name; -1 when none.
    M3DCPODScene* getMaterialListID(std::string file, std::string materialName, int& materialIndex);
    void getMaterialID(std::string file, std::string materialName, int& materialIndex) override;

    bool cameraLoader(std::string file, std::string nodeName, M3DResourceCamera* camera) override;
    bool cameraLoader(std::string file, int nodeIndex, int cameraIndex,
                      M3DResourceCamera* camera) override;
    bool lightLoader(std::string file, std::string nodeName, M3DResourceLight* light) override;
    bool lightLoader(std::string file, int nodeIndex, int lightIndex,
                     M3DResourceLight* light) override;
    bool materialLoader(std::string file, std::string materialName,
                        M3DResourceMaterial* material) override;
    bool materialLoader(std::string file, int materialIndex,
                        M3DResourceMaterial* material) override;
    bool meshLoader(std::string file, std::string nodeName, M3DResourceMesh* mesh) override;
    bool meshLoader(std::string file, int nodeIndex, int meshIndex, M3DResourceMesh* mesh) override;
    // The file's node animation; with a node name, that node's index is kept too.
    bool animationLoader(std::string file, std::string nodeName,
                         M3DResourceAnimation* animation) override;

    // How many times a file has been parsed (tests).
    int parseCount() const { return m_nParses; }

  private:
    std::map<std::string, std::unique_ptr<M3DCPODScene>> m_scenes;  // null: refused
    int m_nParses = 0;
};
