// The driving scene: the wall rule on its own, then the scene built from the bundle's car and
// floor model in a headless GL context: node tree, cameras, wall impulse, and a scripted drive
// read back from the frames (saved under build/captures for a look by eye).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CarModel.h"
#include "SceneBundleFixture.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "engine3d/M3DSceneLayer.h"
#include "game/car/Vehicle.h"
#include "game/scene/Camera.h"
#include "game/scene/GameScene.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace {

// ---- the wall rule (no GL)

TEST(GameSceneBoundaryTest, ContactPointAndNormal) {
    // Floor corners (-50, -100) .. (50, 100): drivable x -47.5..47, z -97.5..97.
    const A3IVector3 lo(-50.0f, 0.0f, -100.0f), hi(50.0f, 0.0f, 100.0f);
    struct Case {
        A3IVector3 p;
        bool out;
        A3IVector3 c, n;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, false, {}, {}},
        {{47.0f, 0.0f, 97.0f}, false, {}, {}},  // on the corner, inside
        {{-47.5f, 0.0f, 10.0f}, false, {}, {}},
        {{48.0f, 0.0f, 10.0f}, true, {47.0f, 0.0f, 10.0f}, {-1.0f, 0.0f, 0.0f}},
        {{-49.0f, 0.0f, -5.0f}, true, {-47.5f, 0.0f, -5.0f}, {1.0f, 0.0f, 0.0f}},
        {{3.0f, 0.0f, 99.0f}, true, {3.0f, 0.0f, 97.0f}, {0.0f, 0.0f, -1.0f}},
        {{3.0f, 0.0f, -98.0f}, true, {3.0f, 0.0f, -97.5f}, {0.0f, 0.0f, 1.0f}},
        // Beyond the (lo.x, lo.z) corner: the edge runs along z, the normal along x.
        {{-49.0f, 0.0f, -99.0f}, true, {-47.5f, 0.0f, -97.5f}, {1.0f, 0.0f, 0.0f}},
        // Beyond the (hi.x, hi.z) corner: the normal along x as well.
        {{48.0f, 0.0f, 98.0f}, true, {47.0f, 0.0f, 97.0f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        A3IVector3 c, n;
        const bool out = GameScene::boundaryContact(k.p, lo, hi, c, n);
        EXPECT_EQ(out, k.out) << k.p.x << ", " << k.p.z;
        if (out && k.out) {
            EXPECT_EQ(c, k.c) << k.p.x << ", " << k.p.z;
            EXPECT_NEAR(n.x, k.n.x, 1e-6f) << k.p.x << ", " << k.p.z;
            EXPECT_NEAR(n.y, 0.0f, 1e-6f);
            EXPECT_NEAR(n.z, k.n.z, 1e-6f) << k.p.x << ", " << k.p.z;
        }
    }
}

// ---- the scene in a headless GL context

constexpr int kW = SceneFrame::kW, kH = SceneFrame::kH;
using Frame = SceneFrame;

bool isPaint(const std::uint8_t* p) {
    return p[0] > 90 && p[0] > p[1] + 50 && p[0] > p[2] + 50;
}

class HeadlessGameSceneTest : public SceneBundleFixture {
  protected:
    void SetUp() override {
        if (!openSceneBundle()) {
            GTEST_SKIP() << "no headless GL display";
        }
        writeDrivingSceneFiles();
        writeCarFiles();
        if (HasFatalFailure()) {
            return;
        }
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) {
            return;
        }
        car.reset();
        scene.reset();
        closeSceneBundle();
    }

    void build() {
        scene = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(0, "free", {},
                                                                                    nullptr);
        ASSERT_TRUE(scene);
        car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(),
                                 A3IVector3(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(car);
        scene->setCar(car);
        scene->initCamera();
    }

    Frame draw() { return drawFrame(*scene); }

    static int paintPixels(const Frame& f) {
        int n = 0;
        for (int y = 0; y < kH; y += 2) {
            for (int x = 0; x < kW; x += 2) {
                n += isPaint(f.at(x, y));
            }
        }
        return n;
    }
    // Mean x of the car's paint (sampled), -1 without paint.
    static float paintCentreX(const Frame& f) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < kH; y += 2) {
            for (int x = 0; x < kW; x += 2) {
                if (isPaint(f.at(x, y))) {
                    sum += x;
                    ++n;
                }
            }
        }
        return n ? float(sum / n) : -1.0f;
    }
    static int differingPixels(const Frame& a, const Frame& b) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
            n += std::abs(int(a.rgba[i]) - int(b.rgba[i])) +
                     std::abs(int(a.rgba[i + 1]) - int(b.rgba[i + 1])) +
                     std::abs(int(a.rgba[i + 2]) - int(b.rgba[i + 2])) >
                 60;
        }
        return n;
    }
    static void save(const Frame& f, const std::string& name) { f.save(name); }

    bool m_ready = false;
    std::shared_ptr<GameScene> scene;
    std::shared_ptr<Vehicle> car;
};

