#pragma once
// Scene camera: owns one engine camera node and moves it once per tick by its mode, following a
// parent node (the car's body) and optionally looking at a target node.

#include <memory>
#include <string>

#include "engine3d/A3IVector3.h"
#include "engine3d/MATRIXf.h"

class CameraUserProtocol;
class M3DCameraNode;
class M3DNode;

// CameraMode.
enum CameraMode {
    CameraModeDriver = 0,        // chase rig pitched down by 10 degrees
    CameraModeChase = 1,         // chase rig
    CameraModeFollow = 3,        // follows the parent, keeps its rotation, looks at a target if set
    CameraModeSwingChase = 4,    // chase rig swinging with steering and speed
    CameraModeLookAt = 6,        // looks at the target (or the offset point), follows the parent
    CameraModeLayerDefault = 7,  // as look-at
    CameraModeTopDown = 12,      // the parent's rotation, 5 above it
};

// One camera pose.
struct cameraData {
    A3IVector3 position;
    MATRIXf rotation{};
};

class Camera {
  public:
    // createCamera:withMode:Scene: (the name is not used).
    Camera(const std::string& name, int mode, CameraUserProtocol* scene);
    // createCameraWithMode:Scene:Node: around an existing node (taken over).
    Camera(int mode, CameraUserProtocol* scene, M3DCameraNode* node);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    M3DCameraNode* getNode() const { return cameraNode; }
    void setProjectionFOVNearFar(float fov, float fNear, float fFar);
    void setProjectionFOVWidthHeightNearFar(float fov, float width, float height, float fNear,
                                            float fFar);
    void setPosition(A3IVector3 pos);
    void setLookAtTargetOffset(M3DNode* target, A3IVector3 offset);
    void setParentOffset(M3DNode* parent, A3IVector3 offset);
    void setCamMode(int mode) { cameraMode = mode; }
    int getCamMode() const { return cameraMode; }
    void setCarSteerAngle(double degrees) { carSteerAngle = degrees; }
    void setCarSpeed(float speed) { carSpeed = speed; }
    void rotateCameraOnAxisXWithAngleOnAxisYWithAngle(float x, float y);
    void addCameraOnAxisXWithAngleOnAxisYWithAngle(float x, float y);
    void zoomIn(float percent);
    static A3IVector3 makePerpendicular(A3IVector3 a, A3IVector3 b);
    void setTile(float t) { tile = t; }
    void activeCamera();
    void resetCamData() { camData.reset(); }
    void cycleCamera();

    float getCamAdditionAngle() const { return camAdditionAngle; }
    const A3IVector3& getParentOffset() const { return parentOffset; }
    M3DNode* getParent() const { return parentNode; }
    M3DNode* getLookAtTarget() const { return lookAtTargetNode; }

  private:
    void cycleChase();

    // Owned: deleted with the camera (through its parent when it is in a scene graph, so a
    // scene releases its cameras before the engine is cleaned).
    M3DCameraNode* cameraNode = nullptr;
    M3DNode* lookAtTargetNode = nullptr;  // may be null
    A3IVector3 lookAtTargetOffset;
    M3DNode* parentNode = nullptr;  // required in modes 0, 1, 4 and 12
    A3IVector3 parentOffset;
    CameraUserProtocol* scene = nullptr;
    std::unique_ptr<cameraData> camData;  // pose of the last chase tick
    int cameraMode = 0;
    double carSteerAngle = 0.0;
    float carSpeed = 0.0f;
    float camAdditionAngle = 0.0f;  // swing, degrees
    float tile = 0.0f;
};

// A look-at chase camera whose offset turns with the target's yaw. No screen makes one; its yaw
// reader serves the cone walls.
class Camera3D {
  public:
    Camera3D(M3DNode* target, A3IVector3 orientation, A3IVector3 offset, A3IVector3 up,
             M3DNode* root);
    Camera3D(M3DNode* target, A3IVector3 orientation, A3IVector3 offset, M3DNode* root)
        : Camera3D(target, orientation, offset, A3IVector3(0.0f, 1.0f, 0.0f), root) {}
    ~Camera3D();
    Camera3D(const Camera3D&) = delete;
    Camera3D& operator=(const Camera3D&) = delete;

    void cycle();
    void setLookAtTargetOffset(M3DNode* target, A3IVector3 offset);
    void setProjectionFOVWidthHeightNearFar(float fov, float width, float height, float fNear,
                                            float fFar);
    M3DCameraNode* getCameraNode() const { return cameraNode; }
    // Yaw of a rotation matrix, radians.
    static float getXRotationFromXAxis(const MATRIXf& m);

  private:
    void turnOffset(float a);

    A3IVector3 upVector;
    M3DCameraNode* cameraNode = nullptr;
    M3DNode* lookAtTargetNode = nullptr;
    float lastTargetRotation = 0.0f;
    A3IVector3 lookAtTargetOffset;
    int mode = 1;
};
