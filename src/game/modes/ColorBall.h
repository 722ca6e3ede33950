#pragma once
// One ball of the colour mode: an animated blob of eleven frames with a sign mesh that grows
// every 10 ticks. It bursts in black when the car touches it or when it outgrows its size
// limit, and in its own colour when its scene finds it inside a closed loop of tyre track. A
// burst shows four billboards, starts an ink emitter and reports one big puddle; 52 ticks after
// the burst began the ball asks to be removed.
//
// Game thread only: the burst's emitter is made and attached in the tick that bursts the ball
// (no thread of its own), from the size the ball had before any last growth step.

#include <array>
#include <string>

#include "engine3d/A3IVector3.h"

class ColorBallHost;
class DirectionalEmitterNode;
class M3DBillBoardNode;
class M3DMaterialNode;
class M3DMeshNode;
class M3DNode;

class ColorBall {
  public:
    enum Colour { kBlack = -1, kBlue = 0, kBrown = 1, kGreen = 2, kRed = 3, kYellow = 4 };
    static constexpr int kFrameCount = 11;
    static constexpr float kMinScale = 0.1f;
    static constexpr float kMaxScale = 1.2f;
    static constexpr float kScaleIncrease = 0.015f;
    static constexpr int kTicksPerGrowth = 10;
    static constexpr int kRemoveDelay = 40;

    // Nodes the model files lack are left out (a line on the console); the rules still run.
    ColorBall(const std::string& ballPODPath, const std::string& explodePODPath,
              M3DNode* sceneNode, A3IVector3 translation, ColorBallHost* scene, int colour);
    ~ColorBall();
    ColorBall(const ColorBall&) = delete;
    ColorBall& operator=(const ColorBall&) = delete;

    void cycleBall();
    // True when this call made the car at p (heading h, radians) hit the ball.
    bool checkCollisionRotation(A3IVector3 p, double h);
    void successfulExplode();
    bool shouldRemove() const { return m_shouldRemove; }
    bool shouldExplode() const { return m_shouldExplode; }
    // Takes the ball's nodes out of the scene graph and deletes them.
    void unload();
    void setColorIndex(int colour) { ballColor = colour; }

    int getColorIndex() const { return ballColor; }
    float getSize() const { return scale.x; }
    A3IVector3 getPosition() const;
    M3DNode* getBlobTransformNode() const { return blobTransformNode; }
    int getBlobIndex() const { return blobIndex; }
    int getRemoveDelayCounter() const { return removeDelayCounter; }
    DirectionalEmitterNode* getEmitter() const { return m_emitter01; }
    // Billboard k (1 to 4) shown; false when the model had none.
    bool isBurstFrameVisible(int k) const;

    // Tables of the colours.
    static A3IVector3 inkColour(int colour);
    static std::string burstTexture(int colour, int k);
    static std::string dropTexture(int colour);
    // Largest drop count of a burst at size s: 10 at the smallest size, 100 at the largest.
    static unsigned dropCount(float size);
    // Reach of the hit test at size s.
    static float hitRadius(float size);

  private:
    void initExplodeEffect();
    void cycleExplodeEffect();
    void setExplodeEffectColor();
    void setMaterialNode();
    void burst(float size);
    void unleashEmitter(float size);

    std::string modelPath, explodePath;
    A3IVector3 position;  // where the position node places the ball
    M3DNode* sceneNode;
    ColorBallHost* scene;  // not retained
    int ballColor;
    A3IVector3 scale{kMinScale, kMinScale, kMinScale};
    int scaleCounter = 0;
    std::array<M3DMeshNode*, kFrameCount> blobNode{};
    int blobIndex = 0;
    bool isReverseAnimation = false;
    M3DMeshNode* signNode = nullptr;
    M3DNode* blobTransformNode = nullptr;
    M3DNode* explodeTransformNode = nullptr;
    std::array<M3DBillBoardNode*, 4> explodeNode{};
    int explodeCounter = 0;
    M3DMaterialNode* matNode = nullptr;  // until the emitter takes it
    DirectionalEmitterNode* m_emitter01 = nullptr;
    bool m_shouldExplode = false;
    bool m_shouldRemove = false;
    int removeDelayCounter = 0;
};
