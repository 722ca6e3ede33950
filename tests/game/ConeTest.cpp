// Cones and the cone challenge's rules without GL: check rays, segment crossings, path judging,
// touches and blink-out, the level-list reader on small fixtures, and the result rules (medal
// limits in single precision, penalties, records, unlocking, the social post, the restart veil).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine3d/M3DBoxColliderNode.h"
#include "engine3d/M3DMeshNode.h"
#include "engine3d/M3DNode.h"
#include "game/modes/Cone.h"
#include "game/modes/ConeChallengeScene.h"
#include "game/modes/ConeRules.h"
#include "kit/DataLoader.h"
#include "platform/Log.h"

namespace {

// Tolerance shared by every float check here: vector components, crossing factors and blink-free
// float results.
constexpr float kEps = 1e-4f;

// Compares the three components one by one, so a failure names the axis, and tags each failure
// with the caller's label.
void expectNear(A3IVector3 a, A3IVector3 b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, kEps) << what;
    EXPECT_NEAR(a.y, b.y, kEps) << what;
    EXPECT_NEAR(a.z, b.z, kEps) << what;
}

// Every expected ray is written as an angle turned from +z about y. From the first check below,
// dirOf(90) is (-1, 0, 0) and dirOf(-90) is (+1, 0, 0).
A3IVector3 dirOf(float degrees) {
    return Cone::getVectorYRotateFromWithAngle(A3IVector3(0.0f, 0.0f, 1.0f), degrees);
}

// A cone body and box under a root, the body at (x, 0, z).
struct ConeNodes {
    // The body and box are made with new and handed to root through addChild. The struct keeps raw
    // pointers so tests can read their visibility later.
    std::unique_ptr<M3DNode> root = std::make_unique<M3DNode>("sceneRoot");
    M3DMeshNode* body = nullptr;
    M3DBoxColliderNode* box = nullptr;
    explicit ConeNodes(float x = 0.0f, float z = 0.0f) {
        body = new M3DMeshNode(M3DNODE_MESH);
        body->setName("body");
        box = new M3DBoxColliderNode(-1);
        box->setName("COLLISIONBOXbody");
        root->addChild(body);
        root->addChild(box);
        body->setTranslation(A3IVector3(x, 0.0f, z));
        // Updates the tree once after the body is moved, before any test builds a cone from
        // data().
        root->Update(1);
    }
    // The front defaults to +z, so the ray angles these tests expect are measured from +z.
    ConeModelData data(A3IVector3 front = A3IVector3(0.0f, 0.0f, 1.0f)) const {
        return ConeModelData{body, box, front};
    }
};

// Drives from (x, z0) to (x, z1) along z in steps; the number of judged crossings.
int driveAlongZ(Cone& cone, float x, float z0, float z1, float step = 0.25f) {
    // Sums the truthy results of each tick, so a return of 3 means three judged ray crossings.
    int crossings = 0;
    // Picks the direction of travel so the same helper drives forwards or backwards along z.
    const float dir = z1 > z0 ? 1.0f : -1.0f;
    // The loop runs while z has not yet reached z1. With -5 to 5 and step 0.25, it runs 40 ticks
    // and the last tick ends at 5.0, since 0.25 adds exactly in float.
    for (float z = z0; dir * (z1 - z) > 0.0f; z += dir * step) {
        crossings += cone.updateStatusWithPathStartPosEndPos(A3IVector3(x, 0.0f, z),
                                                             A3IVector3(x, 0.0f, z + dir * step));
    }
    return crossings;
}

// ---- rays