TEST_F(HeadlessGameSceneTest, SetUpBuildsTheNodeTree) {
    build();
    M3DNode* root = scene->getRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "topRoot");
    M3DNode* model = scene->getSceneNode();
    EXPECT_EQ(model->getName(), "sceneRoot");
    EXPECT_EQ(model->getParent(), root);
    M3DNode* body = model->getChildbyName("j5body", nullptr);
    ASSERT_NE(body, nullptr);
    struct Parented {
        const char* node;
        const char* parent;
    };
    for (const Parented& p :
         {Parented{"FRRNode1", "j5body"}, Parented{"FLRNode1", "j5body"},
          Parented{"Rightfrontwheel", "FRRNode1"}, Parented{"Leftfrontwheel", "FLRNode1"},
          Parented{"brakelightOn", "j5body"}, Parented{"reverselightOn", "j5body"},
          Parented{"brakeupperlightOn", "j5body"}, Parented{"Ground", "captureNode"},
          Parented{"Canvas01", "captureNode"}, Parented{"Canvas02", "captureNode"}}) {
        M3DNode* n = root->getChildbyName(p.node, nullptr);
        ASSERT_NE(n, nullptr) << p.node;
        ASSERT_NE(n->getParent(), nullptr) << p.node;
        EXPECT_EQ(n->getParent()->getName(), p.parent) << p.node;
    }
    EXPECT_FALSE(root->getChildbyName("Canvas01", nullptr)->getVisible());
    EXPECT_FALSE(root->getChildbyName("Canvas02", nullptr)->getVisible());
    EXPECT_NE(model->getChildbyName("Ground01", nullptr), nullptr);
    EXPECT_EQ(scene->getCaptureNode()->getParent(), root);
    // The pivots stand where the front wheels were.
    scene->startTraversalAllLayers();
    EXPECT_EQ(root->getChildbyName("Rightfrontwheel", nullptr)->getTranslation(), A3IVector3());
    const A3IVector3 fr = car->getFrontRightRimPos();
    EXPECT_NEAR(std::fabs(fr.x), 0.743f, 0.05f);
    EXPECT_NEAR(fr.z, 1.25f, 0.05f);
    // Drivable area: the floor model's box.
    EXPECT_LT(scene->getFloorMinPos().x, -10.0f);
    EXPECT_GT(scene->getFloorMaxPos().z, 10.0f);
    // Cameras: three, children of the root, the chase camera current and the car shown.
    ASSERT_EQ(scene->getCameraListSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene->getCamera(i)->getNode()->getParent(), root);
    }
    EXPECT_EQ(scene->curCameraIndex(), 2);
    EXPECT_EQ(scene->getSceneLayer()->getActiveCamera(), scene->getCamera(2)->getNode());
    EXPECT_TRUE(car->getNode()->getVisible());
    scene->setCurrentCamera(1);
    EXPECT_FALSE(car->getNode()->getVisible());
    EXPECT_EQ(scene->getSceneLayer()->getActiveCamera(), scene->getCamera(1)->getNode());
    scene->setCurrentCamera(0);
    EXPECT_TRUE(car->getNode()->getVisible());
}

TEST_F(HeadlessGameSceneTest, MissingModelGivesNoScene) {
    std::filesystem::remove(dir.file(GameScene::kModelFile));
    std::vector<std::string> lines;
    platform::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
    platform::setLogToStderr(false);
    EXPECT_EQ(
        GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(0, "free", {}, nullptr),
        nullptr);
    platform::setLogSink(nullptr);
    platform::setLogToStderr(true);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(GameScene::kModelFile), std::string::npos);
}

TEST_F(HeadlessGameSceneTest, ChaseCameraMovesToItsPlayOffsetAndZoomLimits) {
    build();
    Camera* chase = scene->getCamera(2);
    EXPECT_EQ(chase->getParentOffset(), A3IVector3(0.2f, 0.85f, -0.11f));
    scene->moveTo3rdCameraToPlayPosCycle(20, 10);
    EXPECT_NEAR(chase->getParentOffset().y, (0.85f + 2.0f) / 2, 1e-5f);
    scene->moveTo3rdCameraToPlayPosCycle(20, 20);
    EXPECT_EQ(chase->getParentOffset(), A3IVector3(0.0f, 2.0f, -6.0f));
    scene->moveTo3rdCameraToPlayPosCycle(20, 0);
    EXPECT_EQ(chase->getParentOffset(), A3IVector3(0.2f, 0.85f, -0.11f));
    scene->set3rdCameraToPlayPos();
    scene->cycleScene();
    EXPECT_NEAR(scene->findDistanceWithCamera(2), std::sqrt(4.0f + 36.0f), 1e-3f);

    const float fov = scene->getProjectionFOV();
    scene->camZoomWithAddFov(0.6f - fov);  // sum 0.6: unchanged
    EXPECT_EQ(scene->getProjectionFOV(), fov);
    scene->camZoomWithAddFov(0.05f - fov);  // sum 0.05: unchanged
    EXPECT_EQ(scene->getProjectionFOV(), fov);
    scene->camZoomWithAddFov(0.1f);
    EXPECT_FLOAT_EQ(scene->getProjectionFOV(), fov + 0.1f);
}

