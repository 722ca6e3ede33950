#pragma once
// The ink-puddle paint manager of the colour mode: one ink colour, every puddle one textured
// quad, painter 0 for small puddles (an atlas cell of the mark texture), painter 1 for big
// ones (the whole splatter texture). A full painter bakes only the ink into the floor texture.
//
// Threads: the colour scene calls everything on the game thread; the setters store atomics.

#include <atomic>
#include <memory>
#include <string>

#include "engine3d/VECTOR4f.h"
#include "game/scene/ArtEffectBase.h"

using InkPainterGroup = EffectPainterGroup;

class InkPuddleArtEffect : public ArtEffectBase {
  public:
    InkPuddleArtEffect();
    ~InkPuddleArtEffect() override;

    // The index is ignored: there is one ink colour.
    void setColourWithIdxRGB(int i, float r, float g, float b);
    void setOpacityWithIdxOpac(int i, float opacity);
    void setVisibleWithIdxVisible(int i, bool visible);
    VECTOR4f getColour() const;
    bool isVisible() const { return m_paintVisible; }

    // One puddle quad in painter i: x from pos.x to pos.x + height, z within width / 2 of pos.z
    // (with the normal (0, 1, 0)).
    void paintSkidMarksWithIdxPosWidthHeightFrameStep(int i, const A3IVector3* pos, float width,
                                                      float height, int step);

    void addPainterGroupWithRootNodeSkidMarkTexSplatterTexMaxW(M3DNode* node,
                                                               const std::string& markTexture,
                                                               const std::string& splatterTexture,
                                                               float width) {
        addGroup(node, markTexture, splatterTexture, width);
    }

  protected:
    std::unique_ptr<EffectPainterGroup> makePainters(M3DNode* node, const std::string& markTexture,
                                                     const std::string& splatterTexture,
                                                     float width) override;

  private:
    std::atomic<float> m_paintColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::atomic<bool> m_paintVisible{true};
};
