#pragma once
// What a colour ball needs of its scene: the node under which its ink emitter goes, the three
// burst reports and the big ink puddle of a burst. Small puddles arrive through the engine's
// puddle receiver (the emitter's drops).

#include "engine3d/A3IVector3.h"
#include "engine3d/M3DInkPuddleReceiver.h"

class M3DNode;

class ColorBallHost : public M3DInkPuddleReceiver {
  public:
    ~ColorBallHost() override = default;

    virtual M3DNode* getSceneNode() = 0;
    virtual void hitBubbleEventWithBubbleSize(float size) = 0;
    virtual void selfExplodeBubbleEventWithBubbleSize(float size) = 0;
    virtual void circledBubbleEventWithBubbleSize(float size) = 0;
    virtual void addBigInkPuddleToListWithPosColorWidthHeight(A3IVector3 pos, A3IVector3 colour,
                                                              float width, float height) = 0;
};
