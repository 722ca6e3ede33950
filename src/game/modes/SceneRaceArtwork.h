#pragma once
// A screen's painting and captures on its scene: the car's art painter and the scene's floor,
// corner and gallery captures with their exporters.

#include "game/modes/RaceArtwork.h"

class BaseScene;
class Vehicle;

class SceneRaceArtwork : public RaceArtwork {
  public:
    // Neither is owned; both outlive this binding (the screen releases it first).
    SceneRaceArtwork(BaseScene* scene, Vehicle* car) : m_scene(scene), m_car(car) {}

    bool paints() const override { return true; }

    void setColourWithIdx(int tyre, float r, float g, float b) override;
    void setVisibleWithIdx(int tyre, bool visible) override;
    void captureCornerTo(unsigned int texture) override;
    void captureFloorTo(unsigned int texture) override;
    void capturePreviewTo(unsigned int texture) override;
    bool saveToJPGWithName(const std::string& fileName) override;
    bool saveToGallery(const std::string& albumFile) override;
    void setCaptureToGallery() override;

  protected:
    BaseScene* m_scene;
    Vehicle* m_car;
};