TEST(ConeRaysTest, TurnAndRayAngles) {
    // Turning by +90 maps +z to -x. The second check shows y passes through unchanged, with (1, 2,
    // 0) becoming (0, 2, 1).
    expectNear(Cone::getVectorYRotateFromWithAngle(A3IVector3(0, 0, 1), 90.0f),
               A3IVector3(-1, 0, 0), "+90 turns +z to -x");
    expectNear(Cone::getVectorYRotateFromWithAngle(A3IVector3(1, 2, 0), 90.0f), A3IVector3(0, 2, 1),
               "y kept");
    // One set of nodes serves every case, because only the ray lists and kind constants are read.
    ConeNodes n;
    struct Case {
        const char* name;
        std::unique_ptr<Cone> cone;
        std::vector<float> degrees;
    };
    std::vector<Case> cases;
    // Kind 0 gives a left slalom with rays -120, -90, -60, all on the +x side. Kind 1 mirrors them
    // at 120, 90, 60.
    cases.push_back(
        {"slalom left", std::make_unique<SlalomCone>(n.data(), 0, 4.0f), {-120, -90, -60}});
    cases.push_back(
        {"slalom right", std::make_unique<SlalomCone>(n.data(), 1, 4.0f), {120, 90, 60}});
    // A one-lap donut has five rays and a two-lap donut has ten. The extra five continue at
    // 90-degree steps from 90 to 450.
    cases.push_back({"donut left, 2 laps",
                     std::make_unique<DonutCone>(n.data(), 2, 4.0f, 2),
                     {-135, -45, 45, 135, 225, 90, 180, 270, 360, 450}});
    cases.push_back({"donut right, 1 lap",
                     std::make_unique<DonutCone>(n.data(), 3, 4.0f, 1),
                     {135, 45, -45, -135, -225}});
    // A hitting cone has no rays: it is judged by touch alone.
    cases.push_back({"hitting", std::make_unique<HittingCone>(n.data()), {}});
    for (const Case& c : cases) {
        const auto& rays = c.cone->pathVectorList();
        // ASSERT stops this test on a count mismatch, so the index loop below never reads past the
        // ray list.
        ASSERT_EQ(rays.size(), c.degrees.size()) << c.name;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            expectNear(rays[i], dirOf(c.degrees[i]),
                       std::string(c.name) + " ray " + std::to_string(i));
        }
    }
    // Kind constants.
    EXPECT_EQ(cases[0].cone->mass(), 40.0f);
    EXPECT_TRUE(cases[0].cone->canDestroy());
    EXPECT_EQ(cases[2].cone->mass(), -1.0f);
    EXPECT_FALSE(cases[2].cone->canDestroy());
    EXPECT_EQ(cases[4].cone->mass(), 20.0f);
    EXPECT_EQ(cases[4].cone->type(), ConeTypeHitting);
}

// ---- segment crossings

TEST(ConeIntersectionTest, FactorsAndParallelSegments) {
    struct Case {
        // t is the factor along P to Q and s the factor along U to V where the two lines meet.
        // Only x and z enter.
        A3IVector3 p, q, u, v;
        bool cross;
        float t, s;
    };
    // NaN marks the cases with no single meeting point. For these, only "not a crossing" is
    // required of the factors.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked example for the U.z = V.z case: PQ reaches z = 1 at t = 0.25, where x = 1. On UV, x =
    // 1 lies (1 - (-2)) / 8 = 0.375 of the way along.
    const Case cases[] = {
        // P.x = Q.x branch.
        {{0, 0, 0}, {0, 0, 4}, {-1, 0, 2}, {1, 0, 2}, true, 0.5f, 0.5f},
        // P.z = Q.z branch.
        {{0, 0, 0}, {4, 0, 0}, {1, 0, -1}, {1, 0, 3}, true, 0.25f, 0.25f},
        // U.x = V.x branch.
        {{0, 0, 0}, {4, 0, 4}, {2, 0, -2}, {2, 0, 6}, true, 0.5f, 0.5f},
        // U.z = V.z branch.
        {{0, 0, 0}, {4, 0, 4}, {-2, 0, 1}, {6, 0, 1}, true, 0.25f, 0.375f},
        // General form.
        {{0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {2, 0, 0}, true, 0.5f, 0.5f},
        // Lines cross beyond the segments.
        {{0, 0, 0}, {1, 0, 1}, {0, 0, 4}, {4, 0, 0}, false, 2.0f, 0.5f},
        // y is ignored.
        {{0, 5, 0}, {0, -5, 4}, {-1, 9, 2}, {1, 0, 2}, true, 0.5f, 0.5f},
        // Parallel: along z, along x, diagonal; collinear.
        {{0, 0, 0}, {0, 0, 4}, {1, 0, 0}, {1, 0, 4}, false, nan, nan},
        {{0, 0, 0}, {4, 0, 0}, {0, 0, 1}, {4, 0, 1}, false, nan, nan},
        {{0, 0, 0}, {2, 0, 2}, {1, 0, 0}, {3, 0, 2}, false, nan, nan},
        {{0, 0, 0}, {2, 0, 2}, {1, 0, 1}, {3, 0, 3}, false, nan, nan},
    };
    // The "beyond" case meets at (2, 0, 2). That gives t = 2 and s = 0.5, so the lines cross but
    // the segments do not.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const float t = Cone::getLine1FactorToIntersection(c.p, c.q, c.u, c.v);
        const float s = Cone::getLine2FactorToIntersection(c.p, c.q, c.u, c.v);
        EXPECT_EQ(Cone::segmentsCross(c.p, c.q, c.u, c.v, nullptr), c.cross) << "case " << i;
        // Parallel lines may give NaN, infinity or out-of-range factors. The check only demands
        // that they do not all pass as a crossing inside both segments.
        if (std::isnan(c.t)) {
            EXPECT_FALSE(std::isfinite(t) && std::isfinite(s) && t >= 0 && t <= 1 && s >= 0 &&
                         s <= 1)
                << "case " << i;
        } else {
            EXPECT_NEAR(t, c.t, kEps) << "case " << i;
            EXPECT_NEAR(s, c.s, kEps) << "case " << i;
        }
    }
}

