// The cone challenge's scene on the bundle's generated courses in a headless GL context: set-up,
// walls, the bounce, cones judged while driving, the finish, restart, and each course driven
// from the start into the parking bay with the car's own physics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CarModel.h"
#include "ConeLevels.h"
#include "PODWriter.h"
#include "SceneBundleFixture.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DColliderNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "game/car/Vehicle.h"
#include "game/modes/ConeChallengeScene.h"
#include "game/modes/ConeRules.h"
#include "game/modes/InGameRules.h"
#include "game/scene/Camera.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/GLES.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace {

class HeadlessConeSceneTest : public SceneBundleFixture {
  protected:
    void SetUp() override {
        if (!openSceneBundle()) {
            GTEST_SKIP() << "no headless GL display";
        }
        writeConeCourseFiles();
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

    const bundle::ConeCourse& course(int level) { return bundle::coneCourses()[level - 1]; }

    void build(int level) {
        scene = ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
            level, "cone", {}, nullptr);
        ASSERT_TRUE(scene);
        const auto t = *cone::levelTable(level);
        car =
            Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(t.startX, 0.0f, t.startZ),
                               A3IVector3(t.headingX, 0.0f, t.headingZ));
        ASSERT_TRUE(car);
        scene->setCar(car);
        scene->initCamera();
        scene->set3rdCameraToPlayPos();
        car->startUp();
    }

    bool m_ready = false;
    std::shared_ptr<ConeChallengeScene> scene;
    std::shared_ptr<Vehicle> car;
};

// A driver that follows a course's line: steers at a point a few units ahead along the line,
// holds the speed of the waypoint ahead with gas and brake, and stops in the bay at its end.
class LineDriver {
  public:
    explicit LineDriver(const bundle::ConeCourse& c) : course(c) {}
    bool parked() const { return done; }
    std::size_t waypoint() const { return seg + 1; }
    void tick(Vehicle& car) {
        const A3IVector3 p = car.getPosition();
        const double v = car.getVelocity().Magnitude();
        const A3IVector3 o = car.getCarOrientation();
        const auto& line = course.line;
        // The car's place along the line: the segment from the point before it.
        auto from = [&](std::size_t i) {
            return i == 0 ? std::pair<double, double>{course.startX, course.startZ}
                          : std::pair<double, double>{line[i - 1].x, line[i - 1].z};
        };
        double t = 0.0;
        for (;;) {
            const auto [ax, az] = from(seg);
            const double bx = line[seg].x - ax, bz = line[seg].z - az;
            const double len2 = std::max(1e-9, bx * bx + bz * bz);
            t = ((p.x - ax) * bx + (p.z - az) * bz) / len2;
            if (t > 1.0 && seg + 1 < line.size()) {
                ++seg;
            } else {
                break;
            }
        }
        // The steering target: lookahead units on from the projection.
        double left = 6.0;
        std::size_t i = seg;
        double tx = 0, tz = 0;
        double along = std::clamp(t, 0.0, 1.0);
        for (;;) {
            const auto [ax, az] = from(i);
            const double bx = line[i].x - ax, bz = line[i].z - az;
            const double len = std::hypot(bx, bz);
            const double rest = len * (1.0 - along);
            if (rest >= left || i + 1 == line.size()) {
                const double f = len > 0 ? std::min(1.0, along + left / len) : 1.0;
                tx = ax + bx * f, tz = az + bz * f;
                break;
            }
            left -= rest;
            along = 0.0;
            ++i;
        }
        const double dx = tx - p.x, dz = tz - p.z;
        // Positive steering turns right: from heading +x towards +z.
        const double cross = o.x * dz - o.z * dx, dot = o.x * dx + o.z * dz;
        const double angle = std::atan2(cross, dot) * 180.0 / 3.14159265;
        const double wanted = std::clamp(angle * 1.6, -50.0, 50.0);
        if (screen) {
            // The screen steers by tilt: -100 x the shaped sideways tilt, sensitivity 5; a tilt
            // within 0.002 of level leaves the wheel where it is.
            char text[32];
            std::snprintf(text, sizeof text, "%.5f", -wanted / 65.0);
            const float y = std::strtof(text, nullptr);
            bool applies = false;
            const double shaped = InGameRules::shapedSteer(y, InGameRules::tiltFactor(5), applies);
            if (applies) {
                car.steer(shaped * -100.0);
                tilt = text;
            }
        } else {
            car.steer(wanted);
        }
        const bool last = seg + 1 == line.size();
        const double d = std::hypot(line.back().x - p.x, line.back().z - p.z);
        double target = line[seg].speed;
        if (last) {
            target = std::min(45.0, 9.0 * std::sqrt(std::max(0.0, d - 0.3)));
            if (d < 1.0 || t >= 1.0) {
                target = 0.0;
            }
        }
        if (screen) {
            // The pedals are touches: full or nothing.
            const bool wantGas = target > 0.0 && v < target;
            const bool wantBrake = target == 0.0 ? v > 0.0 : v > target + 8.0;
            if (wantGas && !gasOn)
                car.gas(1.0);
            if (!wantGas && gasOn)
                car.releaseGas();
            if (wantBrake && !brakeOn)
                car.brake(1.0);
            if (!wantBrake && brakeOn)
                car.releaseBrake();
            gasOn = wantGas, brakeOn = wantBrake;
            done = target == 0.0 && v <= 0.0;
        } else if (target == 0.0) {
            car.releaseGas();
            if (v > 0.0) {
                car.brake(1.0);
            } else {
                car.releaseBrake();
                done = true;
            }
        } else if (v < target) {
            car.releaseBrake();
            car.gas(std::min(1.0, 0.3 + (target - v) / 20.0));
        } else if (v > target + 8.0) {
            car.releaseGas();
            car.brake(0.6);
        } else {
            car.releaseGas();
            car.releaseBrake();
        }
    }

