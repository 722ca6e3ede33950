#pragma once
// The tyre-track paint manager the car owns: the paint colour, opacity and visibility of the
// two rear wheels (index 0 rear right, 1 rear left), a track point per wheel per drive tick and
// paint splashes beside the tracks while the car is steered, with the gaps between splashes
// of consecutive steps filled at the default splash width.
//
// Threads: the colour, opacity and visibility setters and the paint switches may be called on
// any thread (the screens' touch handlers); they store atomics. Everything else runs on the
// game thread.

#include <atomic>
#include <memory>
#include <string>

#include "engine3d/VECTOR4f.h"
#include "game/scene/ArtEffectBase.h"

class DriveArtEffect : public ArtEffectBase {
  public:
    // Splashes laid at most by one gap fill.
    static constexpr int kMaxGapSplashes = 100;

    DriveArtEffect();
    ~DriveArtEffect() override;

    void paintSkidMarkOn() { m_isPaintSkidMark = true; }
    void paintSkidMarkOff() { m_isPaintSkidMark = false; }
    void paintSplashOn() { m_isPaintSplash = true; }
    void paintSplashOff() { m_isPaintSplash = false; }
    bool isPaintSkidMark() const { return m_isPaintSkidMark; }
    bool isPaintSplash() const { return m_isPaintSplash; }

    // Each value clamped to 0 .. 1; index 0 sets colour 0, any other colour 1; alpha kept.
    void setColourWithIdxRGB(int i, float r, float g, float b);
    // Alpha clamped to 0.1 .. 1.
    void setOpacityWithIdxOpac(int i, float opacity);
    void setVisibleWithIdxVisible(int i, bool visible);
    VECTOR4f getColour(int i) const;
    bool isVisible(int i) const { return i == 0 ? m_paintVisible0 : m_paintVisible1; }

    // One track point (laid transparent while that paint is invisible).
    void paintSkidMarksWithIdxPosWidthFrameStep(int i, const A3IVector3* pos, float halfWidth,
                                                int step);
    void fadeoutMarksWithIdxLength(int i, int keep);
    // A splash (nothing while that paint is invisible), after filling the gap to the last one.
    void paintSplashWithIdxPosDirHeightFrameStep(int i, const A3IVector3* pos,
                                                 const A3IVector3* dir, float height, int step);
    void interpolateSplashWithIdxPosDirHeightFrameStep(int i, const A3IVector3* pos,
                                                       const A3IVector3* dir, float height,
                                                       int step);

    void addPainterGroupWithRootNodeSkidMarkTexSplashTexMaxW(M3DNode* node,
                                                             const std::string& markTexture,
                                                             const std::string& splashTexture,
                                                             float width) {
        addGroup(node, markTexture, splashTexture, width);
    }

  protected:
    std::unique_ptr<EffectPainterGroup> makePainters(M3DNode* node, const std::string& markTexture,
                                                     const std::string& splashTexture,
                                                     float width) override;

  private:
    std::atomic<float> m_paintColour0[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::atomic<float> m_paintColour1[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::atomic<bool> m_paintVisible0{true};
    std::atomic<bool> m_paintVisible1{true};
    std::atomic<bool> m_isPaintSkidMark{true};
    std::atomic<bool> m_isPaintSplash{false};
};