// ---- judging

TEST(ConeJudgingTest, SlalomPassedOnItsSideOnly) {
    ConeNodes n;
    // With rays 120 and 90 and 60 pointing into -x, the line x = -2 meets them at z = -1.15, 0 and
    // +1.15. All three points lie within radius 4 of the body, at most sqrt(4 + 1.33), about 2.31,
    // away.
    SlalomCone right(n.data(), ConeTypeSlalomRight, 4.0f);
    // At x = -2 along +z: rays 120, 90, 60 in that order; the third makes it done.
    EXPECT_EQ(driveAlongZ(right, -2.0f, -5.0f, 5.0f), 3);
    EXPECT_TRUE(right.isTargetDone());
    EXPECT_TRUE(right.isDestroying());
    EXPECT_FALSE(right.isMiss());
    // Done cones judge nothing more.
    EXPECT_EQ(driveAlongZ(right, -2.0f, -5.0f, 5.0f), 0);

    // At x = +2 the car stays on the side the rays never reach, so nothing is crossed and nothing
    // counts as missed.
    SlalomCone wrongSide(n.data(), ConeTypeSlalomRight, 4.0f);
    EXPECT_EQ(driveAlongZ(wrongSide, 2.0f, -5.0f, 5.0f), 0);
    EXPECT_FALSE(wrongSide.isTargetDone());
    EXPECT_FALSE(wrongSide.isMiss());

    SlalomCone left(n.data(), ConeTypeSlalomLeft, 4.0f);
    EXPECT_EQ(driveAlongZ(left, 2.0f, -5.0f, 5.0f), 3);
    EXPECT_TRUE(left.isTargetDone());
    // Backwards (the rays in reverse order) never passes.
    SlalomCone reverse(n.data(), ConeTypeSlalomRight, 4.0f);
    EXPECT_LE(driveAlongZ(reverse, -2.0f, 5.0f, -5.0f), 1);
    EXPECT_FALSE(reverse.isTargetDone());
}

TEST(ConeJudgingTest, LeavingTheCircleStartsAgainAndStillMovesNeverCount) {
    // Relative to the body at (10, 20), driving at x = 8 is x = -2. This repeats the geometry of
    // the previous test, shifted.
    ConeNodes n(10.0f, 20.0f);  // judged relative to the body's place
    SlalomCone c(n.data(), ConeTypeSlalomRight, 4.0f);
    // Cross the first two rays (120 at z ~ -1.15, 90 at z = 0).
    EXPECT_EQ(driveAlongZ(c, 8.0f, 15.0f, 20.1f), 2);
    // The index names the next ray expected. After 120 and 90 have been crossed, it is 2.
    EXPECT_EQ(c.nextVectorIndexToCheck(), 2);
    // A still tick never counts.
    EXPECT_FALSE(
        c.updateStatusWithPathStartPosEndPos(A3IVector3(8, 0, 20.1f), A3IVector3(8, 0, 20.1f)));
    // Ending a tick outside the circle loses the crossings.
    EXPECT_FALSE(
        c.updateStatusWithPathStartPosEndPos(A3IVector3(8, 0, 20.1f), A3IVector3(3, 0, 20.1f)));
    EXPECT_EQ(c.nextVectorIndexToCheck(), 0);
    // Coming back across the 60-degree ray does not finish it.
    EXPECT_EQ(driveAlongZ(c, 8.0f, 20.2f, 25.0f), 0);
    EXPECT_FALSE(c.isTargetDone());
    // Slalom distance is planar: a car above the cone still judges.
    SlalomCone high(n.data(), ConeTypeSlalomRight, 4.0f);
    int crossings = 0;
    // At y = 10 the planar distance is unchanged, so all three rays are judged. A donut treats
    // height differently below.
    for (float z = 15.0f; z < 25.0f; z += 0.25f) {
        crossings += high.updateStatusWithPathStartPosEndPos(A3IVector3(8, 10, z),
                                                             A3IVector3(8, 10, z + 0.25f));
    }
    EXPECT_EQ(crossings, 3);
}