    // Drive as a player on the screen does: pedal touches and tilt steering.
    bool screen = false;
    bool gasOn = false, brakeOn = false;
    std::string tilt;  // the last tilt that steered, as a script writes it

  private:
    const bundle::ConeCourse& course;
    std::size_t seg = 0;
    bool done = false;
};

TEST_F(HeadlessConeSceneTest, EachCourseIsDrivenToTheBay) {
    for (int level = 1; level <= 5; ++level) {
        build(level);
        if (level == 5) {
            car->getCarSimulation().mainCar().mainTrack()->setResistanceFactor(0.7f);
        }
        LineDriver driver(course(level));
        int tick = 0;
        for (; tick < 20 * 240 && !scene->isGameFinished(); ++tick) {
            driver.tick(*car);
            scene->cycleScene();
            if (scene->coneFailed()) {
                scene->setConeFailed(false);
                const A3IVector3 p = car->getPosition(), o = car->getCarOrientation();
                std::printf("TOUCH L%d pos %.2f %.2f o %.2f %.2f v %.1f\n", level, p.x, p.z, o.x,
                            o.z, car->getVelocity().Magnitude());
            }
        }
        const auto miss = scene->getMissConeNum();
        const double seconds = tick / 20.0;
        const double penalty = cone::penaltyTime(miss[0] + miss[1], miss[2] + miss[3], miss[4]);
        std::printf("L%d finished %d after %.2f s, missed %d %d %d %d %d, medal %d\n", level,
                    scene->isGameFinished(), seconds, miss[0], miss[1], miss[2], miss[3], miss[4],
                    cone::medalFor(level, seconds + penalty));
        for (std::size_t i = 0; i < scene->cones().size(); ++i) {
            const Cone& c = *scene->cones()[i];
            if (!c.isTargetDone()) {
                std::printf("  cone %zu type %d miss %d rays %d at %.1f %.1f\n", i, c.type(),
                            c.isMiss(), c.nextVectorIndexToCheck(),
                            c.bodyNode()->getTranslation().x, c.bodyNode()->getTranslation().z);
            }
        }
        EXPECT_TRUE(scene->isGameFinished()) << "level " << level;
        EXPECT_EQ(penalty, 0.0) << "level " << level;
        // One sound per cone: a chime per passed or circled cone, a fanfare per hit one.
        std::size_t hits = 0;
        for (const auto& c : scene->cones()) {
            hits += c->type() == ConeTypeHitting;
        }
        const auto& sounds = scene->playedSounds();
        EXPECT_EQ(std::size_t(std::count(sounds.begin(), sounds.end(), "cone_pass.wav")),
                  scene->cones().size() - hits);
        EXPECT_EQ(std::size_t(std::count(sounds.begin(), sounds.end(), "hit_cone_correct.wav")),
                  hits);
        EXPECT_EQ(cone::medalFor(level, seconds + penalty), 3) << "level " << level;
        car.reset();
        scene.reset();
    }
}

