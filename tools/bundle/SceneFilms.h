#pragma once
// Films made from the game's own 3D scene: the bundle's car model driving on the driving floor,
// drawn off screen by the 3D engine (headless GL) and handed to the film writer frame by frame.

#include <functional>
#include <memory>
#include <string>

#include "platform/Image.h"

namespace bundle {

class BundleOutput;

struct CarShot {
    float carX = 0, carZ = 0, heading = 0;  // the car on the floor; heading 0 faces +z
    float wheelTurn = 0;                     // radians the wheels have rolled
    float eye[3] = {6, 1.2f, 0};             // the camera
    float target[3] = {0, 0.8f, 0};          // and where it looks
};

// Draws the driving scene of the bundle in `bundleDir` (its model and textures must be there).
class SceneFilmRenderer {
  public:
    // Null with a reason when there is no headless GL or the model does not load.
    static std::unique_ptr<SceneFilmRenderer> open(const std::string& bundleDir,
                                                   std::string* error);
    ~SceneFilmRenderer();
    // The 480 x 320 picture of the shot (top row first).
    bool render(const CarShot& shot, platform::Image& picture);

  private:
    SceneFilmRenderer() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The films made from the scene ("j5_logo_opening.m4v": the car comes down the road and
// stops; "qor_j5.m4v": the car driven round the floor from chase, side and high cameras;
// "qorEN_tutorial.m4v" and "qorDe_tutorial.m4v": how each mode is played, six seconds each).
bool makeSceneFilms(const std::string& assetsDir, BundleOutput& out, std::string* error);

}  // namespace bundle
