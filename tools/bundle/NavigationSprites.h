#pragma once
// The navigation puzzle's pictures and sounds: the city dot (2 rows: open, visited), the city
// signs with their animations (a colour each, frames open and visited, tapped on their hit
// area), the selection and closing-hint effects, and the select, undo, win and lose sounds.

#include <string>

#include "AnuWriter.h"
#include "BundleOutput.h"
#include "SoundWriter.h"
#include "platform/Image.h"

namespace bundle {

struct SpriteSheet {
    platform::Image picture;
    AnuFile animations;
};

// "tsp_dot.png": 24 x 48, frame 0 open, frame 1 visited.
platform::Image navigationDot();
// "sign_icon.png" + "tsp_icon.anu": four sign colours, each frame 0 open and 1 visited, the
// sign's foot where the screen puts the city dot.
SpriteSheet navigationSigns();
// "tsp_effect.png" + "tsp_effect.anu": 0 the selection burst (played once), 1 the closing hint
// (looping); both centred on the sprite's origin.
SpriteSheet navigationEffects();
// "tjm_select.wav", "tjm_back.wav", "tjm_pass.wav", "tjm_fail.wav".
PcmSound navigationSound(const std::string& name);

// Writes all of them.
bool makeNavigationSprites(const std::string& assets, BundleOutput& out, std::string* error);

}  // namespace bundle
