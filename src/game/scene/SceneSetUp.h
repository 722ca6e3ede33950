#pragma once
// Set-up steps the car scenes share: the car's nodes in the loaded model (body, front-wheel
// pivots, lamp meshes) and the painted floor (the floor and the two canvases under a capture
// node, with the floor, corner and gallery captures over them). Each step says what is missing
// in a console line that starts with the scene's name, and then answers none.
//
// Game thread, during a scene's set-up.

#include <memory>
#include <optional>
#include <string>

class ArtWorkCapture;
class ArtWorkCaptureGroup;
class M3DMeshNode;
class M3DNode;
class M3DSceneLayer;
class M3DSceneNodeFactory;

namespace scenesetup {

// The node of that name anywhere under the node, or none with a console line.
M3DNode* find(M3DNode* under, const char* name, const std::string& who);

// "j5body" of the model with a pivot node ("FRRNode1", "FLRNode1") under it for each front
// wheel, at the wheel's place, and the three lamp meshes with their textures.
M3DMeshNode* setUpCarNodes(M3DSceneNodeFactory* factory, const std::string& modelPath,
                           M3DNode* model, const std::string& who);

struct PaintFloor {
    M3DNode* captureNode = nullptr;  // "captureNode", a child of the root
    M3DMeshNode* floor = nullptr;    // "Ground", moved under the capture node
    M3DMeshNode* ground = nullptr;   // "Ground01", left in the model
    std::unique_ptr<ArtWorkCapture> floorCapture;     // 512 x 1024, the clean floor kept
    std::unique_ptr<ArtWorkCapture> cornerCapture;    // 64 x 128
    std::unique_ptr<ArtWorkCaptureGroup> gallery;     // 2048 x 1024 over the two canvases
};
// Moves "Ground" and the hidden canvases "Canvas01", "Canvas02" (the latter with the model's
// material "18 - Default") under a new capture node and makes the captures over them.
std::optional<PaintFloor> setUpPaintFloor(M3DSceneNodeFactory* factory, M3DSceneLayer* layer,
                                          M3DNode* root, M3DNode* model,
                                          const std::string& modelPath, const std::string& who);

// Game thread, each frame: renders the 3D root, then leaves the 480 x 320 two-dimensional pass
// set (no culling or depth test, orthographic with y down, identity model-view) for the HUD.
void renderThen2D();

// The node tree under the root, for debugging.
void printSceneGraph(M3DNode* root);

}  // namespace scenesetup
