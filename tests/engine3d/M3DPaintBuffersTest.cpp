// Painted meshes drawn through their buffer objects and visible runs, against the plain drawing
// (client arrays, every triangle in one call), on the headless GL.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/M3DPaintBuffers.h"
#include "engine3d/M3DPlaneListNode.h"
#include "engine3d/M3DRenderManager.h"
#include "engine3d/M3DSceneNodeFactory.h"
#include "engine3d/M3DSkidMarksNode.h"
#include "platform/Display.h"
#include "platform/GLES.h"

namespace {

constexpr int kSide = 64;

class HeadlessPaintBuffersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::Display::initialize(true)) {
            GTEST_SKIP() << "no headless GL display";
        }
        startTarget();
    }
    void TearDown() override {
        M3DPaintBuffers::setBuffered(true);
        if (manager) {
            stopTarget();
            platform::Display::shutdown();
        }
    }
    void startTarget() {
        manager = M3DRenderManager::Instance();
        ASSERT_TRUE(manager->startRenderToTexture(kSide, kSide));
    }
    void stopTarget() {
        manager->endRenderToTexture();
        M3DRenderManager::DestroyInstance();
        manager = nullptr;
    }

    // One frame of the nodes over a grey background, drawn buffered or plainly.
    std::vector<std::uint8_t> frame(const std::vector<M3DMeshNode*>& nodes, bool buffered) {
        M3DPaintBuffers::setBuffered(buffered);
        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (M3DMeshNode* node : nodes) {
            node->drawVertex(nullptr);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        M3DPaintBuffers::setBuffered(true);
        const std::uint8_t* p = manager->renderToRGBAImage(kSide, kSide);
        return std::vector<std::uint8_t>(p, p + kSide * kSide * 4);
    }
    // Pixels that differ between the buffered and the plain drawing.
    int differing(const std::vector<M3DMeshNode*>& nodes) {
        const std::vector<std::uint8_t> a = frame(nodes, true);
        const std::vector<std::uint8_t> b = frame(nodes, false);
        int n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
        return n;
    }
    // Pixels off the grey background (the corner pixel, which nothing covers).
    static int painted(const std::vector<std::uint8_t>& pixels) {
        int n = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            n += pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2];
        }
        return n;
    }

    M3DRenderManager* manager = nullptr;
    M3DSceneNodeFactory factory;
};

// A point of a wavy track across the view, leaving it on the right after about a third.
A3IVector3 trackPoint(int i) {
    return A3IVector3(-0.9f + 0.02f * float(i), 0.5f * std::sin(0.15f * float(i)), 0);
}

}  // namespace

