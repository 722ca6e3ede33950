// Scene cameras on the CPU: swing, chase poses, follow, look-at and top-down modes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DNode.h"
#include "engine3d/M3DSceneLayer.h"
#include "game/scene/Camera.h"
#include "game/scene/CameraUserProtocol.h"

namespace {

class CameraTest : public ::testing::Test, public CameraUserProtocol {
  protected:
    void SetUp() override {
        M3DCameraNode::_setLoadsGLMatrices(false);
        root = new M3DNode(std::string("root"));
        parent = new M3DNode(std::string("car"));
        root->addChild(parent);
        layerCamera = new M3DCameraNode(nullptr);
        root->addChild(layerCamera);
        layer = std::make_unique<M3DSceneLayer>("layer", root, layerCamera);
    }
    void TearDown() override {
        cameras.clear();  // their nodes leave the tree first
        layer.reset();
        M3DCameraNode::_setLoadsGLMatrices(true);
    }
    M3DSceneLayer* getSceneLayer() override { return layer.get(); }
    M3DNode* getRootNode() override { return root; }

    Camera* make(int mode, A3IVector3 offset = A3IVector3()) {
        cameras.push_back(std::make_unique<Camera>("cam", mode, this));
        Camera* c = cameras.back().get();
        root->addChild(c->getNode());
        c->setParentOffset(parent, offset);
        return c;
    }
    void frame() { layer->transformTraversal(root, layer->getActiveCamera()); }
    // Parent pose, applied.
    void placeParent(A3IVector3 at, float yawDegrees) {
        parent->setTranslation(at);
        parent->setRotationByDegree(yawDegrees, 0.0f, 0.0f);
        frame();
    }
    static MATRIXf mul(const MATRIXf& a, const MATRIXf& b) {
        MATRIXf out;
        MatrixMultiplyF(out, a, b);
        return out;
    }
    static void expectMatrixNear(const MATRIXf& a, const MATRIXf& b, float tol = 1e-5f) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(a.f[i], b.f[i], tol) << "element " << i;
        }
    }
    static void expectVectorNear(A3IVector3 a, A3IVector3 b, float tol = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }

    M3DNode* root = nullptr;
    M3DNode* parent = nullptr;
    M3DCameraNode* layerCamera = nullptr;
    std::unique_ptr<M3DSceneLayer> layer;
    std::vector<std::unique_ptr<Camera>> cameras;
};

TEST_F(CameraTest, SwingMovesTowardsItsTargetAtSpeedOverAHundredAndStopsThere) {
    struct Case {
        int mode;
        double steer;
        float speed;
        float afterOne;
        float settled;
    };
    const Case cases[] = {
        {CameraModeSwingChase, 60.0, 10.0f, -0.1f, -6.0f},
        {CameraModeSwingChase, -60.0, 10.0f, 0.1f, 6.0f},
        {CameraModeSwingChase, 60.0, 100.0f, -1.0f, -30.0f},  // limited to 30 degrees
        {CameraModeSwingChase, 60.0, 0.0f, 0.0f, 0.0f},       // standing: no swing
        {CameraModeChase, 60.0, 10.0f, -0.1f, -6.0f},         // tracked in chase mode too
    };
    for (const Case& c : cases) {
        Camera* cam = make(c.mode, A3IVector3(0.0f, 2.0f, -6.0f));
        cam->setCarSteerAngle(c.steer);
        cam->setCarSpeed(c.speed);
        cam->cycleCamera();
        EXPECT_FLOAT_EQ(cam->getCamAdditionAngle(), c.afterOne);
        for (int i = 0; i < 200; ++i) {
            cam->cycleCamera();
        }
        EXPECT_EQ(cam->getCamAdditionAngle(), c.settled);
    }
}

