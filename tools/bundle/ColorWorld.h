#pragma once
// The colour mode's world and its pictures and sounds.
//
// "j5_color_your_world.POD": the car on a light ground "Ground" of 50 x 100 (1:2 as the floor
// capture frames it, so baked ink lands where it was; u 0..1 along +x,
// v 0..1 along -z, as the top-down capture lands), the play area "Ground01" a little smaller,
// low kerbs, the sky and the land round the floor (Scenery.h), the hidden gallery canvases
// "Canvas01" and "Canvas02" (material "18 - Default"), and the ball templates: eleven frames
// "blob001" ... "blob011" of a wobbling glossy ball of radius 1.6 resting on the ground at its
// origin, and the ring sign "objloftedSurface1".
// "bubbleBurst_02.POD": the four burst billboards "BILLBOARDburst001" ... "004", upright quads
// facing +z, 4 wide, standing on the ground.

#include <string>
#include <vector>

#include "BundleManifest.h"
#include "BundleOutput.h"
#include "CarModel.h"
#include "PODWriter.h"
#include "SoundWriter.h"

namespace bundle {

PodScene colourWorldScene();
// A ball of radius r resting on y = 0 that bulges with phase p (0..1 round one wobble).
PodMesh blobFrame(float r, float p);
PodScene colourBurstScene();
// The balls' and puddles' pictures: blob and light map, the 24 burst frames, the two puddle
// stamps, the six drops, and the objective popup's strip "objective_popup2.png".
std::vector<NamedPicture> colourPictures();
// "splash_fail.wav" (a dull low splat) and "splash_success.wav" (a bright splash with a chime).
PcmSound splashFail();
PcmSound splashSuccess();

// The generator: the intro film "color_ur_world.m4v", both models, the pictures and the two
// splash sounds.
bool makeColourWorld(const std::string& assetsDir, BundleOutput& out, std::string* error);
// Adds what the generator writes to the checker's manifest.
void addColourWorldToManifest(BundleManifest& m);

}  // namespace bundle
