/*
 * Takes an off-screen picture of one floor mesh from a camera above it and hands the pixels to an
 * image exporter. The factory wires up the camera, layer, nodes and floor texture. render and the
 * pre/process/post trio wrap every draw in detachScene and reattachScene, which save and restore
 * the active camera and viewport and move the detach node (and, on request, the car) off the root
 * and back. makeACopy and saveCopyToTexture keep a private copy of one capture that can later be
 * written back into the floor texture through the exporter.
 */
#include "game/scene/ArtWorkCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMaterialNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/M3DTextureNode.h"
#include "kit/GCDebugLog.h"

ArtWorkCapture::ArtWorkCapture(int width, int height)
    : m_width(width), m_height(height),
      m_exporter(std::make_unique<ImageCapExport>(width, height)) {}

ArtWorkCapture::~ArtWorkCapture() = default;

// Height at which the larger half extent fills half the view angle, since 0.261905 is half of
// kFov. For minX -10 and minZ -5 the extent is 10, and the height is about 10 / 0.268 ≈ 37.3. Only
// the box's minimum corner sets the extent.
float ArtWorkCapture::cameraHeightFor(float minX, float minZ) {
    const float e = std::max(std::fabs(minX), std::fabs(minZ));
    return e / std::tan(0.261905f);
}

std::unique_ptr<ArtWorkCapture>
ArtWorkCapture::initWithWidthHeightWithSceneLayerRootNodeDetachNodeFloorNode(
    int width, int height, M3DSceneLayer* layer, M3DNode* root, M3DNode* detach,
    M3DMeshNode* floor) {
    std::unique_ptr<ArtWorkCapture> c(new ArtWorkCapture(width, height));
    // 1. Exporter, size, root and detach node, the car under the detach node.
    c->m_rootNode = root;
    c->m_detachNode = detach;
    // Without a detach node there is no car, so the car-moving steps in detachScene and
    // reattachScene never run.
    c->m_carNode = detach ? detach->getChildbyName("j5body", nullptr) : nullptr;
    // 2. The layer.
    c->m_sceneLayer = layer;
    if (layer) {
        // Only seeds the saved viewport; detachScene reads it again at each capture.
        layer->getViewport(c->m_vp_x, c->m_vp_y, c->m_vp_w, c->m_vp_h);
    }
    // 3. The camera straight above.
    c->m_cameraNode =
        M3DRoot::Instance()->getSceneNodeFactory()->createCameraNode("capturingCamera", root);
    // Projected with the capture's own size, which matches the viewport render sets for the
    // duration of a capture.
    c->m_cameraNode->SetProjection(kFov, float(width), float(height), 0.1f, 1000.0f);
    c->m_cameraNode->setTranslation(A3IVector3(0.001f, 100.0f, 0.0f));
    c->m_cameraNode->setRotationByDegree(0.0f, -90.0f, 0.0f);
    // The camera joins the graph only when a root is given.
    if (root) {
        root->addChild(c->m_cameraNode);
    }
    // 4. The floor: its texture receives bakes; the camera frames its larger half extent.
    c->m_floorNode = floor;
    if (floor) {
        M3DMaterialNode* material = floor->getMaterialNode();
        if (!material) {
            debuglog(kNoMaterialWarning);
        } else if (!material->getTextureNode(0)) {
            debuglog(kNoTextureWarning);
        } else {
            // Only when there is a texture on unit 0 does the exporter get a target id and the
            // floor become unlit; either warning leaves both unchanged.
            c->m_exporter->setImageTextureId(material->getTextureNode(0)->getTextureID());
            // Drawn unlit, the floor shows its texture as it stands: a capture of it is what
            // the player sees, and baking that back into the texture changes nothing.
            material->setUnlit(true);
        }
        const M3DAABB box = floor->getAABBBoundingBox();
        const float height = cameraHeightFor(box.mMin.x, box.mMin.z);
        // Replaces the default height of 100 with one directly above the floor node's position,
        // framing the floor's box.
        c->m_cameraNode->setTranslation(floor->getTranslation() + A3IVector3(0.0f, height, 0.0f));
    }
    return c;
}

void ArtWorkCapture::detachScene(bool withCar) {
    if (m_sceneLayer) {
        // Saved before anything changes, so reattachScene can put back the player's camera and
        // viewport.
        m_savedCameraNode = m_sceneLayer->getActiveCamera();
        m_sceneLayer->getViewport(m_vp_x, m_vp_y, m_vp_w, m_vp_h);
    }
    // The model is taken off only when the detach node hangs directly off the root; otherwise the
    // graph stays as it is and the car is not moved either.
    const bool attached = m_detachNode && m_rootNode && m_detachNode->getParent() == m_rootNode;
    // The car moves onto the root before the model is detached, so it is still drawn while the
    // rest of the model is off.
    if (withCar && attached && m_carNode && m_carNode->getParent() == m_detachNode) {
        m_detachNode->detachChild(m_carNode);
        m_rootNode->addChild(m_carNode);
    }
    if (attached) {
        m_rootNode->detachChild(m_detachNode);
    }
}

