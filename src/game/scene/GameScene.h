#pragma once
// The driving scene of free and art driving: the car model file loaded into the engine, the
// car's front-wheel pivots and lamp meshes, the floor under a capture node, the three cameras
// (top, driver, chase), a wall impulse that keeps the car on the floor, and the frame's 3D pass
// followed by the set-up of the 2D overlay pass.
//
// Game thread only. Destroying the scene cleans the 3D engine: no node or resource of the scene
// survives it.

#include <memory>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "game/scene/DrivingScene.h"

class ArtWorkCapture;
class ArtWorkCaptureGroup;
class GameCanvas;
class M3DMeshNode;
class M3DSceneLayer;
class Timer;
class Vehicle;

class GameScene : public DrivingScene {
  public:
    static constexpr const char* kModelFile = "j5_ingame_v02_big.POD";

    // createSceneWithSceneId:SceneName:TrackIdList:WithGameCanvas:. None, with a console line,
    // when the model file is missing or lacks a node, mesh or material the scene needs.
    static std::shared_ptr<GameScene> createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
        int id, const std::string& name, const std::vector<int>& trackIds, GameCanvas* canvas);
    ~GameScene() override;
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    void initCamera();
    void cycleScene();
    void cycleBoundaryCheck();

    // Cameras.
    void monitorCamZoomIn(int i);
    void monitorCamZoomOut(int i);
    using DrivingScene::set3rdCameraToPlayPos;
    using DrivingScene::set3rdCameraToStartUpPos;
    void moveTo3rdCameraToPlayPosCycle(int total, int n);
    void camZoomWithAddFov(float d);
    float getProjectionFOV() const { return projectionFOV; }

    // Scene parts.
    M3DMeshNode* getFloorNode() const { return floorNode; }
    A3IVector3 getFloorMinPos() const { return floorMinPos; }
    A3IVector3 getFloorMaxPos() const { return floorMaxPos; }
    const std::string& getName() const { return sceneName; }
    int getSceneId() const { return sceneId; }
    void* pickSceneCoorindateWithXY(int, int) { return nullptr; }

    bool isBackgroundFadingIn = false;
    bool isBackgroundFadingOut = false;
    bool outOfboundaryWarningOn = false;
    void setAutoSwitchCam(bool on) { isAutoSwitchCam = on; }
    bool getAutoSwitchCam() const { return isAutoSwitchCam; }

    // How near the wall a steering car counts as held against it (units).
    static constexpr float kNearWall = 0.5f;
    // The wall rule for a car of a scene with this floor: outside the drivable area the wall's
    // impulse and push-back; a car heading into the wall also turns along it (3 degrees a
    // tick), so the drive that holds it there slides it off instead of pinning it. The turn goes
    // to the side the driver steers to, and while the driver steers it goes on every tick the
    // car stays within kNearWall of the wall without backing away. A car in reverse backing into
    // a wall (a corner behind it) turns its rear along the wall the same way, on every such tick,
    // so the held brake backs it out along the wall.
    static void wallResponse(Vehicle& car, A3IVector3 floorMin, A3IVector3 floorMax);
    // The wall contact of a car at p on a floor of the given corners: false when the car is
    // inside the drivable rectangle; otherwise the contact point c and the unit normal n that
    // points from the car back into the rectangle.
    static bool boundaryContact(A3IVector3 p, A3IVector3 floorMin, A3IVector3 floorMax,
                                A3IVector3& c, A3IVector3& n);
    // The turn of a car heading into a wall of unit normal n (pointing away from the wall): 3
    // degrees along the wall, towards the steered side, else towards the side of middle (the
    // middle of the drivable area), else the side the car leans to. A car in reverse turns its
    // rear so. Nothing when the car's front (its rear in reverse) does not point into the wall.
    static void turnAlongWall(Vehicle& car, A3IVector3 n, double steer, A3IVector3 middle);

  private:
    GameScene() = default;
    bool initScene();
    void initSceneBoundary() {}

    GameCanvas* gCanvas = nullptr;  // not retained
    int sceneId = 0;
    std::string sceneName;
    float projectionFOV = 0.2616667f;
    std::shared_ptr<Timer> replayTimer;
    bool isAutoSwitchCam = false;
    A3IVector3 floorMinPos, floorMaxPos;  // corners of "Ground01"
};
