/*
 * Builds the scene cameras and moves them each tick. Each Camera owns one engine camera node and
 * is given a parent node with an offset and an optional look-at target. On every cycleCamera call
 * it repositions that node according to its mode. Chase modes go through cycleChase, which eases a
 * swing angle from the car's steering and speed, combines it with the parent's rotation and keeps
 * the result in camData. activeCamera clears that stored pose. Camera3D keeps its offset turned by
 * each change in its target's yaw. Both classes release their node through deleteNode.
 */
#include "game/scene/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DSceneLayer.h"
#include "game/scene/CameraUserProtocol.h"

namespace {

// A node that has a parent is handed to that parent's removeChild. A node without a parent is
// deleted here. A null node is ignored.
void deleteNode(M3DCameraNode* node) {
    if (!node) {
        return;
    }
    if (M3DNode* parent = node->getParent()) {
        parent->removeChild(node);
    } else {
        delete node;
    }
}

MATRIXf multiply(const MATRIXf& a, const MATRIXf& b) {
    MATRIXf out;
    MatrixMultiplyF(out, a, b);
    return out;
}

}  // namespace

Camera::Camera(const std::string& /*name*/, int mode, CameraUserProtocol* scene)
    : scene(scene), cameraMode(mode) {
    cameraNode = new M3DCameraNode(scene ? scene->getRootNode() : nullptr);
    cameraNode->SetProjection(0.6105555f, 0.1f, 5000.0f);
    A3IVector3 up(0.0f, 1.0f, 0.0f);
    cameraNode->setUpVector(up);
    if (mode == CameraModeTopDown) {
        cameraNode->setRotationByDegree(180.0f, 0.0f, 0.0f);
    }
}

// The node passed in is taken over: the destructor releases it like a node the camera created
// itself.
Camera::Camera(int mode, CameraUserProtocol* scene, M3DCameraNode* node)
    : cameraNode(node), scene(scene), cameraMode(mode) {}

Camera::~Camera() {
    deleteNode(cameraNode);
}

void Camera::setProjectionFOVNearFar(float fov, float fNear, float fFar) {
    cameraNode->SetProjection(fov, fNear, fFar);
}

void Camera::setProjectionFOVWidthHeightNearFar(float fov, float width, float height, float fNear,
                                                float fFar) {
    cameraNode->SetProjection(fov, width, height, fNear, fFar);
    // The culling far plane is always set to 2000, whatever fFar is passed.
    cameraNode->setCullingFarPlane(2000.0f);
}

void Camera::setPosition(A3IVector3 pos) {
    cameraNode->setTranslation(pos);
}

void Camera::setLookAtTargetOffset(M3DNode* target, A3IVector3 offset) {
    lookAtTargetNode = target;
    lookAtTargetOffset = offset;
}

void Camera::setParentOffset(M3DNode* parent, A3IVector3 offset) {
    parentNode = parent;
    parentOffset = offset;
}

// x and y reach the node's rotation call swapped. This call replaces the rotation, while the add
// variant below accumulates onto it.
void Camera::rotateCameraOnAxisXWithAngleOnAxisYWithAngle(float x, float y) {
    cameraNode->setRotationByDegree(y, x, 0.0f);
}

void Camera::addCameraOnAxisXWithAngleOnAxisYWithAngle(float x, float y) {
    cameraNode->addRotationByDegree(y, x, 0.0f);
}

// Moves the camera percent of the way towards the target node. Example: camera at (0,0,10), target
// at (0,0,0), percent 20 gives (0,0,8). A negative percent moves it away.
void Camera::zoomIn(float percent) {
    if (!lookAtTargetNode) {
        return;
    }
    const A3IVector3 t = cameraNode->getTranslation();
    const A3IVector3 p = lookAtTargetNode->getTranslation();
    cameraNode->setTranslation(t - (t - p) * (percent / 100.0));
}

// Removes from b its component along a. Example: a=(0,2,0), b=(1,3,0) gives n=(0,1,0) and a dot
// product of 3, so the result is (1,0,0).
A3IVector3 Camera::makePerpendicular(A3IVector3 a, A3IVector3 b) {
    const A3IVector3 n = a.Normalize();
    return b - n * double(b.DotProduct(n));
}

void Camera::activeCamera() {
    if (scene && scene->getSceneLayer()) {
        scene->getSceneLayer()->setActiveCamera(cameraNode);
    }
    // The next chase tick then starts from the new pose instead of one left over from an earlier
    // activation.
    camData.reset();
}

void Camera::cycleCamera() {
    switch (cameraMode) {
        case CameraModeDriver:
        case CameraModeChase:
        case CameraModeSwingChase:
            cycleChase();
            return;
        // Without a parent, a top-down camera stays where it is.
        case CameraModeTopDown:
            if (parentNode) {
                cameraNode->setRotation(parentNode->getRotation());
                cameraNode->setTranslation(parentNode->getTranslation() +
                                           A3IVector3(0.0f, 5.0f, 0.0f));
            }
            return;
        default:
            break;
    }
    // The look-at runs before the parent follow. The parent offset is added in world space and is
    // not turned with the parent.
    const A3IVector3 up(0.0f, 1.0f, 0.0f);
    if (lookAtTargetNode) {
        cameraNode->lookAt(lookAtTargetNode->getTranslation() + lookAtTargetOffset, up);
    } else if (cameraMode != CameraModeFollow) {
        cameraNode->lookAt(lookAtTargetOffset, up);
    }
    if (parentNode) {
        cameraNode->setTranslation(parentNode->getTranslation() + parentOffset);
    }
}

