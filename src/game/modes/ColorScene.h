#pragma once
// The colour mode's 3D scene: the world model with the car, three cameras ("top", "1st",
// "bird"), the growing balls, the bands of recent tyre-track points that find closed loops, and
// the ink puddles the bursts leave on the floor. Per tick: wall response, car, camera, scene
// traversal, tyre paint, balls against the car, track bands, loop bursts, queued puddles.
//
// Game thread, except the puddle queues: they may be filled from any thread (under the scene's
// lock) and are drained by the tick. Destroying the scene cleans the 3D engine.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine3d/A3IVector3.h"
#include "game/modes/ColorBall.h"
#include "game/modes/ColorBallHost.h"
#include "game/modes/ColorTrackLoop.h"
#include "game/scene/DrivingScene.h"

class ArtWorkCapture;
class ArtWorkCaptureGroup;
class GameCanvas;
class InkPuddleArtEffect;
class M2DOpenGLImage;
class M3DMeshNode;
class M3DSceneLayer;
class Vehicle;

// Receiver of the scene's bubble events: the ball's size and the scene's new count.
class ColorSceneListener {
  public:
    virtual ~ColorSceneListener() = default;
    virtual void hitBubbleEventWithBubbleSizeBubbleNum(float size, int num) = 0;
    virtual void selfExplodeBubbleEventWithBubbleSizeBubbleNum(float size, int num) = 0;
    virtual void circledBubbleEventWithBubbleSizeBubbleNum(float size, int num) = 0;
};

struct InkPuddleData {
    A3IVector3 pos, color;
    float width = 0.0f, height = 0.0f;
};

// The mark strip of the car's first tyre painter: positions oldest first, and the frame stamp
// of the newest mark.
struct ColorTrackStrip {
    int stamp = 0;
    std::vector<A3IVector3> marks;
};

class ColorScene : public DrivingScene, public ColorBallHost {
  public:
    static constexpr const char* kModelFile = "j5_color_your_world.POD";
    static constexpr const char* kBurstFile = "bubbleBurst_02.POD";

    // createSceneWithSceneId:SceneName:TrackIdList:WithGameCanvas:WithPanel:. None, with a
    // console line, when the model lacks a file, node or material the scene needs.
    static std::shared_ptr<ColorScene> createSceneWithSceneIdSceneNameTrackIdListWithGameCanvasWithPanel(
        int id, const std::string& name, const std::vector<int>& trackIds, GameCanvas* canvas,
        ColorSceneListener* panel);
    // A scene without model or GL over the given ground: balls (without meshes), bands, loops
    // and puddle queues only.
    static std::shared_ptr<ColorScene> createBareScene(A3IVector3 groundMin, A3IVector3 groundMax,
                                                       float carLength,
                                                       ColorSceneListener* panel);
    ~ColorScene() override;
    ColorScene(const ColorScene&) = delete;
    ColorScene& operator=(const ColorScene&) = delete;

    void initCamera();
    void moveTo3rdCameraToPlayPosCycle(int n, int i);

    void cycleScene(float t);
    void cycleCamera();
    // Steps 5 to 9 of the tick: balls against the car body at p with heading h, bands, loops,
    // puddles.
    void cycleBallsAndTrack(A3IVector3 p, double h);

    void addColorBall(A3IVector3 pos);
    void addRandomColorBall();
    // The ball spawns' generator (game thread only): a non-negative number as rand() gives.
    // Seeded at creation from the frame clock; a run with the same seed spawns the same balls.
    int nextRandom() { return int(m_random() & 0x7fffffffu); }
    void seedRandom(std::uint32_t seed) { m_random.seed(seed); }
    const std::vector<std::unique_ptr<ColorBall>>& getColorBallList() const { return colorBallList; }
    ColorTrackLoop* getTrackLoop() { return trackLoop.get(); }
    // Another source of the strip the loops are found in (tests draw their own). Without one
    // the tick reads the marks of the car's first tyre painter.
    void setTrackStripSource(std::function<ColorTrackStrip()> source) {
        trackStripSource = std::move(source);
    }
    // The car's first tyre painter's marks and the frame stamp of its newest; empty without a
    // painting car.
    ColorTrackStrip carTrackStrip() const;

    // The ball's host.
    M3DNode* getSceneNode() override { return m_SceneNode; }
    // Painter 0 lays the small puddles, painter 1 the big ones; none in a bare scene.
    InkPuddleArtEffect* getInkPuddle() const { return inkPuddle.get(); }
    void hitBubbleEventWithBubbleSize(float size) override;
    void selfExplodeBubbleEventWithBubbleSize(float size) override;
    void circledBubbleEventWithBubbleSize(float size) override;
    void addBigInkPuddleToListWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour,
                                                      float width, float height) override;
    void addInkPuddleToListWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour, float width,
                                                   float height) override;
    // Paint one puddle now: painter 0 small (opacity 0.9), painter 1 big (opacity 0.5).
    void addInkPuddleWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour, float width,
                                             float height);
    void addBigInkPuddleWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour, float width,
                                                float height);
    // Puddles painted so far by painter 0 and 1.
    int paintedPuddles(int painter) const { return painted[painter & 1]; }

    int hitBubble() const { return m_hitBubble; }
    int selfExplodeBubble() const { return m_selfExplodeBubble; }
    int circledBubble() const { return m_circledBubble; }
    A3IVector3 getGroundMinPos() const { return groundMinPos; }
    A3IVector3 getGroundMaxPos() const { return groundMaxPos; }
    bool outOfboundaryWarningOn() const { return false; }
    bool isBackgroundFadingIn = false;
  private:
    std::mt19937 m_random;

  public:
    bool isBackgroundFadingOut = false;

  private:
    ColorScene() = default;
    bool initScene();
    void initTrack(float carLength);
    void cycleBoundaryCheck();
    ColorTrackStrip trackStrip() const;
    void drainPuddles();

    GameCanvas* gCanvas = nullptr;
    ColorSceneListener* currentPanel = nullptr;  // not retained
    int sceneId = 0;
    std::string sceneName;
    std::string explodeName;
    A3IVector3 groundMinPos, groundMaxPos, carMinPos, carMaxPos;
    std::vector<std::unique_ptr<ColorBall>> colorBallList;
    std::unique_ptr<ColorTrackLoop> trackLoop;
    std::function<ColorTrackStrip()> trackStripSource;
    std::recursive_mutex monitor;  // the puddle queues
    std::vector<InkPuddleData> bufferPuddle, bufferBigPuddle;
    std::unique_ptr<InkPuddleArtEffect> inkPuddle;
    std::array<int, 2> painted{};
    int m_hitBubble = 0, m_selfExplodeBubble = 0, m_circledBubble = 0;
    std::vector<std::unique_ptr<M2DOpenGLImage>> burstImages;
};