// Level 1 as the screen drives it: the pedals full or nothing, steering through tilt, after the
// engine start's ticks (21 fly-in ticks and the first play tick, which meet in one frame). With
// QORJ5_CONE_DRIVE_SCRIPT set the drive is written there as script lines counted from the
// frame that state 1 begins in (input reaches the car one frame after its script line).
TEST_F(HeadlessConeSceneTest, LevelOneIsDrivenWithTheScreensControls) {
    build(1);
    for (int i = 0; i < 22; ++i) {
        scene->cycleScene();
    }
    LineDriver driver(course(1));
    driver.screen = true;
    std::string script;
    bool gas = false, brake = false;
    std::string tilt;
    int tick = 0;
    for (; tick < 20 * 120 && !scene->isGameFinished(); ++tick) {
        driver.tick(*car);
        if (driver.gasOn != gas)
            script += std::to_string(tick) + (driver.gasOn ? " down" : " up") + " 407 259 1\n";
        if (driver.brakeOn != brake)
            script += std::to_string(tick) + (driver.brakeOn ? " down" : " up") + " 40 260 2\n";
        if (driver.tilt != tilt)
            script += std::to_string(tick) + " tilt 0 " + driver.tilt + " -0.9\n";
        gas = driver.gasOn, brake = driver.brakeOn, tilt = driver.tilt;
        scene->cycleScene();
    }
    const auto miss = scene->getMissConeNum();
    const double penalty = cone::penaltyTime(miss[0] + miss[1], miss[2] + miss[3], miss[4]);
    EXPECT_TRUE(scene->isGameFinished());
    EXPECT_GE(cone::medalFor(1, tick / 20.0 + penalty), 1) << tick / 20.0 << " s + " << penalty;
    if (const char* out = std::getenv("QORJ5_CONE_DRIVE_SCRIPT")) {
        std::ofstream(out) << script;
    }
}

// ---- the bounce and the camera path (no GL)

