/*
 * Implements the two-wheel paint effect. The setters store clamped colour, opacity and visibility
 * into per-index atomic slots, and getColour reads them back. Each paint call is bracketed by the
 * base's beforePaint(step) and setLastStep(step). A splash on the step right after the painter's
 * last splash first fills the gap between them with evenly spaced splashes.
 */
#include "game/scene/DriveArtEffect.h"

#include <cmath>

#include "game/scene/PaintClamp.h"

DriveArtEffect::DriveArtEffect() = default;
DriveArtEffect::~DriveArtEffect() = default;

std::unique_ptr<EffectPainterGroup> DriveArtEffect::makePainters(M3DNode* node,
                                                                 const std::string& markTexture,
                                                                 const std::string& splashTexture,
                                                                 float width) {
    // Each group gets two painters built from the same textures and width, serving index 0 and
    // index 1.
    auto group = std::make_unique<EffectPainterGroup>();
    group->painter0 =
        AEffectPainter::initWithRootNodeSkidMarkTexSplashTexMaxW(node, markTexture, splashTexture, width);
    group->painter1 =
        AEffectPainter::initWithRootNodeSkidMarkTexSplashTexMaxW(node, markTexture, splashTexture, width);
    return group;
}

void DriveArtEffect::setColourWithIdxRGB(int i, float r, float g, float b) {
    std::atomic<float>* c = i == 0 ? m_paintColour0 : m_paintColour1;
    c[0] = clampPaintComponent(r);
    c[1] = clampPaintComponent(g);
    c[2] = clampPaintComponent(b);
}

void DriveArtEffect::setOpacityWithIdxOpac(int i, float opacity) {
    (i == 0 ? m_paintColour0 : m_paintColour1)[3] = clampPaintOpacity(opacity);
}

void DriveArtEffect::setVisibleWithIdxVisible(int i, bool visible) {
    (i == 0 ? m_paintVisible0 : m_paintVisible1) = visible;
}

// Each component is loaded separately from its atomic slot.
VECTOR4f DriveArtEffect::getColour(int i) const {
    const std::atomic<float>* c = i == 0 ? m_paintColour0 : m_paintColour1;
    VECTOR4f v;
    v.x = c[0];
    v.y = c[1];
    v.z = c[2];
    v.w = c[3];
    return v;
}

// An invisible paint still lays its point, with alpha set to 0.
void DriveArtEffect::paintSkidMarksWithIdxPosWidthFrameStep(int i, const A3IVector3* pos,
                                                            float halfWidth, int step) {
    beforePaint(step);
    VECTOR4f colour = getColour(i);
    if (!isVisible(i)) {
        colour.w = 0.0f;
    }
    // With no painter or a null position, nothing is painted, but the step is still recorded.
    if (AEffectPainter* painter = getPainter(i); painter && pos) {
        painter->paintSkidMarksWithPosNormColourWidthFrameStep(*pos, m_paintNormal, colour,
                                                               halfWidth, step);
    }
    setLastStep(step);
}

void DriveArtEffect::fadeoutMarksWithIdxLength(int i, int keep) {
    if (AEffectPainter* painter = getPainter(i)) {
        painter->fadeoutMarks(keep);
    }
}

void DriveArtEffect::paintSplashWithIdxPosDirHeightFrameStep(int i, const A3IVector3* pos,
                                                             const A3IVector3* dir, float height,
                                                             int step) {
    // Checked before beforePaint, so an invisible paint neither paints nor records the step. An
    // index other than 0 or 1 passes this check.
    if ((i == 0 && !m_paintVisible0) || (i == 1 && !m_paintVisible1)) {
        return;
    }
    beforePaint(step);
    // The gap fill runs before the new splash is painted.
    interpolateSplashWithIdxPosDirHeightFrameStep(i, pos, dir, height, step);
    if (AEffectPainter* painter = getPainter(i); painter && pos && dir) {
        painter->paintSplashWithPosDirNormColourHeightFrameStep(*pos, *dir, m_paintNormal,
                                                                getColour(i), height, step);
    }
    setLastStep(step);
}

void DriveArtEffect::interpolateSplashWithIdxPosDirHeightFrameStep(int i, const A3IVector3* pos,
                                                                   const A3IVector3* dir,
                                                                   float height, int step) {
    AEffectPainter* painter = getPainter(i);
    if (!painter || !pos || !dir || !painter->hasSplash()) {
        return;
    }
    const PaintSplashData& last = painter->getSplashData();
    // The gap is filled only when this step directly follows the painter's last splash step. After
    // a skipped step, no fill happens.
    if (step != last.frameStep + 1) {
        return;
    }
    const float e = painter->getSplashDefaultWidth();
    const A3IVector3 from = last.pos;
    const A3IVector3 gap = *pos - from;
    const float l = gap.Magnitude();
    // Requires a gap longer than the splash width and a positive width. The negated comparisons
    // also reject NaN.
    if (!(l > e) || !(e > 0.0f)) {
        return;
    }
    const A3IVector3 u = gap / l;
    // Splash centres sit at e/2 + e·k along the gap. Example: gap 5 with width 2 gives ceil(2.5)=3
    // splashes at 1, 3 and 5 from the last one.
    const double count = std::ceil(double(l) / double(e));
    // A jump across the floor between two ticks is not worth thousands of quads.
    const int m = count > kMaxGapSplashes ? kMaxGapSplashes : int(count);
    if (m < 1) {
        return;
    }
    // The fill splashes use the normalised direction, while the main splash is given *dir as
    // passed.
    const A3IVector3 d = dir->Normalize();
    const VECTOR4f colour = getColour(i);
    for (int k = 0; k < m; ++k) {
        const float b = e / 2.0f + e * float(k);
        painter->paintSplashWithPosDirNormColourHeightFrameStep(from + u * b, d, m_paintNormal,
                                                                colour, height, step);
    }
}
