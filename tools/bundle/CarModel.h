#pragma once
// The sports car and the driving floor as model data, with the pictures they use.
//
// Car rig (heading +z, left side +x, origin on the ground under the middle of the car):
// "j5body" holds the rest: the four rims "Rightfrontwheel", "Leftfrontwheel", "Rightbackwheel",
// "Leftbackwheel" (radius 0.6 at x -+0.743, axles at z +-1.25), the closed roof "objHood", the
// mirrors "objdefault" and "sideandbackmirror", the rear lamps "objpolySurface42" and the upper
// brake lamp "objpolySurface1", the head lamps, the shadow "Plane02" and the marker "Plane01".
// Body and roof share one layout of the 512 x 512 paint pictures (body in the lower half, roof
// and windows in the upper half); the rims share one layout of the wheel pictures (the wheel's
// face as a disc over the whole picture, the tread in its lower-left corner).

#include <string>
#include <vector>

#include "PODWriter.h"
#include "platform/Image.h"

namespace bundle {

// The nine paints in menu order (codes 101-109; the second is the default) and the five rims.
struct PaintInfo {
    const char* word;  // "j5_<word>_512.png"
    float r, g, b;
};
const std::vector<PaintInfo>& carPaints();
std::string paintPictureName(int paint);  // 0..8
std::string wheelPictureName(int rim);    // 0..4, "wheel_001.png" ...
platform::Image paintPicture(int paint);
platform::Image wheelPicture(int rim);

// Adds the car rig to a scene (its textures by name, lights excluded); "j5body" at (x, 0, z).
void addCar(PodScene& scene, float x, float z);

// "j5_ingame_v02_big.POD": the car on the driving floor "Ground" (200 x 400, 1:2 in x:z,
// centred on the origin, u 0..1 along +x, v 0..1 along -z, as the top-down capture lands), "Ground01", the walls, "Canvas01",
// "Canvas02" (material "18 - Default"), the sky and the land round the floor (Scenery.h) and a
// sun.
PodScene drivingScene();

// "j5_car_configurator_v02.POD": the same car with seats under its opening roof, standing on
// a turntable disc ("objTurntable", a child of "j5body"), and a light.
PodScene configuratorScene();
platform::Image turntablePicture();  // "j5_turntable.png"

// Every picture the car and the floor name, by bundle file name.
struct NamedPicture {
    std::string name;
    platform::Image image;
};
std::vector<NamedPicture> carAndFloorPictures();

}  // namespace bundle