TEST_F(HeadlessPaintBuffersTest, GrowingTrimmedAndReplayedMeshesDrawAsThePlainArrays) {
    // Small capacities, so the arrays (and the buffers) are made again as they grow.
    std::unique_ptr<M3DSkidMarksNode> marks(factory.createSkidMarksNode("marks", 16));
    std::unique_ptr<M3DPlaneListNode> splash(factory.createPlaneListNode("splash", 16));
    marks->setSplitGridSize(1);
    const std::vector<M3DMeshNode*> nodes{marks.get(), splash.get()};
    A3IVector3 up(0, 0, 1), along(0, 1, 0);
    for (int i = 0; i < 300; ++i) {
        VECTOR4f colour{float(i % 7) / 7.0f, 0.2f, 1.0f - float(i % 5) / 5.0f, 0.5f};
        A3IVector3 p = trackPoint(i);
        ASSERT_NE(marks->add(p, up, 0.04f, colour, i), nullptr);
        if (i % 3 == 0) {
            ASSERT_TRUE(splash->addPlane(p, up, along, colour, 0.1f, 0.08f, i));
        }
        if (i % 37 == 0) {
            ASSERT_EQ(differing(nodes), 0) << "after point " << i;
        }
    }
    EXPECT_TRUE(marks->_buffers()._usesBufferObjects());
    EXPECT_TRUE(splash->_buffers()._usesBufferObjects());
    const std::vector<std::uint8_t> full = frame(nodes, true);
    EXPECT_GT(painted(full), 200);
    EXPECT_EQ(differing(nodes), 0);

    struct Step {
        const char* what;
        void (*apply)(M3DSkidMarksNode&, M3DPlaneListNode&);
    } steps[] = {
        {"replay half way",
         [](M3DSkidMarksNode& m, M3DPlaneListNode& s) {
             m.startReplay();
             s.startReplay();
             m.replay(150);
             s.replay(150);
         }},
        {"replay restored",
         [](M3DSkidMarksNode& m, M3DPlaneListNode& s) {
             m.restoreMesh();
             s.restoreMesh();
         }},
        {"trimmed to the newest points",
         [](M3DSkidMarksNode& m, M3DPlaneListNode&) { m.fadeoutMarks(120); }},
        {"compressed",
         [](M3DSkidMarksNode& m, M3DPlaneListNode& s) {
             m.compressMesh();
             s.compressMesh();
         }},
        {"reset and painted again",
         [](M3DSkidMarksNode& m, M3DPlaneListNode& s) {
             m.reset();
             s.reset();
             A3IVector3 up(0, 0, 1), along(0, 1, 0);
             VECTOR4f green{0.1f, 0.9f, 0.2f, 0.6f};
             for (int i = 40; i < 90; ++i) {
                 A3IVector3 p = trackPoint(i);
                 p.y = -p.y;
                 m.add(p, up, 0.05f, green, i);
                 s.addPlane(p, up, along, green, 0.1f, 0.1f, i);
             }
         }},
    };
    for (const Step& step : steps) {
        step.apply(*marks, *splash);
        EXPECT_EQ(differing(nodes), 0) << step.what;
    }
    EXPECT_GT(painted(frame(nodes, true)), 100);
}

TEST_F(HeadlessPaintBuffersTest, RunsOutsideTheViewAreNotSent) {
    std::unique_ptr<M3DSkidMarksNode> marks(factory.createSkidMarksNode("marks", 5000));
    A3IVector3 up(0, 0, 1);
    VECTOR4f red{1, 0, 0, 0.7f};
    for (int i = 0; i < 1000; ++i) {
        A3IVector3 p = trackPoint(i);
        marks->add(p, up, 0.04f, red, i);
    }
    const std::vector<M3DMeshNode*> nodes{marks.get()};
    EXPECT_EQ(differing(nodes), 0);
    frame(nodes, true);
    const int written = marks->getNumFaces();
    const int sent = marks->_buffers()._lastFacesSent();
    // About a tenth of the track lies in the view; the runs round it go too.
    EXPECT_GT(sent, written / 20);
    EXPECT_LT(sent, written / 4);
    EXPECT_EQ(marks->_buffers()._lastCalls(), 1);

    // Seen from elsewhere nothing is sent at all.
    M3DPaintBuffers::setBuffered(true);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 5, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    marks->drawVertex(nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(marks->_buffers()._lastFacesSent(), 0);
    EXPECT_EQ(marks->_buffers()._lastCalls(), 0);
}

TEST_F(HeadlessPaintBuffersTest, BuffersOfAnEarlierDisplayAreMadeAgain) {
    std::unique_ptr<M3DPlaneListNode> splash(factory.createPlaneListNode("splash", 64));
    A3IVector3 up(0, 0, 1), along(0, 1, 0);
    VECTOR4f blue{0, 0, 1, 0.8f};
    for (int i = 0; i < 10; ++i) {
        A3IVector3 p(-0.8f + 0.15f * float(i), -0.2f, 0);
        splash->addPlane(p, up, along, blue, 0.4f, 0.1f, i);
    }
    const std::vector<M3DMeshNode*> nodes{splash.get()};
    const std::vector<std::uint8_t> before = frame(nodes, true);
    EXPECT_GT(painted(before), 100);

    stopTarget();
    platform::Display::shutdown();
    ASSERT_TRUE(platform::Display::initialize(true));
    startTarget();
    EXPECT_EQ(frame(nodes, true), before);
    EXPECT_TRUE(splash->_buffers()._usesBufferObjects());
    EXPECT_EQ(differing(nodes), 0);
}
