/*
 * Drives one paint ball on the race floor. The constructor builds its animation frames, sign and
 * four burst billboards under one transform node, and cycleBall, called each tick, steps the
 * frames and grows the ball. A ball explodes in one of three ways: by outgrowing kMaxScale, by a
 * car hitting it in checkCollisionRotation, or through successfulExplode. Each path tells the
 * ColorBallHost, prepares the drop material and fires a particle emitter with an ink puddle. After
 * that, cycleBall plays the burst frames, stops the emitter and finally sets m_shouldRemove for
 * the owner; m_shouldExplode guards every path so a ball explodes once.
 */
#include "game/modes/ColorBall.h"

#include <cmath>
#include <cstdio>

#include "engine3d/DirectionalEmitterNode.h"
#include "engine3d/M3DBillBoardNode.h"
#include "engine3d/M3DEffectMaterialNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "game/modes/ColorBallHost.h"

namespace {

M3DSceneNodeFactory* factory() {
    return M3DRoot::Instance()->getSceneNodeFactory();
}

}  // namespace

// RGB of the ink for each colour; kBlack and unknown colours give black.
A3IVector3 ColorBall::inkColour(int colour) {
    switch (colour) {
        case kBlue:
            return {0.05f, 0.09f, 0.89f};
        case kBrown:
            return {0.45f, 0.24f, 0.0f};
        case kGreen:
            return {0.4f, 0.83f, 0.36f};
        case kRed:
            return {0.88f, 0.04f, 0.07f};
        case kYellow:
            return {0.98f, 0.89f, 0.01f};
        default:
            return {0.0f, 0.0f, 0.0f};
    }
}

// Texture of burst frame k: kRed with 3 gives "bust_red_03.png". Black and unknown colours use the
// plain "bust_0" prefix.
std::string ColorBall::burstTexture(int colour, int k) {
    const char* prefix = "bust_0";
    switch (colour) {
        case kBlue:
            prefix = "bust_blue_0";
            break;
        case kBrown:
            prefix = "bust_brown_0";
            break;
        case kGreen:
            prefix = "bust_green_0";
            break;
        case kRed:
            prefix = "bust_red_0";
            break;
        case kYellow:
            prefix = "bust_yellow_0";
            break;
        default:
            break;
    }
    return prefix + std::to_string(k) + ".png";
}

// An empty name (unknown colour) makes setMaterialNode skip the texture.
std::string ColorBall::dropTexture(int colour) {
    switch (colour) {
        case kBlue:
            return "paint_blue.png";
        case kBrown:
            return "paint_brown.png";
        case kGreen:
            return "paint_green.png";
        case kRed:
            return "paint_red.png";
        case kYellow:
            return "paint_yellow.png";
        case kBlack:
            return "paint_black.png";
        default:
            return {};
    }
}

// Maps size linearly onto 10 drops at kMinScale, up to 100 at kMaxScale.
unsigned ColorBall::dropCount(float size) {
    const float r = (size - kMinScale) / (kMaxScale - kMinScale);
    // A hair of slack so that 10 + 90 x 0.5 gives 55 despite the float steps.
    return unsigned(10.0f + 90.0f * r + 1e-4f);
}

// Grows linearly from 0.9 at kMinScale to 2.7 at kMaxScale.
float ColorBall::hitRadius(float size) {
    return (size - kMinScale) * 1.8f / (kMaxScale - kMinScale) + 0.9f;
}

