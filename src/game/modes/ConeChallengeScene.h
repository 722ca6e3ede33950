#pragma once
// The cone challenge's 3D scene: one level model "Level<n>.POD" holding the course and the car,
// its cone list "coneDataLevel<n>.xml", the three cameras, and per tick the cone pass (judging,
// cone touches, finish in the parking bay), the car's step and the wall pass with its bounce.
//
// Game thread only. Destroying the scene cleans the 3D engine.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "game/modes/Cone.h"
#include "game/scene/DrivingScene.h"
#include "kit/DataLoader.h"

class GameCanvas;
class M3DCollisionDetection;
class M3DColliderNode;
class M3DMeshNode;
class M3DSceneLayer;
class MediaPlayer;
class Vehicle;

class ConeChallengeScene : public DrivingScene {
  public:
    static constexpr const char* kPassSound = "cone_pass.wav";
    static constexpr const char* kHitCorrectSound = "hit_cone_correct.wav";
    static constexpr const char* kHitSound = "hit_cone.wav";

    // None, with a console line, when the level is outside 1..5, or its model or cone list is
    // missing or lacks a node the scene needs.
    static std::shared_ptr<ConeChallengeScene>
    createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(int level, const std::string& name,
                                                             const std::vector<int>& trackIds,
                                                             GameCanvas* canvas);
    ~ConeChallengeScene() override;
    ConeChallengeScene(const ConeChallengeScene&) = delete;
    ConeChallengeScene& operator=(const ConeChallengeScene&) = delete;

    // Reads a level's cone list from its dictionary, finding the nodes under root: slalom,
    // donut, then hitting cones, each kind in index order up to its first missing index. A cone
    // with an unknown side word, no laps or no positive radius is skipped with a console line; a
    // cone whose keys or nodes are missing fails the whole list (false, error set).
    static bool loadConeList(const DataLoader::Dictionary& data, M3DNode* root,
                             std::vector<std::unique_ptr<Cone>>& cones, std::string* error);

    // The bounce off a box of the given footprint (x/z rectangle in box coordinates), yaw theta
    // and translation t, for a car whose previous position was last and whose position is pos:
    // the contact point w in the world and the unit normal n pointing towards the car.
    static void bounceContact(float minX, float maxX, float minZ, float maxZ, float y0, float theta,
                              A3IVector3 t, A3IVector3 last, A3IVector3 pos, A3IVector3& w,
                              A3IVector3& n);

    void initCamera();
    Camera* getDefaultCamera() const { return sceneLayerDefaultCamera.get(); }
    using DrivingScene::set3rdCameraToPlayPos;
    using DrivingScene::set3rdCameraToStartUpPos;
    void moveTo3rdCameraToPlayPosCycle(int total, int k);
    static A3IVector3 thirdCameraOffset(int total, int k);

    void cycleScene();
    void cycleCone();
    void cycleCarCollisionCheck();
    void handleCarCollisionWithNode(M3DColliderNode* box);

    bool isGameFinished() const { return m_isGameFinished; }
    void setIsGameFinished(bool on) { m_isGameFinished = on; }
    bool conePassed() const { return m_conePassed; }
    void setConePassed(bool on) { m_conePassed = on; }
    bool coneFailed() const { return m_coneFailed; }
    void setConeFailed(bool on) { m_coneFailed = on; }
    bool isRestarting() const { return m_isRestarting; }
    // Cones not done per ConeType 0..4.
    std::array<int, 5> getMissConeNum() const;
    void beforeRestart();
    void restart();
    void restartDone() { m_isRestarting = false; }

    const std::string& getName() const { return sceneName; }
    int getSceneId() const { return sceneId; }
    const std::vector<std::unique_ptr<Cone>>& cones() const { return testCones; }
    const std::vector<M3DColliderNode*>& walls() const { return trackColliderList; }
    M3DColliderNode* carColliderNode() const { return carCollider; }
    M3DMeshNode* parkingNode() const { return m_parkingNode; }
    int wallDelay() const { return tempDelayCycle; }
    // Effect names played so far, in order (the media player plays them when there is one).
    const std::vector<std::string>& playedSounds() const { return m_playedSounds; }

  private:
    ConeChallengeScene() = default;
    bool initSceneWithLevel(int level);
    bool initConeWithLevel(int level);
    bool withinReach(M3DColliderNode* box) const;
    // The bounce off a box; its contact point and normal (false when the box has no footprint).
    bool bounceOff(M3DColliderNode* box, A3IVector3& w, A3IVector3& n);
    // How far the car box stands off the last wall contact's line, along its normal.
    float gapToContact() const;
    void turnReversingCarAlongWall(bool touched);
    void playSound(const char* name);

    GameCanvas* gCanvas = nullptr;  // not retained
    int sceneId = 0;
    std::string sceneName;
    std::vector<M3DColliderNode*> trackColliderList;  // nodes owned by the model
    M3DColliderNode* carCollider = nullptr;
    std::unique_ptr<M3DCollisionDetection> mainCollisionDetection;
    int tempDelayCycle = 5;
    std::vector<std::unique_ptr<Cone>> testCones;
    M3DMeshNode* m_parkingNode = nullptr;  // "Park01"
    MediaPlayer* mediaPlayer = nullptr;    // the canvas's
    std::vector<std::string> m_playedSounds;
    bool m_conePassed = false;
    bool m_coneFailed = false;
    bool m_isGameFinished = false;
    bool m_isRestarting = false;
    // The last wall contact of the wall pass, and whether the car is still held near it.
    A3IVector3 m_contactPoint, m_contactNormal;
    bool m_nearWall = false;
    A3IVector3 m_courseMiddle;
};