TEST(ConeBounceTest, ContactAndNormal) {
    struct Case {
        const char* what;
        float theta;
        A3IVector3 last, pos;
        A3IVector3 w, n;
    };
    // Box: x -1..1, z -2..2 in its own frame, at (10, 0, 10).
    const A3IVector3 t(10.0f, 0.0f, 10.0f);
    const float r5 = 1.0f / std::sqrt(5.0f);
    const Case cases[] = {
        // The contact lies on the line from the previous position to the box centre; the car
        // centre itself is still outside the box when the boxes touch.
        {"enters through x = minX",
         0.0f,
         {8, 0, 10.5f},
         {8.6f, 0, 10.4f},
         {9, 0, 10.25f},
         {-1, 0, 0}},
        {"enters through x = maxX", 0.0f, {12, 0, 9}, {11.6f, 0, 9}, {11, 0, 9.5f}, {1, 0, 0}},
        {"enters through z = maxZ",
         0.0f,
         {10.5f, 0, 13},
         {10.5f, 0, 12.6f},
         {10.3333333f, 0, 12},
         {0, 0, 1}},
        // Previous position inside: contact at the centre, normal across the centre-to-corner
        // diagonal, turned towards the car.
        {"was inside", 0.0f, {10.2f, 0, 10.1f}, {10.3f, 0, 10.2f}, {10, 0, 10}, {2 * r5, 0, -r5}},
        // A box turned by 90 degrees: its x = minX side faces world +z.
        {"turned box", 1.5707964f, {10.5f, 0, 12}, {10.5f, 0, 11.6f}, {10.25f, 0, 11}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        A3IVector3 w, n;
        ConeChallengeScene::bounceContact(-1, 1, -2, 2, 0, c.theta, t, c.last, c.pos, w, n);
        EXPECT_NEAR(w.x, c.w.x, 1e-4f) << c.what;
        EXPECT_NEAR(w.z, c.w.z, 1e-4f) << c.what;
        EXPECT_NEAR(n.x, c.n.x, 1e-4f) << c.what;
        EXPECT_NEAR(n.y, 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(n.z, c.n.z, 1e-4f) << c.what;
    }
    // Contact exactly on the corner the normal is built from: no direction along the edge, so
    // the car is pushed from the box centre towards it, never by a NaN.
    A3IVector3 w, n;
    ConeChallengeScene::bounceContact(-1, 1, -1, 1, 0, 0.0f, A3IVector3(), A3IVector3(-3, 0, -3),
                                      A3IVector3(-2, 0, -2), w, n);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.z));
    EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(n.z, -std::sqrt(0.5f), 1e-4f);
}

TEST(ConeCameraPathTest, ChaseCameraFlyIn) {
    const A3IVector3 half = ConeChallengeScene::thirdCameraOffset(20, 10);
    EXPECT_NEAR(half.x, 0.1f, 1e-6f);
    EXPECT_NEAR(half.y, 1.425f, 1e-6f);
    EXPECT_NEAR(half.z, -3.055f, 1e-6f);
    const A3IVector3 end = ConeChallengeScene::thirdCameraOffset(20, 20);
    EXPECT_NEAR(end.y, 2.0f, 1e-6f);
    EXPECT_NEAR(end.z, -6.0f, 1e-6f);
}

// ---- the scene

TEST_F(HeadlessConeSceneTest, SetUpFindsTheCourse) {
    for (int level : {1, 3}) {
        build(level);
        M3DNode* root = scene->getRootNode();
        ASSERT_EQ(root->getName(), "topRoot");
        EXPECT_EQ(scene->getSceneNode()->getName(), "sceneRoot");
        for (const auto& [node, parent] :
             {std::pair{"FRRNode1", "j5body"}, std::pair{"Rightfrontwheel", "FRRNode1"},
              std::pair{"Leftfrontwheel", "FLRNode1"}, std::pair{"brakelightOn", "j5body"},
              std::pair{"reverselightOn", "j5body"}, std::pair{"brakeupperlightOn", "j5body"}}) {
            M3DNode* n = root->getChildbyName(node, nullptr);
            ASSERT_NE(n, nullptr) << node;
            EXPECT_EQ(n->getParent()->getName(), parent) << node;
        }
        EXPECT_EQ(scene->initCarModelOrientation(),
                  level <= 2 ? A3IVector3(-1, 0, 0) : A3IVector3(0, 0, 1));
        // Walls: the numbered ones in order, then the 401 box; hidden, group 1.
        const auto& walls = scene->walls();
        const std::size_t inner = course(level).walls.size();
        ASSERT_EQ(walls.size(), 4 + inner);
        EXPECT_EQ(walls.back()->getName(), "COLLISIONBOX401");
        EXPECT_EQ(walls.front()->getName(), "COLLISIONBOX01");
        for (M3DColliderNode* wall : walls) {
            EXPECT_FALSE(wall->getVisible());
            EXPECT_EQ(wall->getGroup(), 1);
        }
        EXPECT_EQ(scene->carColliderNode()->getGroup(), 2);
        EXPECT_EQ(scene->cones().size(), course(level).cones.size());
        EXPECT_EQ(scene->parkingNode()->getName(), "Park01");
        // Cameras: the driver's view hides the car.
        EXPECT_EQ(scene->curCameraIndex(), 2);
        scene->setCurrentCamera(1);
        EXPECT_FALSE(car->getNode()->getVisible());
        scene->setCurrentCamera(0);
        EXPECT_TRUE(car->getNode()->getVisible());
        car.reset();
        scene.reset();
    }
}

