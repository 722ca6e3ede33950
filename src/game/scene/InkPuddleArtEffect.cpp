/*
 * Keeps one clamped ink colour and a visibility flag, and builds the two painters of each group.
 * It paints each puddle as a splash quad in the chosen painter, with the frame step handed to the
 * base class before and after painting.
 */
#include "game/scene/InkPuddleArtEffect.h"

#include "game/scene/PaintClamp.h"

InkPuddleArtEffect::InkPuddleArtEffect() = default;
InkPuddleArtEffect::~InkPuddleArtEffect() = default;

std::unique_ptr<EffectPainterGroup> InkPuddleArtEffect::makePainters(
    M3DNode* node, const std::string& markTexture, const std::string& splatterTexture,
    float width) {
    auto group = std::make_unique<EffectPainterGroup>();
    // Painter 0 gets the mark texture for both of its textures, while painter 1 pairs it with the
    // splatter texture.
    group->painter0 =
        AEffectPainter::initWithRootNodeSkidMarkTexSplashTexMaxW(node, markTexture, markTexture, width);
    group->painter1 = AEffectPainter::initWithRootNodeSkidMarkTexInkDropTexMaxW(
        node, markTexture, splatterTexture, width);
    return group;
}

void InkPuddleArtEffect::setColourWithIdxRGB(int, float r, float g, float b) {
    m_paintColour[0] = clampPaintComponent(r);
    m_paintColour[1] = clampPaintComponent(g);
    m_paintColour[2] = clampPaintComponent(b);
}

void InkPuddleArtEffect::setOpacityWithIdxOpac(int, float opacity) {
    m_paintColour[3] = clampPaintOpacity(opacity);
}

void InkPuddleArtEffect::setVisibleWithIdxVisible(int, bool visible) {
    m_paintVisible = visible;
}

VECTOR4f InkPuddleArtEffect::getColour() const {
    VECTOR4f v;
    v.x = m_paintColour[0];
    v.y = m_paintColour[1];
    v.z = m_paintColour[2];
    v.w = m_paintColour[3];
    return v;
}

void InkPuddleArtEffect::paintSkidMarksWithIdxPosWidthHeightFrameStep(int i, const A3IVector3* pos,
                                                                      float width, float height,
                                                                      int step) {
    beforePaint(step);
    VECTOR4f colour = getColour();
    // Hidden ink still paints, with zero alpha, so the step bookkeeping stays the same as for
    // visible ink.
    if (!m_paintVisible) {
        colour.w = 0.0f;
    }
    if (AEffectPainter* painter = getPainter(i); painter && pos) {
        painter->paintSplashWithPosDirNormColourHeightWidthFrameStep(
            *pos, A3IVector3(1.0f, 0.0f, 0.0f), m_paintNormal, colour, height, width, step);
    }
    // Runs even when the painter or pos is null.
    setLastStep(step);
}
