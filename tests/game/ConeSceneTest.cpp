// The cone challenge's scene on the bundle's generated courses in a headless GL context: set-up,
// walls, the bounce, cones judged while driving, the finish, restart, and each course driven
// from the start into the parking bay with the car's own physics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "CarModel.h"
#include "ConeLevels.h"
#include "PODWriter.h"
#include "TempDir.h"
#include "engine3d/M3DCameraNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DResourcePackedImageData.h"
#include "engine3d/M3DRoot.h"
#include "game/car/Vehicle.h"
#include "game/modes/ConeChallengeScene.h"
#include "game/modes/ConeRules.h"
#include "game/scene/Camera.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace {

class HeadlessConeSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        M3DCameraNode::_setLoadsGLMatrices(true);
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        M3DResourcePackedImageData::_reset();
        std::string error;
        for (const bundle::ConeCourse& course : bundle::coneCourses()) {
            const std::string n = std::to_string(course.level);
            ASSERT_TRUE(bundle::writePodFile(bundle::coneLevelScene(course),
                                             dir.file("Level" + n + ".POD"), &error))
                << error;
            dir.write("coneDataLevel" + n + ".xml", bundle::coneLevelXml(course));
        }
        for (const auto& p : bundle::carAndFloorPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, dir.file(p.name)));
        }
        for (const auto& p : bundle::coneLevelPictures()) {
            ASSERT_TRUE(platform::writePng(p.image, dir.file(p.name)));
        }
        dir.write(
            "carinfo_0.xml",
            "<cars><car><id>0</id><profile_name>R</profile_name><acceleration>7</acceleration>"
            "<top_speed>253</top_speed><turning_sensitive>5</turning_sensitive><color>1</color>"
            "</car></cars>");
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) {
            return;
        }
        car.reset();
        scene.reset();
        M3DRoot::Instance()->clean();
        M3DResourcePackedImageData::_reset();
        platform::setBundleDir(m_oldBundle);
        platform::Display::shutdown();
    }

    const bundle::ConeCourse& course(int level) { return bundle::coneCourses()[level - 1]; }

    void build(int level) {
        scene = ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
            level, "cone", {}, nullptr);
        ASSERT_TRUE(scene);
        const auto t = *cone::levelTable(level);
        car = Vehicle::createCar(0, "QOR", scene.get(), nullptr,
                                 A3IVector3(t.startX, 0.0f, t.startZ),
                                 A3IVector3(t.headingX, 0.0f, t.headingZ));
        ASSERT_TRUE(car);
        scene->setCar(car);
        scene->initCamera();
        scene->set3rdCameraToPlayPos();
        car->startUp();
    }

    TempDir dir;
    std::string m_oldBundle;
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
        car.steer(std::clamp(angle * 1.6, -50.0, 50.0));
        const bool last = seg + 1 == line.size();
        const double d = std::hypot(line.back().x - p.x, line.back().z - p.z);
        double target = line[seg].speed;
        if (last) {
            target = std::min(45.0, 9.0 * std::sqrt(std::max(0.0, d - 0.3)));
            if (d < 1.0 || t >= 1.0) {
                target = 0.0;
            }
        }
        if (target == 0.0) {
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
                    scene->isGameFinished(), seconds, miss[0], miss[1], miss[2], miss[3],
                    miss[4], cone::medalFor(level, seconds + penalty));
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

}  // namespace