// Example: steering 10 at speed 50 gives a target of -5 and a step of 0.5 per tick, so the angle
// reaches -5 from 0 in 10 ticks. It never passes the target.
void Camera::cycleChase() {
    // Swing towards -(steering x speed) / 100 degrees, at speed / 100 degrees per tick.
    const float target = std::clamp(float(-(carSteerAngle * carSpeed) * 0.01), -30.0f, 30.0f);
    const float step = carSpeed * 0.01f;
    if (camAdditionAngle < target) {
        camAdditionAngle = std::min(camAdditionAngle + step, target);
    } else if (camAdditionAngle > target) {
        camAdditionAngle = std::max(camAdditionAngle - step, target);
    }
    // The angle is updated in all three chase modes, but only swing-chase applies it. It is
    // converted to radians using 3.14.
    const float swing =
        cameraMode == CameraModeSwingChase ? camAdditionAngle * 3.14f / 180.0f : 0.0f;
    // Without a parent, only the swing angle advances.
    if (!parentNode) {
        return;
    }
    MATRIXf yaw, halfTurn, pitch;
    MatrixRotationYF(yaw, swing);
    const MATRIXf r = multiply(yaw, parentNode->getRotation());
    A3IVector3 o;
    // The transposed multiply expresses the offset in the rotated car frame, so the camera stays
    // behind the car as it turns.
    MatrixVec3TransposeMultipleF(o, parentOffset, r);
    auto pose = std::make_unique<cameraData>();
    pose->position = parentNode->getTranslation() + o;
    MatrixRotationXF(pitch, cameraMode == CameraModeDriver ? -0.1744444f : 0.0f);
    MatrixRotationYF(halfTurn, 3.14f);
    pose->rotation = multiply(multiply(pitch, halfTurn), r);
    if (camData && cameraMode != CameraModeDriver) {
        cameraNode->setTranslation(camData->position);
        cameraNode->setRotation(camData->rotation);
    }
    cameraNode->setTranslation(pose->position);
    cameraNode->setRotation(pose->rotation);
    // The pose is kept for the next tick.
    camData = std::move(pose);
}

// ---- Camera3D

Camera3D::Camera3D(M3DNode* target, A3IVector3 /*orientation*/, A3IVector3 offset, A3IVector3 up,
                   M3DNode* root)
    : upVector(up), lookAtTargetNode(target), lookAtTargetOffset(offset) {
    cameraNode = new M3DCameraNode(root);
    cameraNode->SetProjection(0.3490659f, 0.1f, 3000.0f);
    mode = 1;
    if (target) {
        lastTargetRotation = getXRotationFromXAxis(target->getRotation());
        // Turns the given offset by the negated starting yaw of the target before the camera is
        // first placed.
        turnOffset(-lastTargetRotation);
        cameraNode->setTranslation(target->getTranslation() + lookAtTargetOffset);
        cameraNode->lookAt(target->getTranslation(), upVector);
    }
}

Camera3D::~Camera3D() {
    deleteNode(cameraNode);
}

// Rotates the offset about Y in the x-z plane by a radians. Example: a=π/2 turns (1,0,0) into
// (0,0,1).
void Camera3D::turnOffset(float a) {
    const A3IVector3 o = lookAtTargetOffset;
    lookAtTargetOffset = A3IVector3(std::cos(a) * o.x - std::sin(a) * o.z, o.y,
                                    std::sin(a) * o.x + std::cos(a) * o.z);
}

void Camera3D::cycle() {
    if (!lookAtTargetNode) {
        return;
    }
    const float t = getXRotationFromXAxis(lookAtTargetNode->getRotation());
    // The offset is turned by the previous yaw minus the current yaw.
    const float a = lastTargetRotation - t;
    lastTargetRotation = t;
    turnOffset(a);
    cameraNode->setTranslation(lookAtTargetNode->getTranslation() + lookAtTargetOffset);
    cameraNode->lookAt(lookAtTargetNode->getTranslation(), upVector);
}

void Camera3D::setLookAtTargetOffset(M3DNode* target, A3IVector3 offset) {
    lookAtTargetNode = target;
    lookAtTargetOffset = offset;
}

void Camera3D::setProjectionFOVWidthHeightNearFar(float fov, float width, float height, float fNear,
                                                  float fFar) {
    cameraNode->SetProjection(fov, width, height, fNear, fFar);
}

// m.f[8] is clamped before asin so rounding cannot produce NaN. When f[0] is at or below zero, the
// angle is mirrored into the other half-turn. Example: a=0.5 gives π-0.5≈2.64, and a=-0.5 gives
// -π+0.5. Results therefore span -π to π.
float Camera3D::getXRotationFromXAxis(const MATRIXf& m) {
    const float a = std::asin(std::clamp(m.f[8], -1.0f, 1.0f));
    if (std::acos(std::clamp(m.f[0], -1.0f, 1.0f)) >= 1.5707964f) {
        const float sign = a < 0.0f ? -1.0f : 1.0f;
        return sign * 3.1415927f - a;
    }
    return a;
}
