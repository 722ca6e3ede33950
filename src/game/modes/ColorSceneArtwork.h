#pragma once
// The colour screen's painting and captures: those of the driving screens on the colour scene,
// except that the floor picture takes the ink puddles and leaves the tyre tracks out.

#include "game/modes/SceneRaceArtwork.h"

class ColorScene;

class ColorSceneArtwork : public SceneRaceArtwork {
  public:
    // Neither is owned; both outlive this binding (the screen releases it first).
    ColorSceneArtwork(ColorScene* scene, Vehicle* car);

    void captureFloorTo(unsigned int texture) override;

  private:
    ColorScene* m_colorScene;
};