TEST(ConeJudgingTest, DonutCircledLapByLap) {
    ConeNodes n;
    // Circle of radius 3 around the cone, turning with the rays (left: -135 then +90 steps).
    auto circle = [](Cone& cone, float fromDeg, float toDeg, float y = 0.0f) {
        int crossings = 0;
        const float step = 4.0f;
        for (float a = fromDeg; a < toDeg; a += step) {
            const A3IVector3 s = dirOf(a) * 3.0f, e = dirOf(a + step) * 3.0f;
            crossings += cone.updateStatusWithPathStartPosEndPos(A3IVector3(s.x, y, s.z),
                                                                 A3IVector3(e.x, y, e.z));
        }
        return crossings;
    };
    DonutCone one(n.data(), ConeTypeDonutLeft, 5.0f, 1);
    // From -150 to 200 the path passes -135, -45, 45 and 135. The fifth ray, 225, is reached only
    // in the next call.
    EXPECT_EQ(circle(one, -150.0f, 200.0f), 4);
    EXPECT_FALSE(one.isTargetDone());
    EXPECT_EQ(circle(one, 200.0f, 240.0f), 1);
    EXPECT_TRUE(one.isTargetDone());

    DonutCone two(n.data(), ConeTypeDonutLeft, 5.0f, 2);
    EXPECT_EQ(circle(two, -150.0f, 240.0f), 5);
    EXPECT_FALSE(two.isTargetDone());
    // After 240, the path passes 270 and 360 without a count, because the next expected ray is 90
    // (reached at 450). Then 180, 270, 360 and 450 follow at 540, 630, 720 and 810, all before
    // 820.
    EXPECT_EQ(circle(two, 240.0f, 820.0f), 5);
    EXPECT_TRUE(two.isTargetDone());

    // The wrong way round never completes; donut distance counts height.
    DonutCone wrongWay(n.data(), ConeTypeDonutRight, 5.0f, 1);
    EXPECT_LE(circle(wrongWay, -150.0f, 240.0f), 1);
    EXPECT_FALSE(wrongWay.isTargetDone());
    DonutCone high(n.data(), ConeTypeDonutLeft, 5.0f, 1);
    // At y = 6 the distance is sqrt(9 + 36), about 6.7, which exceeds radius 5. No ray is judged.
    EXPECT_EQ(circle(high, -150.0f, 240.0f, 6.0f), 0);
    // A donut ignores touches.
    one.resetCone();
    one.handleCollision();
    EXPECT_FALSE(one.isMiss());
    EXPECT_FALSE(one.isDestroying());
}

// ---- touches and blink-out

