// Every scene with walls, in a headless GL context: the car driven head-on into a wall with the
// accelerator held, then the phone tilted fully to one side with the accelerator still held,
// comes free of the wall and drives away within three seconds (60 ticks at 20 a second). And a
// car stopped against a wall at any angle backs away from it within two seconds (40 ticks) of
// the brake being held. On a failure the ticks are printed: heading, speed, steering, the wall's
// push.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "CarModel.h"
#include "ColorWorld.h"
#include "ConeLevels.h"
#include "SceneBundleFixture.h"
#include "engine3d/M3DRoot.h"
#include "game/car/Vehicle.h"
#include "game/modes/ColorScene.h"
#include "game/modes/ConeChallengeScene.h"
#include "game/modes/ConeRules.h"
#include "game/modes/InGameRules.h"
#include "game/scene/GameScene.h"

namespace {

constexpr int kTicksToComeFree = 60;  // three seconds at 20 ticks a second
constexpr int kTicksToBackAway = 40;  // two seconds
constexpr int kTicksOutOfCorner = 100;  // five seconds

enum class Kind { Driving, Colour, Cone };

// One drive into a wall: the scene, where the car starts, its heading straight at the wall, and
// where the wall stops the car's centre along that heading (the inner limit of the wall).
struct WallCase {
    std::string name;
    Kind kind;
    int level;  // cone courses
    A3IVector3 from, heading;
    float wallAt;
};

// A spot on a cone course's outer wall clear of cones and inner walls: the wall's middle part,
// the point farthest from any of them.
float clearSpotAlong(const bundle::ConeCourse& k, bool alongX, float fixed) {
    const float lo = alongX ? k.minX : k.minZ, hi = alongX ? k.maxX : k.maxZ;
    float best = lo, bestClear = -1.0f;
    for (float s = lo + 12.0f; s <= hi - 12.0f; s += 1.0f) {
        const float x = alongX ? s : fixed, z = alongX ? fixed : s;
        float clear = std::numeric_limits<float>::max();
        for (const bundle::ConeSpot& c : k.cones) {
            clear = std::min(clear, std::hypot(c.x - x, c.z - z));
        }
        for (const bundle::WallSpot& w : k.walls) {
            // The inner wall as the segment along its own x.
            const float a = w.yaw * 3.14159265f / 180.0f;
            const float ux = std::cos(a), uz = -std::sin(a);
            const float t = std::clamp((x - w.x) * ux + (z - w.z) * uz, -w.hx, w.hx);
            clear = std::min(clear, std::hypot(w.x + ux * t - x, w.z + uz * t - z) - w.hz);
        }
        if (clear > bestClear) {
            bestClear = clear;
            best = s;
        }
    }
    return best;
}

// The driving and colour scenes: the drivable rectangle is their floor's "Ground01" less 2.5 on
// the low sides and 3 on the high sides.
struct Floor {
    const char* name;
    Kind kind;
    float loX, hiX, loZ, hiZ;
};
std::vector<Floor> floors() {
    std::vector<Floor> all;
    // Half extents of "Ground01" in the bundle's models.
    for (auto [name, kind, hx, hz] : {std::tuple{"driving", Kind::Driving, 20.0f, 45.0f},
                                      std::tuple{"colour", Kind::Colour, 24.0f, 49.0f}}) {
        all.push_back({name, kind, -hx + 2.5f, hx - 3.0f, -hz + 2.5f, hz - 3.0f});
    }
    return all;
}

std::vector<WallCase> wallCases() {
    std::vector<WallCase> cases;
    // Each wall of the driving and colour floors head-on at its middle and a quarter of the way
    // along it.
    for (const Floor& f : floors()) {
        const float loX = f.loX, hiX = f.hiX, loZ = f.loZ, hiZ = f.hiZ;
        for (float along : {0.0f, 0.5f}) {
            const std::string at = along == 0.0f ? " middle" : " quarter";
            cases.push_back({std::string(f.name) + " +x" + at, f.kind, 0,
                             {hiX - 12.0f, 0.0f, along * hiZ}, {1, 0, 0}, hiX});
            cases.push_back({std::string(f.name) + " -x" + at, f.kind, 0,
                             {loX + 12.0f, 0.0f, along * loZ}, {-1, 0, 0}, -loX});
            cases.push_back({std::string(f.name) + " +z" + at, f.kind, 0,
                             {along * loX, 0.0f, hiZ - 12.0f}, {0, 0, 1}, hiZ});
            cases.push_back({std::string(f.name) + " -z" + at, f.kind, 0,
                             {along * hiX, 0.0f, loZ + 12.0f}, {0, 0, -1}, -loZ});
        }
    }
    // Each cone course: its four outer walls, whose boxes start at the arena's edge.
    for (const bundle::ConeCourse& k : bundle::coneCourses()) {
        const std::string level = "cone " + std::to_string(k.level);
        const float x = clearSpotAlong(k, true, k.maxZ), x2 = clearSpotAlong(k, true, k.minZ);
        const float z = clearSpotAlong(k, false, k.maxX), z2 = clearSpotAlong(k, false, k.minX);
        cases.push_back({level + " +x", Kind::Cone, k.level, {k.maxX - 14.0f, 0.0f, z}, {1, 0, 0},
                         k.maxX});
        cases.push_back({level + " -x", Kind::Cone, k.level, {k.minX + 14.0f, 0.0f, z2},
                         {-1, 0, 0}, -k.minX});
        cases.push_back({level + " +z", Kind::Cone, k.level, {x, 0.0f, k.maxZ - 14.0f}, {0, 0, 1},
                         k.maxZ});
        cases.push_back({level + " -z", Kind::Cone, k.level, {x2, 0.0f, k.minZ + 14.0f},
                         {0, 0, -1}, -k.minZ});
    }
    return cases;
}

// The driving and colour floors' walls near each corner: the spot on the wall 4 from its end,
// approached head-on from 12 away. `toward` is +1 when the corner lies to the heading's right.
struct CornerCase {
    WallCase wall;
    float toward;
    A3IVector3 corner;
};

std::vector<CornerCase> cornerCases() {
    std::vector<CornerCase> cases;
    for (const Floor& f : floors()) {
        const float loX = f.loX, hiX = f.hiX, loZ = f.loZ, hiZ = f.hiZ;
        struct Wall {
            const char* name;
            A3IVector3 heading;
            float at;
        };
        for (const Wall& w : {Wall{" +x", {1, 0, 0}, hiX}, Wall{" -x", {-1, 0, 0}, -loX},
                              Wall{" +z", {0, 0, 1}, hiZ}, Wall{" -z", {0, 0, -1}, -loZ}}) {
            // Along the wall: t is the heading's right.
            const A3IVector3 t(-w.heading.z, 0.0f, w.heading.x);
            float lo = std::numeric_limits<float>::max(), hi = -lo;
            for (float x : {loX, hiX}) {
                for (float z : {loZ, hiZ}) {
                    const float a = t.DotProduct(A3IVector3(x, 0.0f, z));
                    lo = std::min(lo, a);
                    hi = std::max(hi, a);
                }
            }
            for (float side : {1.0f, -1.0f}) {
                const A3IVector3 spot = w.heading * w.at + t * (side > 0 ? hi - 4.0f : lo + 4.0f);
                const A3IVector3 corner = w.heading * w.at + t * (side > 0 ? hi : lo);
                cases.push_back({{std::string(f.name) + w.name +
                                      (side > 0 ? " by its right corner" : " by its left corner"),
                                  f.kind, 0, spot - w.heading * 12.0f, w.heading, w.at},
                                 side,
                                 corner});
            }
        }
    }
    return cases;
}

// The cone courses' wall boxes as the level model holds them: the four outer walls round the
// arena, then the inner walls.
std::vector<bundle::WallSpot> courseWalls(const bundle::ConeCourse& k) {
    const float cx = (k.minX + k.maxX) / 2, cz = (k.minZ + k.maxZ) / 2;
    const float hx = (k.maxX - k.minX) / 2, hz = (k.maxZ - k.minZ) / 2;
    std::vector<bundle::WallSpot> walls = {
        {cx, k.maxZ + 1, hx + 2, 1}, {cx, k.minZ - 1, hx + 2, 1},
        {k.maxX + 1, cz, 1, hz},     {k.minX - 1, cz, 1, hz},
    };
    walls.insert(walls.end(), k.walls.begin(), k.walls.end());
    return walls;
}

// Distance from p to a wall box's footprint (0 inside).
float distanceToWall(const bundle::WallSpot& w, A3IVector3 p) {
    const float a = w.yaw * 3.14159265f / 180.0f;
    const float ux = std::cos(a), uz = -std::sin(a);
    const float dx = p.x - w.x, dz = p.z - w.z;
    const float lx = dx * ux + dz * uz, lz = -dx * uz + dz * ux;
    const float ex = std::max(std::abs(lx) - w.hx, 0.0f), ez = std::max(std::abs(lz) - w.hz, 0.0f);
    return std::hypot(ex, ez);
}

// Every face of every wall box of a cone course that the car can reach from inside the arena,
// at its middle and 4 from each end (by the corners), each approached from 14 away along a path
// clear of the other walls and of the donut cones (the only cones the car bounces off).
std::vector<CornerCase> courseCases(const bundle::ConeCourse& k) {
    std::vector<CornerCase> cases;
    const std::vector<bundle::WallSpot> walls = courseWalls(k);
    auto clear = [&](A3IVector3 p, std::size_t except, float margin) {
        if (p.x < k.minX + margin || p.x > k.maxX - margin || p.z < k.minZ + margin ||
            p.z > k.maxZ - margin) {
            return false;
        }
        for (std::size_t i = 0; i < walls.size(); ++i) {
            if (i != except && distanceToWall(walls[i], p) < margin) {
                return false;
            }
        }
        for (const bundle::ConeSpot& c : k.cones) {
            const bool donut =
                c.kind == bundle::ConeSpot::DonutLeft || c.kind == bundle::ConeSpot::DonutRight;
            if (donut && std::hypot(c.x - p.x, c.z - p.z) < margin + 0.5f) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t i = 0; i < walls.size(); ++i) {
        const bundle::WallSpot& w = walls[i];
        const float a = w.yaw * 3.14159265f / 180.0f;
        const A3IVector3 ux(std::cos(a), 0.0f, -std::sin(a)), uz(std::sin(a), 0.0f, std::cos(a));
        struct Face {
            const char* name;
            A3IVector3 out, along;
            float depth, length;
        };
        for (const Face& f : {Face{"+x", ux, uz, w.hx, w.hz}, Face{"-x", -ux, -uz, w.hx, w.hz},
                              Face{"+z", uz, -ux, w.hz, w.hx}, Face{"-z", -uz, ux, w.hz, w.hx}}) {
            const A3IVector3 mid = A3IVector3(w.x, 0.0f, w.z) + f.out * f.depth;
            std::vector<float> spots = {0.0f};
            if (f.length > 8.0f) {
                spots.push_back(f.length - 4.0f);
                spots.push_back(4.0f - f.length);
            }
            for (float s : spots) {
                const A3IVector3 spot = mid + f.along * s;
                const A3IVector3 heading = -f.out;
                // The heading's right is (-h.z, 0, h.x).
                const A3IVector3 right(-heading.z, 0.0f, heading.x);
                const float toward = right.DotProduct(f.along) * (s < 0.0f ? -1.0f : 1.0f);
                bool reachable = true;
                for (float d = 3.0f; d <= 14.0f && reachable; d += 0.5f) {
                    for (float deg : {0.0f, 30.0f * toward}) {
                        const float r = deg * 3.14159265f / 180.0f;
                        const A3IVector3 h(heading.x * std::cos(r) - heading.z * std::sin(r), 0.0f,
                                           heading.x * std::sin(r) + heading.z * std::cos(r));
                        reachable = reachable && clear(spot - h * d, i, 2.0f);
                    }
                }
                if (!reachable) {
                    continue;
                }
                char name[96];
                std::snprintf(name, sizeof name, "cone %d wall %zu %s %s", k.level, i, f.name,
                              s == 0.0f ? "middle" : s > 0.0f ? "by its + end" : "by its - end");
                cases.push_back({{name, Kind::Cone, k.level, spot - heading * 14.0f, heading,
                                  spot.DotProduct(heading)},
                                 toward,
                                 spot});
            }
        }
    }
    return cases;
}

class HeadlessWallEscapeTest : public SceneBundleFixture {
  protected:
    void SetUp() override {
        if (!openSceneBundle()) {
            GTEST_SKIP() << "no headless GL display";
        }
        writeDrivingSceneFiles();
        writeColourSceneFiles();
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
        drop();
        closeSceneBundle();
    }

    // The case's scene with the car at its start, cameras set, engine started; tick() runs one
    // frame of the scene as its screen does.
    void build(const WallCase& c) { build(c, c.from, c.heading); }
    void build(const WallCase& c, A3IVector3 from, A3IVector3 heading) {
        drop();  // a case that failed half-way leaves its scene
        switch (c.kind) {
            case Kind::Driving: {
                auto s = GameScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
                    0, "free", {}, nullptr);
                ASSERT_TRUE(s);
                scene = s;
                tick = [s] { s->cycleScene(); };
                break;
            }
            case Kind::Colour: {
                auto s =
                    ColorScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvasWithPanel(
                        0, "colour", {}, nullptr, nullptr);
                ASSERT_TRUE(s);
                scene = s;
                tick = [s] { s->cycleScene(1.0f / 20.0f); };
                break;
            }
            case Kind::Cone: {
                auto s = ConeChallengeScene::createSceneWithSceneIdSceneNameTrackIdListWithGameCanvas(
                    c.level, "cone", {}, nullptr);
                ASSERT_TRUE(s);
                scene = s;
                tick = [s] { s->cycleScene(); };
                break;
            }
        }
        car = Vehicle::createCar(0, "QOR", scene.get(), nullptr, from, heading);
        ASSERT_TRUE(car);
        scene->setCar(car);
        if (auto* s = dynamic_cast<GameScene*>(scene.get())) {
            s->initCamera();
        } else if (auto* s = dynamic_cast<ColorScene*>(scene.get())) {
            s->initCamera();
        } else if (auto* s = dynamic_cast<ConeChallengeScene*>(scene.get())) {
            s->initCamera();
            car->getCarSimulation().mainCar().mainTrack()->setResistanceFactor(
                cone::levelTable(c.level)->floorResistance);
        }
        // The screens start with the stability control on.
        car->setIsStablized(stabilised);
        car->startUp();
    }

    void drop() {
        tick = nullptr;
        car.reset();
        scene.reset();
        M3DRoot::Instance()->clean();
    }

    // The screen's tilt steering at full tilt (-1 or +1 sideways), sensitivity 5.
    static double fullTiltSteer(float sideways) {
        bool applies = false;
        const double shaped =
            InGameRules::shapedSteer(sideways, InGameRules::tiltFactor(5), applies);
        return shaped * -100.0;
    }

    // How far the car's centre is from where the wall stops it, along the wall's normal.
    float gap(const WallCase& c) const {
        return c.wallAt - car->getPosition().DotProduct(c.heading);
    }

    // Full accelerator until the wall has stopped the car, then held there one second more;
    // the gap left to the wall.
    float driveIntoWall(const WallCase& c) {
        car->gas(1.0);
        float fastest = 0.0f;
        int t = 0;
        for (; t < 300; ++t) {
            tick();
            const float v = car->getVelocity().Magnitude();
            fastest = std::max(fastest, v);
            if (fastest > 10.0f && v < fastest / 2) {
                break;
            }
        }
        EXPECT_LT(t, 300) << "the car never reached the wall";
        for (int i = 0; i < 20; ++i) {
            tick();
        }
        return gap(c);
    }

    // One tick of a failure's log.
    std::string traceLine(const WallCase& c, int i, A3IVector3 before) const {
        const CSCar& model = car->getCarSimulation().mainCar();
        const A3IVector3 h = car->getCarOrientation(), p = car->getPosition();
        char line[220];
        std::snprintf(line, sizeof line,
                      "%2d gap %6.2f speed %6.2f gear %2d heading (%6.3f %6.3f) steer %5.1f "
                      "bounce (%6.2f %6.2f) moved (%5.2f %5.2f)\n",
                      i, gap(c), car->getVelocity().Magnitude(),
                      car->getCarSimulation().getTransmission().gear(), h.x, h.z,
                      model.getWheelWithDirection(11).steeredDegreeAngle(),
                      model.externalVelocity().x, model.externalVelocity().z, p.x - before.x,
                      p.z - before.z);
        return line;
    }

    struct Standstill;
    void brakeBacksAwayFromEveryWall(Kind kind);
    void brakeBacksAwayOnCourse(int level);
    // One brake case: the car stopped against the wall as `w` says, then the brake held. With a
    // corner, the car must also come 3 units farther from it within five seconds.
    void brakeBacksAway(const std::string& what, const WallCase& c, const Standstill& w,
                        float degrees, const A3IVector3* corner = nullptr);

    bool m_ready = false;
    bool stabilised = false;
    bool backsFromStop = false;  // without a corner: 3 units back from where the brake stopped it
    std::shared_ptr<DrivingScene> scene;
    std::shared_ptr<Vehicle> car;
    std::function<void()> tick;
};

TEST_F(HeadlessWallEscapeTest, CarHeldAgainstAWallComesFreeWhicheverWayItIsTilted) {
    for (const WallCase& c : wallCases()) {
        for (float sideways : {-1.0f, 1.0f}) {
            const std::string what =
                c.name + (fullTiltSteer(sideways) > 0 ? ", steered right" : ", steered left");
            SCOPED_TRACE(what);
            build(c);
            if (HasFatalFailure()) {
                return;
            }
            const float pinned = driveIntoWall(c);
            if (HasFailure()) {
                return;
            }
            ASSERT_LT(pinned, 3.5f) << "the car is not at the wall";
            // Full tilt with the accelerator held.
            car->steer(fullTiltSteer(sideways));
            std::string log;
            int freeAt = -1;
            float last = pinned;
            for (int i = 1; i <= kTicksToComeFree && freeAt < 0; ++i) {
                const A3IVector3 before = car->getPosition();
                tick();
                const float v = car->getVelocity().Magnitude(), now = gap(c);
                log += traceLine(c, i, before);
                if (v > 5.0f && now > pinned + 1.0f && now > last) {
                    freeAt = i;
                }
                last = now;
            }
            EXPECT_GT(freeAt, 0) << "still at the wall after " << kTicksToComeFree
                                 << " ticks (pinned at gap " << pinned << "):\n"
                                 << log;
            std::printf("%-30s free after %d ticks\n", what.c_str(), freeAt);
            drop();
        }
    }
}

// How the car came to stand against the wall before the brake: its approach (degrees off
// head-on, positive to the right), or head-on and then a spell of full tilt one way with the
// accelerator held, and one second held straight as the tilt sensor leaves it (its last reading
// just outside its dead zone: a steer of a fraction of a degree), or, with wheelStays, as the
// phone comes back level within the dead zone, which leaves the wheel turned full.
struct HeadlessWallEscapeTest::Standstill {
    const char* name;
    float degrees;
    int tiltTicks;
    float sideways;
    bool wheelStays = false;
};

void HeadlessWallEscapeTest::brakeBacksAway(const std::string& what, const WallCase& c,
                                            const Standstill& w, float degrees,
                                            const A3IVector3* corner) {
    SCOPED_TRACE(what);
    const bool failedBefore = HasFailure();
    // The same spot on the wall, approached from the same distance at the angle.
    const float a = degrees * 3.14159265f / 180.0f;
    const A3IVector3 h = c.heading;
    const A3IVector3 heading(h.x * std::cos(a) - h.z * std::sin(a), 0.0f,
                             h.x * std::sin(a) + h.z * std::cos(a));
    const float run = c.wallAt - c.from.DotProduct(h);
    build(c, c.from + h * run - heading * run, heading);
    if (HasFatalFailure()) {
        return;
    }
    driveIntoWall(c);
    if (HasFailure() && !failedBefore) {
        return;
    }
    if (w.tiltTicks > 0) {
        car->steer(fullTiltSteer(w.sideways));
        for (int i = 0; i < w.tiltTicks; ++i) {
            tick();
        }
        if (!w.wheelStays) {
            car->steer(fullTiltSteer(w.sideways * 0.003f));
        }
        for (int i = 0; i < 20; ++i) {
            tick();
        }
    }
    // A wheel left turned away from the wall drives the car off it: the brake then holds
    // wherever it stands.
    if (!w.wheelStays) {
        ASSERT_LT(gap(c), 3.5f) << "the car is not at the wall";
    }
    // The accelerator let go, the brake held: the car stops and drives backwards, along the wall
    // if it stands along it.
    car->releaseGas();
    car->brake(1.0);
    const A3IVector3 braked = car->getPosition();
    auto fromCorner = [&] {
        A3IVector3 d = car->getPosition() - *corner;
        d.y = 0.0f;
        return d.Magnitude();
    };
    const float cornerAtBrake = corner ? fromCorner() : 0.0f;
    std::string log;
    int awayAt = -1;
    // Where the brake stopped the car and put it in reverse.
    std::optional<A3IVector3> stop;
    auto noteStop = [&] {
        if (!stop && car->getCarSimulation().getTransmission().gear() == -1) {
            stop = car->getPosition();
        }
    };
    for (int i = 1; i <= kTicksToBackAway && awayAt < 0; ++i) {
        const A3IVector3 before = car->getPosition();
        tick();
        noteStop();
        log += traceLine(c, i, before);
        A3IVector3 moved = car->getPosition() - braked;
        moved.y = 0.0f;
        if (car->getCarSimulation().getTransmission().gear() == -1 &&
            car->getVelocity().DotProduct(car->getCarOrientation()) < 0.0f &&
            moved.Magnitude() > 1.0f) {
            awayAt = i;
        }
    }
    EXPECT_GT(awayAt, 0) << "not backing away after " << kTicksToBackAway
                         << " ticks of the brake:\n"
                         << log;
    std::printf("%-45s backs away after %d ticks\n", what.c_str(), awayAt);
    if (corner) {
        // Backing into the corner's other wall turns the rear along it: the car comes out.
        int outAt = -1;
        for (int i = awayAt > 0 ? awayAt + 1 : kTicksToBackAway + 1;
             i <= kTicksOutOfCorner && outAt < 0; ++i) {
            const A3IVector3 before = car->getPosition();
            tick();
            log += traceLine(c, i, before);
            if (fromCorner() >= cornerAtBrake + 3.0f) {
                outAt = i;
            }
        }
        EXPECT_GT(outAt, 0) << "still in the corner after " << kTicksOutOfCorner
                            << " ticks of the brake:\n"
                            << log;
        std::printf("%-45s out of the corner after %d ticks\n", what.c_str(), outAt);
    } else if (backsFromStop) {
        // 3 units from where it stopped within five seconds of the brake.
        auto fromStop = [&] {
            A3IVector3 d = car->getPosition() - *stop;
            d.y = 0.0f;
            return d.Magnitude();
        };
        int outAt = stop && fromStop() >= 3.0f ? awayAt : -1;
        for (int i = awayAt > 0 ? awayAt + 1 : kTicksToBackAway + 1;
             i <= kTicksOutOfCorner && outAt < 0; ++i) {
            const A3IVector3 before = car->getPosition();
            tick();
            noteStop();
            log += traceLine(c, i, before);
            if (stop && fromStop() >= 3.0f) {
                outAt = i;
            }
        }
        EXPECT_GT(outAt, 0) << "not 3 units back after " << kTicksOutOfCorner
                            << " ticks of the brake:\n"
                            << log;
        std::printf("%-45s 3 units back after %d ticks\n", what.c_str(), outAt);
    }
    drop();
}

// The brake case for every wall of one kind of scene (a test per kind keeps each one short).
void HeadlessWallEscapeTest::brakeBacksAwayFromEveryWall(Kind kind) {
    const Standstill ways[] = {
        {"head-on", 0.0f, 0, 0.0f},
        {"30 degrees right", 30.0f, 0, 0.0f},
        {"30 degrees left", -30.0f, 0, 0.0f},
        {"55 degrees right", 55.0f, 0, 0.0f},
        {"55 degrees left", -55.0f, 0, 0.0f},
        {"tilted left, then straight", 0.0f, 10, -1.0f},
        {"tilted right, then straight", 0.0f, 10, 1.0f},
    };
    for (const WallCase& c : wallCases()) {
        if (c.kind != kind) {
            continue;
        }
        for (const Standstill& w : ways) {
            brakeBacksAway(c.name + ", " + w.name, c, w, w.degrees);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayFromAWallAtAnyAngleWhileDriving) {
    brakeBacksAwayFromEveryWall(Kind::Driving);
}

TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayFromAWallAtAnyAngleInTheColourWorld) {
    brakeBacksAwayFromEveryWall(Kind::Colour);
}

TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayFromAWallAtAnyAngleOnTheConeCourses) {
    brakeBacksAwayFromEveryWall(Kind::Cone);
}

// Near a corner: driven into the wall at an angle towards the corner (or head-on and then tilted
// either way), the car stands with the other wall close behind it. The held brake backs it away
// within two seconds; when that takes it into the corner's other wall, the rear turns along
// that wall and the car comes out of the corner within five seconds instead of standing there.
TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksOutOfACorner) {
    const Standstill ways[] = {
        {"30 degrees towards the corner", 30.0f, 0, 0.0f},
        {"55 degrees towards the corner", 55.0f, 0, 0.0f},
        {"30 degrees, tilted left, then straight", 30.0f, 10, -1.0f},
        {"30 degrees, tilted right, then straight", 30.0f, 10, 1.0f},
    };
    for (const CornerCase& k : cornerCases()) {
        for (const Standstill& w : ways) {
            brakeBacksAway(k.wall.name + ", " + w.name, k.wall, w, w.degrees * k.toward,
                           &k.corner);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Every wall and corner of a cone course, its cones in place, the stability control on as the
// screen starts: driven into head-on, or at 30 degrees towards the nearer corner with full tilt
// either way and then straight (or the wheel left turned), the car backs 3 units away within
// five seconds of the brake. Backing into the corner's other wall, its rear turns along it.
void HeadlessWallEscapeTest::brakeBacksAwayOnCourse(int level) {
    stabilised = true;
    backsFromStop = true;
    const Standstill ways[] = {
        {"head-on", 0.0f, 0, 0.0f},
        {"30 degrees towards the corner, tilted left, then straight", 30.0f, 10, -1.0f},
        {"30 degrees towards the corner, tilted right, then straight", 30.0f, 10, 1.0f},
        {"30 degrees towards the corner, tilted left, the wheel left turned", 30.0f, 10, -1.0f,
         true},
        {"30 degrees towards the corner, tilted right, the wheel left turned", 30.0f, 10, 1.0f,
         true},
    };
    for (const bundle::ConeCourse& course : bundle::coneCourses()) {
        if (course.level != level) {
            continue;
        }
        const std::vector<CornerCase> cases = courseCases(course);
        EXPECT_GE(cases.size(), 12u);
        for (const CornerCase& k : cases) {
            for (const Standstill& w : ways) {
                brakeBacksAway(k.wall.name + ", " + w.name, k.wall, w, w.degrees * k.toward);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayEverywhereOnConeCourse1) {
    brakeBacksAwayOnCourse(1);
}
TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayEverywhereOnConeCourse2) {
    brakeBacksAwayOnCourse(2);
}
TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayEverywhereOnConeCourse3) {
    brakeBacksAwayOnCourse(3);
}
TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayEverywhereOnConeCourse4) {
    brakeBacksAwayOnCourse(4);
}
TEST_F(HeadlessWallEscapeTest, BrakeHeldBacksAwayEverywhereOnConeCourse5) {
    brakeBacksAwayOnCourse(5);
}

}  // namespace