ColorBall::ColorBall(const std::string& ballPODPath, const std::string& explodePODPath,
                     M3DNode* parent, A3IVector3 translation, ColorBallHost* host, int colour)
    : modelPath(ballPODPath),
      explodePath(explodePODPath),
      position(translation),
      sceneNode(parent),
      scene(host),
      ballColor(colour) {
    M3DSceneNodeFactory* f = factory();
    // Frames "blob001" ... "blob011".
    for (int i = 1; i <= kFrameCount; ++i) {
        char name[16];
        // i = 9 gives "blob009" and i = 10 gives "blob010". A missing mesh leaves a null slot that
        // later loops skip.
        std::snprintf(name, sizeof name, i <= 9 ? "blob00%d" : "blob0%d", i);
        blobNode[i - 1] = f->createMeshNode(modelPath, name, true, false);
    }
    // All frames, the sign and the burst billboards hang under this node, so its translation
    // places the whole ball.
    blobTransformNode = f->createNode("blobtransformnode");
    blobTransformNode->setTranslation(translation);
    signNode = f->createMeshNode(modelPath, "objloftedSurface1", true, false);
    if (signNode) {
        signNode->setVisible(false);
        signNode->setScale(scale);
        blobTransformNode->addChild(signNode);
    }
    for (M3DMeshNode* frame : blobNode) {
        if (!frame) {
            continue;
        }
        // Each frame gets its own texture and light-map effect and starts hidden at the current
        // scale; cycleBall shows one frame at a time.
        M3DTextureNode* texture = f->createTextureNode("blobblack_256.png");
        M3DEffectMaterialNode* effect =
            f->createEffectMaterialNode("effect", "LightMap03.png", 1.0f, 40.0f, 1.0f);
        effect->setMappingType(M3DMT_REFLECTIVE);
        effect->setDirectionalLightVector(A3IVector3(0.0f, 0.3f, 1.0f));
        frame->setEffectMaterialNode(effect);
        frame->setTranslation(A3IVector3());
        if (texture) {
            if (!frame->getMaterialNode()) {
                frame->setMaterialNode(new M3DMaterialNode());
            }
            frame->getMaterialNode()->setTextureNode(texture);
        }
        frame->setVisible(false);
        frame->setScale(scale);
        blobTransformNode->addChild(frame);
    }
    // Without a parent the transform stays detached, and unload deletes it itself.
    if (sceneNode) {
        sceneNode->addChild(blobTransformNode);
    }
    blobIndex = 0;
    // Must follow the creation of blobTransformNode, because the burst node is attached to it.
    initExplodeEffect();
}

// The emitter is taken out of its layer and its parent before deletion. matNode is still owned
// here only if no emitter took it.
ColorBall::~ColorBall() {
    if (m_emitter01) {
        m_emitter01->removeFromSceneLayer();
        if (M3DNode* parent = m_emitter01->getParent()) {
            parent->detachChild(m_emitter01);
        }
        delete m_emitter01;
        m_emitter01 = nullptr;
    }
    delete matNode;
    if (blobTransformNode) {
        unload();
    }
}

void ColorBall::initExplodeEffect() {
    M3DSceneNodeFactory* f = factory();
    explodeTransformNode = f->createNode("explodeTransformnode");
    explodeTransformNode->setTranslation(A3IVector3());
    for (int k = 1; k <= 4; ++k) {
        M3DBillBoardNode* board =
            f->createBillboardNode(explodePath, "BILLBOARDburst00" + std::to_string(k), true);
        explodeNode[k - 1] = board;
        if (!board) {
            continue;
        }
        board->setVisible(false);
        board->setTranslation(A3IVector3());
        board->setScale(scale);
        board->setParallelToCamView(true);
        board->setToRightAxisZ();
        explodeTransformNode->addChild(board);
    }
    blobTransformNode->addChild(explodeTransformNode);
}

A3IVector3 ColorBall::getPosition() const {
    // The ball never moves: its node's translation once the scene has applied it.
    return position;
}

bool ColorBall::isBurstFrameVisible(int k) const {
    // Frames outside 1 to 4, or never loaded, count as hidden.
    M3DBillBoardNode* board = k >= 1 && k <= 4 ? explodeNode[k - 1] : nullptr;
    return board && board->getVisible();
}