// The course's cameras: the top view turned straight down without a roll, the driver's and the
// chase camera looking at the car, the chase camera parked away from it until the start-up
// places it, and the projections the course gives.
TEST_F(HeadlessConeSceneTest, CamerasAsTheCourseSetsThem) {
    scene = ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
        1, "cone", {}, nullptr);
    ASSERT_TRUE(scene);
    car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, A3IVector3(-86, 0, 37),
                             A3IVector3(1, 0, 0));
    ASSERT_TRUE(car);
    scene->setCar(car);
    scene->initCamera();
    EXPECT_FLOAT_EQ(scene->getDefaultCamera()->getNode()->getFov(), 573.2484f);
    Camera* top = scene->getCamera(0);
    Camera* driver = scene->getCamera(1);
    Camera* chase = scene->getCamera(2);
    ASSERT_TRUE(top && driver && chase);
    M3DNode turned("turned");
    turned.addRotationByDegree(0.0f, -90.0f, 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(top->getNode()->getRotation()[i], turned.getRotation()[i], 1e-6f) << i;
    EXPECT_EQ(top->getParentOffset(), A3IVector3(0, 200, 0));
    EXPECT_EQ(top->getLookAtTarget(), nullptr);
    EXPECT_FLOAT_EQ(top->getNode()->getFov(), 0.1744444f);
    EXPECT_EQ(driver->getParentOffset(), A3IVector3(0, 1.5f, 0));
    EXPECT_EQ(driver->getLookAtTarget(), car->getNode());
    EXPECT_FLOAT_EQ(driver->getNode()->getFov(), 0.6105555f);
    EXPECT_EQ(chase->getParentOffset(), A3IVector3(100, 100, 100));
    EXPECT_EQ(chase->getLookAtTarget(), car->getNode());
    EXPECT_FLOAT_EQ(chase->getNode()->getFov(), 0.6977777f);
    scene->set3rdCameraToStartUpPos();
    EXPECT_EQ(chase->getParentOffset(), A3IVector3(0.2f, 0.85f, -0.11f));
    car.reset();
    scene.reset();
}

TEST_F(HeadlessConeSceneTest, MissingPiecesFailTheLoad) {
    std::vector<std::string> lines;
    platform::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
    platform::setLogToStderr(false);
    auto make = [](int level) {
        return ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
            level, "cone", {}, nullptr);
    };
    EXPECT_EQ(make(0), nullptr);
    EXPECT_EQ(make(6), nullptr);
    // A model without the parking bay.
    bundle::PodScene noBay = bundle::coneLevelScene(course(2));
    std::erase_if(noBay.nodes, [](const bundle::PodNode& n) { return n.name == "Park01"; });
    ASSERT_TRUE(bundle::writePodFile(noBay, dir.file("Level2.POD")));
    EXPECT_EQ(make(2), nullptr);
    // A cone list naming a node the model lacks.
    std::string xml = bundle::coneLevelXml(course(3));
    const std::size_t at = xml.find("cone01");
    xml.replace(at, 6, "cone99");
    dir.write("coneDataLevel3.xml", xml);
    EXPECT_EQ(make(3), nullptr);
    // No model file.
    std::filesystem::remove(dir.file("Level4.POD"));
    EXPECT_EQ(make(4), nullptr);
    platform::setLogSink(nullptr);
    platform::setLogToStderr(true);
    EXPECT_GE(lines.size(), 5u);
    M3DRoot::Instance()->clean();
    // The intact level still loads.
    EXPECT_NE(make(1), nullptr);
}

