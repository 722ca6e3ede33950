#pragma once
// What the driving models show round their arenas: the sky and the land beyond the kerbs.
//
// The sky "SKYBOXDome" is a closed drum round the origin (a ring with a top and a bottom), which
// the engine keeps centred on the camera and draws first, behind everything: a view in any
// direction from inside ends on it. Picture "sky_ring.png": v 0 at the top of the ring, 1 at its
// foot; blue overhead, haze at the horizon (eye height), low hills below it.
//
// The land "Surround" is a wide grass frame round the arena's floor, a little below it, with a
// hole where the floor lies (no overlap, no fighting for depth). Picture "surround_grass.png",
// repeated every 8 units. It is a plain mesh that nothing looks up by name, outside the floor
// capture.

#include <string>
#include <vector>

#include "PODWriter.h"
#include "platform/Image.h"

namespace bundle {

// Adds the sky; reach is the farthest a camera in the arena looks across it (its diagonal):
// the ring stands well beyond that, within every camera's far plane.
void addSky(PodScene& scene, float reach);
// Adds the land round the floor rectangle [minX, maxX] x [minZ, maxZ].
void addSurround(PodScene& scene, float minX, float maxX, float minZ, float maxZ);

// The names of the two nodes, for the bundle's checker.
std::vector<std::string> sceneryNodes();

platform::Image skyRingPicture();
platform::Image surroundPicture();

}  // namespace bundle
