/*
 * Overrides the floor capture of the driving screens' artwork for the colour scene. The ink puddle
 * effect's two painters are set up around the floor capture, and the resulting picture is written
 * into a caller-given texture through the capture's exporter.
 */
#include "game/modes/ColorSceneArtwork.h"

#include "game/modes/ColorScene.h"
#include "game/scene/AEffectPainter.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ImageCapExport.h"
#include "game/scene/InkPuddleArtEffect.h"
#include "kit/GCDebugLog.h"

ColorSceneArtwork::ColorSceneArtwork(ColorScene* scene, Vehicle* car)
    : SceneRaceArtwork(scene, car), m_colorScene(scene) {}

// Only the ink painters on the render list during the capture: the small puddles' painter
// isolates itself, the big puddles' joins it.
void ColorSceneArtwork::captureFloorTo(unsigned int texture) {
    ArtWorkCapture* floor = m_colorScene ? m_colorScene->getArtWorkCaptureFloor() : nullptr;
    InkPuddleArtEffect* ink = m_colorScene ? m_colorScene->getInkPuddle() : nullptr;
    AEffectPainter* small = ink ? ink->getPainter(0) : nullptr;
    AEffectPainter* big = ink ? ink->getPainter(1) : nullptr;
    // Without a floor capture the painters are never touched, so no painter capture is left open.
    if (!floor) {
        debuglog("colour: no floor capture");
        return;
    }
    if (small)
        small->startCapture();
    if (big)
        big->addToExtraRenderNodeList();
    // endCapture follows even a failed capture, so startCapture on the small painter is always
    // paired.
    const bool captured = floor->capture();
    if (small)
        small->endCapture();
    // The texture is written only after a successful capture with an exporter.
    if (!captured || !floor->getExporter()) {
        debuglog("colour: the floor capture failed");
        return;
    }
    floor->getExporter()->saveToBufferWithTexID(int(texture));
}