TEST_F(CameraTest, ChasePoseFollowsTheParentTurnedHalfAround) {
    placeParent(A3IVector3(5.0f, 0.0f, 3.0f), 90.0f);
    Camera* chase = make(CameraModeChase, A3IVector3(0.0f, 2.0f, -6.0f));
    chase->cycleCamera();
    frame();
    // Offset turned with the parent: a quarter turn about y takes (0, 2, -6) to (-6, 2, 0) or
    // (6, 2, 0); the camera sits behind the car, 6 away at height 2.
    const A3IVector3 at = chase->getNode()->getTranslation();
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
    EXPECT_NEAR((A3IVector3(at.x, 0, at.z) - A3IVector3(5.0f, 0.0f, 3.0f)).Magnitude(), 6.0f,
                1e-4f);
    A3IVector3 expectedOffset;
    MatrixVec3TransposeMultipleF(expectedOffset, A3IVector3(0.0f, 2.0f, -6.0f),
                                 parent->getRotation());
    expectVectorNear(at, A3IVector3(5.0f, 0.0f, 3.0f) + expectedOffset);
    MATRIXf half, none;
    MatrixRotationYF(half, 3.14f);
    MatrixRotationXF(none, 0.0f);
    expectMatrixNear(chase->getNode()->getRotation(), mul(mul(none, half), parent->getRotation()));

    // The driver's view is the same rig pitched down by 10 degrees.
    Camera* driver = make(CameraModeDriver, A3IVector3(0.0f, 2.0f, -6.0f));
    driver->cycleCamera();
    frame();
    expectVectorNear(driver->getNode()->getTranslation(), at);
    MATRIXf pitch;
    MatrixRotationXF(pitch, -0.1744444f);
    expectMatrixNear(driver->getNode()->getRotation(),
                     mul(mul(pitch, half), parent->getRotation()));

    // It follows the parent tick by tick.
    placeParent(A3IVector3(-2.0f, 0.0f, 10.0f), 90.0f);
    chase->cycleCamera();
    frame();
    expectVectorNear(chase->getNode()->getTranslation(),
                     A3IVector3(-2.0f, 0.0f, 10.0f) + expectedOffset);
}

TEST_F(CameraTest, FollowWithoutTargetKeepsItsRotation) {
    placeParent(A3IVector3(1.0f, 0.0f, 2.0f), 45.0f);
    Camera* top = make(CameraModeFollow, A3IVector3(0.0f, 200.0f, 0.0f));
    top->getNode()->addRotationByDegree(0.0f, -90.0f, 90.0f);
    frame();
    const MATRIXf given = top->getNode()->getRotation();
    top->cycleCamera();
    frame();
    expectVectorNear(top->getNode()->getTranslation(), A3IVector3(1.0f, 200.0f, 2.0f));
    expectMatrixNear(top->getNode()->getRotation(), given);
    EXPECT_FALSE(top->getNode()->isLookAt());
}

TEST_F(CameraTest, LookAtWithoutTargetLooksAtTheOffsetPoint) {
    Camera* look = make(CameraModeLookAt);
    look->setParentOffset(nullptr, A3IVector3());
    look->setPosition(A3IVector3(0.0f, 10.0f, 10.0f));
    look->setLookAtTargetOffset(nullptr, A3IVector3(0.0f, 0.0f, 0.0f));
    frame();
    look->cycleCamera();
    EXPECT_TRUE(look->getNode()->isLookAt());
    float mv[16];
    look->getNode()->getModelViewFloat(mv);
    // The origin lies straight ahead (on the camera's -z axis).
    EXPECT_NEAR(mv[12], 0.0f, 1e-4f);
    EXPECT_NEAR(mv[13], 0.0f, 1e-4f);
    EXPECT_LT(mv[14], -14.0f);
}

TEST_F(CameraTest, TopDownTakesTheParentsRotationFiveAbove) {
    placeParent(A3IVector3(3.0f, 0.0f, -4.0f), 30.0f);
    Camera* cam = make(CameraModeTopDown);
    cam->cycleCamera();
    frame();
    expectVectorNear(cam->getNode()->getTranslation(), A3IVector3(3.0f, 5.0f, -4.0f));
    expectMatrixNear(cam->getNode()->getRotation(), parent->getRotation());
}

TEST_F(CameraTest, ActiveCameraBecomesTheLayersCamera) {
    Camera* a = make(CameraModeChase);
    Camera* b = make(CameraModeDriver);
    a->activeCamera();
    EXPECT_EQ(layer->getActiveCamera(), a->getNode());
    b->activeCamera();
    EXPECT_EQ(layer->getActiveCamera(), b->getNode());
}

TEST(Camera3DTest, YawOfARotationMatrix) {
    MATRIXf m;
    MatrixIdentityF(m);
    EXPECT_EQ(Camera3D::getXRotationFromXAxis(m), 0.0f);
    MatrixRotationYF(m, 3.1415927f);
    m.f[0] = -1.0f;
    m.f[8] = 0.0f;
    EXPECT_FLOAT_EQ(Camera3D::getXRotationFromXAxis(m), 3.1415927f);
    MatrixRotationYF(m, 0.5f);
    EXPECT_NEAR(std::fabs(Camera3D::getXRotationFromXAxis(m)), 0.5f, 1e-6f);
}

TEST(CameraMathTest, PerpendicularPart) {
    const A3IVector3 p =
        Camera::makePerpendicular(A3IVector3(0.0f, 0.0f, 2.0f), A3IVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p, A3IVector3(1.0f, 2.0f, 0.0f));
}

}  // namespace