void ColorBall::cycleBall() {
    // The current frame is hidden before anything else, so at most one frame shows, and an
    // exploding ball shows none.
    cycleExplodeEffect();
    if (M3DMeshNode* shown = blobNode[blobIndex]) {
        shown->setVisible(false);
    }
    if (m_shouldExplode) {
        if (signNode) {
            signNode->setVisible(false);
        }
        ++removeDelayCounter;
        // Timeline after an explosion: on tick kRemoveDelay + 1 the emitter stops and the count
        // jumps to kRemoveDelay + 100. Eleven ticks later it passes kRemoveDelay + 110 and the
        // ball asks to be removed. The jump also keeps the stop from repeating.
        if (removeDelayCounter > kRemoveDelay && removeDelayCounter < kRemoveDelay + 10) {
            if (m_emitter01) {
                m_emitter01->stop();
            }
            removeDelayCounter = kRemoveDelay + 100;
        } else if (removeDelayCounter > kRemoveDelay + 110) {
            m_shouldRemove = true;
        }
        return;
    }
    // Frames bounce between the ends: 1, 2, ..., 10, 9, ..., 0, 1, ...
    if (isReverseAnimation) {
        if (blobIndex == 0) {
            blobIndex = 1;
            isReverseAnimation = false;
        } else {
            --blobIndex;
        }
    } else if (blobIndex == kFrameCount - 1) {
        blobIndex = kFrameCount - 2;
        isReverseAnimation = true;
    } else {
        ++blobIndex;
    }
    if (M3DMeshNode* shown = blobNode[blobIndex]) {
        shown->setScale(scale);
        shown->setVisible(true);
    }
    if (signNode) {
        signNode->setScale(scale);
        signNode->setVisible(true);
    }
    // Every kTicksPerGrowth ticks the scale grows by kScaleIncrease. A step past kMaxScale turns
    // the ball black and explodes it, reporting the size before the step, and the scale is held at
    // kMaxScale.
    if (++scaleCounter == kTicksPerGrowth) {
        scaleCounter = 0;
        const float before = scale.x;
        float s = before + kScaleIncrease;
        if (s > kMaxScale) {
            setColorIndex(kBlack);
            setExplodeEffectColor();
            m_shouldExplode = true;
            if (scene) {
                scene->selfExplodeBubbleEventWithBubbleSize(before);
            }
            setMaterialNode();
            unleashEmitter(before);
            s = kMaxScale;
        }
        scale = A3IVector3(s, s, s);
    }
}

bool ColorBall::checkCollisionRotation(A3IVector3 p, double h) {
    if (m_shouldExplode) {
        return false;
    }
    const float size = scale.x;
    const float r = hitRadius(size);
    // The hit box depends on the heading: h = 0 gives |dx| < r and |dz| < r + 1.4; h = pi/2 gives
    // |dx| < r + 1.4 and |dz| < r. Only x and z are compared.
    const float a = float(std::fabs(std::sin(h)));
    const A3IVector3 at = getPosition();
    if (!(std::fabs(p.x - at.x) < r + 1.4f * a && std::fabs(p.z - at.z) < r + 1.4f * (1.0f - a))) {
        return false;
    }
    // The colour is set to black before the burst and drop textures are chosen, as in the growth
    // explosion; successfulExplode keeps the ball's own colour.
    setColorIndex(kBlack);
    setExplodeEffectColor();
    m_shouldExplode = true;
    if (scene) {
        scene->hitBubbleEventWithBubbleSize(size);
    }
    setMaterialNode();
    unleashEmitter(size);
    return true;
}

void ColorBall::successfulExplode() {
    if (m_shouldExplode) {
        return;
    }
    setExplodeEffectColor();
    m_shouldExplode = true;
    if (scene) {
        scene->circledBubbleEventWithBubbleSize(scale.x);
    }
    setMaterialNode();
    unleashEmitter(scale.x);
}