TEST_F(HeadlessGameSceneTest, WallPushesTheCarBackInside) {
    build();
    const A3IVector3 hi = scene->getFloorMaxPos();
    // Inside: no impulse, no move.
    car->setPosition(A3IVector3(1.0f, 0.0f, 2.0f));
    scene->cycleBoundaryCheck();
    EXPECT_EQ(car->getPosition(), A3IVector3(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(car->getCarSimulation().mainCar().externalImpulse(), A3IVector3());
    // Beyond the +x wall, driving into it.
    const A3IVector3 out(hi.x - 2.0f, 0.0f, 5.0f);
    car->setPosition(out);
    scene->cycleBoundaryCheck();
    EXPECT_NEAR(car->getPosition().x, out.x - 0.1f, 1e-4f);
    EXPECT_EQ(car->getPosition().z, out.z);
    // Driving on against the wall, the car never gets further out.
    car->setOrientation(A3IVector3(1.0f, 0.0f, 0.0f));
    car->gas(1.0);
    float furthest = 0.0f;
    for (int t = 0; t < 150; ++t) {
        scene->cycleScene();
        furthest = std::max(furthest, car->getPosition().x);
    }
    EXPECT_LT(furthest, hi.x);
    EXPECT_GT(car->getPosition().x, hi.x - 30.0f);
}

// Driven into each wall with the accelerator held, the car comes free again: by steering away
// with the accelerator, by reversing, and also when the player holds on (accelerator and a
// slight steer into the wall): it turns along the wall and drives off instead of standing
// pinned at walking pace.
TEST_F(HeadlessGameSceneTest, CarComesOffEachWall) {
    struct Wall {
        const char* name;
        A3IVector3 heading;
    } walls[] = {{"+x", {1, 0, 0}}, {"-x", {-1, 0, 0}}, {"+z", {0, 0, 1}}, {"-z", {0, 0, -1}}};
    enum Way { SteerAway, Reverse, HoldOn };
    for (const Wall& w : walls) {
        for (Way way : {SteerAway, Reverse, HoldOn}) {
            SCOPED_TRACE(std::string(w.name) + " way " + std::to_string(int(way)));
            build();
            const A3IVector3 lo = scene->getFloorMinPos(), hi = scene->getFloorMaxPos();
            // How far inside the wall ahead the car stands.
            auto inside = [&] {
                const A3IVector3 p = car->getPosition();
                return w.heading.x > 0   ? hi.x - p.x
                       : w.heading.x < 0 ? p.x - lo.x
                       : w.heading.z > 0 ? hi.z - p.z
                                         : p.z - lo.z;
            };
            car->setOrientation(w.heading);
            car->startUp();
            car->gas(1.0);
            for (int t = 0; t < 600 && inside() > 5.0f; ++t)
                scene->cycleScene();
            for (int t = 0; t < 10; ++t)  // pressed against it
                scene->cycleScene();
            const float atWall = inside();
            ASSERT_LT(atWall, 6.0f) << "the car did not reach the wall";
            const A3IVector3 pinned = car->getPosition();
            if (way == Reverse) {
                car->releaseGas();
                car->brake(1.0);
            } else {
                car->steer(way == SteerAway ? -50 : 8);
            }
            float best = atWall, fastest = 0.0f;
            for (int t = 0; t < 300; ++t) {
                scene->cycleScene();
                best = std::max(best, inside());
                fastest = std::max(fastest, car->getVelocity().Magnitude());
            }
            if (way == HoldOn) {
                EXPECT_GT(fastest, 15.0f) << "pinned at the wall";
                EXPECT_GT((car->getPosition() - pinned).Magnitude(), 10.0f);
            } else {
                EXPECT_GT(best, atWall + 5.0f) << "stuck at the wall: " << atWall;
            }
            car.reset();
            scene.reset();
            M3DRoot::Instance()->clean();
        }
    }
}

// Driven into a corner with the accelerator held and the steering at rest or slightly turned,
// the car does not stay pinned there: most of a long drive it is on the move (pinned, it stood
// at walking pace for all of it).
TEST_F(HeadlessGameSceneTest, CarHeldIntoACornerComesOut) {
    for (float steer : {8.0f, -8.0f, 0.0f}) {
        for (A3IVector3 heading : {A3IVector3(0.7071f, 0, 0.7071f),
                                   A3IVector3(-0.7071f, 0, -0.7071f), A3IVector3(0.3f, 0, 0.954f)}) {
            SCOPED_TRACE("steer " + std::to_string(steer) + " heading " +
                         std::to_string(heading.x) + ", " + std::to_string(heading.z));
            build();
            car->setOrientation(heading);
            car->startUp();
            car->gas(1.0);
            car->steer(steer);
            int slow = 0;
            for (int t = 0; t < 3000; ++t) {
                scene->cycleScene();
                slow += t > 300 && car->getVelocity().Magnitude() < 8.0f;
            }
            EXPECT_LT(slow, 1500) << "pinned";
            car.reset();
            scene.reset();
            M3DRoot::Instance()->clean();
        }
    }
}

TEST_F(HeadlessGameSceneTest, TickWithoutCarCyclesCameraAndLayers) {
    build();
    scene->removeCar();
    EXPECT_EQ(scene->getCar(), nullptr);
    scene->cycleScene();
    scene->cycleScene();
    EXPECT_EQ(car->getPosition(), A3IVector3());
}

// A drive from rest with the gas pedal and a tilt to the right: the chase camera's frames 40 and
// 120 show the car on the floor, moved and turned; the other cameras show other views.
TEST_F(HeadlessGameSceneTest, ScriptedDriveFromTheChaseCamera) {
    build();
    std::vector<A3IVector3> path;
    std::vector<double> headings;
    std::vector<A3IVector3> facing;
    Frame frame40, frame120;
    constexpr float kTiltY = -0.3f;  // the handheld tilted: steer right
    const double k = (5 + 1.5) / 5;  // tilt sensitivity 5
    for (int frame = 1; frame <= 120; ++frame) {
        if (frame == 1) {
            car->startUp();
        }
        if (frame <= 20) {
            scene->moveTo3rdCameraToPlayPosCycle(20, frame);
        }
        if (frame == 5) {
            car->gas(1.0);
        }
        if (frame >= 20 && std::fabs(kTiltY) > 0.002) {
            const double sign = kTiltY > 0 ? 1.0 : -1.0;
            car->steer(-100.0 * sign * std::min(k * std::fabs(kTiltY), 1.0) * 0.5);
        }
        if (frame == 90) {
            car->releaseGas();
        }
        scene->cycleScene();
        path.push_back(car->getPosition());
        headings.push_back(car->getRotation());
        facing.push_back(car->getCarOrientation());
        if (frame == 40) {
            frame40 = draw();
        } else if (frame == 120) {
            frame120 = draw();
        }
    }
    ASSERT_FALSE(frame40.rgba.empty()) << "no framebuffer";
    save(frame40, "drive_frame040.png");
    save(frame120, "drive_frame120.png");

    // The car moved forward and turned right (heading towards -x), and drove on (off the -x
    // wall, which it meets at frame 61).
    EXPECT_GT(path[39].z, 2.0f);
    float driven = 0.0f;
    for (std::size_t i = 40; i < path.size(); ++i) {
        driven += (path[i] - path[i - 1]).Magnitude();
    }
    EXPECT_GT(driven, 10.0f);
    EXPECT_LT(facing[39].x, -0.05f);
    EXPECT_GT(std::fabs(headings[119] - headings[39]), 0.3);
    // The chase camera keeps the car in the middle of the picture, on the floor.
    for (const Frame* f : {&frame40, &frame120}) {
        EXPECT_GT(paintPixels(*f), 400);
        EXPECT_NEAR(paintCentreX(*f), kW / 2.0f, kW / 6.0f);
        const std::uint8_t* floor = f->at(20, kH - 10);
        EXPECT_GT(int(floor[0]) + floor[1] + floor[2], 300) << "no light floor at the bottom left";
    }
    // The floor moved under the car between the two frames.
    EXPECT_GT(differingPixels(frame40, frame120), kW * kH / 50);

    // Camera switch: the driver's view hides the car, the top view sees it small from above.
    scene->setCurrentCamera(1);
    scene->cycleScene();
    const Frame driver = draw();
    save(driver, "drive_driver.png");
    // Its own red tyre tracks may be in view; the body, shown, fills much of the picture.
    car->setCarVisible(true);
    const Frame shown = draw();
    car->setCarVisible(false);
    EXPECT_GT(paintPixels(shown), 2000);
    EXPECT_LT(paintPixels(driver), paintPixels(shown) / 10);
    scene->setCurrentCamera(0);
    scene->cycleScene();
    const Frame top = draw();
    save(top, "drive_top.png");
    EXPECT_GT(differingPixels(top, frame120), kW * kH / 10);
    EXPECT_GT(paintPixels(top), 0);
    EXPECT_LT(paintPixels(top), paintPixels(frame120));
}

}  // namespace
