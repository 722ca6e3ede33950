#pragma once
// Off-screen picture of one floor mesh taken by a camera straight above it ("capturingCamera",
// a child of the layer's root). During a capture the loaded model (the detach node) is taken
// off the root, so only the floor, the canvases and the paint on the extra render-node list
// are drawn; the corner picture keeps the car. The capture also keeps a private copy of the
// clean floor, so the floor texture can be restored after paint was baked into it.
//
// Game thread only, inside a screen's cycle with the GL context current. After a capture the
// scene graph, the active camera and the viewport are as before the call.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/scene/ImageCapExport.h"

class M3DCameraNode;
class M3DMeshNode;
class M3DNode;
class M3DSceneLayer;

class ArtWorkCapture {
  public:
    static constexpr float kFov = 0.52381f;
    static constexpr const char* kNoMaterialWarning = "WARNING: setMesh - no mateial is attached";
    static constexpr const char* kNoTextureWarning = "WARNING: setMesh - no texture is attached";

    // initWithWidth:Height:WithSceneLayer:RootNode:DetachNode:FloorNode:. The camera becomes a
    // child of root; the exporter writes bakes into the floor's texture on unit 0.
    static std::unique_ptr<ArtWorkCapture> initWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
        int width, int height, M3DSceneLayer* layer, M3DNode* root, M3DNode* detach,
        M3DMeshNode* floor);
    virtual ~ArtWorkCapture();
    ArtWorkCapture(const ArtWorkCapture&) = delete;
    ArtWorkCapture& operator=(const ArtWorkCapture&) = delete;

    // Floor and paint (no car) into the exporter, alpha 255. False when nothing was read back
    // (the exporter keeps its previous picture).
    virtual bool capture();
    // The same with the car on the floor.
    bool captureToCornerPictrue();
    // The three phases of a capture, for groups rendering several tiles in one pass.
    void pre_capture();
    bool process_capture();
    void post_capture();

    // Captures and keeps a private copy of the picture (the clean floor at scene set-up).
    virtual void makeACopy();
    // The private copy back into the floor texture; nothing before the first makeACopy.
    virtual void saveCopyToTexture();
    void rotateCameraWithYPR(float yaw, float pitch, float roll);

    ImageCapExport* getExporter() const { return m_exporter.get(); }
    M3DMeshNode* getFloorNode() const { return m_floorNode; }
    M3DCameraNode* getCameraNode() const { return m_cameraNode; }
    void setFloorVisible(bool visible);
    void setCaptureToGallery(bool on) { m_isCaptureToGallery = on; }
    bool isCaptureToGallery() const { return m_isCaptureToGallery; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    // Height of the camera above the floor node for a floor whose box starts at minCorner.
    static float cameraHeightFor(float minX, float minZ);

  protected:
    // A capture without a scene (tests replace capture and the copy).
    ArtWorkCapture(int width, int height);

  private:
    bool render(bool withCar, bool setAlpha);
    void detachScene(bool withCar);
    void reattachScene(bool withCar);

    M3DSceneLayer* m_sceneLayer = nullptr;
    M3DCameraNode* m_cameraNode = nullptr;  // owned by the scene graph
    M3DMeshNode* m_floorNode = nullptr;
    M3DNode* m_rootNode = nullptr;
    M3DNode* m_detachNode = nullptr;  // "sceneRoot", off the root during a capture
    M3DNode* m_carNode = nullptr;     // "j5body" under the detach node
    M3DCameraNode* m_savedCameraNode = nullptr;
    int m_width = 0, m_height = 0;
    int m_vp_x = 0, m_vp_y = 0, m_vp_w = 0, m_vp_h = 0;  // saved at each capture
    bool m_targetBound = false;  // between pre_capture and post_capture
    std::vector<std::uint8_t> m_copyImage;  // the clean floor
    std::unique_ptr<ImageCapExport> m_exporter;
    bool m_isCaptureToGallery = false;
};
