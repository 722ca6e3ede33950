/*
 * Checks shape templates through GCGesture and the swipes built on it: loading from property-list
 * files, rejecting broken files, normalising, matching groups, saving, and recognising drawn
 * strokes. The fixture points both the bundle directory and the documents directory at one
 * temporary directory and captures log lines. As a result, files written by writeDict or
 * writeBundleTriangles are the ones loaded, and a saved shape can be read back. The frame-driven
 * tests draw closed polylines with drawn and use fires to report whether TriangleSwipe or
 * RandomSwipe reached state 1 in any frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GestureFrames.h"
#include "ShapeWriter.h"
#include "TempDir.h"
#include "gestures/ControlUtil.h"
#include "gestures/GCGesture.h"
#include "gestures/RandomSwipe.h"
#include "gestures/TriangleGesture.h"
#include "gestures/TriangleSwipe.h"
#include "kit/RMSManager.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

class ShapeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The previous bundle directory is kept so TearDown can put it back for later tests.
        m_oldBundle = platform::bundleDir();
        platform::setBundleDir(dir.path());
        platform::setDocumentsDir(dir.path());
        // The sink lambda captures this, so TearDown must clear it before the fixture and its log
        // vector are destroyed.
        platform::setLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink({});
        platform::setBundleDir(m_oldBundle);
    }
    void writeDict(const std::string& name, const RMSManager::Dictionary& dict) {
        // Serialising can fail. ASSERT_TRUE then ends the helper before the text is dereferenced.
        auto text = RMSManager::propertyListFromDictionary(dict);
        ASSERT_TRUE(text);
        dir.write(name, *text);
    }
    // Writes triangles 1 through bundle::kTriangleShapeCount under the names the triangle gesture
    // looks for. The test at 442 expects 57 of them to load.
    void writeBundleTriangles() {
        for (int i = 1; i <= bundle::kTriangleShapeCount; ++i) {
            std::string error;
            auto text = bundle::writeShape(bundle::triangleShape(i), &error);
            ASSERT_TRUE(text) << error;
            dir.write(bundle::triangleShapeName(i), *text);
        }
    }
    // Matches a substring anywhere in any captured line.
    bool logged(const std::string& part) const {
        for (const auto& line : log) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    TempDir dir;
    std::vector<std::string> log;
    std::string m_oldBundle;
};

// Seven entries give 7 / 2 = 3 whole points; the unpaired x3 is dropped. The non-numeric x2 does
// not make the load fail.
TEST_F(ShapeTest, PointCountIsHalfTheEntries) {
    writeDict("seven.shape", {{"x0", "1.5"},
                              {"y0", "2"},
                              {"x1", "3"},
                              {"y1", "4"},
                              {"x2", "abc"},
                              {"y2", "6"},
                              {"x3", "7"}});
    GCGesture g({100, 100});
    ASSERT_TRUE(g.addGestureMemberFromFile("seven.shape"));
    ASSERT_EQ(g.gestureCount(), 1);
    EXPECT_EQ(g.getGestureMemberFrom(0)->size(), 3u);
    // Index 3 is one past the three loaded points, so the lookup returns null.
    EXPECT_EQ(g.getPointFromAtIndex(0, 3), nullptr);
    EXPECT_EQ(g.getGestureMemberFrom(1), nullptr);
}

// The seven names cover a missing file, binary junk, an empty dictionary, a value too large for a
// float, a NaN, a root that is an array and a name escaping the directory. Each must be rejected
// with a log line naming it.
TEST_F(ShapeTest, BrokenFilesGiveNoShapeAndALine) {
    dir.write("garbage.shape", "not a property list \x01\x02");
    writeDict("empty.shape", {});
    writeDict("huge.shape", {{"x0", "1e300"}, {"y0", "0"}});
    writeDict("nan.shape", {{"x0", "nan"}, {"y0", "0"}});
    dir.write("array.shape",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>1</string></array>"
              "</plist>");
    GCGesture g({100, 100});
    for (const char* name : {"missing.shape", "garbage.shape", "empty.shape", "huge.shape",
                             "nan.shape", "array.shape", "../escape.shape"}) {
        // Clearing the log before each file means that file's own log line must name it.
        log.clear();
        EXPECT_FALSE(g.addGestureMemberFromFile(name)) << name;
        EXPECT_TRUE(logged(name)) << name;
    }
    EXPECT_EQ(g.gestureCount(), 0);
}

TEST_F(ShapeTest, NormalisationMovesToTheOriginAndScalesByWidth) {
    GestureShape s{{10, 20}, {30, 60}};
    // The key is the bounding box as origin and size: x spans 10..30 and y spans 20..60, giving
    // {10, 20, 20, 40}.
    const platform::Rect key = ControlUtil::getTransformKeyForShape(s);
    EXPECT_EQ(key, (platform::Rect{10, 20, 20, 40}));
    // Both axes are scaled by 100 / width = 5, so the height argument does not count. (30, 60)
    // becomes ((30 − 10) × 5, (60 − 20) × 5) = (100, 200).
    ControlUtil::transformShapeUsingWidthAndHeight(s, 100, 999);
    EXPECT_FLOAT_EQ(s[1].x, 100);
    EXPECT_FLOAT_EQ(s[1].y, 200);
    // A template of one x cannot be normalised and matches nothing.
    GCGesture g({100, 100});
    // Both points share x = 5, so the template has zero width.
    const GesturePoint flat[] = {{5, 0}, {5, 10}};
    g.addGestureMemberUsingPointsAndNum(flat, 2);
    EXPECT_FALSE(g.fullyMatchedWithWithTolerancePixel({{0, 0}, {0, 100}}, 10));
}

// A 60-point template: a horizontal line 0..590 of 10-point steps.
GestureShape line60() {
    // Sixty points ten apart, from x = 0 to x = 590 on y = 0.
    GestureShape s;
    for (int i = 0; i < 60; ++i)
        s.emplace_back(float(10 * i), 0.0f);
    return s;
}

TEST_F(ShapeTest, EveryGroupMustBeHit) {
    // A size of 590 matches the template's own extent of 0..590.
    GCGesture g({590, 590});
    const GestureShape t = line60();
    struct Case {
        const char* name;
        GestureShape input;
        bool match;
    };
    // firstHalf follows only x 0..290. everyGroup has 20 points at x = 10, 40, …, 580, each on
    // template point 3·grp + 1 and 2 points off the line. The strays lie far away at y = 300.
    GestureShape firstHalf, everyGroupPlusStrays, everyGroup;
    for (int i = 0; i < 30; ++i)
        firstHalf.emplace_back(float(10 * i), 1.0f);
    for (int grp = 0; grp < 20; ++grp)
        everyGroup.emplace_back(float(30 * grp + 10), 2.0f);
    everyGroupPlusStrays = everyGroup;
    for (int i = 0; i < 50; ++i)
        everyGroupPlusStrays.emplace_back(float(10 * i), 300.0f);
    for (const Case& c :
         std::vector<Case>{{"first half only", firstHalf, false},
                           {"every group", everyGroup, true},
                           {"every group and many strays", everyGroupPlusStrays, true},
                           {"no points", {}, false}}) {
        // Hitting every 30-point span is enough, and extra points far away do not cancel a match;
        // covering only the first half, or giving no points, fails.
        EXPECT_EQ(g.myGestureFullyMatchedWithWithTolerancePixel(t, c.input, 5), c.match) << c.name;
    }
    // A point as far as the tolerance (after truncation) is unmatched.
    EXPECT_FALSE(g.myGestureFullyMatchedWithWithTolerancePixel(t, {{0, 5.5f}}, 5));
}

TEST_F(ShapeTest, OddTemplateSizesAreSafe) {
    GCGesture g({100, 100});
    GestureShape short10, odd61 = line60();
    for (int i = 0; i < 10; ++i)
        short10.emplace_back(float(i), 0.0f);
    odd61.emplace_back(600.0f, 0.0f);
    // A 10-point template is expected to fail even against itself.
    EXPECT_FALSE(g.myGestureFullyMatchedWithWithTolerancePixel(short10, short10, 5));
    // One point beyond a multiple of the group size must still let the template match itself.
    EXPECT_TRUE(g.myGestureFullyMatchedWithWithTolerancePixel(odd61, odd61, 5));
    // With zero groups, matching is expected to return false.
    g.setNumberOfGroup(0);
    EXPECT_FALSE(g.myGestureFullyMatchedWithWithTolerancePixel(odd61, odd61, 5));
}

// Index 1 does not exist because only one member was added.
TEST_F(ShapeTest, SaveAndLoadRoundTrip) {
    GCGesture g({200, 200});
    const GestureShape t = bundle::triangleShape(1);
    g.addGestureMemberUsingPointsAndNum(t.data(), int(t.size()));
    EXPECT_FALSE(g.saveGestureMemberWithName(1, "out.shape"));
    // A name leading out of the directory is refused before anything is written.
    EXPECT_FALSE(g.saveGestureMemberWithName(0, "../out.shape"));
    ASSERT_TRUE(g.saveGestureMemberWithName(0, "out.shape"));
    GCGesture back({200, 200});
    ASSERT_TRUE(back.addGestureMemberFromFile("out.shape"));
    ASSERT_EQ(back.getGestureMemberFrom(0)->size(), t.size());
    // The check compares with the points g holds, not with t, so it does not depend on how adding
    // a member changes the points.
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR((*back.getGestureMemberFrom(0))[i].x, (*g.getGestureMemberFrom(0))[i].x, 1e-4);
        EXPECT_NEAR((*back.getGestureMemberFrom(0))[i].y, (*g.getGestureMemberFrom(0))[i].y, 1e-4);
    }
}

// Points along a closed polyline, `perEdge` per edge, with a small deterministic wobble.
std::vector<FrameTouches> drawn(const std::vector<platform::Point>& corners, int perEdge,
                                float wobble = 2.0f) {
    // The stroke begins with a down at the first corner and ends with a lift at the last. In
    // between there are perEdge moves along each edge.
    std::vector<FrameTouches> frames{{{'d', 1, corners[0].x, corners[0].y}}};
    for (std::size_t e = 0; e + 1 < corners.size(); ++e) {
        for (int i = 1; i <= perEdge; ++i) {
            const float f = float(i) / float(perEdge);
            // i % 3 cycles 1, 2, 0, so w cycles 0, +wobble, −wobble. It is added to x and taken
            // from y. With perEdge = 14, the move onto each corner has i % 3 = 2, so it lands 2
            // points off the corner.
            const float w = (i % 3 - 1) * wobble;
            frames.push_back({{'m', 1, corners[e].x + (corners[e + 1].x - corners[e].x) * f + w,
                               corners[e].y + (corners[e + 1].y - corners[e].y) * f - w}});
        }
    }
    frames.push_back({{'u', 1, corners.back().x, corners.back().y}});
    return frames;
}

bool fires(GestureFrames& f, Swipe& swipe, const std::vector<FrameTouches>& frames) {
    bool seen = false;
    // The observer returns a dummy 0; only the seen flag matters.
    f.run(frames, [&] {
        seen = seen || swipe.getState() == 1;
        return 0;
    });
    return seen;
}

TEST_F(ShapeTest, TriangleSwipeKnowsATriangleFromAScribble) {
    writeBundleTriangles();
    GestureFrames f;
    // Read as origin and size, the region spans x 100..300 and y 50..250, and every drawn case
    // lies inside it.
    TriangleSwipe swipe(150, {100, 50, 200, 200}, &f.tm);
    ASSERT_TRUE(swipe.getBaseSwipe().shape());
    EXPECT_EQ(swipe.getBaseSwipe().shape()->gestureCount(), 57);

    struct Case {
        const char* name;
        std::vector<FrameTouches> frames;
        bool triangle;
    };
    // Forty-one points on a circle of radius 60 around (200, 150). With perEdge 1 and no wobble,
    // each point becomes one move.
    std::vector<platform::Point> circle;
    for (int i = 0; i <= 40; ++i) {
        const float a = float(i) / 40 * 6.2831853f;
        circle.push_back({200 + 60 * std::cos(a), 150 + 60 * std::sin(a)});
    }
    // The triangles differ in apex direction, size, start corner and angle. The shapes that must
    // not fire are a zigzag, a circle, a single line and a square. All cases share one swipe and
    // touch id 1, and each ends with a lift.
    const std::vector<Case> cases = {
        {"apex up, clockwise", drawn({{200, 60}, {290, 240}, {110, 240}, {200, 60}}, 14), true},
        {"apex up, small, from the left corner",
         drawn({{150, 200}, {200, 100}, {250, 200}, {150, 200}}, 12), true},
        {"apex down", drawn({{110, 60}, {290, 60}, {200, 240}, {110, 60}}, 14), true},
        {"right angle", drawn({{110, 60}, {110, 240}, {290, 240}, {110, 60}}, 14), true},
        {"scribble",
         drawn({{110, 100}, {290, 120}, {120, 140}, {280, 160}, {130, 180}, {270, 200}}, 8), false},
        {"circle", drawn(circle, 1, 0), false},
        {"straight line", drawn({{110, 150}, {290, 150}}, 20), false},
        {"square", drawn({{120, 70}, {280, 70}, {280, 230}, {120, 230}, {120, 70}}, 12), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fires(f, swipe, c.frames), c.triangle) << c.name;
    }
}

TEST_F(ShapeTest, ExactMatchWantsTheStrokeWhereTheTemplateLies) {
    GestureFrames f;
    // This is the same region as above: x 100..300 and y 50..250.
    RandomSwipe swipe(150, {100, 50, 200, 200}, &f.tm);
    auto shape = std::make_shared<GCGesture>(platform::Size{200, 200});
    const GestureShape t = bundle::triangleShape(1);  // apex up
    shape->addGestureMemberUsingPointsAndNum(t.data(), int(t.size()));
    swipe.setShape(shape);
    // These corners lie on the region's edges, so the stroke covers the template at full size.
    const auto full =
        drawn({{200, 50}, {300, 250}, {100, 250}, {200, 50}}, 14, 0.0f);  // on the edges
    // This triangle is half the size and sits inside the region.
    const auto small = drawn({{200, 100}, {250, 200}, {150, 200}, {200, 100}}, 10, 0.5f);
    EXPECT_TRUE(fires(f, swipe, full));
    EXPECT_TRUE(fires(f, swipe, small));
    // With exact matching on, only the stroke drawn where the template lies fires; the scaled-down
    // copy no longer does.
    swipe.setExtactMatch(true);
    EXPECT_TRUE(fires(f, swipe, full));
    EXPECT_FALSE(fires(f, swipe, small));
}

// No shape is set, so the swipe must never fire and must log the missing shape instead.
TEST_F(ShapeTest, SwipeWithoutShapeLogsAndNeverFires) {
    GestureFrames f;
    RandomSwipe swipe(150, {0, 0, 200, 200}, &f.tm);
    EXPECT_FALSE(fires(f, swipe, drawn({{100, 10}, {190, 190}, {10, 190}, {100, 10}}, 10)));
    EXPECT_TRUE(logged("Shape had not been set"));
}

// The fixture's directory holds no templates here, so construction leaves the gesture empty and
// logs a line naming triangle57.shape.
TEST_F(ShapeTest, MissingTemplatesLeaveAnEmptyTriangle) {
    TriangleGesture g({200, 200});
    EXPECT_EQ(g.gestureCount(), 0);
    EXPECT_TRUE(logged("triangle57.shape"));
}

TEST(BundleShapesTest, TheBuiltBundleHoldsEveryTemplate) {
    // QORJ5_BUILD_DIR comes from the build; the test is skipped when the bundle has not been
    // produced.
    const std::string built = std::string(QORJ5_BUILD_DIR) + "/bundle";
    if (!platform::fileExists(built + "/triangle1.shape")) {
        GTEST_SKIP() << "the bundle is not built";
    }
    // This test has no fixture, so it saves and restores the bundle directory itself.
    const std::string old = platform::bundleDir();
    platform::setBundleDir(built);
    TriangleGesture g({200, 200});
    // Restoring right after construction is enough because the gesture loads its templates in the
    // constructor.
    platform::setBundleDir(old);
    ASSERT_EQ(g.gestureCount(), 57);
    for (int i = 0; i < 57; ++i) {
        // Every template's point count is expected to be a multiple of 20.
        EXPECT_EQ(g.getGestureMemberFrom(i)->size() % 20, 0u);
        // Each normalised template is itself recognised.
        EXPECT_TRUE(g.myGestureFullyMatchedWithWithTolerancePixel(*g.getGestureMemberFrom(i),
                                                                  *g.getGestureMemberFrom(i), 10));
    }
}

}  // namespace