void ColorBall::setExplodeEffectColor() {
    for (int k = 1; k <= 4; ++k) {
        M3DBillBoardNode* board = explodeNode[k - 1];
        if (!board) {
            continue;
        }
        if (!board->getMaterialNode()) {
            // A board without a material gets a new one, so the texture and the 0.9 opacity have
            // somewhere to go.
            board->setMaterialNode(new M3DMaterialNode());
        }
        if (M3DTextureNode* texture = factory()->createTextureNode(burstTexture(ballColor, k))) {
            board->getMaterialNode()->setTextureNode(texture);
        }
        board->getMaterialNode()->setOpacity(0.9f);
    }
}

void ColorBall::setMaterialNode() {
    // Replaces any earlier drop material. The new one waits here until unleashEmitter hands it
    // over.
    delete matNode;
    matNode = new M3DMaterialNode();
    const std::string drop = dropTexture(ballColor);
    if (!drop.empty()) {
        if (M3DTextureNode* texture = factory()->createTextureNode(drop)) {
            matNode->setTextureNode(texture);
        }
    }
}

void ColorBall::cycleExplodeEffect() {
    if (!m_shouldExplode) {
        return;
    }
    // explodeCounter picks one burst board per tick: 1 to 4 each show the board of that number,
    // and from 5 on none shows. The boards are half the ball's scale.
    const float half = scale.x * 0.5f;
    ++explodeCounter;
    for (int k = 1; k <= 4; ++k) {
        if (M3DBillBoardNode* board = explodeNode[k - 1]) {
            board->setScale(A3IVector3(half, half, half));
            const bool shown = explodeCounter <= 1 ? k == 1 : explodeCounter == k;
            board->setVisible(shown);
        }
    }
}

void ColorBall::unleashEmitter(float size) {
    // r is the size as a 0-to-1 fraction of the growth range. The puddle is 4 x size square and
    // sits 2r left of the ball on the floor at y 0.051; the emitter starts 2r above the ball's
    // centre.
    const float r = (size - kMinScale) / (kMaxScale - kMinScale);
    auto* emitter = new DirectionalEmitterNode(dropCount(size), scene);
    emitter->setName("emitter01");
    m_emitter01 = emitter;
    const A3IVector3 c = inkColour(ballColor);
    const A3IVector3 at = getPosition();
    if (scene) {
        scene->addBigInkPuddleToListWithPosColorWidthHeight(
            A3IVector3(at.x - 2.0f * r, 0.051f, at.z), c, 4.0f * size, 4.0f * size);
    }
    emitter->setColor(c);
    emitter->setMaterialNode(matNode);
    // The emitter now holds the material; clearing matNode keeps the destructor from deleting it.
    matNode = nullptr;
    emitter->setEmitBoundary(A3IVector3(-1.0f, -1.0f, 1.0f), A3IVector3(1.0f, 1.0f, 1.0f));
    if (M3DNode* parent = scene ? scene->getSceneNode() : nullptr) {
        parent->addChild(emitter);
    }
    emitter->useBillBoardAsParticle();
    emitter->setTranslation(A3IVector3(at.x, at.y + 2.0f * r, at.z));
    emitter->setPointSize(0.2f, 0.2f);
    emitter->setPointSpeed(2.0f, 5.0f);
    emitter->setEmissionRate(1000.0f, false);
    emitter->setGravityVector(A3IVector3(0.0f, -1.0f, 0.0f));
    emitter->setGravity(10.0f);
    emitter->setIncSize(0.0f);
    emitter->play();
}

void ColorBall::unload() {
    if (!blobTransformNode) {
        return;
    }
    // After removeAllChild, the child pointers are nulled so no later call reaches the detached
    // nodes.
    blobTransformNode->removeAllChild();
    blobNode.fill(nullptr);
    explodeNode.fill(nullptr);
    signNode = nullptr;
    explodeTransformNode = nullptr;
    // An attached transform is removed from its parent; one that was never attached is deleted
    // here. Because the pointer is then nulled, a second unload does nothing.
    if (M3DNode* parent = blobTransformNode->getParent()) {
        parent->removeChild(blobTransformNode);
    } else {
        delete blobTransformNode;
    }
    blobTransformNode = nullptr;
}
