/*
 * Forwards the race screen's painting and capture requests to the car's art effect and to the
 * scene's capture objects. Each method looks up its target again through the held scene or car
 * pointer. When any link in that chain is null, the method does nothing, or answers false. Each
 * capture exports to the given texture only after the capture call itself reports success.
 */
#include "game/modes/SceneRaceArtwork.h"

#include "game/car/Vehicle.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "game/scene/DriveArtEffect.h"
#include "game/scene/BaseScene.h"
#include "game/scene/ImageCapExport.h"
#include "kit/GCDebugLog.h"

void SceneRaceArtwork::setColourWithIdx(int tyre, float r, float g, float b) {
    if (DriveArtEffect* art = m_car ? m_car->getArtWork() : nullptr)
        art->setColourWithIdxRGB(tyre, r, g, b);
}

void SceneRaceArtwork::setVisibleWithIdx(int tyre, bool visible) {
    if (DriveArtEffect* art = m_car ? m_car->getArtWork() : nullptr)
        art->setVisibleWithIdxVisible(tyre, visible);
}

// The corner capture object supplies both the picture and the exporter. The texture is written
// only when captureToCornerPictrue succeeds.
void SceneRaceArtwork::captureCornerTo(unsigned int texture) {
    ArtWorkCapture* corner = m_scene ? m_scene->getArtWorkCaptureCorner() : nullptr;
    if (corner && corner->captureToCornerPictrue() && corner->getExporter())
        corner->getExporter()->saveToBufferWithTexID(int(texture));
}

void SceneRaceArtwork::captureFloorTo(unsigned int texture) {
    ArtWorkCapture* floor = m_scene ? m_scene->getArtWorkCaptureFloor() : nullptr;
    // Only a failed floor capture is logged; the corner and preview captures fail silently.
    if (!floor || !floor->capture() || !floor->getExporter()) {
        debuglog("race: the floor capture failed");
        return;
    }
    floor->getExporter()->saveToBufferWithTexID(int(texture));
}

// The preview uses the floor capture object but its corner-picture capture, so the preview and the
// floor export through the same exporter.
void SceneRaceArtwork::capturePreviewTo(unsigned int texture) {
    ArtWorkCapture* floor = m_scene ? m_scene->getArtWorkCaptureFloor() : nullptr;
    if (floor && floor->captureToCornerPictrue() && floor->getExporter())
        floor->getExporter()->saveToBufferWithTexID(int(texture));
}

// Answers false without writing when the floor capture or its exporter is missing; otherwise it
// answers the exporter's own result.
bool SceneRaceArtwork::saveToJPGWithName(const std::string& fileName) {
    ArtWorkCapture* floor = m_scene ? m_scene->getArtWorkCaptureFloor() : nullptr;
    return floor && floor->getExporter() &&
           floor->getExporter()->saveToJPGWithNameRotateAntiClockwiseRightAngle(fileName, true);
}

bool SceneRaceArtwork::saveToGallery(const std::string& albumFile) {
    ArtWorkCapture* floor = m_scene ? m_scene->getArtWorkCaptureFloor() : nullptr;
    return floor && floor->getExporter() && floor->getExporter()->saveToGalleryAt(albumFile);
}

void SceneRaceArtwork::setCaptureToGallery() {
    if (ArtWorkCaptureGroup* g = m_scene ? m_scene->getArtWorkCaptureGallery() : nullptr)
        g->setCaptureToGallery(true);
}
