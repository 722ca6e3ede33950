#pragma once
// Base of every 3D scene: the three scene cameras and the current one, the path of the scene's
// model file and the flags the car reads. Getters of the scene's nodes answer none here; the
// scenes override them.

#include <array>
#include <memory>
#include <string>

#include "engine3d/A3IVector3.h"
#include "game/scene/CameraUserProtocol.h"

class ArtWorkCapture;
class ArtWorkCaptureGroup;
class Camera;
class Camera3D;
class M3DNode;

class BaseScene : public CameraUserProtocol {
  public:
    ~BaseScene() override = default;

    virtual M3DNode* getSceneNode() { return nullptr; }
    virtual M3DNode* getCaptureNode() { return nullptr; }
    // The floor capture the painting bakes through; none here.
    virtual ArtWorkCapture* getArtWorkCaptureFloor() { return nullptr; }
    // The corner picture (car included) and the gallery tiles; none here.
    virtual ArtWorkCapture* getArtWorkCaptureCorner() const { return nullptr; }
    virtual ArtWorkCaptureGroup* getArtWorkCaptureGallery() const { return nullptr; }
    virtual void addCameraNode(Camera*) {}

    int curCameraIndex() const { return m_curCameraIndex; }
    bool isRecordDriving() const { return m_isRecordDriving; }
    bool isResetCarOrientation() const { return m_isResetCarOrientation; }
    void setResetCarOrientation(bool on) { m_isResetCarOrientation = on; }
    // Whether the car records its drive frame by frame (set before the car is made).
    void setRecordDriving(bool on) { m_isRecordDriving = on; }
    A3IVector3 initCarModelOrientation() const { return m_initCarModelOrientation; }
    const std::string& scenePODPath() const { return m_scenePODPath; }

  protected:
    std::array<std::shared_ptr<Camera>, 3> cameraList;      // 0 "top", 1 "1st", 2 "3rd"
    std::array<std::shared_ptr<Camera3D>, 3> camera3DList;  // reserved; no scene fills it
    int m_curCameraIndex = 0;
    std::string m_scenePODPath;  // full path of the scene's model file
    bool m_isResetCarOrientation = false;
    bool m_isRecordDriving = false;
    A3IVector3 m_initCarModelOrientation{0.0f, 0.0f, 1.0f};
};