TEST_F(HeadlessConeSceneTest, WallNamesTwoDigitsFirstAndNeverAbove99) {
    bundle::PodScene model = bundle::coneLevelScene(course(1));
    const bundle::PodNode wall =
        *std::find_if(model.nodes.begin(), model.nodes.end(),
                      [](const bundle::PodNode& n) { return n.name == "COLLISIONBOX01"; });
    for (const char* name :
         {"COLLISIONBOX05", "COLLISIONBOX005", "COLLISIONBOX007", "COLLISIONBOX105"}) {
        bundle::PodNode extra = wall;
        extra.name = name;
        extra.position[1] = -50.0f;  // out of the way
        model.nodes.push_back(extra);
    }
    ASSERT_TRUE(bundle::writePodFile(model, dir.file("Level1.POD")));
    build(1);
    std::vector<std::string> names;
    for (M3DColliderNode* w : scene->walls()) {
        names.push_back(w->getName());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"COLLISIONBOX01", "COLLISIONBOX02", "COLLISIONBOX03",
                                        "COLLISIONBOX05", "COLLISIONBOX007", "COLLISIONBOX401"}));
}

TEST_F(HeadlessConeSceneTest, WallPassStartsOnTheSixthTick) {
    build(1);
    // The car parked against the north wall, inside its box.
    const auto& k = course(1);
    const A3IVector3 start(-40.0f, 0.0f, k.maxZ - 0.5f);
    car->setPosition(start);
    for (int tick = 1; tick <= 6; ++tick) {
        const A3IVector3 before = car->getPosition();
        scene->cycleScene();
        const bool moved = !(car->getPosition() == before);
        EXPECT_EQ(moved, tick == 6) << "tick " << tick;
    }
    // Thrown back from the wall, towards the course.
    EXPECT_LT(car->getPosition().z, start.z);
}

TEST_F(HeadlessConeSceneTest, FinishOnlyAtRestInTheBay) {
    build(1);
    const float r = scene->carColliderNode()->getSphereBoundingBox().radius;
    ASSERT_GT(r, 1.0f);
    const A3IVector3 bay = scene->parkingNode()->getTranslation();
    car->setPosition(bay + A3IVector3(r, 0.0f, 0.0f));
    scene->cycleCone();
    EXPECT_FALSE(scene->isGameFinished()) << "exactly r_car away";
    car->setPosition(bay + A3IVector3(r - 0.01f, 0.0f, 0.0f));
    scene->beforeRestart();
    scene->cycleCone();
    EXPECT_FALSE(scene->isGameFinished()) << "while restarting";
    scene->restartDone();
    scene->cycleCone();
    EXPECT_TRUE(scene->isGameFinished());
    // Rolling through the bay does not finish.
    car->setPosition(bay + A3IVector3(0.0f, 0.0f, -20.0f));
    car->gas(1.0);
    for (int i = 0; i < 10; ++i) {
        scene->cycleScene();
    }
    ASSERT_GT(car->getVelocity().Magnitude(), 0.0f);
    scene->beforeRestart();
    scene->restartDone();
    car->setPosition(bay);
    scene->cycleCone();
    EXPECT_FALSE(scene->isGameFinished());
}

// Puts the car on a cone and lets two ticks carry its box there.
void parkOn(ConeChallengeScene& scene, Vehicle& car, const Cone& cone) {
    car.setPosition(cone.bodyNode()->getTranslation());
    scene.cycleScene();
    scene.cycleScene();
}