TEST(ConeBlinkTest, FlipsAndEndsHidden) {
    ConeNodes n;
    SlalomCone slalom(n.data(), ConeTypeSlalomLeft, 4.0f);
    // A touch marks a slalom cone as missed and hides the body in the same call, before any cycle
    // runs.
    slalom.handleCollision();
    EXPECT_TRUE(slalom.isMiss());
    EXPECT_FALSE(n.body->getVisible()) << "a touched slalom cone hides at once";
    EXPECT_FALSE(driveAlongZ(slalom, 2.0f, -5.0f, 5.0f)) << "a missed cone judges nothing";

    ConeNodes h;
    HittingCone hit(h.data());
    hit.handleCollision();
    EXPECT_TRUE(hit.isTargetDone());
    EXPECT_TRUE(h.body->getVisible()) << "a hit cone blinks out from visible";
    std::vector<int> flips;
    bool shown = true;
    // Each flip is logged as 60 - tick, the count left after that cycle, given a 60-tick
    // countdown.
    for (int tick = 1; tick <= 60; ++tick) {
        hit.cycle();
        if (h.body->getVisible() != shown) {
            shown = !shown;
            flips.push_back(60 - tick);
        }
    }
    // Flips at 55..20 step 5 and 18..2 step 2 (17 flips end hidden); the flip at 0 is undone
    // by the final hide.
    std::vector<int> expected;
    // Eight flips 5 ticks apart and then nine flips 2 ticks apart make 17. An odd number of flips
    // starting from visible ends hidden.
    for (int k = 55; k >= 20; k -= 5) {
        expected.push_back(k);
    }
    for (int k = 18; k >= 2; k -= 2) {
        expected.push_back(k);
    }
    EXPECT_EQ(flips, expected);
    EXPECT_FALSE(h.body->getVisible());
    EXPECT_FALSE(hit.isDestroying());
    // At the end of the blink both the body and the collider box are hidden, and the cone is no
    // longer destroying.
    EXPECT_FALSE(h.box->getVisible());

    // Reset during the blink: visible, no more blinking, judging again.
    ConeNodes r;
    HittingCone again(r.data());
    again.handleCollision();
    // Seven cycles leave the cone mid-blink, after the flip at 55, so the reset is tested during
    // blinking.
    for (int tick = 0; tick < 7; ++tick) {
        again.cycle();
    }
    again.resetCone();
    EXPECT_TRUE(r.body->getVisible());
    EXPECT_FALSE(again.isTargetDone());
    EXPECT_EQ(again.destroyingCountLeft(), 60);
    // Seventy cycles is longer than a full blink. Staying visible shows that the reset stopped the
    // countdown rather than restarting it.
    for (int tick = 0; tick < 70; ++tick) {
        again.cycle();
    }
    EXPECT_TRUE(r.body->getVisible());
}

// ---- the level list

class ConeListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Log lines go to the fixture's list and not to stderr. The tests check for a log line
        // when a cone is skipped.
        platform::setLogSink([this](const std::string& l) { lines.push_back(l); });
        platform::setLogToStderr(false);
        // Bodies start hidden and boxes visible. The loader is expected to reverse this for each
        // cone it loads.
        for (const char* name : {"s0", "s1", "s3", "d0", "h0"}) {
            auto* body = new M3DMeshNode(M3DNODE_MESH);
            body->setName(name);
            body->setVisible(false);
            auto* box = new M3DBoxColliderNode(-1);
            box->setName(std::string("COLLISIONBOX") + name);
            box->setVisible(true);
            root->addChild(body);
            root->addChild(box);
        }
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    DataLoader::Dictionary read(const std::string& xml) {
        dir.write("cones.xml", xml);
        // Each read rewrites the same file in the temp dir, then parses it with the XML size
        // bound.
        return DataLoader(dir.file("cones.xml"), platform::bounds::kXmlFile)
            .createDictionaryWithResults();
    }
    static std::string slalom(int index, const char* name, const char* side = "Right",
                              const char* radius = "4.5", const char* front = "1,0,0") {
        return std::string("  <SlalomCone index=\"") + std::to_string(index) + "\">\n" +
               "    <MeshName>" + name + "</MeshName>\n    <ColliderName>COLLISIONBOX" + name +
               "</ColliderName>\n    <Radius>" + radius + "</Radius>\n    <SlalomType>" + side +
               "</SlalomType>\n    <InitFrontDirection>" + front +
               "</InitFrontDirection>\n  </SlalomCone>\n";
    }
    static std::string donut(const char* laps, const char* side = "Left") {
        return std::string("  <DonutCone index=\"0\">\n    <MeshName>d0</MeshName>\n") +
               "    <ColliderName>COLLISIONBOXd0</ColliderName>\n    <Radius>8</Radius>\n" +
               "    <DonutType>" + side + "</DonutType>\n    <Cycle>" + laps +
               "</Cycle>\n    <InitFrontDirection>0,0,-1</InitFrontDirection>\n  </DonutCone>\n";
    }
    static std::string hitting() {
        return "  <HittingCone index=\"0\">\n    <MeshName>h0</MeshName>\n"
               "    <ColliderName>COLLISIONBOXh0</ColliderName>\n"
               "    <InitFrontDirection>1,0,0</InitFrontDirection>\n  </HittingCone>\n";
    }
    TempDir dir;
    std::unique_ptr<M3DNode> root = std::make_unique<M3DNode>("sceneRoot");
    std::vector<std::string> lines;
    std::vector<std::unique_ptr<Cone>> cones;
    std::string error;
};

