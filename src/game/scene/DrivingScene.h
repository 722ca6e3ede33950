#pragma once
// What the scenes with a car share: the car, the top node with the loaded model and its scene
// layer, the layer's default camera, the three scene cameras on the car and the current one,
// the frame's render step and the scene-graph print. The driving, cone and colour scenes extend
// it with their set-up and tick. Game thread.

#include <memory>
#include <optional>
#include <string>

#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "game/scene/BaseScene.h"

class M3DMeshNode;
class M3DSceneLayer;
class Vehicle;

class DrivingScene : public BaseScene {
  public:
    static constexpr int kCameraCount = 3;

    // The car: the scene keeps the reference it is given.
    void setCar(std::shared_ptr<Vehicle> car);
    void removeCar() { car.reset(); }
    Vehicle* getCar() const { return car.get(); }
    void resetCar();

    // Cameras: index 1 (the driver's view) hides the car, the others show it.
    void setCurrentCamera(int i);
    void activeCamera(int i) { setCurrentCamera(i); }
    Camera* getCurrentCamera() const { return currentUsingCamera; }
    Camera* getCamera(int i) const;
    int getCameraListSize() const { return kCameraCount; }
    void addCameraNode(Camera* camera) override;
    void removeCameraNode(Camera* camera);
    // Distance between the car and camera i.
    float findDistanceWithCamera(int i) const;
    void cycleCamera();
    void startTraversalAllLayers();
    // The 3D frame, then the 2D overlay state.
    void drawScene();
    void printSceneGraph();

    M3DNode* getSceneNode() override { return m_SceneNode; }
    M3DNode* getRootNode() override { return m_rootNode; }
    M3DSceneLayer* getSceneLayer() override { return mSceneLayer; }
    // The painted floor and its captures (scenes that paint; none otherwise).
    M3DNode* getCaptureNode() override { return m_captureNode; }
    ArtWorkCapture* getArtWorkCaptureFloor() override { return artWorkCaptureFloor.get(); }
    ArtWorkCapture* getArtWorkCaptureCorner() const override { return artWorkCaptureCorner.get(); }
    ArtWorkCaptureGroup* getArtWorkCaptureGallery() const override {
        return artWorkCaptureGallery.get();
    }

  protected:
    // How one of the three scene cameras sits on the car: its node's turn (degrees), its
    // position and the offset from the car it looks at, each when given.
    struct SceneCameraSetUp {
        const char* name;
        int mode;
        A3IVector3 offset;
        float fov, fNear, fFar;
        std::optional<A3IVector3> turn;
        std::optional<A3IVector3> position;
        std::optional<A3IVector3> lookAt;  // the offset from the car it looks at
    };
    // The chase camera's offsets from the car: before the engine start and while driving.
    inline static const A3IVector3 kChaseStartUpOffset{0.2f, 0.85f, -0.11f};
    inline static const A3IVector3 kChasePlayOffset{0.0f, 2.0f, -6.0f};
    // Set-up steps 5 to 8: the model file from the bundle under the top node as "sceneRoot",
    // then the car body, its front-wheel pivots and lamp meshes; false (with a console line
    // naming the scene) when the file or a car node is missing.
    bool loadModelWithCar(const char* modelFile, const std::string& who);
    // The three scene cameras on the car, added to the top node; camera 2 is made current.
    void setUpSceneCameras(const SceneCameraSetUp (&setUps)[kCameraCount]);
    // The same with the painting scenes' top view ("top", straight down, turned a quarter) and
    // driver's view ("1st") as cameras 0 and 1.
    void setUpSceneCameras(const SceneCameraSetUp& camera2);
    // Set-up of a painted floor: "Ground", "Ground01" and the canvases under the capture node,
    // with the captures over them, and the corners of "Ground01"; false (with a console line)
    // when a piece is missing.
    bool setUpPaintFloor(const std::string& who, A3IVector3& groundMin, A3IVector3& groundMax);
    // Set-up steps 1 to 4: white background, the top node "topRoot", the layer's default
    // camera (the mode given) looking straight down from 80 units up with the projection given,
    // and the scene layer "scenelayer" on the top node, culling as given.
    void setUpTopNodeAndLayer(int defaultCameraMode, float fov, float fFar, bool culling);
    // Camera 2 follows the car's node with the offset.
    void followCarWithCamera2(A3IVector3 offset);
    // Camera 2's offset n / total of the way from start to play; nothing when total is 0.
    void moveCamera2(A3IVector3 start, A3IVector3 play, int total, int n);
    // The offset n / total of the way from start to play (total not 0).
    static A3IVector3 cameraPathOffset(A3IVector3 start, A3IVector3 play, int total, int n);
    // Camera 2 follows the car at the chase camera's start-up or play offset.
    void set3rdCameraToStartUpPos() { followCarWithCamera2(kChaseStartUpOffset); }
    void set3rdCameraToPlayPos() { followCarWithCamera2(kChasePlayOffset); }
    // Teardown, first step: the current, scene and default cameras released (their nodes live
    // in the scene graph the engine's clean deletes).
    void releaseCameras();
    // Teardown, last step: the captures and the car released, then the 3D engine cleaned (a
    // tree never given to a layer is deleted instead); no node pointer is kept.
    void tearDownScene();

    std::shared_ptr<Vehicle> car;
    M3DNode* m_rootNode = nullptr;   // "topRoot"
    M3DNode* m_SceneNode = nullptr;  // "sceneRoot"
    M3DSceneLayer* mSceneLayer = nullptr;
    M3DMeshNode* carBodyNode = nullptr;
    std::unique_ptr<Camera> sceneLayerDefaultCamera;
    Camera* currentUsingCamera = nullptr;
    M3DNode* m_captureNode = nullptr;   // "captureNode"
    M3DMeshNode* floorNode = nullptr;   // "Ground"
    M3DMeshNode* groundNode = nullptr;  // "Ground01"
    std::unique_ptr<ArtWorkCaptureGroup> artWorkCaptureGallery;  // 2048 x 1024, two canvases
    std::unique_ptr<ArtWorkCapture> artWorkCaptureFloor;         // 512 x 1024, the bake target
    std::unique_ptr<ArtWorkCapture> artWorkCaptureCorner;        // 64 x 128, with the car
};