TEST_F(HeadlessConeSceneTest, TouchesByKindAndRestart) {
    build(1);
    const auto& cones = scene->cones();
    const Cone* slalomCone = cones[0].get();
    const Cone* hitCone = nullptr;
    for (const auto& c : cones) {
        if (c->type() == ConeTypeHitting) {
            hitCone = c.get();
            break;
        }
    }
    ASSERT_NE(hitCone, nullptr);
    const auto before = scene->getMissConeNum();
    // A slalom cone: failed, hidden at once, one thud, still counted.
    parkOn(*scene, *car, *slalomCone);
    EXPECT_TRUE(scene->coneFailed());
    EXPECT_FALSE(scene->conePassed());
    EXPECT_TRUE(slalomCone->isMiss());
    EXPECT_FALSE(slalomCone->bodyShown());
    scene->cycleScene();
    const auto& sounds = scene->playedSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "hit_cone.wav"), 1);
    EXPECT_EQ(scene->getMissConeNum(), before);
    // A hitting cone: passed, one fanfare, no longer counted.
    scene->setConeFailed(false);
    parkOn(*scene, *car, *hitCone);
    EXPECT_TRUE(scene->conePassed());
    EXPECT_FALSE(scene->coneFailed());
    EXPECT_TRUE(hitCone->isTargetDone());
    EXPECT_TRUE(hitCone->bodyShown()) << "blinks out from visible";
    scene->cycleScene();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "hit_cone_correct.wav"), 1);
    EXPECT_EQ(scene->getMissConeNum()[ConeTypeHitting], before[ConeTypeHitting] - 1);
    // Restart: every cone back, the car at its start.
    scene->beforeRestart();
    scene->restart();
    scene->restartDone();
    EXPECT_EQ(scene->getMissConeNum(), before);
    EXPECT_TRUE(slalomCone->bodyShown());
    const auto t = *cone::levelTable(1);
    EXPECT_NEAR(car->getPosition().x, t.startX, 1e-3f);
    EXPECT_NEAR(car->getPosition().z, t.startZ, 1e-3f);
}

TEST_F(HeadlessConeSceneTest, DonutBouncesSilently) {
    build(2);
    const Cone* donutCone = nullptr;
    for (const auto& c : scene->cones()) {
        if (c->type() == ConeTypeDonutLeft || c->type() == ConeTypeDonutRight) {
            donutCone = c.get();
        }
    }
    ASSERT_NE(donutCone, nullptr);
    const A3IVector3 c = donutCone->bodyNode()->getTranslation();
    // Drive into the donut's box from the side.
    car->setPosition(c + A3IVector3(-6.0f, 0.0f, 0.0f));
    car->setOrientation(A3IVector3(1.0f, 0.0f, 0.0f));
    car->gas(1.0);
    float closest = 100.0f;
    for (int i = 0; i < 60; ++i) {
        scene->cycleScene();
        A3IVector3 d = car->getPosition() - c;
        d.y = 0.0f;
        closest = std::min(closest, d.Magnitude());
    }
    EXPECT_GT(closest, 0.45f) << "the car never drives through the cone";
    EXPECT_FALSE(scene->coneFailed());
    EXPECT_FALSE(scene->conePassed());
    EXPECT_TRUE(scene->playedSounds().empty());
    EXPECT_FALSE(donutCone->isTargetDone());
}

TEST_F(HeadlessConeSceneTest, CoursesSeenFromTheStart) {
    // Each course from the chase camera at the start, saved under build/captures.
    for (int level = 1; level <= 5; ++level) {
        build(level);
        const auto& k = course(level);
        scene->setCurrentCamera(2);
        for (int i = 0; i < 3; ++i) {
            scene->cycleScene();
        }
        M3DRenderManager* manager = M3DRoot::Instance()->getRenderManager();
        ASSERT_TRUE(manager->startRenderToTexture(480, 320));
        scene->drawScene();
        std::vector<std::uint8_t> rgba(480 * 320 * 4);
        glReadPixels(0, 0, 480, 320, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        manager->endRenderToTexture();
        platform::Image image(480, 320);
        int orange = 0;
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 480; ++x) {
                const std::uint8_t* s = &rgba[(std::size_t(319 - y) * 480 + x) * 4];
                std::uint8_t* d = image.at(x, y);
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
                orange += s[0] > 150 && s[1] > 50 && s[1] < 150 && s[2] < 60;
            }
        }
        const std::string folder = std::string(QORJ5_BUILD_DIR) + "/captures";
        platform::makeDirectories(folder);
        platform::writePng(image, folder + "/cone_level" + std::to_string(level) + ".png");
        EXPECT_GT(orange, 20) << "level " << level << ": cones in view from the start";
        (void)k;
        car.reset();
        scene.reset();
    }
}

}  // namespace