// The hitting cone comes first in the file, but the result is ordered by kind. Slalom index 3 is
// dropped because index 2 is absent, which leaves four cones.
TEST_F(ConeListTest, KindsInOrderAndTheFirstGapEndsAKind) {
    // Hitting first in the file, then slalom 0, 1, 3 and a donut: read slalom, donut, hitting.
    const auto data = read("<Cone>\n" + hitting() + slalom(0, "s0") + slalom(1, "s1", "Left") +
                           slalom(3, "s3") + donut("2") + "</Cone>\n");
    ASSERT_TRUE(ConeChallengeScene::loadConeList(data, root.get(), cones, &error)) << error;
    ASSERT_EQ(cones.size(), 4u);
    EXPECT_EQ(cones[0]->type(), ConeTypeSlalomRight);
    EXPECT_EQ(cones[1]->type(), ConeTypeSlalomLeft);
    EXPECT_EQ(cones[2]->type(), ConeTypeDonutLeft);
    EXPECT_EQ(cones[2]->pathVectorList().size(), 10u);
    EXPECT_EQ(cones[3]->type(), ConeTypeHitting);
    EXPECT_FLOAT_EQ(cones[0]->detectRadius(), 4.5f);
    EXPECT_EQ(cones[0]->bodyNode()->getName(), "s0");
    EXPECT_TRUE(cones[0]->bodyNode()->getVisible());
    EXPECT_FALSE(cones[0]->colliderNode()->getVisible());
    // The donut's first ray is -135 degrees turned from its own front (0, 0, -1), not from +z.
    expectNear(cones[2]->pathVectorList()[0],
               Cone::getVectorYRotateFromWithAngle(A3IVector3(0, 0, -1), -135.0f), "donut front");
}

TEST_F(ConeListTest, ElementsWithoutOwnTextAreNotRead) {
    // Minified: the elements hold only children, so no element key exists.
    const auto data = read(
        "<Cone><SlalomCone index=\"0\"><MeshName>s0</MeshName><ColliderName>COLLISIONBOXs0"
        "</ColliderName><Radius>4</Radius><SlalomType>Left</SlalomType><InitFrontDirection>"
        "1,0,0</InitFrontDirection></SlalomCone></Cone>");
    // Without text of their own, the elements yield no keys. The load succeeds with no cones
    // rather than failing.
    ASSERT_TRUE(ConeChallengeScene::loadConeList(data, root.get(), cones, &error));
    EXPECT_TRUE(cones.empty());
}

// The first five cases return true: the bad cone is dropped, and any other cone in the file still
// loads. The last three cases fail the whole load and must set an error.
TEST_F(ConeListTest, BadConesAreSkippedOrRefused) {
    struct Case {
        const char* what;
        std::string xml;
        bool loads;
        std::size_t count;
    };
    const Case cases[] = {
        {"side word in the wrong case", slalom(0, "s0", "right") + slalom(1, "s1"), true, 1},
        {"donut of no laps", donut("0") + hitting(), true, 1},
        {"donut with an unknown side", donut("1", "Both"), true, 0},
        {"no radius", slalom(0, "s0", "Left", "") + hitting(), true, 1},
        {"negative radius", slalom(0, "s0", "Left", "-2"), true, 0},
        {"front of two parts", slalom(0, "s0", "Left", "4", "1,0"), false, 0},
        {"front not numbers", slalom(0, "s0", "Left", "4", "a,b,c"), false, 0},
        {"body missing in the model", slalom(0, "s9"), false, 0},
    };
    for (const Case& c : cases) {
        lines.clear();
        error.clear();
        const bool ok = ConeChallengeScene::loadConeList(read("<Cone>\n" + c.xml + "</Cone>\n"),
                                                         root.get(), cones, &error);
        EXPECT_EQ(ok, c.loads) << c.what;
        EXPECT_EQ(cones.size(), c.count) << c.what;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << c.what;
        } else if (c.count == 0 || std::string(c.what) != "no radius") {
            EXPECT_FALSE(lines.empty()) << c.what << ": a skipped cone is logged";
        }
    }
    // A box name that is not a collider is refused.
    auto* plain = new M3DMeshNode(M3DNODE_MESH);
    plain->setName("COLLISIONBOXplain");
    root->addChild(plain);
    const auto data = read(
        "<Cone>\n  <HittingCone index=\"0\">\n    <MeshName>h0</MeshName>\n"
        "    <ColliderName>COLLISIONBOXplain</ColliderName>\n"
        "    <InitFrontDirection>1,0,0</InitFrontDirection>\n  </HittingCone>\n</Cone>\n");
    EXPECT_FALSE(ConeChallengeScene::loadConeList(data, root.get(), cones, &error));
}

