#pragma once
// The sliding camera of the 2D map view: the top-left corner of the visible 480 x 320 window
// in scaled map pixels, a pending velocity that decays after a drag, and a boundary the window
// must stay in.

#include "platform/Geometry.h"

class Scene2D;

class Camera2D {
  public:
    // scene: the owning view, not retained.
    explicit Camera2D(Scene2D* scene) : m_scene(scene) {}

    // Adds d to the velocity; the camera moves on the next updateCamera.
    void moveCamera(platform::Point d) {
        camVelocity.x += d.x;
        camVelocity.y += d.y;
    }
    void stopSliding() { camVelocity = {0.0f, 0.0f}; }
    void setIsSliding(bool sliding) { isSmoothSliding = sliding; }
    void setCameraBoundry(platform::Rect rect) { boundry = rect; }
    // One frame: apply the velocity (decaying by camDecelerate while sliding, else cleared),
    // then clamp the window into the boundary, lower bound first.
    void updateCamera();
    Scene2D* scene() const { return m_scene; }

    platform::Point pos = {0.0f, 0.0f};
    platform::Point camVelocity = {0.0f, 0.0f};
    float camDecelerate = 5.0f;  // points per frame lost by each velocity component
    bool isSmoothSliding = true;
    platform::Rect boundry = {0.0f, 0.0f, 480.0f, 320.0f};

  private:
    Scene2D* m_scene;
};