void ArtWorkCapture::reattachScene(bool withCar) {
    if (m_sceneLayer) {
        m_sceneLayer->setViewport(m_vp_x, m_vp_y, m_vp_w, m_vp_h);
    }
    // Re-added only when it has no parent, so a node that was never taken off is not added twice.
    if (m_detachNode && m_rootNode && !m_detachNode->getParent()) {
        m_rootNode->addChild(m_detachNode);
    }
    // Undoes the car move from detachScene, but only while the car is still on the root.
    if (withCar && m_carNode && m_rootNode && m_carNode->getParent() == m_rootNode) {
        m_rootNode->detachChild(m_carNode);
        m_detachNode->addChild(m_carNode);
    }
    if (m_sceneLayer) {
        m_sceneLayer->setActiveCamera(m_savedCameraNode);
    }
    m_savedCameraNode = nullptr;
}

bool ArtWorkCapture::render(bool withCar, bool setAlpha) {
    if (!m_sceneLayer) {
        return false;
    }
    // The scene is detached and the capture camera and full-size viewport are set before the
    // target is bound. reattachScene runs on every path afterwards, so a failed bind or readback
    // still restores the scene.
    detachScene(withCar);
    m_sceneLayer->setActiveCamera(m_cameraNode);
    m_sceneLayer->setViewport(0, 0, m_width, m_height);
    M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
    bool ok = false;
    if (manager->startRenderToTexture(m_width, m_height)) {
        M3DRoot::Instance()->startRender();
        const std::uint8_t* pixels = manager->renderToRGBAImage(m_width, m_height);
        // A null readback leaves ok false and the exporter's previous picture in place.
        if (pixels) {
            m_exporter->setImagePointer(pixels);
            ok = true;
        }
        manager->endRenderToTexture();
    }
    reattachScene(withCar);
    // Alpha is forced to 255 only after a successful readback.
    if (ok && setAlpha) {
        m_exporter->setAllAlpha255();
    }
    return ok;
}

bool ArtWorkCapture::capture() {
    return render(false, true);
}

bool ArtWorkCapture::captureToCornerPictrue() {
    return render(true, true);
}

void ArtWorkCapture::pre_capture() {
    // Without a layer, or with a target still bound from an earlier pre_capture, this does
    // nothing, so the target is never bound twice. The camera is set later, by each
    // process_capture.
    if (!m_sceneLayer || m_targetBound) {
        return;
    }
    detachScene(false);
    m_sceneLayer->setViewport(0, 0, m_width, m_height);
    m_targetBound = M3DRoot::Instance()->getRenderManager()->startRenderToTexture(m_width, m_height);
}

// Draws and reads back into whatever target and viewport are current, so it belongs between
// pre_capture and post_capture.
bool ArtWorkCapture::process_capture() {
    if (!m_sceneLayer) {
        return false;
    }
    m_sceneLayer->setActiveCamera(m_cameraNode);
    M3DRoot::Instance()->startRender();
    const std::uint8_t* pixels =
        M3DRoot::Instance()->getRenderManager()->renderToRGBAImage(m_width, m_height);
    if (pixels) {
        m_exporter->setImagePointer(pixels);
    }
    return pixels != nullptr;
}

void ArtWorkCapture::post_capture() {
    if (!m_sceneLayer) {
        return;
    }
    // Ends only a target this capture bound, and clears the flag so pre_capture can bind again.
    if (m_targetBound) {
        M3DRoot::Instance()->getRenderManager()->endRenderToTexture();
        m_targetBound = false;
    }
    reattachScene(false);
}

void ArtWorkCapture::makeACopy() {
    // A failed capture leaves any earlier copy untouched.
    if (!capture() || !m_exporter->getImagePointer()) {
        return;
    }
    // RGBA, four bytes a pixel: a 512 by 512 capture copies 1,048,576 bytes.
    const std::size_t bytes = std::size_t(m_width) * std::size_t(m_height) * 4;
    m_copyImage.resize(bytes);
    std::memcpy(m_copyImage.data(), m_exporter->getImagePointer(), bytes);
}

void ArtWorkCapture::saveCopyToTexture() {
    if (m_copyImage.empty()) {
        return;
    }
    // The copy is empty until a makeACopy succeeds, and until then nothing is written.
    m_exporter->setImagePointer(m_copyImage.data());
    m_exporter->saveToMeshTexture();
}

void ArtWorkCapture::rotateCameraWithYPR(float yaw, float pitch, float roll) {
    if (m_cameraNode) {
        m_cameraNode->setRotationByDegree(yaw, pitch, roll);
    }
}

void ArtWorkCapture::setFloorVisible(bool visible) {
    if (m_floorNode) {
        m_floorNode->setVisible(visible);
    }
}