// ---- result rules

TEST(ConeRulesTest, MedalLimitsInSinglePrecision) {
    // These are the silver and bronze limits for levels 1 to 5, as computed by the rules in single
    // precision.
    const int silver[5] = {100, 119, 112, 156, 144};
    const int bronze[5] = {150, 168, 192, 240, 240};
    for (int level = 1; level <= 5; ++level) {
        EXPECT_EQ(cone::silverLimit(level), silver[level - 1]) << level;
        EXPECT_EQ(cone::bronzeLimit(level), bronze[level - 1]) << level;
    }
    // The same factors multiplied in double precision would give 111 and 155.
    EXPECT_EQ(int(80 * double(1.4f)), 111);
    EXPECT_EQ(int(120 * double(1.3f)), 155);
    struct Case {
        int level;
        double total;
        int medal;
    };
    // Limits are inclusive. On level 1, 50.00 is gold, 50.01 silver, 100.01 bronze and 150.01 no
    // medal. Levels 0 and 6 give 0.
    const Case cases[] = {{1, 50.00, 3},  {1, 50.01, 2},  {1, 100.00, 2}, {1, 100.01, 1},
                          {1, 150.00, 1}, {1, 150.01, 0}, {3, 80.0, 3},   {3, 112.0, 2},
                          {3, 111.99, 2}, {4, 156.0, 2},  {5, 144.0, 2},  {5, 240.0, 1},
                          {0, 10.0, 0},   {6, 10.0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(cone::medalFor(c.level, c.total), c.medal) << c.level << " " << c.total;
    }
    // Levels outside 1 to 5 have no table.
    EXPECT_FALSE(cone::levelTable(0));
    EXPECT_FALSE(cone::levelTable(6));
    EXPECT_FLOAT_EQ(cone::levelTable(5)->floorResistance, 0.7f);
}

TEST(ConeRulesTest, Penalty) {
    // All-zero input gives no penalty. The other two cases fix the weights only through their
    // totals, 60 and 45.
    EXPECT_DOUBLE_EQ(cone::penaltyTime(2, 1, 1), 60.0);
    EXPECT_DOUBLE_EQ(cone::penaltyTime(0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(cone::penaltyTime(1, 0, 3), 45.0);
}

TEST(ConeRulesTest, RecordInsertion) {
    // Places start as kEmptyRecord. The returned index is where the new record landed, and the
    // list stays ordered by time.
    std::array<double, 5> places;
    places.fill(cone::kEmptyRecord);
    const int medals[5] = {2, 3, 1, 0, 1};
    const double times[5] = {60, 55, 70, 55, 80};
    std::vector<int> taken;
    for (int i = 0; i < 5; ++i) {
        taken.push_back(cone::insertRecord(places, medals[i], times[i]));
    }
    // The second 55 lands at 0, before the first 55. Equal times place the newer record first.
    EXPECT_EQ(taken, (std::vector<int>{0, 0, 2, 0, 4}));
    const double expected[5] = {55, 55, 60, 70, 80};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(cone::recordTime(places[std::size_t(i)]), expected[i]) << i;
    }
    // The later 55 (medal 0, stored as the bare time) went before the earlier one (medal 3).
    EXPECT_EQ(cone::recordMedal(places[0]), 0);
    EXPECT_EQ(cone::recordMedal(places[1]), 3);
    // A record is stored as medal times 100000 plus the time, so 3 and 55 give 300055.
    EXPECT_DOUBLE_EQ(places[1], 300055.0);
    // A 90 is slower than all five kept times (55, 55, 60, 70, 80), so it returns 5, meaning no
    // place.
    EXPECT_EQ(cone::insertRecord(places, 1, 90.0), 5);
    // A 50 takes the first place and pushes the 80 out, which leaves 70 last.
    EXPECT_EQ(cone::insertRecord(places, 3, 50.0), 0);
    EXPECT_DOUBLE_EQ(cone::recordTime(places[4]), 70.0);
    // Hundredths survive; a huge time cannot spill into the medal.
    EXPECT_NEAR(cone::recordTime(cone::encodeRecord(2, 61.37)), 61.37, 1e-6);
    // A 250000 time would overflow into the medal digits if stored as is. The medal still reads
    // back as 1.
    EXPECT_EQ(cone::recordMedal(cone::encodeRecord(1, 250000.0)), 1);
}

TEST(ConeRulesTest, UnlockAndNextLevel) {
    // On level 3 with 3 opened, gold or silver opens level 4 and bronze does not.
    EXPECT_EQ(cone::openedLevelAfter(3, 3, 3), 4);
    EXPECT_EQ(cone::openedLevelAfter(3, 3, 2), 4);
    EXPECT_EQ(cone::openedLevelAfter(3, 3, 1), 3);
    EXPECT_EQ(cone::openedLevelAfter(5, 2, 3), 5);
    // Gold on level 5 gives 6.
    EXPECT_EQ(cone::openedLevelAfter(5, 5, 3), 6);
    EXPECT_TRUE(cone::offersNextLevel(3, 3, 4));
    // The next level is offered when it is already open, whatever the medal. It is never offered
    // from level 5.
    EXPECT_TRUE(cone::offersNextLevel(3, 1, 4)) << "bronze after the level was opened";
    EXPECT_FALSE(cone::offersNextLevel(3, 1, 3));
    EXPECT_FALSE(cone::offersNextLevel(5, 3, 6)) << "level 5 never offers a next level";
    EXPECT_EQ(cone::nextLevel(1), 2);
    EXPECT_EQ(cone::nextLevel(4), 5);
    // Next level wraps from 5 back to 1.
    EXPECT_EQ(cone::nextLevel(5), 1);
}

TEST(ConeRulesTest, SocialPostFollowsTheMedal) {
    // Level 3: par 80, silver limit 112. The text names the medal awarded (a run exactly on a
    // limit is posted with that limit's medal).
    struct Case {
        double total;
        bool posted;
        const char* key;
        const char* time;
    };
    // 112.01 is past the silver limit, so it gets bronze, and bronze is not posted.
    const Case cases[] = {{111.99, true, "Cone Silver Medal", "01:51:99"},
                          {112.00, true, "Cone Silver Medal", "01:52:00"},
                          {112.01, false, "", ""},
                          // 79.99 is 79.989999... : the hundredths are rounded.
                          {79.99, true, "Cone Gold Medal", "01:19:99"},
                          {80.00, true, "Cone Gold Medal", "01:20:00"}};
    for (const Case& c : cases) {
        // The medal is worked out first and then passed in, so the post follows medalFor's
        // inclusive limits.
        const auto post = cone::socialPost(cone::medalFor(3, c.total), c.total);
        ASSERT_EQ(bool(post), c.posted) << c.total;
        if (post) {
            EXPECT_EQ(post->medalKey, c.key) << c.total;
            EXPECT_EQ(post->timeText, c.time) << c.total;
        }
    }
    EXPECT_EQ(cone::timeText(0.0), "00:00:00");
    // The format is minutes, seconds and hundredths, so 605.5 becomes 10:05:50.
    EXPECT_EQ(cone::timeText(605.5), "10:05:50");
}

TEST(ConeRulesTest, RestartVeil) {
    cone::RestartSequence r;
    EXPECT_FALSE(r.running());
    r.start();
    std::vector<float> veil;
    int resetAt = -1, resumeAt = -1;
    // The count is read before each cycle, so resetAt and resumeAt record the count at which each
    // step fired.
    for (int frame = 0; r.running(); ++frame) {
        const int count = r.count();
        const auto step = r.cycle();
        veil.push_back(r.veil());
        if (step.resetCourse) {
            resetAt = count;
        }
        if (step.resume) {
            resumeAt = count;
        }
    }
    // The full run is 40 frames. The course resets at count 20, the peak of the veil, and play
    // resumes at count 1.
    ASSERT_EQ(veil.size(), 40u);
    EXPECT_EQ(resetAt, 20);
    EXPECT_EQ(resumeAt, 1);
    EXPECT_FLOAT_EQ(veil[0], 0.0f) << "count 40 leaves the veil";
    EXPECT_NEAR(veil[20], 1.0f, 1e-5f) << "full white on count 20";
    // The veil rises by 0.05 a frame to full white on frame 20, then falls back.
    EXPECT_NEAR(veil[1], 0.05f, 1e-6f);
    EXPECT_NEAR(veil[21], 0.95f, 1e-5f);
    EXPECT_FLOAT_EQ(veil.back(), 0.0f);
    // Once the sequence has finished, a further cycle does not resume play a second time.
    EXPECT_FALSE(r.cycle().resume);
}

}  // namespace
