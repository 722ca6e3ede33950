#pragma once
// Several floor captures (tiles) of one size whose pictures are merged side by side into one
// larger picture, exported as a whole. The merge happens once per group.
//
// Game thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ImageCapExport.h"

class ArtWorkCaptureGroup {
  public:
    // initWithWidth:Height:.
    ArtWorkCaptureGroup(int width, int height);
    ~ArtWorkCaptureGroup();
    ArtWorkCaptureGroup(const ArtWorkCaptureGroup&) = delete;
    ArtWorkCaptureGroup& operator=(const ArtWorkCaptureGroup&) = delete;

    ArtWorkCapture* addArtWorkCaptureWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
        int width, int height, M3DSceneLayer* layer, M3DNode* root, M3DNode* detach,
        M3DMeshNode* floor);
    // Takes a tile made elsewhere (tests).
    ArtWorkCapture* _addArtWorkCapture(std::unique_ptr<ArtWorkCapture> tile);
    int getGroupSize() const { return int(m_captureList.size()); }
    ArtWorkCapture* getArtWorkCapture(int i) const;

    // With exactly two tiles: tile 1's rows at column 0 and tile 0's at column w1 of the merged
    // picture, each tile captured whole (full) or by process_capture between the group's
    // pre_capture and post_capture. Only the first call does anything.
    void createMergeImage(bool full);

    void makeACopy();
    void saveCopyToTexture();
    void setFloorVisible(bool visible);
    void rotateCameraWithYPR(float yaw, float pitch, float roll);
    void saveToMeshTexture();
    void pre_capture();
    void post_capture();
    void process_captureAndSaveToMeshTexture();

    bool saveToJPGWithName(const std::string& name) const;
    bool saveToGallery() const { return m_exporter->saveToGallery(8); }
    void saveToBufferWithTexID(int texture) { m_exporter->saveToBufferWithTexID(texture); }
    void* saveToUIImage() const { return nullptr; }

    ImageCapExport* getExporter() const { return m_exporter.get(); }
    void setCaptureToGallery(bool on) { m_isCaptureToGallery = on; }
    bool isCaptureToGallery() const { return m_isCaptureToGallery; }
    bool isJustCaptured() const { return m_isJustCaptured; }

  private:
    std::vector<std::unique_ptr<ArtWorkCapture>> m_captureList;
    int m_imageWidth = 0, m_imageHeight = 0;
    std::unique_ptr<ImageCapExport> m_exporter;  // owns the merged picture
    bool m_isCaptureToGallery = false;
    bool m_isJustCaptured = false;
};
