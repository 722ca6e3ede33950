/*
 * Builds the driving scene's parts out of the loaded model. find looks up a named node and prints
 * a console line when it is missing. setUpCarNodes and setUpPaintFloor rely on it and give up with
 * null or nullopt at the first missing part. setUpCarNodes puts each front wheel under a new pivot
 * node and adds lamp meshes to the body. setUpPaintFloor moves the floor and canvases under a new
 * capture node and creates the captures that read them.
 */
#include "game/scene/SceneSetUp.h"

#include <cstdio>

#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "game/scene/ArtWorkCapture.h"
#include "game/scene/ArtWorkCaptureGroup.h"
#include "game/screens/ScreenKit.h"
#include "kit/GCDebugLog.h"

namespace scenesetup {

namespace {

// A new mesh node of a model mesh with a lamp texture, under the body.
bool addLamp(M3DSceneNodeFactory* factory, const std::string& path, M3DNode* body,
             const char* mesh, const char* name, const char* texture, const std::string& who) {
    M3DMeshNode* lamp = factory->createMeshNode(path, mesh, true, false);
    // A mesh without a material cannot take the lamp texture; it was never attached, so it is
    // deleted here.
    if (!lamp || !lamp->getMaterialNode()) {
        debuglog(who + ": no lamp mesh \"" + mesh + "\" with a material");
        delete lamp;
        return false;
    }
    lamp->setName(name);
    body->addChild(lamp);
    // Without the texture the lamp keeps the model's material and still counts as added.
    if (M3DTextureNode* tex = factory->createTextureNode(texture)) {
        lamp->getMaterialNode()->setTextureNode(tex);
    }
    return true;
}

}  // namespace

M3DNode* find(M3DNode* under, const char* name, const std::string& who) {
    // A null parent gives null, with the same console line.
    M3DNode* node = under ? under->getChildbyName(name, nullptr) : nullptr;
    if (!node) {
        debuglog(who + ": the model has no node \"" + name + "\"");
    }
    return node;
}

M3DMeshNode* setUpCarNodes(M3DSceneNodeFactory* factory, const std::string& modelPath,
                           M3DNode* model, const std::string& who) {
    auto* body = dynamic_cast<M3DMeshNode*>(find(model, "j5body", who));
    if (!body) {
        return nullptr;
    }
    for (const auto& [wheelName, pivotName] :
         {std::pair{"Rightfrontwheel", "FRRNode1"}, std::pair{"Leftfrontwheel", "FLRNode1"}}) {
        M3DNode* wheel = find(body, wheelName, who);
        // Only a wheel directly under the body is moved, since detachChild is called on the body.
        if (!wheel || wheel->getParent() != body) {
            return nullptr;
        }
        // The pivot takes the wheel's offset and the wheel sits at the pivot's origin, so turning
        // the pivot turns the wheel about its own place.
        const A3IVector3 at = wheel->getTranslation();
        wheel->setTranslation(A3IVector3());
        body->detachChild(wheel);
        M3DNode* pivot = factory->createNode(pivotName);
        body->addChild(pivot);
        pivot->setTranslation(at);
        pivot->addChild(wheel);
    }
    // The first two lamps are separate nodes of the same model mesh, differing only in name and
    // texture.
    if (!addLamp(factory, modelPath, body, "objpolySurface42", "brakelightOn",
                 "j5_brake_light_on.png", who) ||
        !addLamp(factory, modelPath, body, "objpolySurface42", "reverselightOn",
                 "j5_reverse_light_on.png", who) ||
        !addLamp(factory, modelPath, body, "objpolySurface1", "brakeupperlightOn",
                 "j5_upper_brake_light_on.png", who)) {
        return nullptr;
    }
    return body;
}

std::optional<PaintFloor> setUpPaintFloor(M3DSceneNodeFactory* factory, M3DSceneLayer* layer,
                                          M3DNode* root, M3DNode* model,
                                          const std::string& modelPath, const std::string& who) {
    PaintFloor f;
    f.captureNode = factory->createNode("captureNode");
    // The capture node is under the root before any lookup, so it stays there when a part is
    // missing.
    root->addChild(f.captureNode);
    f.floor = dynamic_cast<M3DMeshNode*>(find(model, "Ground", who));
    f.ground = dynamic_cast<M3DMeshNode*>(find(model, "Ground01", who));
    auto* canvas1 = dynamic_cast<M3DMeshNode*>(find(model, "Canvas01", who));
    auto* canvas2 = dynamic_cast<M3DMeshNode*>(find(model, "Canvas02", who));
    if (!f.floor || !f.ground || !canvas1 || !canvas2) {
        return std::nullopt;
    }
    for (M3DMeshNode* moved : {f.floor, canvas1}) {
        moved->getParent()->detachChild(moved);
        f.captureNode->addChild(moved);
    }
    // Both canvases end up under the capture node, each hidden.
    canvas1->setVisible(false);
    M3DMaterialNode* material = factory->createMaterialNode(modelPath, "18 - Default", true);
    if (!material) {
        debuglog(who + ": the model has no material \"18 - Default\"");
        return std::nullopt;
    }
    canvas2->setMaterialNode(material);
    canvas2->getParent()->detachChild(canvas2);
    f.captureNode->addChild(canvas2);
    canvas2->setVisible(false);
    // One traversal before the clean floor is kept, so the capture camera and the floor have
    // their world matrices.
    f.floorCapture = ArtWorkCapture::initWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
        512, 1024, layer, root, model, f.floor);
    f.cornerCapture = ArtWorkCapture::initWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
        64, 128, layer, root, model, f.floor);
    // The gallery's 2048 x 1024 equals the widths of the two 1024 x 1024 canvas captures added
    // next.
    f.gallery = std::make_unique<ArtWorkCaptureGroup>(2048, 1024);
    f.gallery->addArtWorkCaptureWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
        1024, 1024, layer, root, model, canvas2);
    f.gallery->addArtWorkCaptureWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
        1024, 1024, layer, root, model, canvas1);
    M3DRoot::Instance()->startTraversalAllLayers();
    f.floorCapture->makeACopy();
    return f;
}

void renderThen2D() {
    // The 3D pass renders first, and the 2D overlay pass is set up after it.
    M3DRoot::Instance()->startRender();
    screens::setup2DPass();
}

void printSceneGraph(M3DNode* root) {
    // A rule of 41 tildes is printed even for a null root.
    std::printf("%s\n", std::string(41, '~').c_str());
    if (root) {
        root->_printScenegraph("+++");
    }
}

}  // namespace scenesetup
